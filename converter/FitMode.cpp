/*
 * Maps the fit-digit text to a FitMode; anything else, even " 0" or "00", becomes a Failure.
 */
#include "converter/FitMode.h"

#include <string>

namespace revazavu {

Expected<FitMode> ParseFitDigit(std::string_view digit) {
    if (digit == "0")
        return FitMode::Padding;
    if (digit == "1")
        return FitMode::Cropping;
    return Failure{"fit digit \"" + std::string(digit) +
                   "\" is neither 0 (padding) nor 1 (cropping)"};
}

} // namespace revazavu
