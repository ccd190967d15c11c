#pragma once
// Where a picture of square pixels lands in a frame whose pixels are not square.

#include "converter/FitMode.h"
#include "converter/StillFormat.h"

namespace revazavu {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

// `source`: the part of the picture that is shown (all of it when padding). `target`: the part
// of the frame it is scaled into (all of it when cropping); what lies outside is black. Both
// are centred. Target edges and sizes are even, so that 4:2:0 chroma lines up with them.
struct Placement {
    PixelRect source;
    PixelRect target;
};

// Needs width and height >= 1.
Placement PlacePicture(int width, int height, FitMode fit, const StillFrameFormat& frame);

} // namespace revazavu
