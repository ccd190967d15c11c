// The AV list record, the local ".kvf" header and the figures the Video panel shows, checked
// against bytes written out by hand from their layouts.

#include "AvTestSupport.h"
#include "avlink/AvListRecord.h"
#include "avlink/ByteOrder.h"
#include "avlink/KvfFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace revazavu::avtest {
namespace {

// One 52-byte record: word 0x0102, the title, then 0x0A0B0C0D, duration, size units, 0x11.
std::vector<uint8_t> Record(const std::string& title, uint32_t duration, uint32_t units) {
    // Builds the record by hand: a zero-filled record, the word 0x0102 at 0, up to 30 title bytes
    // at 2, 0x0A0B0C0D at 32, the duration at 36, the size units at 40, 0x11 in the word at 44,
    // and 0xEE at 48.
    std::vector<uint8_t> r(AV_RECORD_SIZE, 0);
    r[0] = 0x01;
    r[1] = 0x02;
    // A 30-character title fills every byte up to offset 32 and leaves no terminating zero, which
    // the full-title test relies on.
    std::memcpy(r.data() + 2, title.data(), std::min<size_t>(title.size(), 30));
    const uint8_t tail[] = {0x0A, 0x0B, 0x0C, 0x0D};
    std::memcpy(r.data() + 32, tail, 4);
    for (int i = 0; i < 4; ++i) {
        // Shifting by 24 - 8i writes the values big-endian; for example, 3725 = 0x00000E8D gives
        // the bytes 00 00 0E 8D at offsets 36 to 39.
        r[36 + i] = uint8_t(duration >> (24 - 8 * i));
        r[40 + i] = uint8_t(units >> (24 - 8 * i));
    }
    // 0x11 at byte 47 is the low byte of the big-endian word at 44.
    r[47] = 0x11;
    r[48] = 0xEE;
    return r;
}

TEST(AvListRecord, DecodesBigEndianFieldsAndTerminatesAFullTitle) {
    const std::string full(30, 'T');
    AvListRecord r = ParseAvListRecord(
        std::span<const uint8_t, 52>(Record(full, 3725, 1025).data(), AV_RECORD_SIZE));
    EXPECT_EQ(r.recordWord, 0x0102);
    EXPECT_EQ(r.word32, 0x0A0B0C0Du);
    EXPECT_EQ(r.durationSeconds, 3725u);
    EXPECT_EQ(r.sizeUnits, 1025u);
    // 1025 units halved and rounded down give 512.
    EXPECT_EQ(r.SizeKb(), 512u); // the field is halved, rounding down
    EXPECT_EQ(r.word44, 0x11u);
    EXPECT_EQ(r.tail[0], 0xEE);
    EXPECT_EQ(r.Title(), full); // 30 characters, and not one more
}

// Three records take 156 bytes; a 157th byte is not a whole record and is ignored. Zero-filled
// input one record longer than MAX_AV_FILES stops at MAX_AV_FILES.
TEST(AvListRecord, CountsOnlyWholeRecordsAndStopsAtTheCache) {
    std::vector<uint8_t> three;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> r = Record("Rec " + std::to_string(i), 60u * i, 10);
        three.insert(three.end(), r.begin(), r.end());
    }
    EXPECT_EQ(ParseAvList(three).size(), 3u); // 156 bytes
    three.push_back(0x55);
    EXPECT_EQ(ParseAvList(three).size(), 3u); // 157 bytes
    EXPECT_EQ(ParseAvList(three)[2].Title(), "Rec 2");

    std::vector<uint8_t> many((MAX_AV_FILES + 1) * AV_RECORD_SIZE, 0);
    EXPECT_EQ(ParseAvList(many).size(), MAX_AV_FILES);
}

