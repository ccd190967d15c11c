#include "jobs/CrcMethods.h"

#if defined(REVAZAVU_HAVE_ISAL)
#include <isa-l/crc.h>
#endif
#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace revazavu::crc {

bool FoldingAvailable() {
#if !defined(REVAZAVU_HAVE_ISAL)
    return false;
#elif defined(__x86_64__)
    // Without these the library falls back to a byte-at-a-time loop, slower than our tables.
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
#elif defined(__aarch64__)
    static const bool available = (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
    return available;
#else
    return false;
#endif
}

uint32_t ByFolding(uint32_t crc, const uint8_t* data, size_t length) {
#if defined(REVAZAVU_HAVE_ISAL)
    // The library's CRC inverts its seed and its result; ours does neither.
    return ~crc32_ieee(~crc, const_cast<uint8_t*>(data), length);
#else
    return BySlicing(crc, data, length);
#endif
}

} // namespace revazavu::crc
