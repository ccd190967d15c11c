// Clients that try to wedge the settop in this process: crowds of idle clients against the
// connection cap, silent clients against the idle limit, a header and then nothing. After
// each the settop still answers a status request.

#include "HostileSupport.h"
#include "SimTestSupport.h"

#include "link/SocketWire.h"
#include "settop/RequestDispatcher.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace revazavu::simtest {
namespace {

using namespace std::chrono_literals;

size_t ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoul(line.substr(8));
    return 0;
}

// A settop with its own connection cap and idle limit (0: none).
template <size_t Cap, uint32_t IdleMs> class LimitedSettop : public SimulatorTest {
protected:
    static constexpr size_t CAP = Cap;
    static constexpr uint32_t IDLE_MS = IdleMs;
    SimulatorConfig config() const override {
        SimulatorConfig c = SimulatorTest::config();
        c.maxConnections = Cap;
        c.idleLimitMs = IdleMs;
        return c;
    }
};

using HostileCrowd = LimitedSettop<16, 0>; // the crowd stays as long as it likes
using HostileSilence = LimitedSettop<64, 400>;

// Before, every client got a thread of its own: 5,000 idle clients made 4,947 threads.
TEST_F(HostileCrowd, ThousandsOfIdleClientsMeetTheCapAndAClearRefusal) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
    const size_t crowd = std::min<size_t>(2000, files.rlim_cur > 200 ? files.rlim_cur - 100 : 100);
    const size_t threadsBefore = ThreadsOfThisProcess();

    std::vector<RawSettopClient> clients(crowd);
    size_t served = 0, refused = 0;
    for (RawSettopClient& c : clients) {
        std::optional<uint8_t> reply = OpenWithin(c, socket(), "", 5000);
        if (reply == wire::OPEN_OK) {
            ++served;
        } else {
            // Refused at once: told so, or closed; never left waiting.
            EXPECT_TRUE(!reply || reply == wire::OPEN_REFUSED);
            ++refused;
            c.close();
        }
        ASSERT_LE(settop().openConnections(), CAP);
    }
    EXPECT_EQ(served, CAP);
    EXPECT_EQ(refused, crowd - CAP);
    EXPECT_LE(ThreadsOfThisProcess(), threadsBefore + CAP + 2);
    // The crowd holds every place: a status client is refused, not left hanging.
    EXPECT_FALSE(AnswersStatus(socket(), 500));
    clients.clear();
    EXPECT_TRUE(AnswersStatus(socket()));
}

TEST_F(HostileSilence, SilentClientsAreClosedButWaitsAndBusyClientsStay) {
    std::vector<RawSettopClient> silent(20);
    for (RawSettopClient& c : silent)
        ASSERT_EQ(OpenWithin(c, socket(), "", 5000), wire::OPEN_OK);
    // Half a request and then nothing is as silent as no request at all.
    ASSERT_TRUE(silent[0].sendRaw({wire::OP_WRITE, 100, 0, 0, 0, 1, 2, 3}));
    RawSettopClient busy, waiting;
    ASSERT_EQ(OpenWithin(busy, socket(), "", 5000), wire::OPEN_OK);
    ASSERT_EQ(OpenWithin(waiting, socket(), "PIPE00", 5000), wire::OPEN_OK);

    // A read that waits three idle limits for a message is the settop's wait, not silence.
    std::optional<RawReply> waited;
    std::thread reader([&] { waited = waiting.read(8, 3 * IDLE_MS); });
    for (int i = 0; i < 12; ++i) {
        auto status = busy.controlRead(STATUS, 128);
        ASSERT_TRUE(status && status->status == 1) << "a client asking every 100 ms was closed";
        std::this_thread::sleep_for(100ms);
    }
    reader.join();
    ASSERT_TRUE(waited) << "a waiting read was cut off";
    EXPECT_EQ(waited->status, wire::READ_TIMEOUT);
    for (RawSettopClient& c : silent)
        EXPECT_TRUE(c.closedByPeer(0));
    EXPECT_TRUE(WaitUntil([&] { return settop().openConnections() <= 2; }));
    EXPECT_TRUE(AnswersStatus(socket()));
}

struct HangUpCase {
    std::string label;
    // What the sender does after its header, on `device` (the header's) and a "PIPE03".
    std::function<void(RawSettopClient& device, RawSettopClient& data)> before;
};

class HostileHangUp : public SimulatorTest, public ::testing::WithParamInterface<HangUpCase> {};

