/*
 * Tests a path's name ending and a firmware candidate's first bytes; these tests decide which kind
 * a file is given.
 */
#include "jobs/FileClassifier.h"

#include <algorithm>
#include <cstring>

namespace revazavu {
namespace {

bool EndsWithAny(std::string_view path, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [&](std::string_view e) { return path.ends_with(e); });
}

} // namespace

bool IsFirmwareCandidate(std::string_view path) {
    return EndsWithAny(path, {".BIN", ".bin"});
}

bool IsPictureName(std::string_view path) {
    return EndsWithAny(path, {".bmp", ".BMP", ".jpg", ".JPG", ".gif", ".GIF", ".jpeg", ".JPEG"});
}

bool IsMpegName(std::string_view path) {
    return EndsWithAny(path, {".mpg", ".MPG", ".mpeg", ".MPEG"});
}

bool IsDvdName(std::string_view path) {
    return EndsWithAny(path, {".rom", ".ROM"});
}

bool HasFirmwareSignature(const std::array<uint8_t, 32>& head) {
    // Byte 0 is not checked; only bytes 1 to 6 and byte 31 are.
    return std::memcmp(head.data() + 1, "DADIRE", 6) == 0 && head[31] == 0;
}

std::string_view FolderOf(std::string_view path) {
    // A path without "/" and one whose only "/" is at the start, such as "/a.bmp", both give an
    // empty folder; "a/b/c.bmp" gives "a/b".
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

} // namespace revazavu
