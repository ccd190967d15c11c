// Device lookup, pipe paths and the socket transport against settops on real sockets.

#include "ScriptedSettop.h"
#include "TempDir.h"
#include "link/SettopDevice.h"
#include "link/SettopRequests.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace revazavu {
namespace {

using test::ScopedEnv;
using test::ScriptedSettop;
using test::TempDir;

// Each test gets a fresh temporary folder, and REVAZAVU_SETTOP_DIR points at it for the fixture's
// life, so device lookup sees only the sockets the test creates. settopDir is declared after dir
// because members are initialised in declaration order, and it reads dir.str().
class SettopLinkTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", dir.str()};
    std::string sock(const std::string& name) const { return (dir / name).string(); }
};

// Worked bytes: the first word is not set and stays zero. payloadLength 512 is 0x200, giving 00 02
// 00 00. The address 0x12345678 is stored low byte first as 78 56 34 12. REQ_HEADER appears as 01
// 06 and reads back as 0x0601, so fromBytes is checked as the inverse of bytes().
TEST(TransferRequestTest, BlockIsFourLittleEndianWords) {
    TransferRequest r;
    r.payloadLength = 512;
    r.payloadAddress = 0x12345678;
    r.requestCode = REQ_HEADER;
    const std::array<uint8_t, 16> expected = {0,    0,    0,    0,    0x00, 0x02, 0, 0,
                                              0x78, 0x56, 0x34, 0x12, 0x01, 0x06, 0, 0};
    EXPECT_EQ(r.bytes(), expected);
    TransferRequest back = TransferRequest::fromBytes(expected.data());
    EXPECT_EQ(back.payloadLength, 512u);
    EXPECT_EQ(back.requestCode, 0x0601u);
}

// The lookup order is as follows. An explicit REVAZAVU_SETTOP_DIR wins. Next comes XDG_RUNTIME_DIR
// plus "/revazavu-settop". Last comes a /tmp folder named with the user id.
TEST(SettopDirectoryTest, FollowsTheEnvironmentInOrder) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    {
        ScopedEnv explicitDir("REVAZAVU_SETTOP_DIR", "/somewhere/else");
        EXPECT_EQ(SettopDirectory(), "/somewhere/else");
    }
    ::unsetenv("REVAZAVU_SETTOP_DIR");
    EXPECT_EQ(SettopDirectory(), "/run/user/4242/revazavu-settop");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SettopDirectory(), "/tmp/revazavu-settop-" + std::to_string(::getuid()));
}

// The folder named here does not exist, which overrides the fixture's folder. stdout and stderr
// are captured to prove that a missing settop prints nothing.
TEST_F(SettopLinkTest, WithoutASettopEveryOpenFailsSilently) {
    ScopedEnv missing("REVAZAVU_SETTOP_DIR", (dir / "absent").string());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenSettopDevice().valid());
    EXPECT_FALSE(ProbeSettopDevice());
    for (const char* pipe : {"PIPE00", "PIPE01", "PIPE02", "PIPE03"})
        EXPECT_FALSE(OpenSettopPipe(pipe).valid()) << pipe;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SettopLinkTest, StaleSocketFilesAndOtherFilesAreSkipped) {
    // A regular file with the .sock name and a file with another extension must both be passed
    // over. That leaves b.sock as the only usable candidate.
    std::ofstream(sock("a.sock")) << "not a socket";
    std::ofstream(sock("readme.txt")) << "x";
    ScriptedSettop settop(sock("b.sock"), {});
    SettopHandle h = OpenSettopDevice();
    ASSERT_TRUE(h.valid());
    // Handle paths name the transport with a "sim:" prefix before the socket path.
    EXPECT_EQ(h.path(), "sim:" + sock("b.sock"));
}

// The refusing settop sees exactly one open, with an empty name (the device open), before the
// probe moves on to b.sock. The candidate list still holds both sockets, because listing does not
// open them.
TEST_F(SettopLinkTest, SecondCandidateIsUsedWhenTheFirstRefuses) {
    ScriptedSettop refusing(
        sock("a.sock"),
        ScriptedSettop::Script{.refuseOpens = true, .readReply = {}, .pipeData = {}});
    ScriptedSettop willing(sock("b.sock"), {});
    std::string path;
    ASSERT_TRUE(ProbeSettopDevice(&path));
    EXPECT_EQ(path, "sim:" + sock("b.sock"));
    EXPECT_EQ(refusing.openedNames(), std::vector<std::string>{""});
    EXPECT_EQ(ListSettopCandidates(),
              (std::vector<std::string>{"sim:" + sock("a.sock"), "sim:" + sock("b.sock")}));
}

