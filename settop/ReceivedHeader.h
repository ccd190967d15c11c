#pragma once
// The 512-byte download header as the settop receives it with REQ_HEADER. Numbers arrive
// big-endian; text and byte areas as they are:
//   0x000 256 fileName (NUL-terminated)  0x100 4 totalLength  0x104 4 duration
//   0x108   4 fileDate                   0x10C 128 tagImage   0x18C 4 listIndex
//   0x190   4 typeCode t0..t3 (bytes)    0x194 4 reserved     0x198 4 width
//   0x19C   4 height                     0x1A0 4 targetAddress 0x1A4 4 checksum
//   0x1A8  88 reserved

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace revazavu::sim {

inline constexpr size_t HEADER_BLOCK_SIZE = 512;

// What the first type byte says the stream holds.
enum class ContentKind : uint8_t {
    Song = 1,
    Program = 2,
    Database = 3,
    Background = 4,
    Clip = 5,
    Photo = 6,
    Demo = 7,
    Dvd = 8,
};

struct ReceivedHeader {
    std::string fileName; // the bytes before the first NUL
    bool nameTerminated = false;
    uint32_t totalLength = 0;
    uint32_t duration = 0;
    uint32_t fileDate = 0;
    std::array<uint8_t, 128> tagImage{};
    uint32_t listIndex = 0;
    std::array<uint8_t, 4> typeCode{};
    uint32_t reserved = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t targetAddress = 0;
    uint32_t checksum = 0;
    std::array<uint8_t, HEADER_BLOCK_SIZE> block{}; // the block as it came

    // Empty unless `block` holds exactly 512 bytes.
    static std::optional<ReceivedHeader> decode(std::span<const uint8_t> block);
    // Empty when the first type byte names no content the settop knows.
    std::optional<ContentKind> kind() const;
};

// Kinds whose stream starts with a 512-byte prefix block ahead of the file data.
bool HasPrefixBlock(ContentKind kind);
// Kinds the settop acknowledges every 65,536 bytes and at the end.
bool IsAcknowledged(ContentKind kind);
// Kinds whose header carries the slice checksum of the whole stream.
bool IsChecksummed(ContentKind kind);

} // namespace revazavu::sim
