#pragma once
// An MPEG audio frame header read the way a decoder reads it (ISO/IEC 11172-3 and 13818-3, with
// the MPEG-2.5 extension): the true sampling rate, bit rate, frame length and samples per frame
// of every version and layer. The reported fields of CMp3File keep their own long-standing
// rules; this is what turns frames into seconds.

#include <cstdint>

namespace revazavu {

struct MpegFrame {
    int versionCode = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5 (1 is reserved)
    int layer = 0;        // 1, 2 or 3
    int bitrateIndex = 0; // 1..14
    int sampleIndex = 0;  // 0..2
    int bitrate = 0;      // bits per second
    int sampleRate = 0;   // Hz
    int samplesPerFrame = 0;
    int length = 0; // bytes, header and padding included

    // Same stream: version, layer and sampling rate agree (the bit rate may vary).
    bool sameStream(const MpegFrame& other) const {
        return versionCode == other.versionCode && layer == other.layer &&
               sampleIndex == other.sampleIndex;
    }
};

// Samples each frame carries: 384 for Layer I, 1152 for Layer II and for MPEG-1 Layer III, 576
// for MPEG-2 and 2.5 Layer III. `versionCode` and `layerCode` are the two-bit header fields.
int SamplesPerFrame(int versionCode, int layerCode);

// The sampling rate a decoder plays at; 0 for reserved codes.
int TrueSampleRate(int versionCode, int sampleIndex);

// Decodes the four header bytes. False for anything a decoder would refuse: no sync, a
// reserved version, layer or sampling rate, a free-format or bad bit rate.
bool DecodeMpegFrame(const uint8_t* header, MpegFrame& frame);

} // namespace revazavu
