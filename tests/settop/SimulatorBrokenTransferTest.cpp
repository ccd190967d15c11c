// Transfers that end early or fail their checks leave nothing on the settop's disk.

#include "SimTestSupport.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace revazavu::simtest {
namespace {

namespace fs = std::filesystem;

// 70,512 bytes in all: 17 full chunks of 4,096 and a last one of 880, with the first
// acknowledgement point at 65,536.
constexpr size_t SONG_STREAM = 70000 + 512;

std::vector<uint8_t> SongHeader(uint32_t total = SONG_STREAM, std::string name = "song.mp3") {
    HeaderFields h;
    h.name = std::move(name);
    h.totalLength = total;
    h.type = {1, 1, 1, 1};
    return HeaderBlock(h);
}

// label names the case and breakIt ends the transfer in one way. reason is a substring that the
// settop's record of the abandoned transfer must contain.
struct BreakCase {
    std::string label;
    // Acts on a transfer that has 65,536 of its 70,512 bytes through.
    std::function<void(TransferSession&, SettopSimulator&)> breakIt;
    std::string reason;
};

// The announcement must get a whole reply with status 0 and count 0. A failed ASSERT here leaves
// only this helper, not the test.
void ExpectRefusedAnnouncement(TransferSession& s, const std::vector<uint8_t>& descriptor) {
    auto reply = s.device().control(DATA, descriptor);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->count, 0u);
}

void ExpectRefusedWrite(TransferSession& s, size_t bytes) {
    auto reply = s.data().write(std::vector<uint8_t>(bytes, 0x55));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->count, 0u);
}

class SimulatorBrokenTransfers : public SimulatorTest,
                                 public ::testing::WithParamInterface<BreakCase> {};

