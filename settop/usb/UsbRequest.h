#pragma once
// What one URB asks of the virtual settop and what it gets back, as plain values: the usbfs
// side (client memory, reaping) stays in UsbfsDevice, the settop side in an EndpointModel.

#include <cstdint>
#include <functional>
#include <vector>

namespace revazavu::usbsim {

enum class UrbKind : uint8_t { Control, Interrupt, Bulk };

struct SetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

struct UrbRequest {
    uint64_t id = 0;
    UrbKind kind = UrbKind::Bulk;
    uint8_t endpoint = 0;     // 0 for control
    SetupPacket setup;        // control only
    std::vector<uint8_t> out; // data stage or OUT data
    uint32_t inLength = 0;    // bytes the host can take (IN)
    bool in() const {
        return kind == UrbKind::Control ? (setup.requestType & 0x80) != 0 : (endpoint & 0x80) != 0;
    }
};

// An URB's end as the kernel reports it: 0, or -EPIPE (stall), -ESHUTDOWN (device gone),
// -EOVERFLOW (the device sent more than fitted), -ENOENT (discarded).
struct UrbOutcome {
    int status = 0;
    uint32_t count = 0;      // bytes moved
    std::vector<uint8_t> in; // IN data (count bytes)
};

// The settop behind the USB function. submit() must not block: the model carries the URB
// out on its own threads and calls `done` once, from any thread. `done` answers false when
// the URB was discarded meanwhile, so that IN data it carried is not lost.
using UrbDone = std::function<bool(uint64_t id, UrbOutcome outcome)>;

class EndpointModel {
public:
    virtual ~EndpointModel() = default;
    virtual void submit(UrbRequest request) = 0;
    // The host gave up on this URB (time-out, close); `done` may still come and is refused.
    virtual void discard(uint64_t id, uint8_t endpoint) = 0;
    virtual void clearHalt(uint8_t endpoint) = 0;
};

} // namespace revazavu::usbsim