// Before, a header whose sender hung up left its 0-byte ".part" open until the next header,
// and a new connection could even finish it. Now the transfer ends with its sender.
TEST_P(HostileHangUp, EndsTheTransferAndNothingCanFinishIt) {
    {
        RawSettopClient device, data;
        ASSERT_EQ(OpenWithin(device, socket(), "", 5000), wire::OPEN_OK);
        auto header = device.control(HEADER, SongHeader());
        ASSERT_TRUE(header && header->status == 1);
        ASSERT_EQ(OpenWithin(data, socket(), "PIPE03", 5000), wire::OPEN_OK);
        GetParam().before(device, data);
        ASSERT_TRUE(settop().transferActive());
    } // hung up
    ASSERT_TRUE(WaitUntil([&] { return !settop().transferActive(); },
                          static_cast<int>(sim::ORPHAN_GRACE.count()) + 3000));
    EXPECT_TRUE(AllFiles(disk()).empty()) << AllFiles(disk()).front();
    auto records = settop().transfers();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].stored);

    RawSettopClient device, data;
    ASSERT_EQ(OpenWithin(device, socket(), "", 5000), wire::OPEN_OK);
    ASSERT_EQ(OpenWithin(data, socket(), "PIPE03", 5000), wire::OPEN_OK);
    auto chunk = device.control(DATA, Descriptor(4096));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->status, 0);
    EXPECT_TRUE(AllFiles(disk()).empty());
    EXPECT_TRUE(AnswersStatus(socket()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHangUp,
    ::testing::Values(HangUpCase{"RightAfterTheHeader", [](RawSettopClient&, RawSettopClient&) {}},
                      HangUpCase{"AfterAnnouncingAChunk",
                                 [](RawSettopClient& device, RawSettopClient&) {
                                     auto ok = device.control(DATA, Descriptor(4096));
                                     ASSERT_TRUE(ok && ok->status == 1);
                                 }},
                      HangUpCase{"InTheMiddleOfAChunk",
                                 [](RawSettopClient& device, RawSettopClient& data) {
                                     auto ok = device.control(DATA, Descriptor(4096));
                                     ASSERT_TRUE(ok && ok->status == 1);
                                     auto written = data.write(Pattern(1000));
                                     ASSERT_TRUE(written && written->status == 1);
                                 }}),
    ByLabel);

// The program's own way: the header on a device handle it closes, the stream on handles it
// opens a moment later. That pause is no hang-up.
TEST_F(HostileHangUp, ASenderBackWithinTheGraceFinishesItsTransfer) {
    const std::vector<uint8_t> stream = Pattern(8192 + 512);
    TransferSession session(socket());
    auto header = session.sendHeader(SongHeader(static_cast<uint32_t>(stream.size())));
    ASSERT_TRUE(header && header->status == 1);
    std::this_thread::sleep_for(sim::ORPHAN_GRACE / 2);
    ASSERT_TRUE(session.openDataPipes());
    SendOutcome sent = session.stream(stream, 0, stream.size(), false);
    EXPECT_EQ(sent.sent, stream.size());
    ASSERT_TRUE(WaitUntil([&] { return !settop().storedFiles().empty(); }));
}

// A download belongs to the process that sent its header: another one can neither feed it
// nor spoil it.
TEST_F(HostileHangUp, AnotherProcessCannotFeedADownload) {
    RawSettopClient device;
    ASSERT_EQ(OpenWithin(device, socket(), "", 5000), wire::OPEN_OK);
    auto header = device.control(HEADER, SongHeader());
    ASSERT_TRUE(header && header->status == 1);

    // The stranger uses nothing but system calls: it runs in a copy of a threaded process.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
    const std::vector<uint8_t> descriptor = Descriptor(16);
    uint8_t request[9 + 6] = {wire::OP_CONTROL_OUT, 0x02, 0x06, 0, 0, 6, 0, 0, 0};
    std::memcpy(request + 9, descriptor.data(), 6);
    const pid_t stranger = ::fork();
    if (stranger == 0) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const uint8_t open[2] = {wire::OP_OPEN, 0};
        uint8_t reply[5] = {};
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::send(fd, open, 2, MSG_NOSIGNAL) != 2 || ::recv(fd, reply, 1, MSG_WAITALL) != 1 ||
            ::send(fd, request, sizeof request, MSG_NOSIGNAL) != sizeof request ||
            ::recv(fd, reply, 5, MSG_WAITALL) != 5)
            ::_exit(2);
        ::_exit(reply[0]); // 1 when the settop took the chunk
    }
    ASSERT_GT(stranger, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the stranger's chunk was taken";
    EXPECT_TRUE(settop().transferActive());
    auto own = device.control(DATA, Descriptor(16));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 1);
}

} // namespace
} // namespace revazavu::simtest
