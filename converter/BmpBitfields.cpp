#include "converter/BmpBitfields.h"

#include "converter/PictureFile.h"

#include <array>
#include <bit>
#include <string>

namespace revazavu {
namespace {

// File header (14 bytes), then the info header; offsets from the start of the file:
//   10 pixel data offset (32)      14 info header size (32)
//   18 width (s32)                 22 height (s32; negative: rows stored top-down)
//   28 bits per pixel (16)         30 compression (32): 3 BI_BITFIELDS, 6 BI_ALPHABITFIELDS
//   54 red, 58 green, 62 blue mask (32 each): after a 40-byte header, or inside a longer one
constexpr std::size_t kMasksEnd = 66;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// Windows info header sizes; 64 is the OS/2 header, where compression 3 means Huffman coding.
static constexpr std::array<uint32_t, 5> kInfoHeaderSizes = {40, 52, 56, 108, 124};

uint32_t Le32(std::span<const uint8_t> b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

uint16_t Le16(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// One colour channel: its mask's shift and the largest value it holds.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = uint64_t{m} >> shift;
        }
    }
    // Scaled to 0..255 whatever the mask's width.
    uint8_t operator()(uint32_t pixel) const {
        if (max == 0)
            return 0;
        const uint64_t value = (uint64_t{pixel & mask} >> shift) & max;
        return static_cast<uint8_t>((value * 255 + max / 2) / max);
    }
};

} // namespace

bool IsBitfieldsBmp(std::span<const uint8_t> bytes) {
    if (bytes.size() < 34 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint32_t headerSize = Le32(bytes, 14);
    bool windowsHeader = false;
    for (uint32_t s : kInfoHeaderSizes)
        windowsHeader = windowsHeader || s == headerSize;
    const uint16_t bits = Le16(bytes, 28);
    const uint32_t compression = Le32(bytes, 30);
    return windowsHeader && (bits == 16 || bits == 32) &&
           (compression == kBiBitfields || compression == kBiAlphaBitfields);
}

Expected<AvFramePtr> DecodeBitfieldsBmp(std::span<const uint8_t> bytes) {
    if (!IsBitfieldsBmp(bytes) || bytes.size() < kMasksEnd)
        return Failure{"the BMP header is cut short"};
    const int64_t width = static_cast<int32_t>(Le32(bytes, 18));
    const int64_t signedHeight = static_cast<int32_t>(Le32(bytes, 22));
    const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (width <= 0 || height == 0)
        return Failure{"zero-size picture (" + std::to_string(width) + " x " +
                       std::to_string(height) + ")"};
    if (width * height > kMaxPicturePixels)
        return Failure{"the picture is too large (" + std::to_string(width) + " x " +
                       std::to_string(height) + ")"};

    const int bits = Le16(bytes, 28);
    const int64_t rowBytes = (width * bits + 31) / 32 * 4;
    const int64_t dataOffset = Le32(bytes, 10);
    if (dataOffset < static_cast<int64_t>(kMasksEnd) ||
        dataOffset + rowBytes * height > static_cast<int64_t>(bytes.size()))
        return Failure{"the BMP pixel data is cut short"};

    const Channel red(Le32(bytes, 54));
    const Channel green(Le32(bytes, 58));
    const Channel blue(Le32(bytes, 62));

    auto frame = AllocateFrame(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_RGB24);
    if (!frame)
        return frame.failure();
    AVFrame& out = **frame;
    const bool topDown = signedHeight < 0;
    for (int64_t y = 0; y < height; ++y) {
        const int64_t stored = topDown ? y : height - 1 - y;
        const std::size_t row = static_cast<std::size_t>(dataOffset + stored * rowBytes);
        uint8_t* dst = out.data[0] + y * out.linesize[0];
        for (int64_t x = 0; x < width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x * bits / 8);
            const uint32_t pixel = bits == 32 ? Le32(bytes, at) : Le16(bytes, at);
            dst[0] = red(pixel);
            dst[1] = green(pixel);
            dst[2] = blue(pixel);
            dst += 3;
        }
    }
    return frame;
}

} // namespace revazavu
