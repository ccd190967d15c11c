#include "jobs/Checksum.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace revazavu {

CrcTable BuildCrcTable() {
    CrcTable table{};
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

uint32_t Crc32(const CrcTable& table, const uint8_t* data, size_t length, uint32_t crc) {
    for (size_t i = 0; i < length; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

uint32_t Crc32(const uint8_t* data, size_t length) {
    return Crc32(SharedCrcTable(), data, length);
}

uint32_t SliceChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t offset = 0; offset < length; offset += SLICE_SIZE) {
        size_t slice = length - offset < SLICE_SIZE ? length - offset : SLICE_SIZE;
        sum += Crc32(data + offset, slice);
    }
    return sum;
}

std::optional<uint32_t> SliceChecksumOfFile(const std::string& path, std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        if (error)
            *error = "Can't open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> slice(SLICE_SIZE);
    uint32_t sum = 0;
    for (;;) {
        size_t got = std::fread(slice.data(), 1, slice.size(), file.get());
        if (got > 0)
            sum += Crc32(slice.data(), got);
        if (got < slice.size()) {
            if (std::ferror(file.get())) {
                if (error)
                    *error = "Can't read " + path + ": " + std::strerror(errno);
                return std::nullopt;
            }
            return sum;
        }
    }
}

} // namespace revazavu
