// A settop that stops answering (its process stopped with SIGSTOP, connections still open)
// never holds a caller beyond the link's limit, and a stopped thread's wait ends at once.

#include "SimulatorProcess.h"
#include "TempDir.h"
#include "link/LinkInterrupt.h"
#include "link/SettopDevice.h"
#include "link/Transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace revazavu {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::ScopedEnv;
using test::SimulatorProcess;
using test::TempDir;

// Beyond the link's limit, what a busy machine may add before a failure is reported.
constexpr milliseconds kSlack{2000};

struct StoppedCase {
    const char* name;
    // Opens what the call needs while the settop still answers.
    std::function<std::vector<SettopHandle>()> prepare;
    // The call made once the settop is stopped; true when it reported success.
    std::function<bool(std::vector<SettopHandle>&)> call;
    milliseconds bound;
};

SettopHandle Device() {
    return OpenSettopDevice();
}

std::vector<SettopHandle> DeviceAndPipe(const char* pipe) {
    std::vector<SettopHandle> handles;
    handles.push_back(OpenSettopDevice());
    handles.push_back(OpenSettopPath(handles[0].path() + "\\" + pipe));
    return handles;
}

bool Control(SettopHandle& device, uint32_t ioctl, uint32_t code, std::vector<uint8_t> data) {
    const auto block = MakeTransferRequest(code, uint32_t(data.size()), data.data());
    return device.control(ioctl, block, data.data()).ok;
}

const StoppedCase kStoppedCases[] = {
    {"Open", [] { return std::vector<SettopHandle>{}; },
     [](std::vector<SettopHandle>&) { return OpenSettopDevice().valid(); },
     milliseconds(LINK_REPLY_LIMIT_MS) + kSlack},
    {"Status",
     [] {
         std::vector<SettopHandle> h;
         h.push_back(Device());
         return h;
     },
     [](std::vector<SettopHandle>& h) {
         return Control(h[0], IOCTL_SETTOP_READ, REQ_STATUS, std::vector<uint8_t>(128));
     },
     milliseconds(LINK_REPLY_LIMIT_MS) + kSlack},
    {"Header",
     [] {
         std::vector<SettopHandle> h;
         h.push_back(Device());
         return h;
     },
     [](std::vector<SettopHandle>& h) {
         return Control(h[0], IOCTL_SETTOP_REQUEST, REQ_HEADER, std::vector<uint8_t>(512));
     },
     milliseconds(LINK_REPLY_LIMIT_MS) + kSlack},
    {"Stream", [] { return DeviceAndPipe("PIPE03"); },
     [](std::vector<SettopHandle>& h) {
         std::vector<uint8_t> chunk(4096, 0x5A);
         return h[1].write(chunk).ok;
     },
     milliseconds(LINK_REPLY_LIMIT_MS) + kSlack},
    // Closing never waits for the settop.
    {"Close", [] { return DeviceAndPipe("PIPE03"); },
     [](std::vector<SettopHandle>& h) {
         h.clear();
         return false;
     },
     milliseconds(500)},
};

// Under the virtual USB settop's runner the simulator listens where only the runner looks,
// so that every call goes through libusb.
std::string SettopSocket(const TempDir& dir) {
    const char* usb = std::getenv("REVAZAVU_USB_SETTOP_SOCKET");
    return usb && *usb ? usb : (dir / "settop" / "box.sock").string();
}

bool OverUsb() {
    const char* usb = std::getenv("REVAZAVU_USB_SETTOP_SOCKET");
    return usb && *usb;
}

class StoppedSettopTest : public ::testing::TestWithParam<StoppedCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(settop.waitUntilServing()) << "the simulator did not start";
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (ListSettopCandidates().empty() && Clock::now() < until)
            std::this_thread::sleep_for(milliseconds(5));
        ASSERT_FALSE(ListSettopCandidates().empty()) << "the settop never showed";
    }

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir / "settop").string()};
    SimulatorProcess settop{REVAZAVU_SIMULATOR, SettopSocket(dir), (dir / "disk").string()};
};

