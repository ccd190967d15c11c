#pragma once
// The table of operations one transport (USB, socket) provides for one open device or pipe.
// Contract of every call: the count is what really moved; a vanished settop reports
// LinkError::NoDevice, a pipe time-out LinkError::Timeout (with the partial count).

#include "link/SettopHandle.h"

#include <cstdint>
#include <span>

namespace revazavu {

class Transport {
public:
    virtual ~Transport() = default;
    // Vendor request carrying `payload` to the settop (device handles only).
    virtual IoResult controlOut(uint32_t requestCode, std::span<const uint8_t> payload) = 0;
    // Vendor request whose reply fills at most `reply.size()` bytes (device handles only).
    virtual IoResult controlIn(uint32_t requestCode, std::span<uint8_t> reply) = 0;
    // Pipe transfers; timeoutMs 0 waits for ever.
    virtual IoResult read(std::span<uint8_t> buffer, uint32_t timeoutMs) = 0;
    virtual IoResult write(std::span<const uint8_t> data, uint32_t timeoutMs) = 0;
    virtual bool resetPipe() = 0;
};

} // namespace revazavu
