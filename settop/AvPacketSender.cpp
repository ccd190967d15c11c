/*
 * Serves one section file or the in-memory list to the host as 8,192-byte packets. read hands out
 * the bytes of the current packet in as many pieces as the host asks for. Once a packet has been
 * served whole, read calls build to make the next one. build takes up to 8,184 payload bytes and
 * writes the 8-byte header in front of them. The fault settings can spoil one chosen packet, delay
 * each packet or pull the cable between packets.
 */
#include "settop/AvPacketSender.h"

#include "settop/ByteOrder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace revazavu::sim {

AvPacketSender::AvPacketSender(std::vector<uint8_t> bytes)
    : m_bytes(std::move(bytes)), m_length(m_bytes.size()) {}

AvPacketSender::AvPacketSender(const std::filesystem::path& file, bool stream)
    : m_fromFile(true), m_file(std::fopen(file.c_str(), "rb"), &std::fclose), m_stream(stream) {
    std::error_code ec;
    // If the size cannot be read, the file is closed, so ok() turns false and the section is not
    // served.
    m_length = std::filesystem::file_size(file, ec);
    if (ec)
        m_file.reset();
}

bool AvPacketSender::build(const SimulatorFaults& faults, std::string* reason) {
    // A section of 20000 bytes gives payloads of 8184, 8184 and 3632, and only the last one is
    // marked last. A 0-byte section gives one empty last packet. A cancel gives an empty last
    // packet at once.
    const auto size = static_cast<uint16_t>(
        m_cancelled ? 0 : std::min<uint64_t>(AV_PAYLOAD_BYTES, m_length - m_sent));
    // Zeroing leaves header byte 7 and the space after a short payload as zeros.
    m_packet.fill(0);
    uint8_t* payload = m_packet.data() + 8;
    if (m_fromFile) {
        if (std::fread(payload, 1, size, m_file.get()) != size) {
            *reason = "section file ends early";
            return false;
        }
    } else if (size > 0) {
        std::memcpy(payload, m_bytes.data() + m_sent, size);
    }
    m_sent += size;
    // Cancelling also marks this packet as the last one, so read stops after it.
    m_lastBuilt = m_cancelled || m_sent == m_length;
    uint16_t number = static_cast<uint16_t>(m_index);
    uint16_t sizeField = size;
    m_packet[0] = 'W';
    // Only the packet whose index matches is altered, and only in its header. The payload and
    // m_sent stay correct.
    if (faults.avPacketFault != AvPacketFault::None && faults.avFaultPacket == m_index) {
        switch (faults.avPacketFault) {
        case AvPacketFault::WrongMarker:
            m_packet[0] = 'X';
            break;
        case AvPacketFault::SkipNumber:
            number = static_cast<uint16_t>(number + 2);
            break;
        case AvPacketFault::OversizedSize:
            sizeField = AV_PAYLOAD_BYTES + 1;
            break;
        case AvPacketFault::None:
            break;
        }
    }
    // The type is always 0, for data.
    m_packet[1] = 0;
    PutBe16(m_packet.data() + 2, number);
    m_packet[4] = m_lastBuilt ? 1 : 0;
    PutBe16(m_packet.data() + 5, sizeField);
    ++m_index;
    // Every packet goes out at full size, padding included, whatever its payload size.
    m_filled = AV_PACKET_BYTES;
    m_served = 0;
    return true;
}

bool AvPacketSender::read(std::span<uint8_t> out, const SimulatorFaults& faults, uint32_t* count,
                          bool* pullCable, std::string* reason) {
    *count = 0;
    if (!ok()) {
        *reason = "section file cannot be read";
        return false;
    }
    if (m_served == m_filled) {
        if (m_lastBuilt) {
            *reason = "the section was sent whole";
            return false;
        }
        // The cable goes once this many section bytes have gone out.
        if (faults.unplugAfterBytes && m_sent >= *faults.unplugAfterBytes) {
            *pullCable = true;
            *reason = "unplugged (fault)";
            return false;
        }
        if (!build(faults, reason))
            return false;
        // A settop whose disk is slow: only this connection waits.
        if (faults.avPacketDelayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.avPacketDelayMs));
    }
    // With a 4096-byte buffer, each packet takes two reads.
    const size_t n = std::min(out.size(), m_filled - m_served);
    std::memcpy(out.data(), m_packet.data() + m_served, n);
    m_served += n;
    *count = static_cast<uint32_t>(n);
    return true;
}

} // namespace revazavu::sim
