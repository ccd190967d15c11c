#pragma once
// What the endpoint tests send: the numbered test pattern, the buffer sizes and pass counts
// typed into the panel, and the LED buffer.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace revazavu {

// The largest buffer a test moves in one transfer (what one pipe write may carry).
inline constexpr uint32_t MAX_TEST_LENGTH = 1u << 20;
inline constexpr uint32_t PATTERN_BLOCK = 64;
inline constexpr uint32_t LED_LENGTH = 4;
inline constexpr size_t BUFFER_SLACK = 16;

// The decimal number at the start of `text`: leading blanks and a sign allowed, 0 when there
// is none; saturates at the limits of a 32-bit int.
int32_t LeadingNumber(std::string_view text);
// A buffer size: a negative or missing number is 0, one past MAX_TEST_LENGTH is that.
uint32_t BufferLength(std::string_view text);
// Passes of the loopback test: the number taken as unsigned, so -1 is 4,294,967,295.
uint32_t RepeatCount(std::string_view text);

// Byte i = i mod 256; then each whole 64-byte block k starts with the little-endian number
// (size / 64) * n + k, so blocks carry consecutive numbers across buffers.
void FillTestPattern(std::span<uint8_t> buffer, uint32_t n);

// The zeroed 16-byte LED buffer whose byte 0 has bit i set for each ticked box D(i+1).
std::vector<uint8_t> LedBuffer(const std::array<bool, 4>& ticked);

} // namespace revazavu
