/*
 * Scales the composed still to 176 x 144 big-endian RGB565 with ScaleFrame and packs it into
 * exactly kThumbnailBytes.
 */
#include "converter/Thumbnail.h"

#include "converter/AvHandles.h"
#include "converter/StillComposer.h"

#include <cstring>

namespace revazavu {

Expected<std::vector<uint8_t>> MakeThumbnail(const AVFrame& still) {
    auto small = AllocateFrame(kThumbnail.width, kThumbnail.height, AV_PIX_FMT_RGB565BE);
    if (!small)
        return small.failure();
    if (Status s = ScaleFrame(still, **small); !s)
        return s.failure();

    const std::size_t rowBytes = static_cast<std::size_t>(kThumbnail.width) * 2;
    std::vector<uint8_t> pixels(kThumbnailBytes);
    // Frame lines may carry padding beyond 352 bytes, so the rows are copied one by one.
    for (int y = 0; y < kThumbnail.height; ++y)
        std::memcpy(pixels.data() + y * rowBytes, (*small)->data[0] + y * (*small)->linesize[0],
                    rowBytes);
    return pixels;
}

} // namespace revazavu
