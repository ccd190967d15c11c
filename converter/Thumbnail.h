#pragma once
// The album thumbnail ("input2.ppm"): the still frame shrunk to 176 x 144, so that it shows the
// same fit (padding or cropping) as the still itself. Pixel format: see kThumbnail.

#include "converter/Expected.h"
#include "converter/StillFormat.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace revazavu {

// Exactly kThumbnailBytes: RGB565 big-endian, rows top to bottom, no header.
Expected<std::vector<uint8_t>> MakeThumbnail(const AVFrame& still);

} // namespace revazavu
