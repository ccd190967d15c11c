// The link over libusb against the settop on the virtual USB port: control requests both
// ways, bulk stalls, the message pipe's time-out and packets, a pulled cable, many opens at
// once, and a device node the user may not open.

#include "SimTestSupport.h"
#include "UsbSettopFixture.h"
#include "jobs/SettopStatus.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace revazavu::test {
namespace {

using namespace std::chrono_literals;
using UsbLink = UsbSettopFixture;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST_F(UsbLink, FindsTheSettopOnUsbOnly) {
    std::string path;
    // The first open of the process may come a moment before the new device accepts one (seen
    // under the address sanitizer on a loaded machine); the program's reader retries as well.
    ASSERT_TRUE(WaitFor([&] { return ProbeSettopDevice(&path); }, 3s));
    EXPECT_EQ(path, "usb:1-1");
    EXPECT_EQ(ListSettopCandidates(), std::vector<std::string>{"usb:1-1"});
    SettopHandle pipe = OpenSettopPipe(PIPE_BULK_IN);
    EXPECT_EQ(pipe.path(), "usb:1-1\\PIPE02");
}

TEST_F(UsbLink, ControlReadsCarryTheRequestCodeAndShortRepliesKeepTheirCount) {
    std::vector<uint8_t> status(128);
    IoResult r = control(IOCTL_SETTOP_READ, REQ_STATUS, status);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.count, 128u);
    auto decoded = DecodeSettopStatus(status);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->totalMB, 40000u);
    EXPECT_EQ(decoded->freeMB, 30000u);
    EXPECT_EQ(decoded->modelText(), "REVAZAVU-SIM");

    std::vector<uint8_t> disk(16);
    ASSERT_TRUE(control(IOCTL_SETTOP_READ, REQ_DISK_INFO, disk).ok);
    EXPECT_EQ(Be32(disk, 0), 40000u);
    EXPECT_EQ(Be32(disk, 4), 30000u);

    SimulatorFaults faults;
    faults.busy = true;
    faults.shortStatus = true;
    sim->setFaults(faults);
    std::vector<uint8_t> busy(1);
    ASSERT_TRUE(control(IOCTL_SETTOP_READ, REQ_BUSY, busy).ok);
    EXPECT_EQ(busy[0], 1);
    r = control(IOCTL_SETTOP_READ, REQ_STATUS, status);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.count, 64u);
}

TEST_F(UsbLink, RefusedRequestsAndWritesStallAndThePipeResets) {
    // A chunk without a download header: the settop refuses, as a stalled control request.
    std::vector<uint8_t> descriptor = simtest::Descriptor(512);
    IoResult r = control(IOCTL_SETTOP_REQUEST, REQ_DATA, descriptor);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, LinkError::Refused);
    std::vector<uint8_t> unknown(4);
    EXPECT_EQ(control(IOCTL_SETTOP_READ, 0x0777, unknown).error, LinkError::Refused);

    // With no download announced the settop echoes what it gets (the loopback test); a
    // failing pipe refuses the write, as a stall.
    SimulatorFaults failing;
    failing.pipeWriteFails = true;
    sim->setFaults(failing);
    SettopHandle pipe = OpenSettopPipe(PIPE_BULK_OUT);
    const std::vector<uint8_t> data(512, 0x5A);
    r = pipe.write(data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, LinkError::Refused);
    EXPECT_TRUE(pipe.resetPipe());
    sim->setFaults({});

    // The device still answers afterwards.
    std::vector<uint8_t> status(128);
    EXPECT_TRUE(control(IOCTL_SETTOP_READ, REQ_STATUS, status).ok);
}

TEST_F(UsbLink, MessageReadTimesOutThenAcknowledgementsArriveWholeAndInOrder) {
    SettopHandle events = OpenSettopPipe(PIPE_MESSAGES);
    ASSERT_TRUE(events);
    events.setTimeouts({0, 300, 0});
    std::vector<uint8_t> message(8);
    const auto start = std::chrono::steady_clock::now();
    IoResult r = events.read(message);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, LinkError::Timeout);
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2s);

    // Two acknowledgements wait on the settop; with a longer interrupt packet they travel
    // together, and an 8-byte read must still give each of them whole.
    std::vector<uint8_t> stream(512 + 70000);
    stream = Pattern(stream.size(), 3);
    ASSERT_TRUE(download(stream));
    ASSERT_TRUE(WaitFor([&] { return sim->sentMessages().size() == 2; }));
    events.setTimeouts({0, 2000, 0});
    std::vector<simtest::Message> got;
    for (int i = 0; i < 2; ++i) {
        r = events.read(message);
        ASSERT_TRUE(r.ok) << i;
        ASSERT_EQ(r.count, 8u);
        simtest::Message m;
        std::copy_n(message.begin(), 8, m.begin());
        got.push_back(m);
    }
    EXPECT_EQ(got, (std::vector<simtest::Message>{simtest::AckMessage(65536),
                                                  simtest::AckMessage(70512)}));
    ASSERT_EQ(sim->storedFiles().size(), 1u);
    EXPECT_EQ(ReadFile(dir / "disk" / sim->storedFiles()[0].relativePath),
              std::vector<uint8_t>(stream.begin() + 512, stream.end()));
}

