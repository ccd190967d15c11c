/*
 * Moves fixed 8,192-byte packets over the read and write pipes, filling or draining each one with
 * as many partial transfers as the pipe needs. Each send marks the packet and numbers it with a
 * pre-incremented 16-bit counter. Each receive checks the marker and compares the carried number
 * with its own counter. Any failed transfer resets the pipe it used.
 */
#include "avlink/PacketLink.h"

#include "avlink/AvLogLines.h"

#include <algorithm>
#include <cstring>

namespace revazavu {
namespace {

// A settop may answer a read with nothing (a zero-length transfer); that many in a row
// without a byte means it stopped sending.
constexpr int MAX_EMPTY_READS = 1000;

} // namespace

bool PacketLink::ReceivePacket(SettopPacket& packet) {
    std::span<uint8_t, PACKET_SIZE> bytes = packet.Bytes();
    size_t filled = 0;
    int emptyReads = 0;
    while (filled < PACKET_SIZE) {
        IoResult r = m_readPipe.read(bytes.subspan(filled));
        // A failed read ends the receive at once; empty reads end it only on the 1,001st in a row,
        // since any read that brings bytes sets that count back to zero.
        if (!r.ok || (r.count == 0 && ++emptyReads > MAX_EMPTY_READS)) {
            m_log.error(avline::RECEIVE);
            m_readPipe.resetPipe();
            return false;
        }
        if (r.count == 0)
            continue;
        emptyReads = 0;
        // Clamped so a pipe that reports more than was asked for cannot push filled past the
        // packet.
        filled += std::min<size_t>(r.count, PACKET_SIZE - filled);
        // The marker is byte 0, so this check runs from the first nonempty read onward and stops a
        // stray stream before the rest of the packet is read.
        if (packet.marker != PACKET_MARKER) {
            m_log.error(avline::RECEIVE);
            m_readPipe.resetPipe();
            return false;
        }
    }
    ++m_receiveNumber;
    // After a reset the counter is 0xFFFF, so the first packet wraps it to 0 and is taken whatever
    // number it carries; the next one must carry 1.
    return m_receiveNumber == 0 || packet.Number() == m_receiveNumber;
}

bool PacketLink::WriteWhole(const SettopPacket& packet, int failLine) {
    std::span<const uint8_t, PACKET_SIZE> bytes = packet.Bytes();
    size_t written = 0;
    while (written < PACKET_SIZE) {
        IoResult r = m_writePipe.write(bytes.subspan(written));
        // Unlike a read, a write that moves nothing counts as a failure.
        if (!r.ok || r.count == 0) {
            m_log.error(failLine);
            m_writePipe.resetPipe();
            return false;
        }
        written += std::min<size_t>(r.count, PACKET_SIZE - written);
    }
    return true;
}

bool PacketLink::SendPacket(SettopPacket& packet) {
    packet.marker = PACKET_MARKER;
    packet.SetNumber(++m_sendNumber);
    return WriteWhole(packet, avline::SEND);
}

bool PacketLink::SendAbortPacket() {
    SettopPacket abort;
    abort.marker = PACKET_MARKER;
    abort.type = PACKET_ABORT;
    abort.SetNumber(++m_sendNumber);
    return WriteWhole(abort, avline::SEND_ABORT);
}

bool PacketLink::SendData(const uint8_t* data, int64_t length, bool moreFollows) {
    if (data == nullptr)
        return false;
    if (!m_writePipe.valid()) {
        m_log.error(avline::SEND_DATA_NO_PIPE);
        return false;
    }
    if (length <= 0)
        return false;
    for (int64_t offset = 0; offset < length; offset += PACKET_PAYLOAD) {
        const auto slice =
            static_cast<uint16_t>(std::min<int64_t>(PACKET_PAYLOAD, length - offset));
        SettopPacket& packet = m_outgoing;
        packet.type = PACKET_DATA;
        // Example: 8,185 bytes give two packets, 8,184 bytes and then 1; only the second sets
        // is-last, and neither does when moreFollows is true.
        packet.isLast = (offset + int64_t(PACKET_PAYLOAD) >= length && !moreFollows) ? 1 : 0;
        packet.reserved = 0;
        packet.SetSize(slice);
        std::memcpy(packet.payload, data + offset, slice);
        // Bytes past the slice go out as zeros, never as the previous packet's data.
        if (slice < PACKET_PAYLOAD)
            std::memset(packet.payload + slice, 0, PACKET_PAYLOAD - slice);
        m_log.print("\rpacket type=0x%04x, packet_number=0x%04x, is_last_packet=0x%04x, "
                    "size=0x%04x",
                    packet.type, uint16_t(m_sendNumber + 1), packet.isLast, slice);
        if (!SendPacket(packet)) {
            m_log.print("\n");
            m_log.error(avline::SEND_DATA_PACKET);
            return false;
        }
    }
    return true;
}

} // namespace revazavu
