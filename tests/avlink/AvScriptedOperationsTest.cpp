// The manager's list and download operations against a scripted settop that keeps every
// request and packet, so the sequence on the wire can be checked packet by packet.

#include "AvTestSupport.h"
#include "ScriptedSettop.h"
#include "avlink/UsbMgrCtrl.h"
#include "link/SettopRequests.h"

#include <gtest/gtest.h>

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

// One control request code and the packets written after it.
struct WireStep {
    uint32_t request = 0;
    std::vector<std::vector<uint8_t>> packets;
};

class ScriptedOperations : public ::testing::Test {
protected:
    void start(ScriptedSettop::Script script) {
        settop = std::make_unique<ScriptedSettop>((dir / "box.sock").string(), std::move(script));
        mgr.Log().setSink(AvLog::Sink::Silent);
        // The manager's worker writes log lines from its own thread, so the text is guarded by the
        // mutex.
        mgr.Log().setWriter([this](std::string_view text) {
            std::lock_guard lock(mutex);
            logged.append(text);
        });
        mgr.SetCallback(events.callback());
    }
    // The control requests in order, each with the packets written after it.
    std::vector<WireStep> wire() const {
        std::vector<WireStep> steps;
        for (auto& r : settop->received()) {
            if (r.op == 'Q')
                steps.push_back({r.code, {}});
            else if (r.op == 'W' && !steps.empty())
                steps.back().packets.push_back(r.payload);
        }
        return steps;
    }
    std::string log() const {
        std::lock_guard lock(mutex);
        return logged;
    }

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", dir.str()};
    std::unique_ptr<ScriptedSettop> settop;
    // Before the manager: its worker may still write a line after the last event.
    mutable std::mutex mutex;
    std::string logged;
    // Declared before mgr, so it is destroyed after the manager that calls its callback.
    AvEvents events;
    CUsbMgrCtrl mgr;
};

class ListBytes : public ScriptedOperations, public ::testing::WithParamInterface<uint16_t> {};

