#pragma once
// The EXIF orientation of a camera picture: how the stored pixels must be turned or mirrored
// to stand upright. Cameras store a portrait photo as a landscape one and say so here.
//
//   1 as stored          2 mirrored left-right     3 turned 180 degrees   4 mirrored top-bottom
//   5 mirrored along the main diagonal (transposed)  6 turned 90 degrees clockwise
//   7 mirrored along the other diagonal              8 turned 90 degrees anticlockwise

#include "converter/FitGeometry.h"

#include <cstdint>
#include <string_view>

namespace revazavu {

// 1..8 from the text of an EXIF Orientation tag (leading blanks allowed); 1 for anything else.
int ParseOrientation(std::string_view text);

// True for 5..8, where the upright picture's width is the stored picture's height.
bool SwapsSides(int orientation);

// The stored pixels that end up in `upright` (a rectangle of the upright picture), given the
// stored picture's size.
PixelRect StoredRect(const PixelRect& upright, int storedWidth, int storedHeight, int orientation);

// Writes the upright form of one stored 8-bit plane of storedWidth x storedHeight into `dst`
// (storedHeight x storedWidth when SwapsSides).
void OrientPlane(const uint8_t* src, int srcStride, int storedWidth, int storedHeight, uint8_t* dst,
                 int dstStride, int orientation);

} // namespace revazavu
