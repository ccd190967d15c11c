// The program revazavu-settop-sim with a limit lowered, against clients that would take it
// down: huge reads under an address-space limit, bursts of connections to the descriptor or
// address-space limit. After each it still answers a status request.

#include "HostileSupport.h"
#include "SimTestSupport.h"

#include "link/SocketWire.h"

#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace revazavu::simtest {
namespace {

using namespace std::chrono_literals;

struct HugeReadCase {
    std::string label;
    bool duringDownload; // a header was taken: the read goes where a download's would
    uint32_t maximum;
};

class HostileReads : public ::testing::TestWithParam<HugeReadCase> {};

// Before, such a read set aside (and zero-filled) what it asked for: under a memory limit the
// settop died and left its socket file behind. Now it fails at once and nothing is set aside.
TEST_P(HostileReads, FailAtOnceAndTheSettopGoesOn) {
    TempDir tmp;
    // Under a sanitizer the address space is the sanitizer's: no limit then.
    ChildSettop child(REVAZAVU_SETTOP_SIM, tmp.path(), SANITIZED ? -1 : RLIMIT_AS,
                      rlim_t(512) << 20);
    ASSERT_TRUE(child.ready());
    RawSettopClient device;
    ASSERT_EQ(OpenWithin(device, child.socket(), "", 5000), wire::OPEN_OK);
    if (GetParam().duringDownload) {
        auto header = device.control(HEADER, SongHeader());
        ASSERT_TRUE(header && header->status == 1);
    }
    RawSettopClient bulkIn;
    ASSERT_EQ(OpenWithin(bulkIn, child.socket(), "PIPE02", 5000), wire::OPEN_OK);
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        auto reply = bulkIn.read(GetParam().maximum, 100);
        ASSERT_TRUE(reply) << "no answer: the settop went away";
        EXPECT_EQ(reply->status, wire::READ_ERROR);
        EXPECT_EQ(reply->count, 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
    EXPECT_TRUE(child.running());
    EXPECT_TRUE(AnswersStatus(child.socket()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileReads,
                         ::testing::Values(HugeReadCase{"FourGiBWithNothingUnderWay", false,
                                                        0xFFFFFFFFu},
                                           HugeReadCase{"OneGiBDuringADownload", true, 1u << 30},
                                           HugeReadCase{"OnePastTheLargestDuringADownload", true,
                                                        wire::MAX_TRANSFER_BYTES + 1}),
                         ByLabel);

struct BurstCase {
    std::string label;
    int resource;
    rlim_t limit;
};

class HostileBurst : public ::testing::TestWithParam<BurstCase> {};

// Before, once a burst reached the descriptor limit the settop never served again: what had
// ended was reaped only after an accept that could not succeed. A thread that could not be
// created ended the settop. Now it refuses what it cannot serve, backs off, reaps and serves
// again as soon as the burst is gone.
TEST_P(HostileBurst, ReachingALimitDoesNotStopTheSettopForGood) {
    // The sanitizer runtimes reserve address space of their own, and need spare descriptors
    // for their checks (without one, every vptr check fails).
    if (SANITIZED)
        GTEST_SKIP() << "a sanitizer's runtime cannot run at these limits";
    TempDir tmp;
    ChildSettop child(REVAZAVU_SETTOP_SIM, tmp.path(), GetParam().resource, GetParam().limit);
    ASSERT_TRUE(child.ready());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, child.socket().c_str(), sizeof address.sun_path - 1);
    std::vector<int> burst;
    for (int i = 0; i < 100; ++i) {
        // Not waiting: once the backlog is full a connect is simply turned away.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            continue;
        }
        const uint8_t open[2] = {wire::OP_OPEN, 0};
        ::send(fd, open, sizeof open, MSG_NOSIGNAL | MSG_DONTWAIT);
        burst.push_back(fd);
    }
    EXPECT_GT(burst.size(), 32u) << "the burst never reached the limit";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(child.running());
    for (int fd : burst)
        ::close(fd);
    EXPECT_TRUE(AnswersStatus(child.socket(), 10000));
    EXPECT_TRUE(child.running());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileBurst,
                         ::testing::Values(BurstCase{"Descriptors", RLIMIT_NOFILE, 32},
                                           BurstCase{"AddressSpace", RLIMIT_AS, rlim_t(256) << 20}),
                         ByLabel);

} // namespace
} // namespace revazavu::simtest
