#pragma once
// BMP pictures that store each pixel through colour masks (BI_BITFIELDS, 16 or 32 bits a
// pixel). The codec library reads only a few standard masks and refuses the rest, although any
// mask is valid; this reads them all.

#include "converter/AvHandles.h"
#include "converter/Expected.h"

#include <cstdint>
#include <span>

namespace revazavu {

// True for a BMP with a Windows info header (40 bytes or longer), compression BI_BITFIELDS or
// BI_ALPHABITFIELDS and 16 or 32 bits a pixel.
bool IsBitfieldsBmp(std::span<const uint8_t> bytes);

// The picture as RGB24. Failure messages give the reason only (no file name).
Expected<AvFramePtr> DecodeBitfieldsBmp(std::span<const uint8_t> bytes);

} // namespace revazavu
