#pragma once
// The two ways the CRC is computed, each continuing from a CRC already formed (initial value
// and result as the settop's CRC-32 has them: no inversion either side).

#include <cstddef>
#include <cstdint>

namespace revazavu::crc {

// Carry-less multiplication folding (ISA-L's crc32_ieee); only where FoldingAvailable().
bool FoldingAvailable();
uint32_t ByFolding(uint32_t crc, const uint8_t* data, size_t length);

// Sixteen bytes a step through sixteen tables; runs everywhere.
uint32_t BySlicing(uint32_t crc, const uint8_t* data, size_t length);

} // namespace revazavu::crc
