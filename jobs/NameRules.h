#pragma once
// How a local file's name becomes the name the settop shows.

#include <string>
#include <string_view>

namespace revazavu {

// Characters after the last "/", cut to at most 255 bytes (on a character boundary).
std::string BaseName(std::string_view path);
// A song: the base name when it has at most 28 characters, else the first 10, "..", the
// last 17; lower case. Characters are UTF-8 characters, lowered by Unicode's rules; a name
// that is not UTF-8 is counted in bytes and only A-Z are lowered.
std::string Mp3DisplayName(std::string_view baseName);
// A photo: the base name when it has at most 24 characters, else the first 8, "..", the
// last 15; then ".pta"; lower case.
std::string PhotoPictureName(std::string_view baseName);
// Lower case of the 8-bit characters A-Z only, as the settop expects; other bytes unchanged.
std::string AsciiLower(std::string_view text);

} // namespace revazavu
