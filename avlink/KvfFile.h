#pragma once
// The local AV recording file (".kvf"): an 88-byte little-endian header, then the
// file-header section (A bytes), the capmt section (B) and the stream section (C).
//   0 "q" + 7 zero bytes | 8 u64 A+B+C | 16 u64 A | 24 u64 B | 32 u64 C | 40 6 reserved
//   46 title, 30 characters NUL-padded | 76 4 reserved | 80 u32 duration s | 84 u32 size KB
// Offsets are 64-bit throughout, so sections beyond 2 GiB are read and skipped like others.

#include "avlink/AvListRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace revazavu {

inline constexpr size_t KVF_HEADER_SIZE = 88;
inline constexpr uint8_t KVF_MARKER = 'q';

struct KvfHeader {
    uint64_t totalLength = 0; // A + B + C as written
    uint64_t fileHeaderLength = 0;
    uint64_t capmtLength = 0;
    uint64_t streamLength = 0;
    std::array<char, AV_TITLE_LENGTH + 1> title{}; // always NUL-terminated
    uint32_t durationSeconds = 0;
    uint32_t sizeKb = 0;

    std::string Title() const { return std::string(title.data()); }
    // Where each section starts in the file.
    uint64_t FileHeaderOffset() const { return KVF_HEADER_SIZE; }
    uint64_t CapmtOffset() const { return KVF_HEADER_SIZE + fileHeaderLength; }
    uint64_t StreamOffset() const { return CapmtOffset() + capmtLength; }
};

std::array<uint8_t, KVF_HEADER_SIZE> EncodeKvfHeader(const KvfHeader& header);
// Accepts 88 bytes whose first is "q"; nothing else is checked.
std::optional<KvfHeader> DecodeKvfHeader(std::span<const uint8_t> bytes);
// The header of the file at `path`, or nothing when it cannot be read or is no ".kvf".
std::optional<KvfHeader> ReadKvfHeader(const std::string& path);

// True for a name ending in ".kvf", in any case ("Movie.KVF").
bool IsKvfName(const std::string& path);
// "<directory>/<n>.kvf" for the 0-based AV index `index` (AV number index + 1).
std::string AvDestinationPath(const std::string& directory, int index);

// The settop takes a recording only when its stream, in whole MB (10^6 bytes, rounded down),
// plus one is below the free MB of the disk figures, and it holds fewer than 2000.
bool AvRecordingFits(const KvfHeader& header, uint32_t freeMb, int recordingsOnSettop);

} // namespace revazavu
