/*
 * Converts the 16-byte request block to and from its wire form: four little-endian words at
 * offsets 0, 4, 8 and 12, in field order.
 */
#include "link/SettopRequests.h"
#include "link/ByteOrder.h"

#include <cstdint>

namespace revazavu {
namespace {} // namespace

std::array<uint8_t, 16> TransferRequest::bytes() const {
    std::array<uint8_t, 16> out{};
    le::Put32(out.data() + 0, reserved);
    le::Put32(out.data() + 4, payloadLength);
    le::Put32(out.data() + 8, payloadAddress);
    le::Put32(out.data() + 12, requestCode);
    return out;
}

// The caller must supply at least 16 readable bytes; nothing here checks the length.
TransferRequest TransferRequest::fromBytes(const uint8_t* block16) {
    return TransferRequest{le::Get32(block16), le::Get32(block16 + 4), le::Get32(block16 + 8),
                           le::Get32(block16 + 12)};
}

TransferRequest MakeTransferRequest(uint32_t code, uint32_t length, const void* payload) {
    TransferRequest r;
    r.payloadLength = length;
    // Only the low 32 bits of the address survive the cast, for example 0x7ffd12345678 becomes
    // 0x12345678.
    r.payloadAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload));
    r.requestCode = code;
    return r;
}

} // namespace revazavu
