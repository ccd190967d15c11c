#pragma once
// The outline of a JPEG file read from its markers, without decoding: the frame size and
// whether the data runs to its end. A JPEG cut short decodes without complaint (the decoder
// invents the missing end) but shows grey or garbage where the data stopped.

#include <cstdint>
#include <span>

namespace revazavu {

struct JpegLayout {
    bool hasFrameHeader = false; // a start-of-frame segment was found
    int width = 0;               // from the first start-of-frame segment
    int height = 0;              // 0 there means "given later", which this program refuses
    bool reachesEnd = false;     // segments and scans run up to an end-of-image marker
};

// `bytes` starts with the start-of-image marker FF D8.
JpegLayout ReadJpegLayout(std::span<const uint8_t> bytes);

} // namespace revazavu
