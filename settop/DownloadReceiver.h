#pragma once
// The settop's side of a file download: REQ_HEADER announces a stream, every REQ_DATA
// announces one chunk, and the chunk arrives as a write on "PIPE03". The stream goes into a
// hidden file on the disk and is moved into place only when its last byte arrived and its
// checks passed; anything that ends a transfer early (a refused chunk, a broken write, a new
// header, the data pipe closing, the cable pulled, the announcing client gone) deletes what
// had arrived. A transfer belongs to the client process that sent its header: chunks and
// data from any other are refused and leave it alone.
// Acknowledged kinds get a message on "PIPE00" after every 65,536 stream bytes and at the
// end (one message when both fall together); the final one is sent once the file is stored.

#include "settop/MessageQueue.h"
#include "settop/ReceivedHeader.h"
#include "settop/SimulatorDisk.h"
#include "settop/SimulatorFaults.h"
#include "settop/StatusBlock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace revazavu::sim {

inline constexpr uint32_t MAX_CHUNK_BYTES = 4096;
inline constexpr uint32_t ACK_INTERVAL = 65536;
inline constexpr uint32_t DATABASE_BYTES = 278656;
inline constexpr uint32_t MAX_LIST_ENTRIES = 500;

// The process a connection comes from (its pid); 0 when the socket does not tell.
using ClientId = int32_t;

struct HeaderLogEntry {
    ReceivedHeader header; // default-valued when the block was not 512 bytes
    bool accepted = false;
    std::string reason; // why it was refused
};

struct TransferRecord {
    ReceivedHeader header;
    uint64_t received = 0; // stream bytes that arrived
    bool stored = false;
    std::string storedPath; // relative to the disk folder
    std::string reason;     // why it was abandoned
};

struct PipeWriteResult {
    bool ok = false;
    uint32_t written = 0;
    bool pullCable = false; // the unplug fault fired: the caller unplugs the settop
    std::string reason;
};

class DownloadReceiver {
public:
    DownloadReceiver(SimulatorDisk& disk, MessageQueue& messages, const FaultSwitch& faults,
                     const ModelField& model);
    ~DownloadReceiver();
    DownloadReceiver(const DownloadReceiver&) = delete;
    DownloadReceiver& operator=(const DownloadReceiver&) = delete;

    // REQ_HEADER from `client`. Whatever it says, the transfer before it is over.
    bool header(std::span<const uint8_t> block, ClientId client, std::string* reason);
    // REQ_DATA with its 6-byte chunk descriptor.
    bool announceChunk(std::span<const uint8_t> descriptor, ClientId client, std::string* reason);
    // A write on "PIPE03" through connection `pipe`.
    PipeWriteResult write(uint64_t pipe, ClientId client, std::span<const uint8_t> data);
    // A "PIPE03" connection closed; a transfer it was feeding is abandoned.
    void pipeClosed(uint64_t pipe);
    // Whether the transfer under way belongs to `client`.
    bool ownedBy(ClientId client) const;
    // `client` has closed every connection: its transfer is abandoned.
    void clientLeft(ClientId client);
    // Unplugging abandons the transfer; nothing is accepted until plugged again.
    void setPlugged(bool plugged);

    bool active() const;
    std::vector<HeaderLogEntry> headerLog() const;
    std::vector<TransferRecord> transfers() const;

private:
    struct Transfer;

    void abandon(const std::string& reason);
    void chunkDone(const SimulatorFaults& faults, PipeWriteResult& result);
    void finish(const SimulatorFaults& faults);
    void record(TransferRecord entry);

    SimulatorDisk& m_disk;
    MessageQueue& m_messages;
    const FaultSwitch& m_faults;
    const ModelField m_model;

    mutable std::mutex m_mutex;
    std::unique_ptr<Transfer> m_transfer;
    bool m_plugged = true;
    std::vector<HeaderLogEntry> m_headerLog;
    std::vector<TransferRecord> m_transfers;
};

} // namespace revazavu::sim
