#pragma once
// The 6 bytes that announce each data chunk:
//   0 u16 LE 0 | 2 u8 0 | 3 u16 LE chunk length (1..4096) | 5 u8 0

#include <array>
#include <cstdint>

namespace revazavu {

inline constexpr uint32_t MAX_CHUNK = 4096;

struct ChunkDescriptor {
    uint16_t count = 0;

    std::array<uint8_t, 6> bytes() const {
        return {0, 0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0};
    }
};

} // namespace revazavu
