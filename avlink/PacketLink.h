#pragma once
// Numbered packets over the two bulk pipes: "PIPE02" brings packets from the settop,
// "PIPE03" takes them to it. Each transfer step resets the numbers; the first packet after a
// reset (and the one after every wrap of the counter) is taken whatever number it carries.

#include "avlink/AvLog.h"
#include "avlink/SettopPacket.h"
#include "link/SettopHandle.h"

#include <cstdint>

namespace revazavu {

class PacketLink {
public:
    explicit PacketLink(AvLog& log) : m_log(log) {}

    // The pipe handles of the step under way (invalid when none is open).
    SettopHandle& readPipe() { return m_readPipe; }
    SettopHandle& writePipe() { return m_writePipe; }

    void ResetReceiveNumber() { m_receiveNumber = 0xFFFF; }
    void ResetSendNumber() { m_sendNumber = 0xFFFF; }
    uint16_t receiveNumber() const { return m_receiveNumber; }
    uint16_t sendNumber() const { return m_sendNumber; }

    // Reads one whole packet; false for a failed read, a wrong marker or an unexpected
    // number (the last without a pipe reset).
    bool ReceivePacket(SettopPacket& packet);
    // Marks and numbers the packet, then writes it whole.
    bool SendPacket(SettopPacket& packet);
    bool SendAbortPacket();
    // Cuts `length` bytes into data packets; the last carries is-last unless `moreFollows`.
    bool SendData(const uint8_t* data, int64_t length, bool moreFollows);

private:
    bool WriteWhole(const SettopPacket& packet, int failLine);

    AvLog& m_log;
    SettopHandle m_readPipe;
    SettopHandle m_writePipe;
    uint16_t m_sendNumber = 0xFFFF;
    uint16_t m_receiveNumber = 0xFFFF;
    SettopPacket m_outgoing; // SendData's packet, kept to spare 8 KB of stack per call
};

} // namespace revazavu
