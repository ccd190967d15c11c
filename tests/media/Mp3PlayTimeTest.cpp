// Playing times against the true durations of real songs: the shared test data and the songs
// made with lame under tests/fixtures/lame (SOURCES.md there gives the commands). The true
// durations were taken by decoding each file with ffmpeg; a song's time must come within one
// second of what it really plays, whatever its version, layer and kind of rate.

#include "MediaTestSupport.h"
#include "TempDir.h"

#include "media/Mp3File.h"

#include <gtest/gtest.h>

#include <cmath>

namespace revazavu {
namespace {

namespace fs = std::filesystem;
using test::Be32;
using test::Bytes;

fs::path LameSong(const std::string& name) {
    return test::Fixture("lame/" + name);
}

struct TrueDuration {
    const char* file;
    double seconds; // decoded
};

// The excerpts among them (mpeg2.mp3, lame_vbr.mp3, vbri.mp3, ...) carry the header of the long
// song they were cut from; they play only what they hold.
const TrueDuration kSharedSongs[] = {
    {"apev2-lyricsv2.mp3", 1.93},
    {"audacious-trailing-id32-apev2.mp3", 1.01},
    {"audacious-trailing-id32-id31.mp3", 3.73},
    {"bad-xing.mp3", 0.13},
    {"bladeenc.mp3", 3.55},
    {"cut_off_titles.mp3", 0.05},
    {"duplicate_id3v2.mp3", 0.13},
    {"empty_frame.mp3", 0.13},
    {"garbage.mp3", 0.49},
    {"id3_xxx_lang.mp3", 0.13},
    {"id3v1v2-combined.mp3", 0.15},
    {"id3v22-test.mp3", 0.15},
    {"invalid-frames1.mp3", 0.39},
    {"invalid-frames2.mp3", 0.31},
    {"invalid-frames3.mp3", 0.18},
    {"lame-peak.mp3", 0.06},
    {"lame.mp3", 0.06},
    {"lame_cbr.mp3", 0.44},
    {"lame_vbr.mp3", 0.18},
    {"mpeg1_44khz.mp3", 0.0},
    {"mpeg2.mp3", 5.09},
    {"mpeg25_11025hz_vbr.mp3", 0.10},
    {"silence-44-s-mpeg2.mp3", 3.68},
    {"silence-44-s-mpeg25.mp3", 3.68},
    {"silence-44-s-v1.mp3", 3.73},
    {"silence-44-s.mp3", 3.73},
    {"silence-44khz-56k-mono-1s.mp3", 1.04},
    {"too-short.mp3", 0.0},
    {"vbr32.mp3", 9.04},
    {"vbr48stereo.mp3", 9.04},
    {"vbr8.mp3", 9.04},
    {"vbr_xing_header.mp3", 3.91},
    {"vbr_xing_header_2channel.mp3", 0.13},
    {"vbri.mp3", 0.44},
    {"xing.mp3", 2.06},
};

TEST(Mp3PlayTime, SharedSongsWithinASecondOfTheirTrueDuration) {
    for (const TrueDuration& song : kSharedSongs) {
        SCOPED_TRACE(song.file);
        CMp3File mp3(test::TestData(std::string("mp3/") + song.file).string());
        ASSERT_EQ(mp3.m_bRead, 1u);
        EXPECT_LE(std::abs(mp3.m_nSeconds - song.seconds), 1.0) << mp3.m_nSeconds;
    }
}

struct LameCase {
    const char* file;
    int16_t version;
    int16_t vbr;
    int64_t frames;
    int32_t bitrate;
};

// All six seconds long. The Xing songs count their frames in the header; the bare ones are
// counted frame by frame and must agree with their Xing twins. The constant-rate ones keep the
// time from their length and bit rate.
const LameCase kLameSongs[] = {
    {"mpeg1-cbr.mp3", 1, 0, 168, 32000},      {"mpeg1-vbr-xing.mp3", 1, 1, 168, 33000},
    {"mpeg1-vbr-bare.mp3", 1, 1, 168, 32000}, {"mpeg2-cbr.mp3", 2, 0, 115, 24000},
    {"mpeg2-vbr-xing.mp3", 2, 1, 169, 18000}, {"mpeg2-vbr-bare.mp3", 2, 1, 169, 17000},
    {"mpeg25-cbr.mp3", 4, 0, 43, 16000},      {"mpeg25-vbr-xing.mp3", 4, 1, 86, 11000},
};

TEST(Mp3PlayTime, LameSongsOfEveryVersionAndRate) {
    for (const LameCase& c : kLameSongs) {
        SCOPED_TRACE(c.file);
        CMp3File mp3(LameSong(c.file).string());
        ASSERT_EQ(mp3.m_bRead, 1u);
        EXPECT_EQ(mp3.m_nSeconds, 6);
        EXPECT_EQ(mp3.m_nVersion, c.version);
        EXPECT_EQ(mp3.m_nLayer, 3);
        EXPECT_EQ(mp3.m_bVbr, c.vbr);
        EXPECT_EQ(mp3.m_nFrames, c.frames);
        EXPECT_EQ(mp3.m_nBitrate, c.bitrate);
    }
}

// A silent frame with a VBRI header in front of a bare VBR song, as that encoder writes it:
// same stream, header at 36 whatever the channel mode.
Bytes WithVbriFrame(const Bytes& song, uint32_t frames) {
    const std::size_t frameLength = 144 * 112000 / 32000; // 112 kbit/s at 32 kHz, no padding
    Bytes out(frameLength, 0);
    out[0] = 0xFF, out[1] = 0xFB, out[2] = 0x88, out[3] = 0xC4;
    const Bytes tag = {'V', 'B', 'R', 'I', 0, 1, 0, 0, 0, 75};
    std::copy(tag.begin(), tag.end(), out.begin() + 36);
    const Bytes bytes = Be32(static_cast<uint32_t>(frameLength + song.size()));
    const Bytes count = Be32(frames);
    std::copy(bytes.begin(), bytes.end(), out.begin() + 46);
    std::copy(count.begin(), count.end(), out.begin() + 50);
    out.insert(out.end(), song.begin(), song.end());
    return out;
}

TEST(Mp3PlayTime, VbriHeaderGivesTheFrameCount) {
    test::TempDir dir;
    const Bytes song = test::ReadBytes(LameSong("mpeg1-vbr-bare.mp3"));
    test::WriteBytes(dir / "vbri.mp3", WithVbriFrame(song, 169));
    CMp3File mp3((dir / "vbri.mp3").string());
    EXPECT_EQ(mp3.m_bVbr, 1);
    EXPECT_EQ(mp3.m_nFrames, 169);
    EXPECT_EQ(mp3.m_nSeconds, 6); // 169 * 1152 / 32000 = 6.08
    // (504 + 24624) / 169 = 148 bytes a frame, * 8 * 32000 / 1152 = 32888
    EXPECT_EQ(mp3.m_nBitrate, 32000);
    EXPECT_EQ(mp3.m_nXingQuality, 0xFFFFFFFFu);
}

// What a frame walk must step over: junk inside the audio, and tags and data after it.
TEST(Mp3PlayTime, FrameWalkSkipsJunkAndStopsAtTheAudioEnd) {
    const Bytes song = test::ReadBytes(LameSong("mpeg1-vbr-bare.mp3"));
    Bytes junk(3000);
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<uint8_t>(i * 37 + 11);
    Bytes id3v1(128, 0);
    id3v1[0] = 'T', id3v1[1] = 'A', id3v1[2] = 'G';
    // Frames of the same stream: 400 of 36 ms each add 14.4 s where they belong to the audio.
    Bytes fakeFrames;
    for (int i = 0; i < 400; ++i) {
        Bytes frame(144, 0);
        frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x18, frame[3] = 0xC4; // 32 kbit/s, 144 B
        fakeFrames.insert(fakeFrames.end(), frame.begin(), frame.end());
    }

    struct Layout {
        const char* name;
        Bytes bytes;
        int32_t seconds;
    };
    const std::size_t middle = song.size() / 2;
    Bytes midJunk(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(middle));
    midJunk.insert(midJunk.end(), junk.begin(), junk.end());
    midJunk.insert(midJunk.end(), song.begin() + static_cast<std::ptrdiff_t>(middle), song.end());
    Bytes trailing = song;
    trailing.insert(trailing.end(), junk.begin(), junk.end());
    trailing.insert(trailing.end(), id3v1.begin(), id3v1.end());
    Bytes beyondTag = song;
    beyondTag.insert(beyondTag.end(), id3v1.begin(), id3v1.end());
    Bytes moreFrames = beyondTag;
    moreFrames.insert(moreFrames.end() - 128, fakeFrames.begin(), fakeFrames.end());
    // After a long gap they are data of some other kind, not the song.
    Bytes farData = song;
    farData.insert(farData.end(), 70000, 0);
    farData.insert(farData.end(), fakeFrames.begin(), fakeFrames.end());
    const Layout layouts[] = {
        {"junk in the middle", midJunk, 6},
        {"junk and an ID3v1 tag after the audio", trailing, 6},
        {"400 more frames up to an ID3v1 tag", moreFrames, 20},
        {"400 frames after 70,000 bytes of zeros", farData, 6},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        test::TempDir dir;
        test::WriteBytes(dir / "song.mp3", layout.bytes);
        CMp3File mp3((dir / "song.mp3").string());
        EXPECT_EQ(mp3.m_bVbr, 1);
        EXPECT_EQ(mp3.m_nSeconds, layout.seconds);
    }
}

// Past 64 MiB the walk stops and takes the rest to go on alike: 2800 copies of a 6.048 s song
// (168 frames of 1152 samples at 32 kHz) play 16934 s.
TEST(Mp3PlayTime, AHugeSongIsWalkedInPartAndExtrapolated) {
    const Bytes song = test::ReadBytes(LameSong("mpeg1-vbr-bare.mp3"));
    Bytes huge;
    huge.reserve(song.size() * 2800);
    for (int i = 0; i < 2800; ++i)
        huge.insert(huge.end(), song.begin(), song.end());
    test::TempDir dir;
    test::WriteBytes(dir / "huge.mp3", huge);
    CMp3File mp3((dir / "huge.mp3").string());
    EXPECT_EQ(mp3.m_bVbr, 1);
    EXPECT_NEAR(mp3.m_nSeconds, 16934, 7);
    EXPECT_NEAR(static_cast<double>(mp3.m_nFrames), 2800.0 * 168, 168);
}

} // namespace
} // namespace revazavu
