// Clients that try to bring the settop down or wedge it: huge reads, bursts to the descriptor
// limit, idle crowds, a header and then nothing. After each the settop still answers a status
// request. The descriptor and memory limits apply to the program revazavu-settop-sim, run as
// a child with the limit lowered.

#include "SimTestSupport.h"

#include "link/SocketWire.h"
#include "settop/RequestDispatcher.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace revazavu::simtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Opens `name` with every reply, the open's too, due within `timeoutMs`; the open reply byte.
std::optional<uint8_t> OpenWithin(RawSettopClient& client, const std::string& socket,
                                  const std::string& name, int timeoutMs) {
    if (!client.connect(socket, timeoutMs))
        return std::nullopt;
    std::vector<uint8_t> request(2 + name.size());
    request[0] = wire::OP_OPEN;
    request[1] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), request.begin() + 2);
    if (!client.sendRaw(request))
        return std::nullopt;
    auto reply = client.receiveRaw(1);
    if (!reply)
        return std::nullopt;
    return (*reply)[0];
}

// Whether a fresh client gets a whole status block within `timeoutMs` (by the clock: one
// attempt may itself wait up to a second).
bool AnswersStatus(const std::string& socket, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        RawSettopClient device;
        if (OpenWithin(device, socket, "", 1000) == wire::OPEN_OK) {
            auto status = device.controlRead(STATUS, 128);
            if (status && status->status == 1 && status->count == 128)
                return true;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

size_t ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoul(line.substr(8));
    return 0;
}

std::vector<uint8_t> SongHeader(uint32_t total = 8192 + 512) {
    HeaderFields h;
    h.name = "song.mp3";
    h.totalLength = total;
    h.type = {1, 1, 1, 1};
    return HeaderBlock(h);
}

// revazavu-settop-sim as a child process, optionally with one resource limit lowered.
class ChildSettop {
public:
    ChildSettop(const fs::path& root, int resource = -1, rlim_t limit = 0)
        : m_socket((root / "settop" / "box.sock").string()) {
        std::vector<std::string> args = {REVAZAVU_SETTOP_SIM, "--disk", (root / "disk").string()};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("REVAZAVU_SETTOP_DIR="))
                env.push_back(*e);
        env.push_back("REVAZAVU_SETTOP_DIR=" + (root / "settop").string());
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (resource >= 0) {
                const rlimit lowered{limit, limit};
                ::setrlimit(resource, &lowered);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~ChildSettop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const {
        return m_pid > 0 && WaitUntil([&] { return fs::exists(m_socket); });
    }
    bool running() {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }
    const std::string& socket() const { return m_socket; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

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
    ChildSettop child(tmp.path(), SANITIZED ? -1 : RLIMIT_AS, rlim_t(512) << 20);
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
    ChildSettop child(tmp.path(), GetParam().resource, GetParam().limit);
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
