// Each fault the settop can be told to show, as a client of the socket sees it.

#include "SimTestSupport.h"

#include <chrono>
#include <thread>

namespace revazavu::simtest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t SONG_STREAM = 70000 + 512;

std::vector<uint8_t> SongHeader() {
    HeaderFields h;
    h.name = "song.mp3";
    h.totalLength = SONG_STREAM;
    h.type = {1, 1, 1, 1};
    return HeaderBlock(h);
}

class SimulatorFaultsTest : public SimulatorTest {
protected:
    // Each call hands over a whole set built from defaults, in which only what change sets
    // differs.
    void setFaults(const std::function<void(SimulatorFaults&)>& change) {
        SimulatorFaults f;
        change(f);
        settop().setFaults(f);
    }
    // Header accepted, pipes open, ready for chunks.
    void begin(TransferSession& session) {
        ASSERT_TRUE(session.openEventPipe());
        auto header = session.sendHeader(SongHeader());
        ASSERT_TRUE(header && header->status == 1);
        ASSERT_TRUE(session.openDataPipes());
    }
    const std::vector<uint8_t> m_stream = Pattern(SONG_STREAM);
};

TEST_F(SimulatorFaultsTest, NoAcknowledgementStillStoresTheSong) {
    setFaults([](SimulatorFaults& f) { f.noAck = true; });
    TransferSession session(socket());
    begin(session);
    EXPECT_EQ(session.stream(m_stream, 0, SONG_STREAM, false).sent, SONG_STREAM);
    // The read on PIPE00 times out after 300 ms with status 1 and count 0, yet the song is still
    // counted as stored.
    auto quiet = session.events().read(8, 300);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->status, 1);
    EXPECT_EQ(quiet->count, 0u);
    EXPECT_TRUE(settop().sentMessages().empty());
    EXPECT_EQ(settop().songCounts()[0], 1);
}

TEST_F(SimulatorFaultsTest, LateAcknowledgementArrivesAfterItsDelay) {
    setFaults([](SimulatorFaults& f) { f.ackDelayMs = 1500; });
    TransferSession session(socket());
    begin(session);
    ASSERT_EQ(session.stream(m_stream, 0, 65536, false).sent, 65536u);
    // 100 ms is well inside the 1,500 ms delay, so this read must time out. The next read gets
    // AckMessage(65536).
    auto early = session.events().read(8, 100);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 1) << "the acknowledgement came before its delay";
    auto late = session.events().read(8, 10000);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 0);
    EXPECT_EQ(late->bytes, (std::vector<uint8_t>{0, 1, 0, 0, 1, 0, 0, 0}));
}

class SimulatorErrorMessages : public SimulatorFaultsTest,
                               public ::testing::WithParamInterface<uint8_t> {};

TEST_P(SimulatorErrorMessages, ArriveAfterTheirByteCount) {
    const uint8_t code = GetParam();
    setFaults([code](SimulatorFaults& f) {
        f.errorCode = code;
        f.errorAfterBytes = 8000;
    });
    TransferSession session(socket());
    begin(session);
    // Two chunks, 8,192 bytes, cross the 8,000-byte mark. The error carries the count of the write
    // that crossed it, 8,192 big-endian as 00 00 20 00, with the code in byte 4.
    ASSERT_EQ(session.stream(m_stream, 0, 8192, false).sent, 8192u);
    auto message = session.events().read(8, 5000);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->status, 0);
    EXPECT_EQ(message->bytes, (std::vector<uint8_t>{0, 0, 0x20, 0, code, 0, 0, 0}));

    // Codes 2 and 4 end the transfer, so the first announcement of the rest is refused and
    // out.sent stays 0. Code 3 lets the rest run to the end with both acknowledgements.
    SendOutcome rest = session.stream(m_stream, 8192, SONG_STREAM, true);
    if (code == 3) {
        // The second error leaves the transfer going.
        EXPECT_EQ(rest.sent, SONG_STREAM);
        EXPECT_EQ(rest.messages,
                  (std::vector<Message>{AckMessage(65536), AckMessage(SONG_STREAM)}));
        EXPECT_EQ(settop().songCounts()[0], 1);
    } else {
        EXPECT_TRUE(rest.refused);
        EXPECT_EQ(rest.sent, 0u);
        EXPECT_TRUE(AllFiles(disk()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, SimulatorErrorMessages, ::testing::Values(2, 3, 4));

TEST_F(SimulatorFaultsTest, BusyFlagFollowsTheFault) {
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    // Both reads use one connection, so the fault takes effect on a handle that was open before it
    // was set.
    auto idle = device.controlRead(BUSY, 1);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->status, 1);
    EXPECT_EQ(idle->bytes, std::vector<uint8_t>{0});
    setFaults([](SimulatorFaults& f) { f.busy = true; });
    auto busy = device.controlRead(BUSY, 1);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->bytes, std::vector<uint8_t>{1});
}

