#pragma once
// The ID3v1 tag: the last 128 bytes of a tagged MP3 file, and the image the settop receives in
// the download header.
//
//   offset size field
//        0    3 "TAG"
//        3   30 title
//       33   30 artist
//       63   30 album
//       93    4 year
//       97   30 comment; ID3v1.1 keeps the comment in 97..124, a zero at 125 and the track
//              number at 126
//      127    1 genre byte
//
// Text fields are filled from the start and padded with zero bytes; a field of full width has
// no terminator. The bytes are kept as they are (8-bit text, no character set implied).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace revazavu {

struct Id3v1Tag {
    char id[3];
    char title[30];
    char artist[30];
    char album[30];
    char year[4];
    char comment[30];
    uint8_t genre;

    static constexpr int TRACK_MARKER = 28; // comment index of the zero before the track
    static constexpr int TRACK = 29;        // comment index of the ID3v1.1 track number

    void clear() { *this = Id3v1Tag{}; }
    bool hasId() const { return std::string_view(id, 3) == "TAG"; }
    // Track number of the ID3v1.1 form, else 0. ID3v1 has no track zero: a zero there reads as
    // "no track", which is also what a plain comment ending in two zero bytes gives.
    int track() const;

    std::span<uint8_t, 128> bytes() { return std::span<uint8_t, 128>(raw(), 128); }
    std::span<const uint8_t, 128> bytes() const {
        return std::span<const uint8_t, 128>(reinterpret_cast<const uint8_t*>(this), 128);
    }

private:
    uint8_t* raw() { return reinterpret_cast<uint8_t*>(this); }
};
static_assert(sizeof(Id3v1Tag) == 128, "the tag is a 128-byte file record");

// Text of a fixed-width field: up to the first zero byte or the full width, without trailing
// blanks (many writers pad with spaces instead of zeros).
std::string TagFieldText(std::span<const char> field);
// Fills a field with at most its width of `text`, the rest with zero bytes.
void SetTagField(std::span<char> field, std::string_view text);

} // namespace revazavu
