/*
 * Reads a picture file whole after checking through fstat that it is a regular, non-empty file
 * within kMaxPictureFileBytes. It identifies the kind from a table of leading signatures and reads
 * the width and height that a BMP or GIF header declares. Le assembles little-endian fields and
 * leaves bounds to its callers, which check the buffer length first.
 */
#include "converter/PictureFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

struct Signature {
    std::string_view magic;
    PictureKind kind;
};

// The signatures differ in their first byte or in their version letters, so their order does not
// change the result; GIF has one entry for each of its two versions.
static constexpr std::array kSignatures = {
    Signature{"BM", PictureKind::Bmp},
    Signature{"\xFF\xD8\xFF", PictureKind::Jpeg},
    Signature{"GIF87a", PictureKind::Gif},
    Signature{"GIF89a", PictureKind::Gif},
};

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

Failure SystemFailure(const std::string& path, const char* what, int error) {
    return Failure{Quoted(path) + ": " + what + " (" + std::strerror(error) + ")"};
}

// Closes the descriptor on every return path of ReadPictureFile; copying is deleted so the
// descriptor is never closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads `width` bytes from `offset`, the first least significant: bytes 0x80 0x02 with width 2
// give 0x0280 = 640.
uint32_t Le(std::span<const uint8_t> bytes, std::size_t offset, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

Expected<std::vector<uint8_t>> ReadPictureFile(const std::string& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return SystemFailure(path, "cannot open the picture", errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return SystemFailure(path, "cannot read the picture", errno);
    if (!S_ISREG(info.st_mode))
        return Failure{Quoted(path) + ": not a regular file"};
    if (info.st_size == 0)
        return Failure{Quoted(path) + ": the file is empty, not a picture"};
    if (info.st_size > kMaxPictureFileBytes)
        return Failure{Quoted(path) + ": the file is too large to be a picture (over " +
                       std::to_string(kMaxPictureFileBytes >> 20) + " MiB)"};

    // Only the size fstat reported is read, so bytes added after that call are ignored.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SystemFailure(path, "cannot read the picture", errno);
        if (n == 0)
            break; // the file shrank while being read: what is there is the picture
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    // A file emptied between fstat and the read ends here with nothing read.
    if (bytes.empty())
        return Failure{Quoted(path) + ": the file is empty, not a picture"};
    return bytes;
}

std::optional<PictureKind> IdentifyPicture(std::span<const uint8_t> bytes) {
    for (const Signature& s : kSignatures) {
        if (bytes.size() >= s.magic.size() &&
            std::equal(s.magic.begin(), s.magic.end(), bytes.begin(),
                       [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; }))
            return s.kind;
    }
    return std::nullopt;
}

std::optional<PictureSize> DeclaredSize(PictureKind kind, std::span<const uint8_t> bytes) {
    switch (kind) {
    case PictureKind::Gif:
        // Logical screen width and height, 16-bit little-endian, after the 6-byte signature.
        if (bytes.size() < 10)
            return std::nullopt;
        return PictureSize{Le(bytes, 6, 2), Le(bytes, 8, 2)};
    case PictureKind::Bmp: {
        // The DIB header follows the 14-byte file header; its first word is its own size. The
        // 12-byte OS/2 core header holds 16-bit sizes, all later ones signed 32-bit sizes.
        if (bytes.size() < 18)
            return std::nullopt;
        const uint32_t headerSize = Le(bytes, 14, 4);
        if (headerSize == 12) {
            if (bytes.size() < 22)
                return std::nullopt;
            // The core header holds a 16-bit width and then a 16-bit height, at offsets 18 and 20.
            return PictureSize{Le(bytes, 18, 2), Le(bytes, 20, 2)};
        }
        if (bytes.size() < 26)
            return std::nullopt;
        const auto width = static_cast<int32_t>(Le(bytes, 18, 4));
        const auto height = static_cast<int32_t>(Le(bytes, 22, 4));
        // Negating in int64 keeps the smallest int32 whole: -2147483648 becomes 2147483648.
        return PictureSize{width < 0 ? -int64_t{width} : width,
                           height < 0 ? -int64_t{height} : height};
    }
    // JPEG sizes need a marker scan, which the decoder does through ReadJpegLayout, so none is
    // given here.
    case PictureKind::Jpeg:
        break;
    }
    return std::nullopt;
}

} // namespace revazavu
