#pragma once
// The table of operations one transport (USB, socket) provides for one open device or pipe.
// Contract of every call: the count is what really moved; a vanished settop reports
// LinkError::NoDevice, a pipe time-out LinkError::Timeout (with the partial count). No call
// blocks without limit: what has no time-out of its own gets LINK_REPLY_LIMIT_MS.

#include "link/SettopHandle.h"

#include <cstdint>
#include <span>

namespace revazavu {

// How long a settop may take to answer what has no time-out of its own: an open, a control
// request, a pipe write given time-out 0, a pipe reset. A timed pipe read may take this
// long beyond its own time-out before the settop counts as hung.
inline constexpr uint32_t LINK_REPLY_LIMIT_MS = 5000;

class Transport {
public:
    virtual ~Transport() = default;
    // Vendor request carrying `payload` to the settop (device handles only).
    virtual IoResult controlOut(uint32_t requestCode, std::span<const uint8_t> payload) = 0;
    // Vendor request whose reply fills at most `reply.size()` bytes (device handles only).
    virtual IoResult controlIn(uint32_t requestCode, std::span<uint8_t> reply) = 0;
    // Pipe transfers; timeoutMs 0: a read waits for ever, a write LINK_REPLY_LIMIT_MS.
    virtual IoResult read(std::span<uint8_t> buffer, uint32_t timeoutMs) = 0;
    virtual IoResult write(std::span<const uint8_t> data, uint32_t timeoutMs) = 0;
    virtual bool resetPipe() = 0;
};

} // namespace revazavu
