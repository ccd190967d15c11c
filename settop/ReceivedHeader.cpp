/*
 * Parses a raw 512-byte download header into named fields and classifies its content kind. The
 * kind decides whether the stream has a prefix block, is acknowledged and carries a checksum.
 */
#include "settop/ReceivedHeader.h"

#include "settop/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace revazavu::sim {

std::optional<ReceivedHeader> ReceivedHeader::decode(std::span<const uint8_t> block) {
    if (block.size() != HEADER_BLOCK_SIZE)
        return std::nullopt;
    ReceivedHeader h;
    std::copy(block.begin(), block.end(), h.block.begin());
    const uint8_t* b = block.data();
    // The NUL is searched for only within the 256-byte name field. "abc" followed by NUL gives
    // "abc", while a field with no NUL keeps all 256 bytes and leaves nameTerminated false.
    const uint8_t* nameEnd = static_cast<const uint8_t*>(std::memchr(b, 0, 256));
    h.nameTerminated = nameEnd != nullptr;
    h.fileName.assign(reinterpret_cast<const char*>(b), nameEnd ? nameEnd - b : 256);
    h.totalLength = GetBe32(b + 0x100);
    h.duration = GetBe32(b + 0x104);
    h.fileDate = GetBe32(b + 0x108);
    std::copy_n(b + 0x10C, h.tagImage.size(), h.tagImage.begin());
    h.listIndex = GetBe32(b + 0x18C);
    std::copy_n(b + 0x190, 4, h.typeCode.begin());
    h.reserved = GetBe32(b + 0x194);
    h.width = GetBe32(b + 0x198);
    h.height = GetBe32(b + 0x19C);
    h.targetAddress = GetBe32(b + 0x1A0);
    h.checksum = GetBe32(b + 0x1A4);
    return h;
}

std::optional<ContentKind> ReceivedHeader::kind() const {
    // Only the first type byte counts: 0 or 9 and above give no kind.
    if (typeCode[0] < 1 || typeCode[0] > 8)
        return std::nullopt;
    return static_cast<ContentKind>(typeCode[0]);
}

bool HasPrefixBlock(ContentKind kind) {
    return kind == ContentKind::Song || kind == ContentKind::Photo;
}

bool IsAcknowledged(ContentKind kind) {
    // The sets overlap: Clip and Dvd are both acknowledged and checksummed, while Database and
    // Background are checksummed but not acknowledged.
    return kind != ContentKind::Database && kind != ContentKind::Background;
}

// A clip's checksum covers its whole stream: the thumbnail, then the clip.
bool IsChecksummed(ContentKind kind) {
    return kind == ContentKind::Database || kind == ContentKind::Background ||
           kind == ContentKind::Clip || kind == ContentKind::Dvd;
}

} // namespace revazavu::sim
