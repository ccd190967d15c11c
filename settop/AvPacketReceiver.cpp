/*
 * Rebuilds the host's bytes into 8,192-byte packets, checks each packet's header and appends its
 * payload to the file of the section under way. startSection must open a section before write can
 * take bytes. Each time the assembly buffer fills, write passes the packet to takePacket.
 * pipeClosed settles a section that never got its last packet. The m_done and m_spoiled flags
 * carry the outcome to the caller; spoil closes the file and puts the reason in the write result.
 */
#include "settop/AvPacketReceiver.h"

#include "settop/AvPacketSender.h"

#include <algorithm>
#include <cstring>

namespace revazavu::sim {

// Resets the per-section counters but not m_spoiled, so once a recording is spoiled no later
// section can be received into it.
bool AvPacketReceiver::startSection(AvSection section, uint64_t room, std::string* reason) {
    m_section = section;
    m_done = false;
    m_packets = 0;
    m_received = 0;
    m_fill = 0;
    m_room = room;
    // Mode "wb" creates the file or truncates one that is already there.
    m_file.reset(std::fopen(AvRecordings::sectionPath(m_folder, section).c_str(), "wb"));
    if (!m_file) {
        m_spoiled = true;
        *reason = "cannot create a section file in " + m_folder.string();
        return false;
    }
    return true;
}

void AvPacketReceiver::spoil(const std::string& reason, PipeWriteResult& result) {
    m_spoiled = true;
    m_file.reset();
    result.ok = false;
    result.reason = reason;
}

PipeWriteResult AvPacketReceiver::write(std::span<const uint8_t> data,
                                        const SimulatorFaults& faults) {
    PipeWriteResult result;
    if (m_spoiled || m_done || !m_file) {
        result.reason = "no AV section is being received";
        return result;
    }
    result.ok = true;
    size_t at = 0;
    while (at < data.size() && result.ok && !result.pullCable) {
        // The copy stops at the packet boundary: with m_fill at 8000 and 500 bytes arriving, 192
        // bytes finish this packet and the other 308 begin the next one.
        const size_t n = std::min(data.size() - at, m_assembly.size() - m_fill);
        std::memcpy(m_assembly.data() + m_fill, data.data() + at, n);
        m_fill += n;
        at += n;
        if (m_fill == m_assembly.size()) {
            // The fill is cleared before the packet is checked, so the bytes after it start a new
            // packet.
            m_fill = 0;
            if (!takePacket(faults, result))
                break;
            if (m_done && at < data.size())
                spoil("bytes after the last packet", result);
        }
    }
    if (result.ok)
        result.written = static_cast<uint32_t>(data.size());
    return result;
}

bool AvPacketReceiver::takePacket(const SimulatorFaults& faults, PipeWriteResult& result) {
    const uint8_t* p = m_assembly.data();
    // Header layout: byte 0 is the marker, byte 1 the type, bytes 2-3 the big-endian number, byte
    // 4 the last flag, bytes 5-6 the big-endian payload size, and the payload starts at byte 8.
    const uint16_t number = static_cast<uint16_t>(p[2] << 8 | p[3]);
    const uint16_t size = static_cast<uint16_t>(p[5] << 8 | p[6]);
    if (p[0] != 'W') {
        spoil("packet marker is not W", result);
        return false;
    }
    // spoil() is not called here, so result.ok stays true and the write that carried the abort
    // still reports all its bytes written.
    if (p[1] == 2) {
        // The host gave up: what arrived of the recording goes.
        m_spoiled = true;
        m_file.reset();
        return false;
    }
    if (p[1] != 0) {
        spoil("unknown packet type " + std::to_string(p[1]), result);
        return false;
    }
    // The first packet's number is not checked. Each later number must be one more than the last,
    // wrapping through the 16-bit cast, so 0 follows 65535.
    if (m_packets > 0 && number != static_cast<uint16_t>(m_lastNumber + 1)) {
        spoil("packet " + std::to_string(number) + " out of turn", result);
        return false;
    }
    if (size > AV_PAYLOAD_BYTES) {
        spoil("packet size " + std::to_string(size) + " too large", result);
        return false;
    }
    // Counts payload bytes of this section only. With room 10000, a second full packet gives 8184
    // + 8184 = 16368, which spoils the recording.
    if (m_received + size > m_room) {
        spoil("disk full", result);
        return false;
    }
    if (std::fwrite(p + 8, 1, size, m_file.get()) != size) {
        spoil("cannot write the section", result);
        return false;
    }
    ++m_packets;
    m_lastNumber = number;
    m_received += size;
    if (p[4] == 1) {
        // The flush reports a buffered write that fails before the file is closed.
        m_done = std::fflush(m_file.get()) == 0;
        m_file.reset();
        if (!m_done)
            spoil("cannot write the section", result);
    }
    // Counts this section's payload bytes. It does not fire once the section is complete.
    if (faults.unplugAfterBytes && m_received >= *faults.unplugAfterBytes && !m_done)
        result.pullCable = true;
    return result.ok;
}

void AvPacketReceiver::pipeClosed() {
    if (m_done || m_spoiled)
        return;
    // No packets and no partial bytes means the section was sent empty, so it counts as complete.
    if (m_packets == 0 && m_fill == 0) {
        m_done = std::fflush(m_file.get()) == 0;
        m_file.reset();
        return;
    }
    m_spoiled = true;
    m_file.reset();
}

} // namespace revazavu::sim