TEST_F(SettopLinkTest, PipeOpenedTwiceHasTheSamePath) {
    ScriptedSettop settop(sock("box.sock"), {});
    // A pipe's path is the device path, a backslash, then the pipe name.
    const std::string expected = "sim:" + sock("box.sock") + "\\PIPE02";
    SettopHandle first = OpenSettopPipe("PIPE02");
    SettopHandle second = OpenSettopPipe("PIPE02");
    ASSERT_TRUE(first.valid() && second.valid());
    EXPECT_EQ(first.path(), expected);
    EXPECT_EQ(second.path(), expected);
    // PIPE04 and an empty name are rejected, even though a settop is serving.
    EXPECT_FALSE(OpenSettopPipe("PIPE04").valid());
    EXPECT_FALSE(OpenSettopPipe("").valid());
    // The device is probed first, then the pipe is opened on its own connection.
    EXPECT_EQ(settop.openedNames(), (std::vector<std::string>{"", "PIPE02", "", "PIPE02"}));
}

// OpenSettopPath reopens from a path string alone. It fails for a socket that is absent and for a
// prefix other than "sim:".
TEST_F(SettopLinkTest, ReopeningByPathReachesTheSameSettop) {
    ScriptedSettop settop(sock("box.sock"), {});
    SettopHandle pipe = OpenSettopPath("sim:" + sock("box.sock") + "\\PIPE03");
    ASSERT_TRUE(pipe.valid());
    EXPECT_EQ(pipe.path(), "sim:" + sock("box.sock") + "\\PIPE03");
    EXPECT_FALSE(OpenSettopPath("sim:" + sock("none.sock")).valid());
    EXPECT_FALSE(OpenSettopPath("bogus:" + sock("box.sock")).valid());
}

// One control call sends exactly one message to the settop. That message has op 'Q', the request
// code and all 6 payload bytes, and count equals the payload length.
TEST_F(SettopLinkTest, ControlRequestCarriesCodeAndPayload) {
    ScriptedSettop settop(sock("box.sock"), {});
    SettopHandle device = OpenSettopDevice();
    ASSERT_TRUE(device.valid());
    std::array<uint8_t, 6> descriptor = {0, 0, 0, 0x00, 0x10, 0};
    IoResult r =
        device.control(IOCTL_SETTOP_REQUEST, MakeTransferRequest(REQ_DATA, 6, descriptor.data()),
                       descriptor.data());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 6u);
    auto received = settop.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].op, 'Q');
    EXPECT_EQ(received[0].code, REQ_DATA);
    EXPECT_EQ(received[0].payload, std::vector<uint8_t>(descriptor.begin(), descriptor.end()));
}

// The settop answers a 128-byte read with only 100 bytes. The result reports 100, not the
// requested 128. Bytes from 100 onward keep the zeros the buffer was initialised with, so nothing
// is padded.
TEST_F(SettopLinkTest, ShortReadReplyKeepsItsShortCount) {
    std::vector<uint8_t> reply(100, 0xAB);
    ScriptedSettop settop(
        sock("box.sock"),
        ScriptedSettop::Script{.refuseOpens = false, .readReply = reply, .pipeData = {}});
    SettopHandle device = OpenSettopDevice();
    std::array<uint8_t, 128> buffer{};
    IoResult r = device.control(IOCTL_SETTOP_READ,
                                MakeTransferRequest(REQ_STATUS, 128, buffer.data()), buffer.data());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 100u);
    EXPECT_EQ(buffer[99], 0xAB);
    EXPECT_EQ(buffer[100], 0);
}

// A pipe handle refuses a device request and an unknown ioctl code.
TEST_F(SettopLinkTest, RequestsThatDoNotFitTheHandleFail) {
    ScriptedSettop settop(sock("box.sock"), {});
    SettopHandle pipe = OpenSettopPipe("PIPE03");
    std::array<uint8_t, 4> data{};
    EXPECT_FALSE(pipe.control(IOCTL_SETTOP_REQUEST, MakeTransferRequest(REQ_DATA, 4, data.data()),
                              data.data())
                     .ok);
    EXPECT_FALSE(pipe.control(0x12345678, MakeTransferRequest(REQ_DATA, 0, nullptr), nullptr).ok);
    // A length without a buffer is refused before anything is sent.
    SettopHandle device = OpenSettopDevice();
    EXPECT_FALSE(
        device.control(IOCTL_SETTOP_REQUEST, MakeTransferRequest(REQ_DATA, 4, nullptr), nullptr)
            .ok);
}

// A silent pipe read ends with Timeout under the shortened timeouts. After unplug, the same handle
// reports NoDevice for both read and write, and a fresh device open fails.
TEST_F(SettopLinkTest, PipeReadTimesOutAndUnplugIsNoDevice) {
    ScriptedSettop settop(sock("box.sock"), {});
    SettopHandle pipe = OpenSettopPipe("PIPE00");
    ASSERT_TRUE(pipe.valid());
    pipe.setTimeouts({1000, 2000, 2000});
    std::array<uint8_t, 8> message{};
    IoResult timedOut = pipe.read(message);
    EXPECT_FALSE(timedOut.ok);
    EXPECT_EQ(timedOut.error, LinkError::Timeout);

    settop.unplug();
    IoResult gone = pipe.read(message);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error, LinkError::NoDevice);
    EXPECT_EQ(pipe.write(message).error, LinkError::NoDevice);
    EXPECT_FALSE(OpenSettopDevice().valid());
}

} // namespace
} // namespace revazavu
