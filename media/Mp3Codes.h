#pragma once
// Names for the codes of an MPEG audio frame header, indexed by the values `CMp3File` stores:
// channel mode 0..3, layer number 0..4, version number 0..4 (3 is the reserved version code).

#include <array>

namespace revazavu {

inline constexpr std::array<const char*, 4> CHANNEL_MODE_NAMES = {"Stereo", "Joint-Stereo",
                                                                  "Dual-Channel", "Single-Channel"};
inline constexpr std::array<const char*, 4> CHANNEL_MODE_SHORT_NAMES = {"S", "JS", "DC", "SC"};
inline constexpr std::array<const char*, 5> LAYER_NAMES = {"-", "I", "II", "III", "-"};
inline constexpr std::array<const char*, 5> VERSION_NAMES = {"-", "1", "2", "-", "2.5"};

} // namespace revazavu
