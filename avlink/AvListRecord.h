#pragma once
// One recording in the settop's AV list, as the list operation keeps it. On the wire a
// record is 52 bytes, numbers big-endian:
//   0 u16 record word | 2 title, 30 characters NUL-padded | 32 u32 (unused)
//   36 u32 duration in seconds | 40 u32 size in 512-byte units | 44 u32 (unused) | 48 4 bytes
// A 30-character title has no terminator on the wire; here it always has one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace revazavu {

inline constexpr size_t AV_RECORD_SIZE = 52;
inline constexpr size_t AV_TITLE_LENGTH = 30;
inline constexpr size_t MAX_AV_FILES = 2000;

struct AvListRecord {
    uint16_t recordWord = 0;
    std::array<char, AV_TITLE_LENGTH + 1> title{}; // always NUL-terminated
    uint32_t word32 = 0;
    uint32_t durationSeconds = 0;
    uint32_t sizeUnits = 0; // 512-byte units
    uint32_t word44 = 0;
    std::array<uint8_t, 4> tail{};

    std::string Title() const { return std::string(title.data()); }
    uint32_t SizeKb() const { return sizeUnits / 2; }
};

// Decodes one 52-byte record.
AvListRecord ParseAvListRecord(std::span<const uint8_t, AV_RECORD_SIZE> bytes);
// Every whole record in `bytes` (a trailing partial record is dropped), at most
// MAX_AV_FILES of them.
std::vector<AvListRecord> ParseAvList(std::span<const uint8_t> bytes);

// "01:02:05" for 3,725 seconds.
std::string FormatAvDuration(uint32_t seconds);
// "512KB" for a size of 512 KB.
std::string FormatAvSizeKb(uint32_t kb);

} // namespace revazavu
