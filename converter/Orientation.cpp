#include "converter/Orientation.h"

#include <cstddef>
#include <cstring>

namespace revazavu {

int ParseOrientation(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '8')
        return text[0] - '0';
    return 1;
}

bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

PixelRect StoredRect(const PixelRect& r, int storedWidth, int storedHeight, int orientation) {
    const int w = storedWidth;
    const int h = storedHeight;
    // For each orientation, the stored pixel behind upright pixel (x, y):
    //   2 (w-1-x, y)   3 (w-1-x, h-1-y)   4 (x, h-1-y)
    //   5 (y, x)       6 (y, h-1-x)       7 (w-1-y, h-1-x)   8 (w-1-y, x)
    switch (orientation) {
    case 2:
        return {w - r.x - r.width, r.y, r.width, r.height};
    case 3:
        return {w - r.x - r.width, h - r.y - r.height, r.width, r.height};
    case 4:
        return {r.x, h - r.y - r.height, r.width, r.height};
    case 5:
        return {r.y, r.x, r.height, r.width};
    case 6:
        return {r.y, h - r.x - r.width, r.height, r.width};
    case 7:
        return {w - r.y - r.height, h - r.x - r.width, r.height, r.width};
    case 8:
        return {w - r.y - r.height, r.x, r.height, r.width};
    default:
        return r;
    }
}

void OrientPlane(const uint8_t* src, int srcStride, int storedWidth, int storedHeight, uint8_t* dst,
                 int dstStride, int orientation) {
    const int w = storedWidth;
    const int h = storedHeight;
    const int outWidth = SwapsSides(orientation) ? h : w;
    const int outHeight = SwapsSides(orientation) ? w : h;
    if (orientation < 2 || orientation > 8) {
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dstStride,
                        src + static_cast<std::ptrdiff_t>(y) * srcStride,
                        static_cast<std::size_t>(w));
        return;
    }
    for (int y = 0; y < outHeight; ++y) {
        uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = 0; x < outWidth; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            out[x] = src[static_cast<std::ptrdiff_t>(sy) * srcStride + sx];
        }
    }
}

} // namespace revazavu
