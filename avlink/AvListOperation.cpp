// The AV list operation: the settop sends its records on "PIPE02" after REQ_AV_LIST.

#include "avlink/AvLogLines.h"
#include "avlink/UsbMgrCtrl.h"
#include "link/SettopRequests.h"

#include <algorithm>
#include <memory>

namespace revazavu {

bool CUsbMgrCtrl::RunList() {
    // The list arrives on the bulk-in pipe, which is opened only after the settop took the
    // request.
    if (ControlRequest(IOCTL_SETTOP_REQUEST, REQ_AV_LIST, {}, avline::LIST_DEVICE,
                       avline::LIST_REQUEST) < 0) {
        Fail("Can't request the AV file list", "");
        return false;
    }
    SettopHandle pipe = OpenLink(PIPE_BULK_IN);
    if (!pipe) {
        m_log.error(avline::LIST_PIPE);
        Fail("Can't open the settop's pipe", std::string(PIPE_BULK_IN) + " for the AV file list");
        return false;
    }
    pipe.setTimeouts(AV_PIPE_TIMEOUTS);
    m_packets.readPipe() = std::move(pipe);
    m_packets.ResetReceiveNumber();

    // More than the cache holds is read to its end but not kept.
    constexpr size_t capacity = MAX_AV_FILES * AV_RECORD_SIZE;
    std::vector<uint8_t> bytes;
    auto packet = std::make_unique<SettopPacket>();
    bool ok = false;
    for (;;) {
        if (!m_packets.ReceivePacket(*packet)) {
            m_log.error(avline::LIST_RECEIVE);
            Fail("The AV file list broke off", "");
            break;
        }
        const uint16_t size = packet->Size();
        m_log.print("packet type=0x%04x, packet_number=0x%04x, is_last_packet=0x%04x, "
                    "size=0x%04x\n",
                    packet->type, packet->Number(), packet->isLast, size);
        // The size is checked before the type, so a packet wrong in both is logged at LIST_SIZE.
        // Either failure leaves ok false.
        if (size > PACKET_PAYLOAD) {
            m_log.error(avline::LIST_SIZE);
            Fail("The settop sent a malformed AV file list", "");
            break;
        }
        if (packet->type != PACKET_DATA) {
            m_log.error(avline::LIST_TYPE);
            Fail("The settop sent a malformed AV file list", "");
            break;
        }
        // Keep whatever still fits in 104,000 bytes (2000 records of 52). bytes.size() never
        // exceeds that, so the subtraction cannot wrap. Once the buffer is full, each later packet
        // keeps 0 bytes but is still read until the last one.
        const size_t keep = std::min<size_t>(size, capacity - bytes.size());
        bytes.insert(bytes.end(), packet->payload, packet->payload + keep);
        if (packet->isLast) {
            // Parsing happens before the lock, so m_listLock is held only for the move into
            // m_avList.
            std::vector<AvListRecord> records = ParseAvList(bytes);
            std::lock_guard lock(m_listLock);
            m_avList = std::move(records);
            ok = true;
            break;
        }
    }
    // Every exit from the loop comes here, so the read pipe is closed on failure as well.
    m_packets.readPipe().close();
    return ok;
}

} // namespace revazavu
