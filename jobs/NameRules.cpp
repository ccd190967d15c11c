#include "jobs/NameRules.h"

#include "jobs/DownloadHeader.h"

namespace revazavu {
namespace {

std::string Shorten(std::string_view name, size_t limit, size_t head, size_t tail) {
    if (name.size() <= limit)
        return std::string(name);
    std::string out(name.substr(0, head));
    out += "..";
    out += name.substr(name.size() - tail);
    return out;
}

} // namespace

std::string BaseName(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(base.substr(0, MAX_FILE_NAME));
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Mp3DisplayName(std::string_view baseName) {
    return AsciiLower(Shorten(baseName, 28, 10, 17));
}

std::string PhotoPictureName(std::string_view baseName) {
    return AsciiLower(Shorten(baseName, 24, 8, 15) + ".pta");
}

} // namespace revazavu
