#pragma once
// CRC-32 as the settop checks it (polynomial 0x04C11DB7, most significant bit first, initial
// value 0, no final exclusive-or) and the slice checksum built from it: the sum, modulo 2^32,
// of the CRCs of consecutive 65,536-byte slices, each starting from 0.
//
// Every download of a DVD, clip, database or background waits for the checksum of its whole
// file, so it runs at the speed of the disk: carry-less multiplication folding where the
// processor has it, sixteen-table slicing elsewhere; both give the same values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace revazavu {

using CrcTable = std::array<uint32_t, 256>;

inline constexpr size_t SLICE_SIZE = 65536;

CrcTable BuildCrcTable();
// The table built once for the process; read-only, so any thread may use it.
const CrcTable& SharedCrcTable();

enum class CrcMethod {
    Folding, // carry-less multiplication
    Slicing, // sixteen tables, sixteen bytes a step
};
// The methods this machine can run, fastest first; Slicing is always there.
std::vector<CrcMethod> AvailableCrcMethods();

// The CRC by the fastest method; `crc` continues a CRC already formed over earlier bytes.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0);
uint32_t Crc32(CrcMethod method, const uint8_t* data, size_t length, uint32_t crc = 0);
// One byte at a time through `table`: the plain definition.
uint32_t Crc32(const CrcTable& table, const uint8_t* data, size_t length, uint32_t crc = 0);

uint32_t SliceChecksum(const uint8_t* data, size_t length);
uint32_t SliceChecksum(CrcMethod method, const uint8_t* data, size_t length);

// The same checksum read from a file in large sequential reads; memory stays at one 1 MiB
// buffer. Empty when the file cannot be read to its end; `error` then says why.
std::optional<uint32_t> SliceChecksumOfFile(const std::string& path, std::string* error = nullptr);
std::optional<uint32_t> SliceChecksumOfFile(CrcMethod method, const std::string& path,
                                            std::string* error = nullptr);

} // namespace revazavu
