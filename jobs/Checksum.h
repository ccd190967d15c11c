#pragma once
// CRC-32 as the settop checks it (polynomial 0x04C11DB7, most significant bit first, initial
// value 0, no final exclusive-or) and the slice checksum built from it: the sum, modulo 2^32,
// of the CRCs of consecutive 65,536-byte slices, each starting from 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace revazavu {

using CrcTable = std::array<uint32_t, 256>;

inline constexpr size_t SLICE_SIZE = 65536;

CrcTable BuildCrcTable();
// The table built once for the process; read-only, so any thread may use it.
const CrcTable& SharedCrcTable();

uint32_t Crc32(const uint8_t* data, size_t length);
uint32_t Crc32(const CrcTable& table, const uint8_t* data, size_t length, uint32_t crc = 0);
uint32_t SliceChecksum(const uint8_t* data, size_t length);

// The same checksum read from a file one slice at a time, so memory stays at one slice.
// Empty when the file cannot be read to its end; `error` then says why.
std::optional<uint32_t> SliceChecksumOfFile(const std::string& path, std::string* error = nullptr);

} // namespace revazavu
