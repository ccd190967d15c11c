/*
 * Decodes the settop's status block by reading each big-endian field at its fixed offset, and
 * turns the fixed model field into text.
 */
#include "jobs/SettopStatus.h"

#include <cstring>

namespace revazavu {
namespace {

uint32_t Be32(const uint8_t* p) {
    // Most significant byte first: bytes 00 00 01 00 give 256.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

} // namespace

std::string SettopStatus::modelText() const {
    // strnlen stops at the array's end, so a model with no NUL yields all 32 characters.
    return std::string(model.data(), strnlen(model.data(), model.size()));
}

std::optional<SettopStatus> DecodeSettopStatus(std::span<const uint8_t> block) {
    // A short block returns empty before any field is read, so nothing past its end is touched.
    if (block.size() < STATUS_BLOCK_SIZE)
        return std::nullopt;
    SettopStatus s;
    const uint8_t* p = block.data();
    s.totalMB = Be32(p);
    s.freeMB = Be32(p + 4);
    s.thirdWord = Be32(p + 8);
    for (size_t i = 0; i < FAVOURITE_LISTS; ++i)
        s.favSongs[i] = Be16(p + 12 + 2 * i);
    for (size_t i = 0; i < PHOTO_ALBUMS; ++i)
        s.albumPhotos[i] = Be16(p + 28 + 2 * i);
    std::memcpy(s.model.data(), p + 44, s.model.size());
    return s;
}

} // namespace revazavu