// One last packet holds three 52-byte records titled "Title". A size of 156 or 157 bytes still
// gives three whole records, and the log line shows that size in hex (0x9c or 0x9d).
TEST_P(ListBytes, CountsWholeRecordsOfTheLastPacket) {
    const uint16_t size = GetParam();
    std::vector<uint8_t> packet(PACKET_SIZE, 0);
    const uint8_t head[] = {0x57, 0, 0, 0, 1, uint8_t(size >> 8), uint8_t(size), 0};
    std::memcpy(packet.data(), head, sizeof head);
    for (int i = 0; i < 3; ++i)
        std::memcpy(packet.data() + 8 + 52 * i + 2, "Title", 5);
    start(Reading(packet));
    ASSERT_TRUE(mgr.ReadAvFileList());
    ASSERT_EQ(events.waitEnd(), AvEvent::Finished);
    EXPECT_EQ(mgr.GetAvFileCount(), 3);
    std::string title;
    EXPECT_TRUE(mgr.GetAvFileName(2, &title));
    EXPECT_EQ(title, "Title");
    // Index 3 is past the three records and is refused.
    EXPECT_FALSE(mgr.GetAvFileName(3, &title));
    EXPECT_NE(log().find("packet type=0x0000, packet_number=0x0000, is_last_packet=0x0001, "
                         "size=0x00" +
                         std::string(size == 156 ? "9c" : "9d") + "\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ListBytes, ::testing::Values(uint16_t(156), uint16_t(157)));

// Packet heads with their numbers, is-last flags and sizes.
struct Head {
    uint16_t number;
    uint8_t isLast;
    uint16_t size;
    bool operator==(const Head&) const = default;
};

// Decodes each written packet's big-endian number (bytes 2 and 3), its is-last flag (byte 4) and
// its big-endian size (bytes 5 and 6).
std::vector<Head> Heads(const WireStep& step) {
    std::vector<Head> heads;
    for (auto& p : step.packets)
        heads.push_back({uint16_t(p[2] << 8 | p[3]), p[4], uint16_t(p[5] << 8 | p[6])});
    return heads;
}

// Eight full packets and one of 64 bytes (a 65,536-byte chunk), none of them last.
std::vector<Head> FullChunk(uint16_t first) {
    // 8 × 8184 = 65472 bytes, plus 64 more makes a 65,536-byte chunk.
    std::vector<Head> heads;
    for (uint16_t i = 0; i < 8; ++i)
        heads.push_back({uint16_t(first + i), 0, 8184});
    heads.push_back({uint16_t(first + 8), 0, 64});
    return heads;
}

// Joins the first size bytes of each packet's payload, leaving out the padding.
std::vector<uint8_t> Payloads(const WireStep& step) {
    std::vector<uint8_t> out;
    for (auto& p : step.packets)
        out.insert(out.end(), p.begin() + 8, p.begin() + 8 + (p[5] << 8 | p[6]));
    return out;
}

TEST_F(ScriptedOperations, DownloadSendsStreamThenHeaderThenCapmtInChunksOf64K) {
    start({});
    // The header is 70,000 = 65,536 + 4,464 bytes and the stream is 65,537 = 65,536 + 1 bytes.
    // Each takes one full chunk and then a last packet numbered 9 carrying the remainder.
    const std::vector<uint8_t> header = Pattern(70000, 1);
    const std::vector<uint8_t> stream = Pattern(65537, 2);
    KvfHeader h;
    h.fileHeaderLength = header.size();
    h.streamLength = stream.size(); // and an empty capmt section
    const auto head = EncodeKvfHeader(h);
    std::vector<uint8_t> file(head.begin(), head.end());
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), stream.begin(), stream.end());
    WriteBytes(dir / "rec.kvf", file);

    ASSERT_TRUE(mgr.DownloadAvFile((dir / "rec.kvf").string()));
    ASSERT_EQ(events.waitEnd(), AvEvent::Finished);
    std::vector<WireStep> steps = wire();
    ASSERT_EQ(steps.size(), 3u);

    EXPECT_EQ(steps[0].request, REQ_DOWNLOAD_STREAM);
    std::vector<Head> expected = FullChunk(0);
    expected.push_back({9, 1, 1});
    EXPECT_EQ(Heads(steps[0]), expected);
    EXPECT_EQ(Payloads(steps[0]), stream);

    EXPECT_EQ(steps[1].request, REQ_DOWNLOAD_HEADER);
    expected = FullChunk(0);
    expected.push_back({9, 1, 4464});
    EXPECT_EQ(Heads(steps[1]), expected);
    EXPECT_EQ(Payloads(steps[1]), header); // not one byte of what follows

    EXPECT_EQ(steps[2].request, REQ_DOWNLOAD_CAPMT);
    // An empty capmt still gets its request, but no packets follow.
    EXPECT_TRUE(steps[2].packets.empty());
    EXPECT_EQ(events.progress().back(), 100);
}

TEST_F(ScriptedOperations, AFileThatIsNoRecordingFailsBeforeAnyRequest) {
    start({});
    std::vector<uint8_t> file(200, 0);
    // The first byte is 'p' instead of 'q', so the header is refused and no request reaches the
    // settop.
    file[0] = 'p';
    WriteBytes(dir / "bad.kvf", file);
    ASSERT_TRUE(mgr.DownloadAvFile((dir / "bad.kvf").string()));
    ASSERT_EQ(events.waitEnd(), AvEvent::Failed);
    EXPECT_TRUE(wire().empty());
    EXPECT_NE(log().find("Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:2099\n"
                         "Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:2722\n"),
              std::string::npos);
    EXPECT_NE(mgr.LastFailure().find((dir / "bad.kvf").string()), std::string::npos);
}

// The header promises 100,000 stream bytes, but only 70,000 follow.
TEST_F(ScriptedOperations, AFileShorterThanItsHeaderSaysFailsTheStreamWithAnAbort) {
    start({});
    KvfHeader h;
    h.streamLength = 100000; // but only 70,000 bytes follow
    const auto head = EncodeKvfHeader(h);
    std::vector<uint8_t> file(head.begin(), head.end());
    const std::vector<uint8_t> stream = Pattern(70000, 5);
    file.insert(file.end(), stream.begin(), stream.end());
    WriteBytes(dir / "short.kvf", file);
    ASSERT_TRUE(mgr.DownloadAvFile((dir / "short.kvf").string()));
    ASSERT_EQ(events.waitEnd(), AvEvent::Failed);
    std::vector<WireStep> steps = wire();
    ASSERT_EQ(steps.size(), 1u);
    // The first chunk goes out whole; the short second one is never sent, an abort is.
    ASSERT_EQ(steps[0].packets.size(), 10u);
    // Byte 1 of the head, zero in ordinary packets, carries PACKET_ABORT.
    EXPECT_EQ(steps[0].packets.back()[1], PACKET_ABORT);
    EXPECT_NE(log().find("4464 34464\n"), std::string::npos);
}

} // namespace
} // namespace revazavu::avtest
