/*
 * Reads the ID3v1.1 track byte and moves fixed-width tag text in and out: reading stops at a zero
 * byte and drops trailing blanks, and writing pads with zero bytes.
 */
#include "media/Id3v1Tag.h"

#include <algorithm>
#include <cstring>

namespace revazavu {

int Id3v1Tag::track() const {
    if (comment[TRACK_MARKER] != 0)
        return 0;
    // Read as unsigned so that track bytes 128..255 stay positive.
    return static_cast<uint8_t>(comment[TRACK]);
}

std::string TagFieldText(std::span<const char> field) {
    auto end = std::find(field.begin(), field.end(), '\0');
    std::string text(field.begin(), end);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void SetTagField(std::span<char> field, std::string_view text) {
    std::size_t n = std::min(field.size(), text.size());
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), text.data(), n);
}

} // namespace revazavu
