#pragma once
// How a picture whose shape differs from the screen's is fitted: whole with black bars
// (padding), or filling the screen with the overflow cut off evenly on both sides (cropping).

#include "converter/Expected.h"

#include <string_view>

namespace revazavu {

enum class FitMode {
    Padding = 0,
    Cropping = 1,
};

// The fit digit of the command line: exactly "0" (padding) or "1" (cropping).
Expected<FitMode> ParseFitDigit(std::string_view digit);

} // namespace revazavu
