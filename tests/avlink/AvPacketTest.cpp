// Packets on the wire, byte for byte: a scripted settop on a real socket keeps every write
// and answers every read with the bytes it was given.

#include "AvTestSupport.h"
#include "ScriptedSettop.h"
#include "avlink/PacketLink.h"
#include "link/SettopDevice.h"
#include "link/SettopRequests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace revazavu::avtest {
namespace {

using test::ScriptedSettop;

// A settop whose every pipe read answers with `bytes`.
ScriptedSettop::Script Reading(std::vector<uint8_t> bytes) {
    // Every pipe read from this scripted settop is answered with the same bytes.
    ScriptedSettop::Script script;
    script.pipeData = std::move(bytes);
    return script;
}
using Head = std::array<uint8_t, 8>;

// Builds a full zero-filled wire packet: the 8-byte head, then the payload cut to PACKET_PAYLOAD.
std::vector<uint8_t> Packet(Head head, const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> p(PACKET_SIZE, 0);
    std::memcpy(p.data(), head.data(), head.size());
    std::copy_n(payload.begin(), std::min(payload.size(), PACKET_PAYLOAD), p.begin() + 8);
    return p;
}

class ScriptedPackets : public ::testing::Test {
protected:
    // The socket goes in the temporary folder that REVAZAVU_SETTOP_DIR points to, and the log
    // writer collects the link's lines into logged.
    void start(ScriptedSettop::Script script) {
        settop = std::make_unique<ScriptedSettop>((dir / "box.sock").string(), std::move(script));
        log.setWriter([this](std::string_view text) { logged.append(text); });
    }
    // Keeps only the pipe writes ('W') from everything the settop received.
    std::vector<ScriptedSettop::Received> writes() const {
        std::vector<ScriptedSettop::Received> out;
        for (auto& r : settop->received())
            if (r.op == 'W')
                out.push_back(r);
        return out;
    }
    // Counts the pipe resets ('Z') the settop received.
    size_t resets() const {
        size_t n = 0;
        for (auto& r : settop->received())
            n += r.op == 'Z';
        return n;
    }

    // Declared before settop, so the folder and environment variable exist before start creates
    // the socket.
    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", dir.str()};
    std::unique_ptr<ScriptedSettop> settop;
    AvLog log;
    std::string logged;
};

TEST(SettopPacket, KeepsItsHeadInWireOrder) {
    SettopPacket p;
    p.marker = 'W';
    p.SetNumber(0x0102);
    p.SetSize(0x0304);
    p.isLast = 1;
    // The head bytes are: the marker ('W' = 0x57), a zero, the number big-endian, the is-last
    // flag, the size big-endian, and a zero.
    const Head expected = {0x57, 0x00, 0x01, 0x02, 0x01, 0x03, 0x04, 0x00};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.Bytes().begin()));
    EXPECT_EQ(p.Number(), 0x0102);
    EXPECT_EQ(p.Size(), 0x0304);
}

struct SendCase {
    const char* label;
    int64_t length;
    bool moreFollows;
    std::vector<Head> heads;
};

class SendDataLayout : public ScriptedPackets, public ::testing::WithParamInterface<SendCase> {};

