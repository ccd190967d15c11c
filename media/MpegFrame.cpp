/*
 * Decodes an MPEG audio frame header into its version, layer, bit rate, true sampling rate,
 * samples per frame and byte length. DecodeMpegFrame first rejects reserved and unusable codes. It
 * then looks up the rates by version and layer through BitrateRow, TrueSampleRate and
 * SamplesPerFrame. The last two are also declared for callers that hold only the raw header codes.
 */
#include "media/MpegFrame.h"

#include <array>

namespace revazavu {
namespace {

// Kilobits per second by bit-rate index 1..14 (index 0 is free format, 15 is bad).
constexpr std::array<std::array<int, 15>, 5> kKbps = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 II, III
}};

constexpr std::array<int, 3> kMpeg1Rates = {44100, 48000, 32000};

int BitrateRow(int versionCode, int layer) {
    if (versionCode == 3)
        return layer - 1;
    return layer == 1 ? 3 : 4;
}

} // namespace

int SamplesPerFrame(int versionCode, int layerCode) {
    switch (layerCode) {
    case 3:
        return 384;
    case 2:
        return 1152;
    case 1:
        return versionCode == 3 ? 1152 : 576;
    default:
        return 0;
    }
}

int TrueSampleRate(int versionCode, int sampleIndex) {
    if (sampleIndex < 0 || sampleIndex > 2 || versionCode == 1)
        return 0;
    const int rate = kMpeg1Rates[static_cast<std::size_t>(sampleIndex)];
    // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rate, so index 0 gives 44100, 22050 or 11025
    // Hz.
    return versionCode == 3 ? rate : versionCode == 2 ? rate / 2 : rate / 4;
}

bool DecodeMpegFrame(const uint8_t* header, MpegFrame& frame) {
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0)
        return false;
    const int versionCode = (header[1] >> 3) & 3;
    const int layerCode = (header[1] >> 1) & 3;
    const int bitrateIndex = header[2] >> 4;
    const int sampleIndex = (header[2] >> 2) & 3;
    if (versionCode == 1 || layerCode == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        sampleIndex == 3)
        return false;
    frame.versionCode = versionCode;
    frame.layer = 4 - layerCode;
    frame.bitrateIndex = bitrateIndex;
    frame.sampleIndex = sampleIndex;
    frame.bitrate = kKbps[static_cast<std::size_t>(BitrateRow(versionCode, frame.layer))]
                         [static_cast<std::size_t>(bitrateIndex)] *
                    1000;
    frame.sampleRate = TrueSampleRate(versionCode, sampleIndex);
    frame.samplesPerFrame = SamplesPerFrame(versionCode, layerCode);
    const int padding = (header[2] >> 1) & 1;
    if (frame.layer == 1) {
        frame.length = (12 * frame.bitrate / frame.sampleRate + padding) * 4;
    } else {
        // Bytes per frame are samples / 8 per bit-per-second of rate.
        frame.length = frame.samplesPerFrame / 8 * frame.bitrate / frame.sampleRate + padding;
    }
    return true;
}

} // namespace revazavu