TEST_P(StoppedSettopTest, TheCallFailsWithinItsBound) {
    const StoppedCase& c = GetParam();
    std::vector<SettopHandle> handles = c.prepare();
    for (const SettopHandle& h : handles)
        ASSERT_TRUE(h.valid()) << "could not open " << h.path() << " while the settop answered";
    ASSERT_TRUE(settop.stop()) << "the settop had " << settop.ended();
    const auto start = Clock::now();
    const bool ok = c.call(handles);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    settop.resume();
    // Closing succeeds; so does opening a device on USB, which the port, not the settop,
    // answers.
    const std::string name = c.name;
    if (name != "Close" && !(name == "Open" && OverUsb())) {
        EXPECT_FALSE(ok);
    }
    EXPECT_LT(took, c.bound) << c.name << " took " << took.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Phases, StoppedSettopTest, ::testing::ValuesIn(kStoppedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop fired from another thread ends the wait of a thread that installed the interrupt,
// however long the wait's own limit: a read on "PIPE00" with no time-out waits for ever.
TEST_F(StoppedSettopTest, AnInterruptEndsAWaitOnAStoppedSettopAtOnce) {
    LinkInterrupt interrupt;
    SettopHandle pipe = OpenSettopPipe("PIPE00");
    ASSERT_TRUE(pipe.valid());
    ASSERT_TRUE(settop.stop()) << "the settop had " << settop.ended();
    auto reading = std::async(std::launch::async, [&] {
        ScopedLinkInterrupt installed(interrupt);
        std::array<uint8_t, 8> message{};
        const IoResult r = pipe.read(message);
        // Every later call on the interrupted connection fails at once too.
        const IoResult again = pipe.read(message);
        return std::pair(r, again);
    });
    ASSERT_EQ(reading.wait_for(milliseconds(300)), std::future_status::timeout)
        << "the read did not wait";
    const auto start = Clock::now();
    interrupt.trigger();
    ASSERT_EQ(reading.wait_for(milliseconds(1000)), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    const auto [first, again] = reading.get();
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.error, LinkError::Failed);
    EXPECT_EQ(again.error, LinkError::Failed);
    settop.resume();
}

// A settop that stopped answering is told apart from one that went away, so that the user
// reads the right reason; the stream is out of step after either and fails from then on.
TEST_F(StoppedSettopTest, SilenceIsATimeOutAndAnEndedSettopIsGone) {
    std::vector<SettopHandle> stalled = DeviceAndPipe("PIPE03");
    std::vector<SettopHandle> killed = DeviceAndPipe("PIPE03");
    for (const auto* handles : {&stalled, &killed})
        for (const SettopHandle& h : *handles)
            ASSERT_TRUE(h.valid()) << "could not open " << h.path() << " (" << int(h.openError())
                                   << ") while the settop answered";
    std::vector<uint8_t> chunk(4096, 1);
    ASSERT_TRUE(settop.stop()) << "the settop had " << settop.ended();
    IoResult r = stalled[1].write(chunk);
    EXPECT_EQ(r.error, LinkError::Timeout);
    EXPECT_EQ(stalled[1].write(chunk).error, LinkError::Failed);
    settop.kill();
    r = killed[1].write(chunk);
    EXPECT_EQ(r.error, LinkError::NoDevice);
}

// The status command, run against a settop that hangs, says it found none instead of waiting for
// it.
TEST_F(StoppedSettopTest, TheStatusCommandGivesUpWithinTheLimit) {
    ASSERT_TRUE(settop.stop()) << "the settop had " << settop.ended();
    const auto start = Clock::now();
    const std::string command =
        "REVAZAVU_USB_ID=ffff:ffff REVAZAVU_SETTOP_DIR=" + (dir / "settop").string() + " " +
        REVAZAVU_CLI_STATUS + " > " + (dir / "status.out").string();
    const int rc = std::system(command.c_str());
    EXPECT_LT(Clock::now() - start, milliseconds(LINK_REPLY_LIMIT_MS) + kSlack);
    settop.resume();
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
}

} // namespace
} // namespace revazavu
