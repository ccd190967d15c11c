/*
 * Lays out the download header as its 512-byte wire block and checks that a stream's length fits
 * the header's 32-bit length field.
 */
#include "jobs/DownloadHeader.h"

#include <algorithm>
#include <cstring>

namespace revazavu {
namespace {

// Most significant byte first: 0x12345678 becomes 12 34 56 78.
void PutBe32(HeaderBlock& block, size_t offset, uint32_t v) {
    block[offset] = static_cast<uint8_t>(v >> 24);
    block[offset + 1] = static_cast<uint8_t>(v >> 16);
    block[offset + 2] = static_cast<uint8_t>(v >> 8);
    block[offset + 3] = static_cast<uint8_t>(v);
}

} // namespace

void DownloadHeader::setFileName(std::string_view name) {
    // Clearing first and copying at most 255 characters keeps byte 255 zero, so the name stays
    // terminated; an empty name leaves the field all zero.
    fileName.fill(0);
    if (!name.empty())
        std::memcpy(fileName.data(), name.data(), std::min(name.size(), MAX_FILE_NAME));
}

void BuildHeaderBlock(const DownloadHeader& h, HeaderBlock& block) {
    block.fill(0);
    std::memcpy(block.data(), h.fileName.data(), h.fileName.size());
    block[0x0FF] = 0; // a record filled by hand still goes out terminated
    PutBe32(block, 0x100, h.totalLength);
    PutBe32(block, 0x104, h.duration);
    PutBe32(block, 0x108, h.fileDate);
    std::memcpy(block.data() + 0x10C, h.tagImage.data(), h.tagImage.size());
    PutBe32(block, 0x18C, h.listIndex);
    std::memcpy(block.data() + 0x190, h.typeCode.data(), h.typeCode.size());
    PutBe32(block, 0x194, h.reserved);
    PutBe32(block, 0x198, h.width);
    PutBe32(block, 0x19C, h.height);
    PutBe32(block, 0x1A0, h.targetAddress);
    PutBe32(block, 0x1A4, h.checksum);
    std::memcpy(block.data() + 0x1A8, h.reservedTail.data(), h.reservedTail.size());
}

std::optional<uint32_t> CheckedStreamLength(const std::string& path, uint64_t fileLength,
                                            uint32_t extra, std::string* error) {
    // For example, a photo of 4,294,967,000 bytes plus the 51,200 extra bytes gives 4,295,018,200.
    // That is over UINT32_MAX, so nothing is returned, and the error is set when a pointer is
    // given.
    const uint64_t total = fileLength + extra;
    if (total > UINT32_MAX) {
        if (error)
            *error = path + " is too large to send: the settop accepts at most 4,294,967,295 "
                            "bytes per file";
        return std::nullopt;
    }
    return static_cast<uint32_t>(total);
}

} // namespace revazavu
