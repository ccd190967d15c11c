/*
 * CRC-32 is computed either byte by byte through a table or by the crc namespace's folding or
 * slicing code. The slice checksum adds up the CRCs of 65,536-byte slices. The file version feeds
 * 1 MiB reads, sixteen whole slices each, through that sum.
 */
#include "jobs/Checksum.h"

#include "jobs/CrcMethods.h"
#include "media/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace revazavu {
namespace {

// Sixteen slices a read: large enough that the system's read-ahead keeps the disk busy while
// the CRC runs, small enough to stay in the processor's cache.
constexpr size_t kReadSize = 16 * SLICE_SIZE;

CrcMethod Fastest() {
    return crc::FoldingAvailable() ? CrcMethod::Folding : CrcMethod::Slicing;
}

// Reads errno, so it must be called straight after the failing call. A null `error` means the
// caller wants no text.
void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text + ": " + std::strerror(errno);
}

// Fills `buffer` up to its size or the end of the file; -1 on a read error.
ssize_t ReadFull(int fd, uint8_t* buffer, size_t size) {
    // EINTR retries, and 0 means end of file, so the count falls short of `size` only at the end.
    // For example, a 100,000-byte file read into the 1 MiB buffer gives 100,000.
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

CrcTable BuildCrcTable() {
    CrcTable table{};
    // For each byte, its value is shifted into the top 8 bits and eight most-significant-bit-first
    // division steps are run. For i = 1, the bit reaches the top only on the eighth step, so the
    // entry is the polynomial, 0x04C11DB7. Entry 0 is 0.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = 0;
        uint32_t a = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = ((crc ^ a) & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            a <<= 1;
        }
        table[i] = crc;
    }
    return table;
}

const CrcTable& SharedCrcTable() {
    static const CrcTable table = BuildCrcTable();
    return table;
}

std::vector<CrcMethod> AvailableCrcMethods() {
    if (crc::FoldingAvailable())
        return {CrcMethod::Folding, CrcMethod::Slicing};
    return {CrcMethod::Slicing};
}

uint32_t Crc32(const CrcTable& table, const uint8_t* data, size_t length, uint32_t crc) {
    for (size_t i = 0; i < length; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

uint32_t Crc32(CrcMethod method, const uint8_t* data, size_t length, uint32_t crc) {
    // Empty input returns the CRC unchanged and never reaches the accelerated code.
    if (length == 0)
        return crc;
    // Availability is checked again, so Folding asked for on a machine without it falls back to
    // slicing.
    if (method == CrcMethod::Folding && crc::FoldingAvailable())
        return crc::ByFolding(crc, data, length);
    return crc::BySlicing(crc, data, length);
}

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc) {
    return Crc32(Fastest(), data, length, crc);
}

uint32_t SliceChecksum(CrcMethod method, const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    // Each slice starts from 0, and the last one may be short. For 150,000 bytes the slices are
    // 65,536, 65,536 and 18,928 bytes. The sum wraps modulo 2^32, and empty data gives 0.
    for (size_t offset = 0; offset < length; offset += SLICE_SIZE)
        sum += Crc32(method, data + offset, std::min(SLICE_SIZE, length - offset));
    return sum;
}

uint32_t SliceChecksum(const uint8_t* data, size_t length) {
    return SliceChecksum(Fastest(), data, length);
}

std::optional<uint32_t> SliceChecksumOfFile(CrcMethod method, const std::string& path,
                                            std::string* error) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        SetError(error, "Can't open " + path);
        return std::nullopt;
    }
    // Advice only: a file system that ignores it reads just as correctly.
    (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<uint8_t> buffer(kReadSize);
    uint32_t sum = 0;
    // The advice covers the range right after the read about to happen, so the system fetches it
    // while this one is summed.
    for (off_t offset = 0;; offset += static_cast<off_t>(kReadSize)) {
        (void)::posix_fadvise(file.get(), offset + static_cast<off_t>(kReadSize),
                              static_cast<off_t>(kReadSize), POSIX_FADV_WILLNEED);
        const ssize_t got = ReadFull(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            SetError(error, "Can't read " + path);
            return std::nullopt;
        }
        // Only the file's last read is short, so slices stay aligned to 65,536-byte offsets.
        sum += SliceChecksum(method, buffer.data(), static_cast<size_t>(got));
        // An empty file gives 0. A file whose size is an exact multiple of the read size takes one
        // more read of 0 bytes, which adds nothing.
        if (static_cast<size_t>(got) < kReadSize)
            return sum;
    }
}

std::optional<uint32_t> SliceChecksumOfFile(const std::string& path, std::string* error) {
    return SliceChecksumOfFile(Fastest(), path, error);
}

} // namespace revazavu