// The first 65,536 bytes are sent with acknowledgements on. The single message AckMessage(65536)
// then shows the transfer was running when breakIt acts.
TEST_P(SimulatorBrokenTransfers, LeaveNothingBehind) {
    const std::vector<uint8_t> stream = Pattern(SONG_STREAM);
    TransferSession session(socket());
    ASSERT_TRUE(session.openEventPipe());
    auto header = session.sendHeader(SongHeader());
    ASSERT_TRUE(header && header->status == 1);
    ASSERT_TRUE(session.openDataPipes());
    SendOutcome first = session.stream(stream, 0, 65536, true);
    ASSERT_EQ(first.sent, 65536u);
    ASSERT_EQ(first.messages, std::vector<Message>{AckMessage(65536)});

    GetParam().breakIt(session, settop());

    // This is polled because the end can come after breakIt returns, as when only the data pipe
    // was closed.
    ASSERT_TRUE(WaitUntil([&] { return !settop().transferActive(); }));
    // The streamed message is built only on failure, when the list holds a leftover file to name.
    EXPECT_TRUE(AllFiles(disk()).empty()) << AllFiles(disk()).front();
    auto records = settop().transfers();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].stored);
    EXPECT_NE(records[0].reason.find(GetParam().reason), std::string::npos) << records[0].reason;
    // The abandoned transfer takes nothing with it: the data that follows is refused too.
    if (settop().plugged() && session.data().connected()) {
        auto late = session.device().control(DATA, Descriptor(4096));
        ASSERT_TRUE(late);
        EXPECT_EQ(late->status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorBrokenTransfers,
    ::testing::Values(
        BreakCase{"NewHeader",
                  [](TransferSession& s, SettopSimulator&) {
                      // This header, with type byte 9 and a 10-byte length, is refused, yet its
                      // arrival still abandons the running transfer with the reason "new header".
                      HeaderFields refused;
                      refused.type = {9, 0, 0, 0};
                      refused.totalLength = 10;
                      auto reply = s.sendHeader(HeaderBlock(refused));
                      ASSERT_TRUE(reply);
                      EXPECT_EQ(reply->status, 0);
                  },
                  "new header"},
        BreakCase{"Unplug", [](TransferSession&, SettopSimulator& st) { st.unplug(); },
                  "unplugged"},
        BreakCase{"DataPipeClosed", [](TransferSession& s, SettopSimulator&) { s.data().close(); },
                  "pipe closed"},
        BreakCase{"EmptyChunk",
                  [](TransferSession& s, SettopSimulator&) {
                      // A count of 0 is refused, as is 4,097 in the next case, one more than the
                      // 4,096 that stream never exceeds.
                      ExpectRefusedAnnouncement(s, Descriptor(0));
                  },
                  "chunk of 0"},
        BreakCase{"ChunkOverLimit",
                  [](TransferSession& s, SettopSimulator&) {
                      ExpectRefusedAnnouncement(s, Descriptor(4097));
                  },
                  "chunk of 4097"},
        BreakCase{"ChunkPastTheEnd",
                  [](TransferSession& s, SettopSimulator&) {
                      // 4,976 bytes are left: 4,096 fit, then 880, not 1,000.
                      auto ok = s.device().control(DATA, Descriptor(4096));
                      ASSERT_TRUE(ok && ok->status == 1);
                      auto written = s.data().write(Pattern(4096));
                      ASSERT_TRUE(written && written->status == 1);
                      ExpectRefusedAnnouncement(s, Descriptor(1000));
                  },
                  "beyond"},
        BreakCase{"StrayDescriptorByte",
                  [](TransferSession& s, SettopSimulator&) {
                      // Byte 2 is set to 1 alongside an otherwise valid count of 4,096, where the
                      // layout has a zero.
                      ExpectRefusedAnnouncement(s, {0, 0, 1, 0x00, 0x10, 0});
                  },
                  "stray"},
        BreakCase{"ShortDescriptor",
                  [](TransferSession& s, SettopSimulator&) {
                      // Only five bytes arrive: the count is there, but the trailing zero byte is
                      // missing.
                      ExpectRefusedAnnouncement(s, {0, 0, 0, 0x00, 0x10});
                  },
                  "descriptor of 5"},
        BreakCase{"WriteLongerThanAnnounced",
                  [](TransferSession& s, SettopSimulator&) {
                      // 100 bytes are announced and 200 written. The whole write is refused with
                      // count 0, not cut to 100.
                      auto ok = s.device().control(DATA, Descriptor(100));
                      ASSERT_TRUE(ok && ok->status == 1);
                      ExpectRefusedWrite(s, 200);
                  },
                  "more data than announced"},
        BreakCase{"WriteWithoutAnnouncement",
                  [](TransferSession& s, SettopSimulator&) { ExpectRefusedWrite(s, 100); },
                  "more data than announced"},
        BreakCase{"SecondAnnouncementTooEarly",
                  [](TransferSession& s, SettopSimulator&) {
                      auto ok = s.device().control(DATA, Descriptor(100));
                      ASSERT_TRUE(ok && ok->status == 1);
                      ExpectRefusedAnnouncement(s, Descriptor(100));
                  },
                  "before the last one arrived"},
        BreakCase{"DataFromAnotherPipe",
                  [](TransferSession& s, SettopSimulator& st) {
                      // After the announcement, a second PIPE03 connection writes the 100 bytes
                      // and is refused, while the session's own data pipe stays open.
                      auto ok = s.device().control(DATA, Descriptor(100));
                      ASSERT_TRUE(ok && ok->status == 1);
                      RawSettopClient other;
                      ASSERT_TRUE(other.open(st.socketPath(), "PIPE03"));
                      auto reply = other.write(std::vector<uint8_t>(100, 1));
                      ASSERT_TRUE(reply);
                      EXPECT_EQ(reply->status, 0);
                  },
                  "second pipe"}),
    ByLabel);

TEST_F(SimulatorTest, ANewHeaderStartsAfreshAfterAnAbandonedTransfer) {
    const std::vector<uint8_t> stream = Pattern(SONG_STREAM);
    TransferSession half(socket());
    ASSERT_TRUE(half.openEventPipe());
    ASSERT_TRUE(half.sendHeader(SongHeader(SONG_STREAM, "first.mp3")));
    ASSERT_TRUE(half.openDataPipes());
    ASSERT_EQ(half.stream(stream, 0, 32768, false).sent, 32768u);

    SendOutcome second =
        SendDownload(socket(), SongHeader(SONG_STREAM, "second.mp3"), stream, true);
    EXPECT_EQ(second.messages, (std::vector<Message>{AckMessage(65536), AckMessage(SONG_STREAM)}));
    EXPECT_EQ(AllFiles(disk()),
              (std::vector<std::string>{"fav1/.second.mp3.meta", "fav1/second.mp3"}));
}

// type holds the header's four type bytes and bytes is the file length. The two flags spoil the
// model string or the checksum.
struct FailedCheckCase {
    std::string label;
    std::array<uint8_t, 4> type;
    size_t bytes;
    bool wrongModel;
    bool wrongChecksum;
    std::string reason;
};

class SimulatorFailedChecks : public SimulatorTest,
                              public ::testing::WithParamInterface<FailedCheckCase> {};

TEST_P(SimulatorFailedChecks, KeepNothingAndReportAnErrorWhereAcknowledged) {
    const FailedCheckCase& c = GetParam();
    std::vector<uint8_t> file = Pattern(c.bytes, 5);
    // The first 32 bytes are zeroed to hold the model string, at offset 1 when type[0] is 2 and at
    // 0 otherwise. The checksum is made wrong by adding one.
    const char* model = c.wrongModel ? "OTHER-BOX" : "REVAZAVU-SIM";
    std::fill_n(file.begin(), 32, 0);
    std::copy_n(model, std::strlen(model), file.begin() + (c.type[0] == 2 ? 1 : 0));
    HeaderFields h;
    h.name = "image.bin";
    h.type = c.type;
    h.totalLength = static_cast<uint32_t>(file.size());
    h.checksum = ReferenceSliceChecksum(file) + (c.wrongChecksum ? 1 : 0);
    // Types whose first byte is 3 or 4 get no messages at all; every other type is acknowledged.
    const bool acked = c.type[0] != 3 && c.type[0] != 4;

    TransferSession session(socket());
    ASSERT_TRUE(session.openEventPipe());
    ASSERT_TRUE(session.sendHeader(HeaderBlock(h)));
    ASSERT_TRUE(session.openDataPipes());
    // No acknowledgements are read, so every chunk still goes through, and the messages are taken
    // from the settop's own list instead.
    SendOutcome out = session.stream(file, 0, file.size(), false);
    EXPECT_EQ(out.sent, file.size());
    if (acked) {
        // Every 65,536 bytes acknowledged, then an error instead of the last acknowledgement.
        std::vector<Message> expected;
        // Only points strictly below the size count. 278,656 bytes give 65,536, 131,072, 196,608
        // and 262,144, then AckMessage(278656, 2); 60,000 bytes give only the error.
        for (uint32_t at = 65536; at < file.size(); at += 65536)
            expected.push_back(AckMessage(at));
        expected.push_back(AckMessage(static_cast<uint32_t>(file.size()), 2));
        EXPECT_EQ(settop().sentMessages(), expected);
    } else {
        EXPECT_TRUE(settop().sentMessages().empty());
    }
    EXPECT_TRUE(AllFiles(disk()).empty());
    ASSERT_EQ(settop().transfers().size(), 1u);
    EXPECT_NE(settop().transfers()[0].reason.find(c.reason), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorFailedChecks,
    ::testing::Values(
        FailedCheckCase{"FirmwareOfAnotherModel", {2, 2, 1, 0}, 70000, true, false, "model"},
        FailedCheckCase{"DatabaseOfAnotherModel", {3, 2, 1, 0}, 278656, true, false, "model"},
        FailedCheckCase{"DatabaseWithWrongChecksum", {3, 2, 1, 0}, 278656, false, true, "checksum"},
        FailedCheckCase{
            "BackgroundWithWrongChecksum", {4, 1, 2, 0}, 20000, false, true, "checksum"},
        FailedCheckCase{"ClipWithWrongChecksum", {5, 1, 1, 0}, 60000, false, true, "checksum"},
        FailedCheckCase{"DvdWithWrongChecksum", {8, 2, 2, 0}, 140000, false, true, "checksum"}),
    ByLabel);

} // namespace
} // namespace revazavu::simtest
