#pragma once
// The still as the settop plays it: an MPEG-2 video elementary stream holding one intra-coded
// frame (sequence header, extensions, group of pictures, the picture) and a sequence end code.

#include "converter/Expected.h"
#include "converter/StillFormat.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace revazavu {

// `still` is YUV 4:2:0 of format.width x format.height (as ComposeStill makes it). Main
// profile at main level: the coded frame stays within the 1.8-Mbit video buffer of that level.
Expected<std::vector<uint8_t>> EncodeStill(const AVFrame& still,
                                           const StillFrameFormat& format = kStillFrame);

} // namespace revazavu
