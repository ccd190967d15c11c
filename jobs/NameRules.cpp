#include "jobs/NameRules.h"

#include "jobs/DownloadHeader.h"

#include <QString>

#include <algorithm>

namespace revazavu {
namespace {

// Names on this system are UTF-8: they are measured and cut in characters, never inside one,
// and lowered by Unicode's rules, which do not depend on the user's locale. A name that is not
// valid UTF-8 keeps the byte rules the settop has always seen.
bool IsUtf8(std::string_view text) {
    const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::u32string Characters(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdU32String();
}

std::string Utf8(const std::u32string& characters) {
    return QString::fromStdU32String(characters).toStdString();
}

template <typename Text>
Text ShortenText(const Text& name, size_t limit, size_t head, size_t tail, const Text& dots) {
    if (name.size() <= limit)
        return name;
    return name.substr(0, head) + dots + name.substr(name.size() - tail);
}

std::string Shorten(std::string_view name, size_t limit, size_t head, size_t tail) {
    if (!IsUtf8(name))
        return ShortenText(std::string(name), limit, head, tail, std::string(".."));
    return Utf8(ShortenText(Characters(name), limit, head, tail, std::u32string(U"..")));
}

std::string Lower(std::string_view text) {
    if (!IsUtf8(text))
        return AsciiLower(text);
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
}

} // namespace

std::string BaseName(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (base.size() <= MAX_FILE_NAME)
        return std::string(base);
    // The header holds 255 bytes: a UTF-8 name loses whole characters, never half of one.
    size_t cut = MAX_FILE_NAME;
    if (IsUtf8(base))
        while (cut > 0 && (static_cast<uint8_t>(base[cut]) & 0xC0) == 0x80)
            --cut;
    return std::string(base.substr(0, cut));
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
    return Lower(Shorten(baseName, 28, 10, 17));
}

std::string PhotoPictureName(std::string_view baseName) {
    return Lower(Shorten(baseName, 24, 8, 15) + ".pta");
}

} // namespace revazavu