// Resetting the send number makes the first packet number 0. Each packet must then carry its own
// slice of the data, and padding.
TEST_P(SendDataLayout, CutsABlockIntoNumberedPackets) {
    const SendCase& c = GetParam();
    start({});
    PacketLink link(log);
    link.writePipe() = OpenSettopPipe(PIPE_BULK_OUT);
    ASSERT_TRUE(link.writePipe().valid());
    // Restarts packet numbering at 0 so the expected heads begin with number 0.
    link.ResetSendNumber();
    const std::vector<uint8_t> data = Pattern(size_t(c.length), 3);
    ASSERT_TRUE(link.SendData(data.data(), c.length, c.moreFollows));

    auto sent = writes();
    ASSERT_EQ(sent.size(), c.heads.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent[i].payload.size(), PACKET_SIZE);
        EXPECT_TRUE(std::equal(c.heads[i].begin(), c.heads[i].end(), sent[i].payload.begin()))
            << "packet " << i;
        // The slice, then zeros: nothing of an earlier packet goes out again.
        const size_t from = i * PACKET_PAYLOAD;
        // The last slice can be shorter; for example, 8185 bytes give 8184 in packet 0 and 1 in
        // packet 1.
        const size_t n = std::min<size_t>(PACKET_PAYLOAD, data.size() - from);
        EXPECT_TRUE(std::equal(data.begin() + long(from), data.begin() + long(from + n),
                               sent[i].payload.begin() + 8));
        EXPECT_TRUE(std::all_of(sent[i].payload.begin() + 8 + long(n), sent[i].payload.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

// One payload holds 8184 bytes (0x1FF8), so 8185 bytes need two packets. Only the last one is
// flagged last, and none is when more follows.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SendDataLayout,
    ::testing::Values(
        SendCase{"exactly_one_payload", 8184, false, {{0x57, 0, 0, 0, 1, 0x1F, 0xF8, 0}}},
        SendCase{"one_byte_over",
                 8185,
                 false,
                 {{0x57, 0, 0, 0, 0, 0x1F, 0xF8, 0}, {0x57, 0, 0, 1, 1, 0, 1, 0}}},
        SendCase{"more_follows",
                 8185,
                 true,
                 {{0x57, 0, 0, 0, 0, 0x1F, 0xF8, 0}, {0x57, 0, 0, 1, 0, 0, 1, 0}}},
        SendCase{"one_byte", 1, false, {{0x57, 0, 0, 0, 1, 0, 1, 0}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Without a write pipe, the send logs its error line. With a pipe, a zero length or null data is
// refused, and nothing reaches the settop.
TEST_F(ScriptedPackets, SendDataRefusesNothingToSendAndAMissingPipe) {
    start({});
    PacketLink link(log);
    uint8_t byte = 1;
    EXPECT_FALSE(link.SendData(&byte, 1, false));
    EXPECT_NE(logged.find("Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:372\n"), std::string::npos);
    link.writePipe() = OpenSettopPipe(PIPE_BULK_OUT);
    EXPECT_FALSE(link.SendData(&byte, 0, false));
    EXPECT_FALSE(link.SendData(nullptr, 1, false));
    EXPECT_TRUE(writes().empty());
}

TEST_F(ScriptedPackets, TheFirstPacketAfterAResetIsTakenWhateverItsNumber) {
    // Every read answers with this one packet, so the second read brings number 0x0102 again.
    start(Reading(Packet({0x57, 0, 0x01, 0x02, 0, 0x03, 0x04, 0})));
    PacketLink link(log);
    link.readPipe() = OpenSettopPipe(PIPE_BULK_IN);
    SettopPacket p;
    link.ResetReceiveNumber();
    ASSERT_TRUE(link.ReceivePacket(p));
    EXPECT_EQ(p.Number(), 0x0102);
    EXPECT_EQ(p.Size(), 0x0304);
    // The second must carry number 1: 0x0102 again is refused, quietly and without a reset.
    EXPECT_FALSE(link.ReceivePacket(p));
    EXPECT_EQ(resets(), 0u);
    EXPECT_EQ(logged, "");
    link.ResetReceiveNumber();
    EXPECT_TRUE(link.ReceivePacket(p));
}

TEST_F(ScriptedPackets, AWrongMarkerFailsTheReadAndResetsThePipe) {
    // A packet whose marker is 'X' instead of 'W'.
    start(Reading(Packet({'X', 0, 0, 0, 1, 0, 0, 0})));
    PacketLink link(log);
    link.readPipe() = OpenSettopPipe(PIPE_BULK_IN);
    SettopPacket p;
    link.ResetReceiveNumber();
    EXPECT_FALSE(link.ReceivePacket(p));
    // A bad marker does cost a pipe reset and an error line, unlike a wrong number.
    EXPECT_EQ(resets(), 1u);
    EXPECT_EQ(logged, "Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:231\n");
}

TEST_F(ScriptedPackets, APacketArrivingInPiecesIsPutTogether) {
    // Every read gives at most these 5,000 bytes, so a packet takes two reads.
    std::vector<uint8_t> piece = Packet({0x57, 0, 0, 0, 1, 0, 9, 0}, Pattern(8184, 1));
    piece.resize(5000);
    start(Reading(piece));
    PacketLink link(log);
    link.readPipe() = OpenSettopPipe(PIPE_BULK_IN);
    SettopPacket p;
    link.ResetReceiveNumber();
    ASSERT_TRUE(link.ReceivePacket(p));
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), p.Bytes().begin()));
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 3192, p.Bytes().begin() + 5000));
}

} // namespace
} // namespace revazavu::avtest
