#include "converter/FitGeometry.h"

#include <algorithm>
#include <cstdint>

namespace revazavu {
namespace {

// a * b / c rounded to the nearest integer, for positive operands.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
    return (a * b + c / 2) / c;
}

// Nearest even number in [2, limit]; the limit itself is even.
int EvenWithin(int64_t value, int limit) {
    int64_t even = (value + 1) / 2 * 2;
    return static_cast<int>(std::clamp<int64_t>(even, 2, limit));
}

} // namespace

Placement PlacePicture(int width, int height, FitMode fit, const StillFrameFormat& frame) {
    // The frame's display aspect is darN:darD; the picture's is width:height (square pixels).
    // Comparing width * darD with height * darN tells which sides touch the screen's edges.
    const int64_t darN = frame.displayAspectNum;
    const int64_t darD = frame.displayAspectDen;
    const bool wider = int64_t{width} * darD > int64_t{height} * darN;

    Placement place;
    place.source = {0, 0, width, height};
    place.target = {0, 0, frame.width, frame.height};
    if (fit == FitMode::Padding) {
        if (wider) {
            // Full width; the height follows the picture's shape on the 4:3 screen.
            int h = EvenWithin(MulDivRound(int64_t{frame.height} * height, darN, width * darD),
                               frame.height);
            place.target = {0, (frame.height - h) / 2 / 2 * 2, frame.width, h};
        } else {
            int w = EvenWithin(MulDivRound(int64_t{frame.width} * width, darD, height * darN),
                               frame.width);
            place.target = {(frame.width - w) / 2 / 2 * 2, 0, w, frame.height};
        }
        return place;
    }
    // Cropping: the shown part of the picture has the screen's shape.
    if (wider) {
        int w = static_cast<int>(std::clamp<int64_t>(MulDivRound(height, darN, darD), 1, width));
        place.source = {(width - w) / 2, 0, w, height};
    } else {
        int h = static_cast<int>(std::clamp<int64_t>(MulDivRound(width, darD, darN), 1, height));
        place.source = {0, (height - h) / 2, width, h};
    }
    return place;
}

} // namespace revazavu
