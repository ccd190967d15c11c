#pragma once
// Ways a simulated settop can be told to misbehave. A value set: tests and the command line
// build one and hand it over whole; the settop reads a consistent copy at every event.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace revazavu {

// One packet the settop sends on "PIPE02" can be spoiled: a marker other than "W", a number
// two ahead of its turn, or a size field past the payload.
enum class AvPacketFault : uint8_t { None, WrongMarker, SkipNumber, OversizedSize };

struct SimulatorFaults {
    bool noAck = false;           // never acknowledge on "PIPE00"
    uint32_t ackDelayMs = 0;      // acknowledgements become readable this much later
    uint8_t errorCode = 0;        // 2, 3 or 4: send this message once a transfer holds
    uint64_t errorAfterBytes = 0; //   at least this many stream bytes (codes 2 and 4 end it)
    bool busy = false;            // REQ_BUSY answers "busy"
    bool refuseHeader = false;
    bool refuseData = false;
    std::optional<uint64_t> unplugAfterBytes; // pull the cable once a transfer (or an AV
                                              // section, either way) holds this many
    bool shortStatus = false;                 // REQ_STATUS / REQ_REFRESH answer with half a block
    uint32_t statusDelayMs = 0;               // REQ_STATUS / REQ_REFRESH answer this much later
    bool pipeWriteFails = false;              // writes on "PIPE01" and "PIPE03" fail
    bool pipeReadFails = false;               // reads on "PIPE02" fail
    bool corruptEcho = false;                 // the loopback echo comes back with a byte spoiled
    // This handle ("" the device, "PIPE00".."PIPE03") refuses to open once it has opened
    // `refuseOpenAfter` times under this fault set (a pipe open looks the device up first).
    std::optional<std::string> refuseOpen;
    uint32_t refuseOpenAfter = 0;
    AvPacketFault avPacketFault = AvPacketFault::None;
    uint32_t avFaultPacket = 0;   // 0-based position in each section of the spoiled packet
    uint32_t avPacketDelayMs = 0; // each AV packet the settop sends is this much later

    bool operator==(const SimulatorFaults&) const = default;
};

namespace sim {

// The settop's current faults, shared by every connection.
class FaultSwitch {
public:
    SimulatorFaults get() const {
        std::lock_guard lock(m_mutex);
        return m_faults;
    }
    void set(const SimulatorFaults& faults) {
        std::lock_guard lock(m_mutex);
        m_faults = faults;
    }

private:
    mutable std::mutex m_mutex;
    SimulatorFaults m_faults;
};

} // namespace sim
} // namespace revazavu
