#pragma once
// Which job a selected file needs, from the end of its name (compared case-sensitively, in
// the spellings the settop's tools have always accepted) and, for firmware, its first bytes.

#include <array>
#include <cstdint>
#include <string_view>

namespace revazavu {

enum FileKind : int {
    KIND_NONE = 0,
    KIND_MP3 = 1,
    KIND_FIRMWARE = 2,
    KIND_PICTURE = 4,
    KIND_MPEG = 5,
    KIND_DVD = 8,
};

bool IsFirmwareCandidate(std::string_view path); // ".BIN", ".bin"
bool IsPictureName(
    std::string_view path);             // ".bmp" ".BMP" ".jpg" ".JPG" ".gif" ".GIF" ".jpeg" ".JPEG"
bool IsMpegName(std::string_view path); // ".mpg" ".MPG" ".mpeg" ".MPEG"
bool IsDvdName(std::string_view path);  // ".rom" ".ROM"

// Firmware carries "DADIRE" at bytes 1..6 and a zero at byte 31.
bool HasFirmwareSignature(const std::array<uint8_t, 32>& head);

// The folder of a path: everything before its last "/", without it.
std::string_view FolderOf(std::string_view path);

} // namespace revazavu
