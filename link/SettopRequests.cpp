#include "link/SettopRequests.h"

#include <cstdint>

namespace revazavu {
namespace {

void PutLe32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLe32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

} // namespace

std::array<uint8_t, 16> TransferRequest::bytes() const {
    std::array<uint8_t, 16> out{};
    PutLe32(out.data() + 0, reserved);
    PutLe32(out.data() + 4, payloadLength);
    PutLe32(out.data() + 8, payloadAddress);
    PutLe32(out.data() + 12, requestCode);
    return out;
}

TransferRequest TransferRequest::fromBytes(const uint8_t* block16) {
    return TransferRequest{GetLe32(block16), GetLe32(block16 + 4), GetLe32(block16 + 8),
                           GetLe32(block16 + 12)};
}

TransferRequest MakeTransferRequest(uint32_t code, uint32_t length, const void* payload) {
    TransferRequest r;
    r.payloadLength = length;
    r.payloadAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload));
    r.requestCode = code;
    return r;
}

} // namespace revazavu
