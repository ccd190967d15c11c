/*
 * Computes the settop's CRC sixteen bytes a step, using tables built once on first use and shared
 * by every call.
 */
#include "jobs/Checksum.h"
#include "jobs/CrcMethods.h"

#include <array>

namespace revazavu::crc {
namespace {

constexpr int kLanes = 16;
using SliceTables = std::array<CrcTable, kLanes>;

// Table k holds the CRC of a byte followed by k zero bytes, so sixteen bytes fold into the CRC
// with sixteen independent look-ups.
SliceTables BuildSliceTables() {
    SliceTables tables{};
    tables[0] = BuildCrcTable();
    for (int k = 1; k < kLanes; ++k) {
        for (int b = 0; b < 256; ++b) {
            const uint32_t prev = tables[k - 1][b];
            // Appending one zero byte shifts the CRC left a byte and folds its old top byte back
            // in through table 0.
            tables[k][b] = (prev << 8) ^ tables[0][prev >> 24];
        }
    }
    return tables;
}

const SliceTables& Tables() {
    static const SliceTables tables = BuildSliceTables();
    return tables;
}

} // namespace

uint32_t BySlicing(uint32_t crc, const uint8_t* data, size_t length) {
    const SliceTables& t = Tables();
    while (length >= kLanes) {
        // The CRC is most-significant-bit first, so it is mixed into the first four bytes in
        // big-endian order; the other twelve bytes go straight to their tables.
        const uint32_t w = crc ^ (uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 |
                                  uint32_t{data[2]} << 8 | uint32_t{data[3]});
        crc = t[15][w >> 24] ^ t[14][(w >> 16) & 0xFF] ^ t[13][(w >> 8) & 0xFF] ^ t[12][w & 0xFF] ^
              t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^ t[8][data[7]] ^ t[7][data[8]] ^
              t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^ t[3][data[12]] ^ t[2][data[13]] ^
              t[1][data[14]] ^ t[0][data[15]];
        data += kLanes;
        length -= kLanes;
    }
    // The remainder under sixteen bytes goes one byte at a time, so 37 bytes take two wide steps
    // and five here.
    for (size_t i = 0; i < length; ++i)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ data[i]];
    return crc;
}

} // namespace revazavu::crc
