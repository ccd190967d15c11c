#pragma once
// What a CMp3File should report for one file, field by field, and the check of it.

#include "media/Mp3File.h"

#include <cstdint>

namespace revazavu::test {

inline constexpr uint32_t NO_QUALITY = 0xFFFFFFFF; // a frame was found, no Xing quality

struct Expected {
    uint32_t read = 1;
    int32_t tagKind = TAG_NONE;
    int32_t tagSize = 0;
    int16_t version = 0;
    int16_t layer = 0;
    int32_t bitrate = 0;
    int32_t sampleRate = 0;
    int32_t channelMode = 0;
    int16_t vbr = 0;
    int64_t frames = 0;
    uint32_t quality = 0;
    int32_t seconds = 0;
    const char* genre = nullptr;
    int32_t track = 0;
    int64_t length = 0; // the file's length as the object reports it
};

void ExpectFields(const CMp3File& song, const Expected& want);

} // namespace revazavu::test
