#pragma once
// Turns each request that fits its handle into the settop's answer: control requests on the
// device by request code, writes and reads on the pipes by pipe. Whether a request fits its
// handle at all is the connection's business; what arrives here is well-formed.

#include "settop/AvService.h"
#include "settop/DownloadReceiver.h"
#include "settop/MessageQueue.h"
#include "settop/SimulatorDisk.h"
#include "settop/SimulatorFaults.h"
#include "settop/StatusBlock.h"
#include "settop/TestPipes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace revazavu::sim {

enum class HandleKind { Device, Messages, Led, BulkIn, BulkOut };

// "" is the device, "PIPE00" .. "PIPE03" the pipes; anything else names nothing.
std::optional<HandleKind> HandleKindFromName(std::string_view name);
std::string_view HandleName(HandleKind kind);
// "REQ_STATUS" for 0x0501; "0x...." for a code the settop does not know.
std::string RequestName(uint32_t code);

struct ControlResult {
    bool ok = false;
    uint32_t count = 0;
    std::string reason; // why it was refused
};

enum class ReadStatus : uint8_t { Data = 0, Timeout = 1, Error = 2 };

struct ReadResult {
    ReadStatus status = ReadStatus::Error;
    uint32_t count = 0;
    std::string reason;
};

inline constexpr std::chrono::milliseconds ORPHAN_GRACE{3000};

class RequestDispatcher {
public:
    RequestDispatcher(SimulatorDisk& disk, DownloadReceiver& receiver, MessageQueue& messages,
                      const FaultSwitch& faults, AvService& av, const ModelField& model,
                      std::function<void()> pullCable);

    // 'Q' on the device from `client`: count = payload bytes accepted.
    ControlResult controlOut(uint32_t code, std::span<const uint8_t> payload, ClientId client);
    // 'G' on the device: `reply` gets at most `length` bytes, count = their number.
    ControlResult controlIn(uint32_t code, uint32_t length, std::vector<uint8_t>& reply);
    // 'W' on "PIPE01" or "PIPE03".
    PipeWriteResult pipeWrite(HandleKind pipe, uint64_t connection, ClientId client,
                              std::span<const uint8_t> data);
    // 'R' on "PIPE00" or "PIPE02"; `peerGone` tells a long wait that the reader left.
    ReadResult pipeRead(HandleKind pipe, uint64_t connection, uint32_t maximum, uint32_t timeoutMs,
                        std::vector<uint8_t>& out, const std::function<bool()>& peerGone);
    bool resetPipe(HandleKind pipe);
    // False when the refuse-open fault holds for this handle.
    bool opens(HandleKind handle);
    TestPipes& testPipes() { return m_testPipes; }
    void connectionOpened(HandleKind handle, uint64_t connection, ClientId client);
    // When this was the client's last connection and a download of its is under way, waits
    // up to ORPHAN_GRACE for the client to open another (as its worker does between the
    // header and the stream), else abandons the download.
    void connectionClosed(HandleKind handle, uint64_t connection, ClientId client);
    // The unplug fault fired during a write.
    void pullCable();

private:
    SimulatorDisk& m_disk;
    DownloadReceiver& m_receiver;
    MessageQueue& m_messages;
    const FaultSwitch& m_faults;
    AvService& m_av;
    const ModelField m_model;
    std::function<void()> m_pullCable;
    TestPipes m_testPipes;
    std::mutex m_clientsMutex;
    std::condition_variable m_clientOpened;
    std::map<ClientId, uint32_t> m_clientConnections; // open connections per client
    std::mutex m_openMutex;
    SimulatorFaults m_openFaults; // the fault set the open count below belongs to
    uint32_t m_refusableOpens = 0;
};

} // namespace revazavu::sim
