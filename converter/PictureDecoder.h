#pragma once
// BMP, JPEG (baseline, progressive, greyscale, CMYK) and GIF (its first frame) decoded into a
// frame of the codec library, with the EXIF orientation of a camera JPEG.

#include "converter/AvHandles.h"
#include "converter/Expected.h"

#include <cstdint>
#include <span>
#include <string>

namespace revazavu {

struct DecodedPicture {
    AvFramePtr frame;    // as stored; width and height >= 1
    int orientation = 1; // EXIF orientation 1..8 (see Orientation.h)
};

// Failure messages give the reason only: not a picture, zero-size picture, data cut short or
// damaged beyond decoding.
Expected<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes);

// Reads and decodes a file; failure messages name it.
Expected<DecodedPicture> DecodePictureFile(const std::string& path);

} // namespace revazavu
