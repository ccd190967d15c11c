#pragma once
// Big-endian fields of the settop's AV formats and little-endian fields of the local ".kvf"
// header, converted whatever the host's own order.

#include <bit>
#include <cstdint>
#include <cstring>

namespace revazavu {

// Reverses `n` bytes in place when 1 <= n <= 64; anything else is left alone.
inline void ReverseBytes(void* bytes, int n) {
    if (n < 1 || n > 64)
        return;
    auto* p = static_cast<uint8_t*>(bytes);
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        uint8_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

template <typename T> T GetBigEndian(const uint8_t* in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    if constexpr (std::endian::native == std::endian::little)
        ReverseBytes(&value, sizeof value);
    return value;
}

template <typename T> void PutBigEndian(uint8_t* out, T value) {
    if constexpr (std::endian::native == std::endian::little)
        ReverseBytes(&value, sizeof value);
    std::memcpy(out, &value, sizeof value);
}

template <typename T> T GetLittleEndian(const uint8_t* in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        ReverseBytes(&value, sizeof value);
    return value;
}

template <typename T> void PutLittleEndian(uint8_t* out, T value) {
    if constexpr (std::endian::native == std::endian::big)
        ReverseBytes(&value, sizeof value);
    std::memcpy(out, &value, sizeof value);
}

} // namespace revazavu
