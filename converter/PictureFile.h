#pragma once
// The picture file as bytes: read whole, and told apart by its first bytes rather than by its
// name, since a user's ".jpg" may well hold a BMP.

#include "converter/Expected.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace revazavu {

enum class PictureKind { Bmp, Jpeg, Gif };

// Larger files are refused before anything is read: no BMP, JPEG or GIF a settop shows comes
// near, and reading one whole must not exhaust the memory.
inline constexpr int64_t kMaxPictureFileBytes = int64_t{512} << 20;

// Larger pictures are refused before anything is allocated for them: 2^28 pixels (the codec
// library's own ceiling for image sizes) is far beyond any camera.
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;

// The whole file. Failures name the file: missing, unreadable, not a regular file, empty, or
// larger than kMaxPictureFileBytes.
Expected<std::vector<uint8_t>> ReadPictureFile(const std::string& path);

std::optional<PictureKind> IdentifyPicture(std::span<const uint8_t> bytes);

struct PictureSize {
    int64_t width = 0;
    int64_t height = 0; // magnitude: a BMP stored top-down gives a negative height
};

// The size a BMP or GIF header declares (the GIF's logical screen), before any decoding; none
// when the header is too short to hold it. JPEG sizes come from JpegLayout.
std::optional<PictureSize> DeclaredSize(PictureKind kind, std::span<const uint8_t> bytes);

} // namespace revazavu
