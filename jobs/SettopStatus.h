#pragma once
// The 128-byte status block the settop answers REQ_STATUS with. Numbers are big-endian:
//   0 capacity MB | 4 free MB | 8 third word (unused) | 12 8 x u16 songs per favourite list
//   28 8 x u16 pictures per album | 44 32-byte model text | 76 52 bytes unused

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace revazavu {

inline constexpr size_t STATUS_BLOCK_SIZE = 128;
inline constexpr size_t FAVOURITE_LISTS = 8;
inline constexpr size_t PHOTO_ALBUMS = 8;

struct SettopStatus {
    uint32_t totalMB = 0;
    uint32_t freeMB = 0;
    uint32_t thirdWord = 0;
    std::array<uint16_t, FAVOURITE_LISTS> favSongs{};
    std::array<uint16_t, PHOTO_ALBUMS> albumPhotos{};
    std::array<char, 32> model{};

    // The model as text: up to the first NUL, at most 32 characters.
    std::string modelText() const;
};

// Empty unless all 128 bytes are there: a short reply must not fill the values.
std::optional<SettopStatus> DecodeSettopStatus(std::span<const uint8_t> block);

} // namespace revazavu
