#pragma once
// The genre names shown for an ID3v1 genre byte, and the fixed mapping between the byte and
// the rows of the "Genre" combo box, whose list is this table in order ("unknown" first).

#include <cstdint>
#include <span>

namespace revazavu {

inline constexpr int GENRE_TABLE_SIZE = 146;
inline constexpr uint8_t GENRE_LAST = 144;         // bytes above it name "unknown"
inline constexpr uint8_t GENRE_BYTE_UNKNOWN = 255; // written for the "unknown" row
inline constexpr uint8_t GENRE_BYTE_NO_ROW = 254;  // written when the combo has no selection

// Row 0 is "unknown"; row n + 1 names genre byte n for n = 0..144.
std::span<const char* const, GENRE_TABLE_SIZE> GenreNames();
// Name of a genre byte: its own row for 0..144, else "unknown".
const char* GenreName(uint8_t genreByte);
// Combo row that shows a genre byte: byte + 1, or -1 (no selection) for 145 and above.
int GenreComboIndex(uint8_t genreByte);
// Genre byte for a combo row: row - 1 as an 8-bit value, so "unknown" (0) gives 255 and no
// selection (-1) gives 254.
uint8_t GenreByteFromCombo(int comboIndex);

} // namespace revazavu
