#include "converter/Orientation.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace revazavu {

namespace {

// How each orientation maps an upright pixel (x, y) to the stored one: first exchange x and y
// when `swap`, then count x from the right when `flipX`, y from the bottom when `flipY`.
struct Mapping {
    bool swap;
    bool flipX;
    bool flipY;
};

static constexpr std::array<Mapping, 9> kMappings = {{
    {false, false, false}, // 0: not an orientation; as stored
    {false, false, false}, // 1 as stored
    {false, true, false},  // 2 mirrored left-right
    {false, true, true},   // 3 turned 180 degrees
    {false, false, true},  // 4 mirrored top-bottom
    {true, false, false},  // 5 transposed
    {true, false, true},   // 6 turned clockwise: upright (x, y) is stored (y, h-1-x)
    {true, true, true},    // 7 transverse
    {true, true, false},   // 8 turned anticlockwise: upright (x, y) is stored (w-1-y, x)
}};

const Mapping& MappingOf(int orientation) {
    return kMappings[orientation >= 1 && orientation <= 8 ? orientation : 0];
}

} // namespace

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
    return MappingOf(orientation).swap;
}

PixelRect StoredRect(const PixelRect& r, int storedWidth, int storedHeight, int orientation) {
    const Mapping& m = MappingOf(orientation);
    PixelRect s = m.swap ? PixelRect{r.y, r.x, r.height, r.width} : r;
    if (m.flipX)
        s.x = storedWidth - s.x - s.width;
    if (m.flipY)
        s.y = storedHeight - s.y - s.height;
    return s;
}

void OrientPlane(const uint8_t* src, int srcStride, int storedWidth, int storedHeight, uint8_t* dst,
                 int dstStride, int orientation) {
    const Mapping& m = MappingOf(orientation);
    const int outWidth = m.swap ? storedHeight : storedWidth;
    const int outHeight = m.swap ? storedWidth : storedHeight;
    // Walking along an upright row steps through the stored plane by `step` bytes: along a
    // stored row, or down (or up) a stored column.
    const std::ptrdiff_t along = m.flipX ? -1 : 1;
    const std::ptrdiff_t down = m.flipY ? -std::ptrdiff_t{srcStride} : srcStride;
    const std::ptrdiff_t step = m.swap ? down : along;
    for (int y = 0; y < outHeight; ++y) {
        int sx = m.swap ? y : 0;
        int sy = m.swap ? 0 : y;
        if (m.flipX)
            sx = storedWidth - 1 - sx;
        if (m.flipY)
            sy = storedHeight - 1 - sy;
        const uint8_t* from = src + static_cast<std::ptrdiff_t>(sy) * srcStride + sx;
        uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        if (step == 1) {
            std::memcpy(out, from, static_cast<std::size_t>(outWidth));
            continue;
        }
        for (int x = 0; x < outWidth; ++x, from += step)
            out[x] = *from;
    }
}

} // namespace revazavu
