/*
 * Feeds bytes through a table-driven CRC one byte at a time, cutting the input at slice boundaries
 * wherever they fall between calls. The CRC of each finished slice is added into m_sum, and the
 * CRC restarts from 0.
 */
#include "settop/StreamChecksum.h"

#include <algorithm>
#include <array>

namespace revazavu::sim {
namespace {

inline constexpr uint32_t SLICE_BYTES = 65536;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        table[i] = value;
    }
    return table;
}

static constexpr std::array<uint32_t, 256> CRC_TABLE = MakeCrcTable();

} // namespace

void StreamChecksum::add(std::span<const uint8_t> data) {
    while (!data.empty()) {
        // A run never crosses a slice end. With 65,000 bytes already in the slice, a 1,000-byte
        // call puts 536 bytes into the current slice and 464 into the next.
        size_t run = std::min<size_t>(data.size(), SLICE_BYTES - m_sliceFill);
        uint32_t crc = m_crc;
        for (size_t i = 0; i < run; ++i)
            crc = (crc << 8) ^ CRC_TABLE[(crc >> 24) ^ data[i]];
        m_crc = crc;
        m_sliceFill += static_cast<uint32_t>(run);
        data = data.subspan(run);
        if (m_sliceFill == SLICE_BYTES) {
            m_sum += m_crc;
            m_crc = 0;
            m_sliceFill = 0;
        }
    }
}

uint32_t StreamChecksum::value() const {
    // The unfinished slice is counted without being folded into m_sum, so value can be read at any
    // time and adding can go on.
    return m_sliceFill ? m_sum + m_crc : m_sum;
}

} // namespace revazavu::sim
