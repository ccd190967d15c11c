#include "converter/JpegLayout.h"

#include <cstddef>
#include <cstring>

namespace revazavu {
namespace {

// Markers without a length field: start and end of image, restart markers, TEM.
bool IsStandaloneMarker(uint8_t marker) {
    return marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// SOF0..SOF15 but for DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Position of the FF that starts the marker ending the entropy-coded data at `pos`, or `size`
// when the data runs off the end. Inside the data FF 00 stands for a byte FF, FF D0..D7 are
// restart markers, and further FF bytes before a marker are fill.
std::size_t SkipEntropyData(std::span<const uint8_t> bytes, std::size_t pos) {
    const std::size_t size = bytes.size();
    while (pos < size) {
        const void* ff = std::memchr(bytes.data() + pos, 0xFF, size - pos);
        if (ff == nullptr)
            return size;
        pos = static_cast<std::size_t>(static_cast<const uint8_t*>(ff) - bytes.data());
        std::size_t next = pos + 1;
        while (next < size && bytes[next] == 0xFF)
            ++next;
        if (next >= size)
            return size;
        const uint8_t after = bytes[next];
        if (after != 0x00 && !(after >= 0xD0 && after <= 0xD7))
            return next - 1;
        pos = next + 1;
    }
    return size;
}

} // namespace

JpegLayout ReadJpegLayout(std::span<const uint8_t> bytes) {
    // Segments: FF xx, then (for most markers) a 16-bit big-endian length that counts itself
    // but not the marker. A scan header (SOS, DA) is followed by entropy-coded data. Thumbnails
    // inside APP segments are skipped with their segment, so their end markers do not count.
    JpegLayout layout;
    const std::size_t size = bytes.size();
    std::size_t pos = 2;
    while (pos < size) {
        if (bytes[pos] != 0xFF)
            return layout;
        while (pos < size && bytes[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return layout;
        const uint8_t marker = bytes[pos++];
        if (marker == 0xD9) {
            layout.reachesEnd = true;
            return layout;
        }
        if (IsStandaloneMarker(marker))
            continue;
        if (pos + 2 > size)
            return layout;
        const std::size_t length = std::size_t{bytes[pos]} << 8 | bytes[pos + 1];
        if (length < 2 || pos + length > size)
            return layout;
        // Start of frame: length(2) precision(1) height(2) width(2) components...
        if (IsStartOfFrame(marker) && !layout.hasFrameHeader && length >= 7) {
            layout.hasFrameHeader = true;
            layout.height = bytes[pos + 3] << 8 | bytes[pos + 4];
            layout.width = bytes[pos + 5] << 8 | bytes[pos + 6];
        }
        pos += length;
        if (marker == 0xDA)
            pos = SkipEntropyData(bytes, pos);
    }
    return layout;
}

} // namespace revazavu
