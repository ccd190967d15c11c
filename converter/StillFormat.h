#pragma once
// What the settop shows: the still frame and the album thumbnail.
//
// The frame is standard-definition PAL, 720 x 576, because the settop's album thumbnail is
// 176 x 144, the quarter-size picture of the 625-line family (an NTSC box would use 176 x 120).
// The whole 720 x 576 frame fills a 4:3 screen, so its pixels are 16:15 (slightly wide); square
// picture pixels are stretched accordingly. For NTSC replace kStillFrame by
// {720, 480, 4, 3, 30000, 1001}; nothing else depends on the numbers.

#include <cstddef>

namespace revazavu {

struct StillFrameFormat {
    int width;
    int height;
    int displayAspectNum; // of the whole frame as the television shows it
    int displayAspectDen;
    int frameRateNum; // written into the stream header; a still has one frame
    int frameRateDen;
};

inline constexpr StillFrameFormat kStillFrame{720, 576, 4, 3, 25, 1};

// The thumbnail is a quarter-size miniature of the still frame (same 4:3 screen, so its pixels
// are 12:11), two bytes a pixel: RGB565 big-endian, rows top to bottom, no header. Each pixel is
// the 16-bit word rrrrrggg gggbbbbb with its high byte first.
inline constexpr StillFrameFormat kThumbnail{176, 144, 4, 3, 25, 1};
inline constexpr std::size_t kThumbnailBytes =
    static_cast<std::size_t>(kThumbnail.width) * kThumbnail.height * 2;
static_assert(kThumbnailBytes == 50688, "the settop counts the thumbnail as 50,688 bytes");

} // namespace revazavu
