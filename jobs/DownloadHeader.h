#pragma once
// The 512-byte block that announces every download. Numbers go out big-endian; text and
// byte areas as they are:
//   0x000 256 fileName (NUL-terminated, at most 255 characters)
//   0x100   4 totalLength     0x104 4 duration     0x108 4 fileDate
//   0x10C 128 tagImage        0x18C 4 listIndex    0x190 4 typeCode t0..t3 (bytes)
//   0x194   4 reserved        0x198 4 width        0x19C 4 height
//   0x1A0   4 targetAddress   0x1A4 4 checksum     0x1A8 88 reserved

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace revazavu {

inline constexpr size_t HEADER_SIZE = 512;
inline constexpr size_t TAG_IMAGE_SIZE = 128;
inline constexpr size_t MAX_FILE_NAME = 255;

using HeaderBlock = std::array<uint8_t, HEADER_SIZE>;
using TagImage = std::array<uint8_t, TAG_IMAGE_SIZE>;

struct DownloadHeader {
    std::array<char, 256> fileName{};
    uint32_t totalLength = 0;
    uint32_t duration = 0;
    uint32_t fileDate = 0;
    TagImage tagImage{};
    uint32_t listIndex = 0;
    std::array<uint8_t, 4> typeCode{};
    uint32_t reserved = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t targetAddress = 0;
    uint32_t checksum = 0;
    std::array<uint8_t, 88> reservedTail{};

    // Copies at most 255 characters and terminates; the rest of the field stays zero.
    void setFileName(std::string_view name);
};

void BuildHeaderBlock(const DownloadHeader& header, HeaderBlock& block);

// The stream length a header can announce: `fileLength` + `extra` when that fits the 32-bit
// totalLength; otherwise empty, and `error` names the file and the limit.
std::optional<uint32_t> CheckedStreamLength(const std::string& path, uint64_t fileLength,
                                            uint32_t extra, std::string* error);

} // namespace revazavu