TEST_F(UsbLink, PulledCableEndsAWaitingReadAndOpensFailUntilPluggedAgain) {
    SettopHandle events = OpenSettopPipe(PIPE_MESSAGES);
    ASSERT_TRUE(events);
    std::atomic<bool> ended{false};
    IoResult r;
    std::thread reader([&] {
        std::vector<uint8_t> message(8);
        r = events.read(message); // no time-out: only the cable ends it
        ended = true;
    });
    std::this_thread::sleep_for(100ms);
    sim->unplug();
    EXPECT_TRUE(WaitFor([&] { return ended.load(); }, 5s));
    reader.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, LinkError::NoDevice);

    LinkError failure = LinkError::None;
    EXPECT_FALSE(ProbeSettopDevice(nullptr, &failure));
    EXPECT_EQ(failure, LinkError::NoDevice);
    EXPECT_FALSE(OpenSettopPipe(PIPE_BULK_OUT));

    ASSERT_TRUE(sim->replug());
    EXPECT_TRUE(WaitFor([] { return ProbeSettopDevice(); }));
    std::vector<uint8_t> status(128);
    EXPECT_TRUE(control(IOCTL_SETTOP_READ, REQ_STATUS, status).ok);
}

// The reader holds "PIPE00" while workers open the device and other pipes: a session being
// closed must never make another open fail.
TEST_F(UsbLink, ManyOpensAtOnceAllSucceed) {
    std::atomic<int> failed{0};
    auto opener = [&](std::string_view pipe) {
        for (int i = 0; i < 150; ++i) {
            SettopHandle p = OpenSettopPipe(pipe);
            SettopHandle d = OpenSettopDevice();
            if (!p || !d)
                failed++;
        }
    };
    std::thread a(opener, PIPE_MESSAGES);
    std::thread b(opener, PIPE_BULK_OUT);
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
}

// A program that ends without releasing the interface must not keep the next one out.
TEST_F(UsbLink, ProgramsOneAfterAnotherEachOpenTheSettop) {
    for (int i = 0; i < 3; ++i) {
        FILE* probe = ::popen(REVAZAVU_CLI " status 2>&1", "r");
        ASSERT_NE(probe, nullptr);
        std::string output;
        char line[256];
        while (std::fgets(line, sizeof line, probe))
            output += line;
        EXPECT_EQ(::pclose(probe), 0) << output;
        EXPECT_NE(output.find("device: usb:1-1"), std::string::npos) << output;
    }
}

// Descriptors of this process open on a usbfs node (the virtual port's files).
size_t OpenNodeDescriptors() {
    size_t n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
        if (target.find("/dev/bus/usb/") != std::string::npos)
            n++;
    }
    return n;
}

// The event reader reopens "PIPE00" every few seconds: that must not open, claim and release
// the device each time, yet an unplugged device must not stay open.
TEST_F(UsbLink, SessionStaysWhileTheSettopIsPresentAndGoesWithIt) {
    for (int i = 0; i < 5; ++i) {
        SettopHandle pipe = OpenSettopPipe(PIPE_MESSAGES);
        ASSERT_TRUE(pipe);
    }
    EXPECT_EQ(OpenNodeDescriptors(), 1u);
    sim->unplug();
    EXPECT_FALSE(OpenSettopDevice());
    EXPECT_FALSE(OpenSettopPath("usb:1-1"));
    EXPECT_EQ(OpenNodeDescriptors(), 0u);
    ASSERT_TRUE(sim->replug());
    ASSERT_TRUE(OpenSettopDevice());
    EXPECT_EQ(OpenNodeDescriptors(), 1u);
}

// Takes away, for this thread only, the capabilities that let root open any file, so that
// the node's mode decides as it does for a user.
class ScopedNoFileOverride {
public:
    ScopedNoFileOverride() {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~ScopedNoFileOverride() {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

TEST_F(UsbLink, NodeWithoutPermissionIsToldApartFromNoSettop) {
    const std::string node = UsbNode();
    ASSERT_FALSE(node.empty());
    ASSERT_EQ(::chmod(node.c_str(), 0), 0); // the preload takes it to the virtual node
    {
        ScopedNoFileOverride asUser;
        std::string path;
        LinkError failure = LinkError::None;
        EXPECT_FALSE(ProbeSettopDevice(&path, &failure));
        EXPECT_EQ(failure, LinkError::NoPermission);
        EXPECT_EQ(path, "usb:1-1");
        const std::string text = SettopOpenFailureText(failure, path);
        EXPECT_NE(text.find("settop found on USB but no permission to open it"), std::string::npos)
            << text;
        EXPECT_NE(text.find("70-revazavu-settop.rules"), std::string::npos) << text;
        EXPECT_NE(text.find("usb:1-1"), std::string::npos) << text;
        EXPECT_FALSE(OpenSettopPipe(PIPE_MESSAGES));
    }
    EXPECT_EQ(SettopOpenFailureText(LinkError::NoDevice, "usb:1-1"), "");
    ASSERT_EQ(::chmod(node.c_str(), 0666), 0);
    EXPECT_TRUE(ProbeSettopDevice());
}

} // namespace
} // namespace revazavu::test
