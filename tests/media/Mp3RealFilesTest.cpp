// Frame analysis and tag detection of CMp3File on real files from other projects' test suites
// (tests/fixtures/testdata/SOURCES.md lists where each came from and what its bytes hold).
// Expected values were worked out by hand from those bytes and the analysis rules.

#include "MediaTestSupport.h"
#include "Mp3Expected.h"
#include "TempDir.h"

#include "media/Mp3File.h"

#include <gtest/gtest.h>

namespace revazavu {
namespace {

using test::Expected;
using test::NO_QUALITY;

struct RealCase {
    const char* file;
    Expected want;
};

// clang-format off
const RealCase kRealFiles[] = {
    // A clean VBR file: 2086 / 4 = 521, 521 * 44100 / 144 = 159556 -> 159000.
    {"lame.mp3",
     {.version = 1, .layer = 3, .bitrate = 159000, .sampleRate = 44100, .channelMode = 1,
      .vbr = 1, .frames = 4, .quality = 80, .length = 2086}},
    // "Info" is not "Xing": constant rate from the header, 2088 * 44100 / 144 / 128000 = 4.99.
    {"lame-peak.mp3",
     {.version = 1, .layer = 3, .bitrate = 128000, .sampleRate = 44100, .channelMode = 1,
      .frames = 4, .quality = NO_QUALITY, .length = 2088}},
    // Xing with frame count 0: no bit rate, but the quality is still read.
    {"bad-xing.mp3",
     {.tagKind = TAG_ID3V2, .tagSize = 1582, .version = 1, .layer = 3, .sampleRate = 44100,
      .channelMode = 1, .vbr = 1, .quality = 100, .length = 4096}},
    // MPEG-2 mono, Xing at 13: 16878342 / 206232 = 81, 81 * 8 * 22050 / 576 = 24806 -> 24000.
    // The header counts 5387 s of a song this 16 KB excerpt was cut from; it holds
    // 16384 / 16878342 of those bytes: 5.2 s.
    {"mpeg2.mp3",
     {.version = 2, .layer = 3, .bitrate = 24000, .sampleRate = 22050, .channelMode = 3,
      .vbr = 1, .frames = 206232, .quality = 58, .seconds = 5, .length = 16384}},
    // MPEG-2.5 quarters 44100; 416 / 4 = 104, 104 * 8 * 11025 / 576 = 15925 -> 15000. The 511
    // bytes read after the header run past the end of this 416-byte file.
    {"mpeg25_11025hz_vbr.mp3",
     {.version = 4, .layer = 3, .bitrate = 15000, .sampleRate = 11025, .channelMode = 1,
      .vbr = 1, .frames = 4, .quality = 80, .length = 416}},
    // MPEG-2.5 mono, Xing at 13: 9504 / 128 = 74, 74 * 8 * 8000 / 576 = 8222 -> 8000;
    // 128 frames of 576 samples at 8000 Hz, 9.2 s.
    {"vbr8.mp3",
     {.version = 4, .layer = 3, .bitrate = 8000, .sampleRate = 8000, .channelMode = 3,
      .vbr = 1, .frames = 128, .quality = 100, .seconds = 9, .length = 9504}},
    // MPEG-2 joint stereo after an ID3v2 tag, Xing at 21: 1446384 / 9572 = 151 -> 46000.
    {"vbr_xing_header_2channel.mp3",
     {.tagKind = TAG_ID3V2, .tagSize = 253, .version = 2, .layer = 3, .bitrate = 46000,
      .sampleRate = 22050, .channelMode = 1, .vbr = 1, .frames = 9572, .quality = 58,
      .length = 2000}},
    // MPEG-1 mono after ID3v2, Xing at 21: 16578604 / 72243 = 229 -> 70131 -> 70000.
    {"lame_vbr.mp3",
     {.tagKind = TAG_ID3V2, .tagSize = 1876, .version = 1, .layer = 3, .bitrate = 70000,
      .sampleRate = 44100, .channelMode = 3, .vbr = 1, .frames = 72243, .quality = 50,
      .length = 4096}},
    // The first sync is a false one at 297 (FF F3 D4 40): MPEG-2, index 13 of the low-rate row
    // (144000), 48000 halved.
    {"garbage.mp3",
     {.version = 2, .layer = 3, .bitrate = 144000, .sampleRate = 24000, .channelMode = 1,
      .frames = 9, .quality = NO_QUALITY, .length = 8190}},
    // Only the first of two ID3v2 tags is skipped; the search stops at a UTF-16 mark FF FE in
    // the second: Layer I, 128000, 32000 Hz.
    {"duplicate_id3v2.mp3",
     {.tagKind = TAG_ID3V2, .tagSize = 3943, .version = 1, .layer = 1, .bitrate = 128000,
      .sampleRate = 32000, .frames = 17, .quality = NO_QUALITY, .length = 10138}},
    // FF FF FF FF: bit-rate index 15 and sampling index 3 give nothing.
    {"invalid-frames2.mp3",
     {.version = 1, .layer = 1, .channelMode = 3, .quality = NO_QUALITY, .length = 7898}},
    // FF EC: the reserved version code is version 3.
    {"invalid-frames1.mp3",
     {.version = 3, .layer = 2, .sampleRate = 48000, .quality = NO_QUALITY, .length = 8164}},
    // "Xing" only in its last bytes: constant 32000, 8208 * 8 / 32000 = 2 s.
    {"xing.mp3",
     {.version = 1, .layer = 3, .bitrate = 32000, .sampleRate = 44100, .channelMode = 1,
      .frames = 78, .quality = NO_QUALITY, .seconds = 2, .length = 8208}},
    // The ID3v2 tag claims 117641 bytes of a 500-byte file: the search starts past the end.
    {"id3v22.TCO.genre.mp3", {.tagKind = TAG_ID3V2, .tagSize = 117641, .length = 500}},
    // Nothing but an ID3v2 tag: the search starts exactly at the end.
    {"extended-header.mp3", {.tagKind = TAG_ID3V2, .tagSize = 159, .length = 159}},
    // Three bytes: too short for any tag, no sync.
    {"incomplete.mp3", {.length = 3}},
    {"emptyfile.mp3", {.read = 0}},
    // Layer II at 24 kHz would get the MPEG-1 rows, but ".mp2" is no song here.
    {"mpeg2_24khz.mp2", {.read = 0}},
    // ID3v1 with an ID3v1.1 track: genre 50, track 2.
    {"silence-44-s-v1.mp3",
     {.tagKind = TAG_ID3V1, .tagSize = 128, .version = 1, .layer = 3, .bitrate = 32000,
      .sampleRate = 44100, .channelMode = 1, .frames = 144, .quality = NO_QUALITY,
      .seconds = 3, .genre = "Darkwave", .track = 2, .length = 15070}},
    // ID3v2 and ID3v1: kind 1; genre byte 255.
    {"id3v1v2-combined.mp3",
     {.tagKind = TAG_ID3V1, .tagSize = 128, .version = 1, .layer = 3, .bitrate = 160000,
      .sampleRate = 44100, .channelMode = 1, .frames = 10, .quality = NO_QUALITY,
      .genre = "unknown", .track = 3, .length = 5248}},
    // Every trailer at once; the ID3v1 tag is last, genre 35.
    {"apev2-lyricsv2.mp3",
     {.tagKind = TAG_ID3V1, .tagSize = 128, .version = 1, .layer = 3, .bitrate = 192000,
      .sampleRate = 44100, .channelMode = 1, .frames = 79, .quality = NO_QUALITY,
      .seconds = 2, .genre = "House", .length = 49898}},
    // Its ID3v1 tag is followed by a trailing ID3v2 tag, so the last 128 bytes hold none.
    {"audacious-trailing-id32-id31.mp3",
     {.version = 1, .layer = 3, .bitrate = 32000, .sampleRate = 44100, .channelMode = 1,
      .frames = 146, .quality = NO_QUALITY, .seconds = 3, .length = 15272}},
};
// clang-format on

TEST(Mp3FileAnalysis, RealFiles) {
    for (const RealCase& c : kRealFiles) {
        SCOPED_TRACE(c.file);
        test::MessageRecorder ui;
        CMp3File song(test::TestData(std::string("mp3/") + c.file).string(), &ui);
        test::ExpectFields(song, c.want);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(Mp3FileAnalysis, ReadsTheTextFieldsOfARealTag) {
    CMp3File song(test::TestData("mp3/silence-44-s-v1.mp3").string());
    EXPECT_EQ(TagFieldText(song.m_tag.title), "Silence");
    EXPECT_EQ(TagFieldText(song.m_tag.artist), "piman");
    EXPECT_EQ(TagFieldText(song.m_tag.album), "Quod Libet Test Data");
    EXPECT_EQ(TagFieldText(song.m_tag.year), "2004");
    // Padded with blanks by its writer.
    CMp3File padded(test::TestData("mp3/apev2-lyricsv2.mp3").string());
    EXPECT_EQ(TagFieldText(padded.m_tag.title), "A song");
}

} // namespace
} // namespace revazavu
