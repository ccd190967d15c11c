/*
 * Converts the ".kvf" header between KvfHeader and its KVF_HEADER_SIZE bytes, with the marker in
 * byte 0 and little-endian fields at fixed offsets, and reads the header from a file. It also
 * tests names for the extension, builds numbered destination paths and checks whether a recording
 * fits on the settop.
 */
#include "avlink/KvfFile.h"

#include "avlink/ByteOrder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace revazavu {

std::array<uint8_t, KVF_HEADER_SIZE> EncodeKvfHeader(const KvfHeader& h) {
    // Bytes not written below stay zero. The title is copied up to its first NUL or 30 characters,
    // with no terminator.
    std::array<uint8_t, KVF_HEADER_SIZE> out{};
    uint8_t* p = out.data();
    p[0] = KVF_MARKER;
    PutLittleEndian<uint64_t>(p + 8, h.totalLength);
    PutLittleEndian<uint64_t>(p + 16, h.fileHeaderLength);
    PutLittleEndian<uint64_t>(p + 24, h.capmtLength);
    PutLittleEndian<uint64_t>(p + 32, h.streamLength);
    std::memcpy(p + 46, h.title.data(), strnlen(h.title.data(), AV_TITLE_LENGTH));
    PutLittleEndian<uint32_t>(p + 80, h.durationSeconds);
    PutLittleEndian<uint32_t>(p + 84, h.sizeKb);
    return out;
}

std::optional<KvfHeader> DecodeKvfHeader(std::span<const uint8_t> bytes) {
    // ReadKvfHeader returns nullopt on a failed open and on a short read too, so its caller cannot
    // tell those cases from a missing marker.
    if (bytes.size() < KVF_HEADER_SIZE || bytes[0] != KVF_MARKER)
        return std::nullopt;
    const uint8_t* p = bytes.data();
    KvfHeader h;
    h.totalLength = GetLittleEndian<uint64_t>(p + 8);
    h.fileHeaderLength = GetLittleEndian<uint64_t>(p + 16);
    h.capmtLength = GetLittleEndian<uint64_t>(p + 24);
    h.streamLength = GetLittleEndian<uint64_t>(p + 32);
    std::memcpy(h.title.data(), p + 46, AV_TITLE_LENGTH);
    h.title[AV_TITLE_LENGTH] = '\0';
    h.durationSeconds = GetLittleEndian<uint32_t>(p + 80);
    h.sizeKb = GetLittleEndian<uint32_t>(p + 84);
    return h;
}

std::optional<KvfHeader> ReadKvfHeader(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return std::nullopt;
    std::array<uint8_t, KVF_HEADER_SIZE> bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return std::nullopt;
    return DecodeKvfHeader(bytes);
}

bool IsKvfName(const std::string& path) {
    constexpr std::string_view ext = ".kvf";
    if (path.size() < ext.size())
        return false;
    // Only the last four characters are lowered and compared, so "A.KVF" matches, and so does
    // ".kvf" alone.
    return std::equal(ext.begin(), ext.end(), path.end() - ext.size(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

std::string AvDestinationPath(const std::string& directory, int index) {
    std::string dir = directory;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    // Index 0 in "/tmp/rec" gives "/tmp/rec/1.kvf", because the file number is one past the index.
    return dir + std::to_string(index + 1) + ".kvf";
}

bool AvRecordingFits(const KvfHeader& header, uint32_t freeMb, int recordingsOnSettop) {
    // Sizes are in decimal megabytes, truncated: a 2,500,000,000-byte stream is 2500 MB. It fits
    // only with at least 2502 MB free and fewer than 2000 recordings on the settop.
    const uint64_t streamMb = header.streamLength / 1000 / 1000;
    return streamMb + 1 < freeMb && recordingsOnSettop < int(MAX_AV_FILES);
}

} // namespace revazavu