TEST(AvListRecord, FormatsTimesAndSizesAsTheListShowsThem) {
    struct Case {
        uint32_t seconds;
        const char* text;
    };
    // 3725 seconds is 1 h 2 min 5 s; at 360000 the hours grow to three digits instead of wrapping.
    for (Case c : {Case{5, "00:00:05"}, Case{3725, "01:02:05"}, Case{0, "00:00:00"},
                   Case{359999, "99:59:59"}, Case{360000, "100:00:00"}})
        EXPECT_EQ(FormatAvDuration(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(FormatAvSizeKb(512), "512KB");
}

// Every field is little-endian in the 88-byte header. The total is 0x180000001 + 0x102 + 3 =
// 0x180000106, giving the bytes 06 01 00 80 01 at offset 8. The file-header length goes at 16, the
// capmt at 24, the stream at 32, the title at 46, the duration at 80 and the size at 84.
TEST(KvfHeader, LaysOutItsFieldsLittleEndianWith64BitLengths) {
    KvfHeader h;
    h.fileHeaderLength = 0x0000000180000001ull; // past 4 GiB
    h.capmtLength = 0x0102;
    h.streamLength = 0x03;
    h.totalLength = h.fileHeaderLength + h.capmtLength + h.streamLength;
    const std::string title = "Evening news";
    std::memcpy(h.title.data(), title.data(), title.size());
    h.durationSeconds = 0x01020304;
    h.sizeKb = 0x0A0B;

    std::vector<uint8_t> expected(KVF_HEADER_SIZE, 0);
    expected[0] = 'q';
    const uint8_t total[] = {0x06, 0x01, 0x00, 0x80, 0x01};
    std::memcpy(expected.data() + 8, total, sizeof total);
    const uint8_t a[] = {0x01, 0x00, 0x00, 0x80, 0x01};
    std::memcpy(expected.data() + 16, a, sizeof a);
    expected[24] = 0x02;
    expected[25] = 0x01;
    expected[32] = 0x03;
    std::memcpy(expected.data() + 46, title.data(), title.size());
    const uint8_t tail[] = {0x04, 0x03, 0x02, 0x01, 0x0B, 0x0A, 0x00, 0x00};
    std::memcpy(expected.data() + 80, tail, sizeof tail);

    const auto bytes = EncodeKvfHeader(h);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    std::optional<KvfHeader> back = DecodeKvfHeader(bytes);
    ASSERT_TRUE(back);
    // The stream offset is 88 plus the file-header and capmt lengths, computed in 64 bits.
    EXPECT_EQ(back->StreamOffset(), 88 + 0x0000000180000001ull + 0x0102);
    EXPECT_EQ(back->Title(), title);
    EXPECT_EQ(back->durationSeconds, 0x01020304u);
}

// Only a lowercase 'q' in the first byte and a length of 88 bytes are checked; a title field full
// of 'x' comes back as exactly 30 characters.
TEST(KvfHeader, TakesAnyHeaderThatStartsWithQAndTerminatesAFullTitle) {
    std::vector<uint8_t> bytes(KVF_HEADER_SIZE, 'x');
    bytes[0] = 'q';
    std::optional<KvfHeader> h = DecodeKvfHeader(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Title(), std::string(30, 'x'));

    bytes[0] = 'Q';
    EXPECT_FALSE(DecodeKvfHeader(bytes));
    bytes[0] = 'q';
    bytes.pop_back();
    EXPECT_FALSE(DecodeKvfHeader(bytes)); // 87 bytes
}

TEST(KvfHeader, ReadsTheHeaderOfAFileAndRefusesShortOnes) {
    TempDir dir;
    KvfHeader h;
    h.streamLength = 7;
    const auto bytes = EncodeKvfHeader(h);
    WriteBytes(dir / "a.kvf", {bytes.begin(), bytes.end()});
    // The short file holds 87 bytes, one fewer than a header, and a missing file is refused as
    // well.
    WriteBytes(dir / "short.kvf", {bytes.begin(), bytes.begin() + 87});
    ASSERT_TRUE(ReadKvfHeader((dir / "a.kvf").string()));
    EXPECT_EQ(ReadKvfHeader((dir / "a.kvf").string())->streamLength, 7u);
    EXPECT_FALSE(ReadKvfHeader((dir / "short.kvf").string()));
    EXPECT_FALSE(ReadKvfHeader((dir / "missing.kvf").string()));
}

TEST(KvfFile, NamesAndDestinations) {
    // The extension check ignores case and must be the last part of the name; "kvf" with no dot
    // fails.
    EXPECT_TRUE(IsKvfName("/rec/Movie.KVF"));
    EXPECT_TRUE(IsKvfName("a.kvf"));
    EXPECT_FALSE(IsKvfName("a.kvf.bak"));
    EXPECT_FALSE(IsKvfName("kvf"));
    // The destination number is the index plus one, and a trailing slash on the folder is not
    // doubled.
    EXPECT_EQ(AvDestinationPath("/rec", 1), "/rec/2.kvf");
    EXPECT_EQ(AvDestinationPath("/rec/", 4), "/rec/5.kvf");
}

TEST(KvfFile, ARecordingFitsOnlyWithRoomToSpareAndBelow2000) {
    KvfHeader h;
    // 1,999,999 bytes need at least 3 MB free, and 2000 recordings already on the settop refuse
    // any more. A stream of 5 GiB (5,368,709,120 bytes) is refused with 5,368 MB free and fits
    // with 5,370.
    h.streamLength = 1999999; // counts as 1 MB, and needs 3 MB free
    EXPECT_FALSE(AvRecordingFits(h, 2, 0));
    EXPECT_TRUE(AvRecordingFits(h, 3, 0));
    EXPECT_FALSE(AvRecordingFits(h, 100000, 2000));
    EXPECT_TRUE(AvRecordingFits(h, 100000, 1999));
    h.streamLength = 5ull << 30; // beyond 32 bits
    EXPECT_FALSE(AvRecordingFits(h, 5368, 0));
    EXPECT_TRUE(AvRecordingFits(h, 5370, 0));
}

// Lengths 0 and 65 leave the buffer untouched; 64 reverses the first 64 bytes only, so byte 0
// becomes 63 and byte 64 stays 64.
TEST(ReverseBytes, ReversesOneTo64BytesAndNothingElse) {
    uint8_t two[2] = {1, 2};
    ReverseBytes(two, 2);
    EXPECT_EQ(two[0], 2);
    EXPECT_EQ(two[1], 1);
    std::vector<uint8_t> big(65);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i);
    std::vector<uint8_t> copy = big;
    ReverseBytes(big.data(), 65);
    ReverseBytes(big.data(), 0);
    EXPECT_EQ(big, copy);
    ReverseBytes(big.data(), 64);
    EXPECT_EQ(big[0], 63);
    EXPECT_EQ(big[64], 64);
}

} // namespace
} // namespace revazavu::avtest

namespace revazavu::avtest {
namespace {

TEST(AvLog, WritesLongLinesWholeAndNothingWhenSilenced) {
    AvLog log;
    std::string caught;
    log.setWriter([&](std::string_view text) { caught.append(text); });
    // A path of over 2000 characters must come out in one piece.
    const std::string path = "/" + std::string(2000, 'd') + "/1.kvf";
    log.print("destination : %s\n", path.c_str());
    EXPECT_EQ(caught, "destination : " + path + "\n");
    caught.clear();
    log.error(1637);
    EXPECT_EQ(caught, "Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:1637\n");
    // Once the sink is Silent, error writes nothing more, and silent() reports the change.
    log.setSink(AvLog::Sink::Silent);
    log.error(1637);
    EXPECT_TRUE(log.silent());
    EXPECT_EQ(caught, "Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:1637\n");
}

} // namespace
} // namespace revazavu::avtest