TEST_F(SimulatorFaultsTest, RefusedHeaderStartsNothing) {
    setFaults([](SimulatorFaults& f) { f.refuseHeader = true; });
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    auto reply = device.control(HEADER, SongHeader());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->count, 0u);
    EXPECT_FALSE(settop().transferActive());
    // A refused header is still recorded with its parsed file name, even though no transfer
    // starts.
    ASSERT_EQ(settop().receivedHeaders().size(), 1u);
    EXPECT_EQ(settop().receivedHeaders()[0].header.fileName, "song.mp3");
}

TEST_F(SimulatorFaultsTest, RefusedDataRequestEndsTheTransfer) {
    TransferSession session(socket());
    begin(session);
    // One chunk goes through before the fault, so the refusal hits a transfer in progress. It must
    // end that transfer and leave nothing on disk.
    ASSERT_EQ(session.stream(m_stream, 0, 4096, false).sent, 4096u);
    setFaults([](SimulatorFaults& f) { f.refuseData = true; });
    EXPECT_TRUE(session.stream(m_stream, 4096, SONG_STREAM, false).refused);
    EXPECT_FALSE(settop().transferActive());
    EXPECT_TRUE(AllFiles(disk()).empty());
}

TEST_F(SimulatorFaultsTest, FailingPipeWriteEndsTheTransfer) {
    TransferSession session(socket());
    begin(session);
    setFaults([](SimulatorFaults& f) { f.pipeWriteFails = true; });
    // The fault is set after the header, so the announcement is still accepted and only the write
    // fails, with count 0.
    auto announced = session.device().control(DATA, Descriptor(4096));
    ASSERT_TRUE(announced && announced->status == 1);
    auto written = session.data().write(Pattern(4096));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->status, 0);
    EXPECT_EQ(written->count, 0u);
    EXPECT_FALSE(settop().transferActive());
    EXPECT_TRUE(AllFiles(disk()).empty());
}

TEST_F(SimulatorFaultsTest, ShortStatusReplyIsTheBlocksFirstHalf) {
    RawSettopClient device;
    ASSERT_TRUE(device.open(socket(), ""));
    // The full 128-byte reply, taken before the fault, is the reference. Afterwards both STATUS
    // and REFRESH must give its first 64 bytes.
    auto whole = device.controlRead(STATUS, 128);
    ASSERT_TRUE(whole && whole->count == 128);
    setFaults([](SimulatorFaults& f) { f.shortStatus = true; });
    for (uint32_t code : {STATUS, REFRESH}) {
        auto half = device.controlRead(code, 128);
        ASSERT_TRUE(half);
        EXPECT_EQ(half->status, 1);
        EXPECT_EQ(half->count, 64u);
        EXPECT_EQ(half->bytes,
                  std::vector<uint8_t>(whole->bytes.begin(), whole->bytes.begin() + 64));
    }
}

TEST_F(SimulatorFaultsTest, UnplugAfterBytesPullsTheCableMidTransfer) {
    setFaults([](SimulatorFaults& f) { f.unplugAfterBytes = 8192; });
    TransferSession session(socket());
    begin(session);
    // Unplugged by the second chunk, the settop removes its socket file and closes the still-open
    // event pipe from its side.
    SendOutcome out = session.stream(m_stream, 0, SONG_STREAM, false);
    EXPECT_TRUE(out.broken);
    EXPECT_EQ(out.sent, 4096u) << "the write that reached 8,192 bytes got no answer";
    EXPECT_FALSE(settop().plugged());
    EXPECT_FALSE(fs::exists(socket()));
    EXPECT_TRUE(session.events().closedByPeer(2000));
    EXPECT_TRUE(AllFiles(disk()).empty());

    // Faults are cleared before replugging so the new download isn't cut off at 8,192 bytes again.
    // A whole download then stores the song.
    settop().setFaults({});
    std::string error;
    ASSERT_TRUE(settop().replug(&error)) << error;
    SendOutcome again = SendDownload(socket(), SongHeader(), m_stream, true);
    EXPECT_EQ(again.sent, SONG_STREAM);
    EXPECT_EQ(settop().songCounts()[0], 1);
}

} // namespace
} // namespace revazavu::simtest
