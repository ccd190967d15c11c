// The header block, chunk descriptor and name rules against literal bytes.

#include "jobs/DownloadHeader.h"
#include "jobs/ChunkDescriptor.h"
#include "jobs/NameRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace revazavu {
namespace {

// Checks the bytes BuildHeaderBlock writes for a DownloadHeader, the six bytes of a
// ChunkDescriptor, CheckedStreamLength's 32-bit limit and the name rules, all against literal
// expected values. Slice copies n bytes of a header block from offset into a vector so a whole
// field compares at once. Together the tests map the 512-byte block: the name from 0, big-endian
// words at 0x100, 0x104, 0x108, the 128-byte tag image at 0x10C, words at 0x18C, 0x198, 0x19C,
// 0x1A0 and 0x1A4, the four type bytes at 0x190, and zeros everywhere else.
std::vector<uint8_t> Slice(const HeaderBlock& b, size_t offset, size_t n) {
    return {b.begin() + static_cast<long>(offset), b.begin() + static_cast<long>(offset + n)};
}

TEST(DownloadHeaderTest, DatabaseHeaderFieldsGoOutBigEndianAndTypeBytesInOrder) {
    DownloadHeader h;
    h.setFileName("stb.db");
    // 278656 is 0x00044080, so it appears at 0x100 as 00 04 40 80.
    h.totalLength = 278656;
    h.typeCode = {3, 2, 1, 0};
    // Width and height go out as full 32-bit words, so 0xFFFF shows up as 00 00 FF FF at 0x198 and
    // again at 0x19C.
    h.width = 0xFFFF;
    h.height = 0xFFFF;
    h.checksum = 0x01020304;
    h.tagImage[0] = 'T';
    h.tagImage[127] = 0x7F;
    HeaderBlock b;
    b.fill(0xEE); // every byte must be written
    BuildHeaderBlock(h, b);

    EXPECT_EQ(Slice(b, 0, 7), (std::vector<uint8_t>{'s', 't', 'b', '.', 'd', 'b', 0}));
    EXPECT_EQ(Slice(b, 0x100, 4), (std::vector<uint8_t>{0x00, 0x04, 0x40, 0x80}));
    EXPECT_EQ(Slice(b, 0x190, 4), (std::vector<uint8_t>{3, 2, 1, 0}));
    EXPECT_EQ(Slice(b, 0x198, 8), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(b, 0x1A4, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(b[0x10C], 'T');
    EXPECT_EQ(b[0x18B], 0x7F);
    // The word between the type bytes and the width, and the 88 bytes from 0x1A8 up to 0x200, are
    // zeros written over the 0xEE fill.
    EXPECT_EQ(Slice(b, 0x194, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(Slice(b, 0x1A8, 88), std::vector<uint8_t>(88, 0));
    // The 249 bytes after the 7-byte name up to 0x100 are zeroed too, not left as fill.
    EXPECT_EQ(Slice(b, 7, 249), std::vector<uint8_t>(249, 0));
}

TEST(DownloadHeaderTest, EveryWordIsMostSignificantByteFirst) {
    DownloadHeader h;
    h.totalLength = 0x11223344;
    h.duration = 245;
    // The value packs as (year << 16) + (month << 8) + day, so the year fills the top 16 bits and
    // month and day one byte each.
    h.fileDate = (2026 << 16) + (12 << 8) + 12;
    h.listIndex = 0xFFFFFFFF; // target selector without a selection
    h.targetAddress = 0xA0400000;
    HeaderBlock b;
    BuildHeaderBlock(h, b);
    EXPECT_EQ(Slice(b, 0x100, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Slice(b, 0x104, 4), (std::vector<uint8_t>{0, 0, 0, 0xF5}));
    EXPECT_EQ(Slice(b, 0x108, 4), (std::vector<uint8_t>{0x07, 0xEA, 0x0C, 0x0C}));
    EXPECT_EQ(Slice(b, 0x18C, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(b, 0x1A0, 4), (std::vector<uint8_t>{0xA0, 0x40, 0x00, 0x00}));
}

TEST(DownloadHeaderTest, LongNameIsCutTo255CharactersAndTerminated) {
    DownloadHeader h;
    h.setFileName(std::string(300, 'x'));
    HeaderBlock b;
    BuildHeaderBlock(h, b);
    // The field holds 255 characters plus a terminator at 0xFF, so the 300-character name is cut
    // there and never reaches the length word at 0x100.
    EXPECT_EQ(Slice(b, 0, 255), std::vector<uint8_t>(255, 'x'));
    EXPECT_EQ(b[0x0FF], 0);
    EXPECT_EQ(b[0x100], 0);

    // Even a record whose name field was filled to the brim goes out terminated.
    h.fileName.fill('y');
    BuildHeaderBlock(h, b);
    // The last name byte is forced to 0 although the record's own array holds no terminator.
    EXPECT_EQ(b[0x0FE], 'y');
    EXPECT_EQ(b[0x0FF], 0);
}

TEST(ChunkDescriptorTest, CountSitsLittleEndianAtOffsetThree) {
    // The count is a 16-bit little-endian value at bytes 3 and 4 between zero bytes: 4096 = 0x1000
    // gives 00 10.
    EXPECT_EQ(ChunkDescriptor{4096}.bytes(), (std::array<uint8_t, 6>{0, 0, 0, 0x00, 0x10, 0}));
    EXPECT_EQ(ChunkDescriptor{1}.bytes(), (std::array<uint8_t, 6>{0, 0, 0, 0x01, 0x00, 0}));
    EXPECT_EQ(ChunkDescriptor{0x0A0B}.bytes(), (std::array<uint8_t, 6>{0, 0, 0, 0x0B, 0x0A, 0}));
}

TEST(StreamLengthTest, LengthsBeyondThirtyTwoBitsAreRefusedWithTheFileNamed) {
    std::string error;
    EXPECT_EQ(CheckedStreamLength("/m/a.mp3", 65536, 512, &error), 66048u);
    // 65536 + 512 = 66048; 0xFFFFFDFF + 512 = 0xFFFFFFFF still fits, while 0xFFFFFE00 + 512 =
    // 0x100000000 needs 33 bits and is refused.
    EXPECT_EQ(CheckedStreamLength("/m/a.mp3", 0xFFFFFDFFull, 512, &error), 0xFFFFFFFFu);
    EXPECT_EQ(CheckedStreamLength("/m/big.mp3", 0xFFFFFE00ull, 512, &error), std::nullopt);
    EXPECT_NE(error.find("/m/big.mp3"), std::string::npos);
    // A null error pointer is accepted, and a length already beyond 32 bits is refused even with
    // nothing added.
    EXPECT_EQ(CheckedStreamLength("/m/huge.rom", 5'000'000'000ull, 0, nullptr), std::nullopt);
}

struct NameCase {
    const char* input;
    std::string (*rule)(std::string_view);
    const char* expected;
};

TEST(NameRulesTest, NamesAsTheSettopShowsThem) {
    const std::string name300(300, 'a');
    const NameCase cases[] = {
        {"/home/u/Music/Song.MP3", BaseName, "Song.MP3"},
        {"NoFolder.bin", BaseName, "NoFolder.bin"},
        {"/dir/", BaseName, ""},
        // 40 characters: first 10, "..", last 17
        {"ABCDEFGHIJ_middle_part_KLMNOPQRSTUVW.MP3", Mp3DisplayName,
         "abcdefghij..klmnopqrstuvw.mp3"},
        // 28 characters are sent whole
        {"Exactly_Twenty_Eight_Chr.MP3", Mp3DisplayName, "exactly_twenty_eight_chr.mp3"},
        {"Short.Mp3", Mp3DisplayName, "short.mp3"},
        {"Holiday.JPG", PhotoPictureName, "holiday.jpg.pta"},
        // 24 characters are kept whole
        {"ABCDEFGHIJKLMNOPQRST.JPG", PhotoPictureName, "abcdefghijklmnopqrst.jpg.pta"},
        // 25 characters: first 8, "..", last 15
        {"ABCDEFGHIJKLMNOPQRSTU.JPG", PhotoPictureName, "abcdefgh..klmnopqrstu.jpg.pta"},
        // a name that is not UTF-8: bytes outside A-Z stay as they are
        {"\xC4Mp\xDC.MP3", Mp3DisplayName, "\xC4mp\xDC.mp3"},
        // UTF-8: counted and cut in characters (34 here, 51 bytes), lowered by Unicode's rules
        {"Ünïcødé Sóng – 歌曲 ÄÖÜ Extra Text.mp3", Mp3DisplayName,
         "ünïcødé só..öü extra text.mp3"},
        {"ÉTÉ À PARIS.MP3", Mp3DisplayName, "été à paris.mp3"},
        {"Ωμέγα_Φωτογραφία_Καλοκαίρι.JPG", PhotoPictureName, "ωμέγα_φω..α_καλοκαίρι.jpg.pta"},
    };
    // Each failing case prints its input, the only name the table gives it.
    for (const NameCase& c : cases)
        EXPECT_EQ(c.rule(c.input), c.expected) << c.input;
    // BaseName caps a name at 255 bytes.
    EXPECT_EQ(BaseName("/x/" + name300).size(), 255u);
    // 254 ASCII bytes, then a two-byte character: the character goes whole.
    EXPECT_EQ(BaseName("/x/" + std::string(254, 'a') + "é.mp3"), std::string(254, 'a'));
    // Any name over 28 characters comes out as 10 + 2 + 17 = 29.
    EXPECT_EQ(Mp3DisplayName("ABCDEFGHIJ_middle_part_KLMNOPQRSTUVW.MP3").size(), 29u);
}

} // namespace
} // namespace revazavu
