/*
 * Parses the numbers typed into the panel and builds the test buffers. LeadingNumber is the parser
 * under BufferLength and RepeatCount, FillTestPattern numbers each block, and LedBuffer packs the
 * ticked boxes into one byte.
 */
#include "testpanel/TestPattern.h"

#include <cctype>
#include <limits>

namespace revazavu {

int32_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(limit, value * 10 + (text[i] - '0'));
    value = negative ? -value : std::min<int64_t>(value, limit - 1);
    return static_cast<int32_t>(value);
}

uint32_t BufferLength(std::string_view text) {
    const int32_t value = LeadingNumber(text);
    return value < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(value), MAX_TEST_LENGTH);
}

uint32_t RepeatCount(std::string_view text) {
    return static_cast<uint32_t>(LeadingNumber(text));
}

void FillTestPattern(std::span<uint8_t> buffer, uint32_t n) {
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uint8_t>(i);
    // A trailing partial block keeps only the byte-index pattern. For example, 200 bytes with n =
    // 2 gives block numbers 6, 7 and 8 at offsets 0, 64 and 128.
    const uint32_t blocks = static_cast<uint32_t>(buffer.size() / PATTERN_BLOCK);
    for (uint32_t k = 0; k < blocks; ++k) {
        const uint32_t number = blocks * n + k;
        uint8_t* block = buffer.data() + size_t(k) * PATTERN_BLOCK;
        for (int b = 0; b < 4; ++b)
            block[b] = static_cast<uint8_t>(number >> (8 * b));
    }
}

std::vector<uint8_t> LedBuffer(const std::array<bool, 4>& ticked) {
    std::vector<uint8_t> buffer(BUFFER_SLACK, 0);
    for (size_t led = 0; led < ticked.size(); ++led)
        if (ticked[led])
            buffer[0] |= static_cast<uint8_t>(1u << led);
    return buffer;
}

} // namespace revazavu
