#pragma once
// The slice checksum of a stream, taken as the bytes arrive: the sum, modulo 2^32, of the
// CRC-32 of every 65,536-byte slice (the last one shorter), each CRC starting from 0.
// CRC-32 here: polynomial 0x04C11DB7, most significant bit first, no reflection, initial
// value 0, no final exclusive-or ("abc" gives 0x2C17398C).

#include <cstdint>
#include <span>

namespace revazavu::sim {

class StreamChecksum {
public:
    void add(std::span<const uint8_t> data);
    // Sum over the slices so far, the unfinished one included.
    uint32_t value() const;

private:
    uint32_t m_sum = 0;
    uint32_t m_crc = 0;
    uint32_t m_sliceFill = 0;
};

} // namespace revazavu::sim
