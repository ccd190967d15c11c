#pragma once
// The settop's AV recordings over the packet protocol: the list and uploads go out on
// "PIPE02", downloads come in on "PIPE03". Each transfer step is announced by its request;
// the next pipe of the right kind opened after it carries the step, so a late close of an
// earlier step's pipe never touches the step under way. A carrier that reports no opens
// (one endpoint for every step) gets the step on its first read or write instead; an empty
// section then ends when the next AV request comes.

#include "settop/AvPacketReceiver.h"
#include "settop/AvPacketSender.h"
#include "settop/AvRecordings.h"
#include "settop/DownloadReceiver.h"
#include "settop/SimulatorDisk.h"
#include "settop/SimulatorFaults.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace revazavu::sim {

class AvService {
public:
    AvService(SimulatorDisk& disk, const FaultSwitch& faults);

    // REQ_AV_LIST .. REQ_DOWNLOAD_STREAM.
    static bool handles(uint32_t requestCode);
    // True when the settop takes the request with its payload.
    bool request(uint32_t requestCode, std::span<const uint8_t> payload, std::string* reason);

    void bulkInOpened(uint64_t connection);
    void bulkInClosed(uint64_t connection);
    // A read of "PIPE02": bytes placed into `out`, or false for a failed read; `pullCable`
    // when the unplug fault fires.
    bool readPacket(uint64_t connection, std::span<uint8_t> out, uint32_t* count, bool* pullCable,
                    std::string* reason);

    void bulkOutOpened(uint64_t connection);
    void bulkOutClosed(uint64_t connection);
    // Whether a write on this "PIPE03" connection carries an AV section.
    bool takesWrite(uint64_t connection) const;
    PipeWriteResult write(uint64_t connection, std::span<const uint8_t> data);

    // An upload or download step holds the bulk pipes.
    bool busy() const;
    // Unplugging drops every transfer; nothing is taken until plugged again.
    void setPlugged(bool plugged);

private:
    struct Step {
        bool awaitingPipe = false;
        std::optional<uint64_t> pipe;
    };

    bool startUpload(AvSection section, std::span<const uint8_t> payload, std::string* reason);
    bool startDownload(AvSection section, std::string* reason);
    // A recording whose capmt section is complete goes into place; any other is dropped.
    void settleIncoming();
    void dropIncoming();

    SimulatorDisk& m_disk;
    const FaultSwitch& m_faults;
    AvRecordings m_store;
    mutable std::mutex m_mutex;
    bool m_plugged = true;
    std::unique_ptr<AvPacketSender> m_out;
    Step m_outStep;
    std::unique_ptr<AvPacketReceiver> m_in;
    Step m_inStep;
};

} // namespace revazavu::sim
