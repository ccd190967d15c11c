/*
 * Checks each field of an Expected record against the matching CMp3File member with non-fatal
 * expectations, so one case reports every mismatch instead of stopping at the first.
 */
#include "Mp3Expected.h"

#include <gtest/gtest.h>

namespace revazavu::test {

void ExpectFields(const CMp3File& song, const Expected& want) {
    EXPECT_EQ(song.m_bRead, want.read);
    EXPECT_EQ(song.m_nTagKind, want.tagKind);
    EXPECT_EQ(song.m_nTagSize, want.tagSize);
    EXPECT_EQ(song.m_nVersion, want.version);
    EXPECT_EQ(song.m_nLayer, want.layer);
    EXPECT_EQ(song.m_nBitrate, want.bitrate);
    EXPECT_EQ(song.m_nSampleRate, want.sampleRate);
    EXPECT_EQ(song.m_nChannelMode, want.channelMode);
    EXPECT_EQ(song.m_bVbr, want.vbr);
    EXPECT_EQ(song.m_nFrames, want.frames);
    EXPECT_EQ(song.m_nXingQuality, want.quality);
    EXPECT_EQ(song.m_nSeconds, want.seconds);
    // A null expected genre demands a null pointer; otherwise the texts are compared, not the
    // pointers.
    if (want.genre == nullptr)
        EXPECT_EQ(song.m_pszGenre, nullptr);
    else
        EXPECT_STREQ(song.m_pszGenre, want.genre);
    EXPECT_EQ(song.m_nTrack, want.track);
    EXPECT_EQ(song.m_nFileLength, want.length);
}

} // namespace revazavu::test
