#pragma once
// The 128-byte status block the settop answers REQ_STATUS with (big-endian numbers):
//   0 u32 capacity MB | 4 u32 free MB | 8 u32 songs in all lists
//   12 8 x u16 songs per favourite list | 28 8 x u16 pictures per album
//   44 32 model text (NUL-padded) | 76..127 zero
// Nothing on the other side reads the third word; the settop puts its total song count there.

#include "settop/SimulatorDisk.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace revazavu::sim {

inline constexpr size_t STATUS_BLOCK_SIZE = 128;
inline constexpr size_t MODEL_FIELD_SIZE = 32;
// Firmware carries its model in 30 bytes; a longer model could never match one.
inline constexpr size_t MAX_MODEL_LENGTH = 30;

using StatusBlock = std::array<uint8_t, STATUS_BLOCK_SIZE>;
using ModelField = std::array<uint8_t, MODEL_FIELD_SIZE>;

// The model text as the status block carries it: at most 30 characters, zero-padded.
ModelField MakeModelField(std::string_view model);
StatusBlock EncodeStatusBlock(const DiskFigures& figures, const ModelField& model);

} // namespace revazavu::sim
