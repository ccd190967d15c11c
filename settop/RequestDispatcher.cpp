/*
 * Routes each request reaching the simulated settop to the part that answers it. Download headers
 * and chunk announcements go to the download receiver and A/V codes to the A/V service, while
 * status and disk queries are built from the disk's figures. Pipe traffic goes to the A/V service,
 * the receiver, the message queue or the test pipes, depending on which of them currently holds
 * the pipe. Open connections are counted per client, so a download whose client closed everything
 * gets a grace period before it is abandoned. Faults are read afresh on each call.
 */
#include "settop/RequestDispatcher.h"

#include "link/SettopRequests.h"
#include "settop/ByteOrder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace revazavu::sim {
namespace {

static constexpr std::array<std::pair<uint32_t, std::string_view>, 14> REQUEST_NAMES = {{
    {REQ_STATUS, "REQ_STATUS"},
    {REQ_REFRESH, "REQ_REFRESH"},
    {REQ_HEADER, "REQ_HEADER"},
    {REQ_DATA, "REQ_DATA"},
    {REQ_AV_LIST, "REQ_AV_LIST"},
    {REQ_UPLOAD_HEADER, "REQ_UPLOAD_HEADER"},
    {REQ_UPLOAD_CAPMT, "REQ_UPLOAD_CAPMT"},
    {REQ_UPLOAD_STREAM, "REQ_UPLOAD_STREAM"},
    {REQ_CANCEL_UPLOAD, "REQ_CANCEL_UPLOAD"},
    {REQ_DOWNLOAD_HEADER, "REQ_DOWNLOAD_HEADER"},
    {REQ_DOWNLOAD_CAPMT, "REQ_DOWNLOAD_CAPMT"},
    {REQ_DOWNLOAD_STREAM, "REQ_DOWNLOAD_STREAM"},
    {REQ_BUSY, "REQ_BUSY"},
    {REQ_DISK_INFO, "REQ_DISK_INFO"},
}};

// The device has no pipe name, so its entry is empty; HandleName shows it as "device" and
// HandleKindFromName maps "" back to Device.
static constexpr std::array<std::pair<HandleKind, std::string_view>, 5> HANDLE_NAMES = {{
    {HandleKind::Device, ""},
    {HandleKind::Messages, "PIPE00"},
    {HandleKind::Led, "PIPE01"},
    {HandleKind::BulkIn, "PIPE02"},
    {HandleKind::BulkOut, "PIPE03"},
}};

inline constexpr size_t DISK_INFO_SIZE = 16;
inline constexpr size_t SETTOP_MESSAGE_SIZE = 8;

// Copies at most `length` bytes of `bytes` into `reply`.
ControlResult Answer(std::span<const uint8_t> bytes, uint32_t length, std::vector<uint8_t>& reply) {
    // Never more than the caller asked for: a 16-byte answer to a request for 8 sends 8 bytes and
    // reports count 8.
    size_t n = std::min<size_t>(bytes.size(), length);
    reply.assign(bytes.begin(), bytes.begin() + n);
    return {true, static_cast<uint32_t>(n), {}};
}

} // namespace

std::optional<HandleKind> HandleKindFromName(std::string_view name) {
    for (const auto& [kind, text] : HANDLE_NAMES)
        if (text == name)
            return kind;
    return std::nullopt;
}

std::string_view HandleName(HandleKind kind) {
    for (const auto& [k, text] : HANDLE_NAMES)
        if (k == kind)
            return text.empty() ? std::string_view("device") : text;
    return "?";
}

std::string RequestName(uint32_t code) {
    for (const auto& [c, name] : REQUEST_NAMES)
        if (c == code)
            return std::string(name);
    // Unknown codes print with at least four hex digits, so 0x12 becomes "0x0012"; a full 32-bit
    // code needs 11 bytes with the NUL.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", code);
    return text;
}

RequestDispatcher::RequestDispatcher(SimulatorDisk& disk, DownloadReceiver& receiver,
                                     MessageQueue& messages, const FaultSwitch& faults,
                                     AvService& av, const ModelField& model,
                                     std::function<void()> pullCable)
    : m_disk(disk), m_receiver(receiver), m_messages(messages), m_faults(faults), m_av(av),
      m_model(model), m_pullCable(std::move(pullCable)) {}

ControlResult RequestDispatcher::controlOut(uint32_t code, std::span<const uint8_t> payload,
                                            ClientId client) {
    ControlResult result;
    // Success counts the whole payload as accepted; a refusal reports zero and keeps whatever
    // reason the handler wrote.
    const auto accept = [&](bool ok) {
        result.ok = ok;
        result.count = ok ? static_cast<uint32_t>(payload.size()) : 0;
        return result;
    };
    if (code == REQ_HEADER)
        return accept(m_receiver.header(payload, client, &result.reason));
    if (code == REQ_DATA)
        return accept(m_receiver.announceChunk(payload, client, &result.reason));
    if (AvService::handles(code))
        return accept(m_av.request(code, payload, &result.reason));
    result.reason = "not a control request the settop takes";
    return result;
}

ControlResult RequestDispatcher::controlIn(uint32_t code, uint32_t length,
                                           std::vector<uint8_t>& reply) {
    reply.clear();
    const SimulatorFaults faults = m_faults.get();
    if (code == REQ_STATUS || code == REQ_REFRESH) {
        // A settop busy with its disk: only this connection waits.
        if (faults.statusDelayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.statusDelayMs));
        StatusBlock block = EncodeStatusBlock(m_disk.figures(), m_model);
        // The short-status fault cuts the reply to half a status block even when the caller asked
        // for more.
        uint32_t limit =
            faults.shortStatus ? std::min<uint32_t>(length, STATUS_BLOCK_SIZE / 2) : length;
        return Answer(block, limit, reply);
    }
    if (code == REQ_BUSY) {
        std::array<uint8_t, 1> busy = {static_cast<uint8_t>(faults.busy ? 1 : 0)};
        return Answer(busy, length, reply);
    }
    if (code == REQ_DISK_INFO) {
        DiskFigures figures = m_disk.figures();
        // Capacity goes in bytes 0..3 and free space in 4..7, both big-endian as the disk reports
        // them; bytes 8..15 stay zero, and a request for 4 bytes gets only the capacity.
        std::array<uint8_t, DISK_INFO_SIZE> info{};
        PutBe32(info.data(), figures.capacityMb);
        PutBe32(info.data() + 4, figures.freeMb);
        return Answer(info, length, reply);
    }
    ControlResult refused;
    refused.reason = "not a read request the settop answers";
    return refused;
}

PipeWriteResult RequestDispatcher::pipeWrite(HandleKind pipe, uint64_t connection, ClientId client,
                                             std::span<const uint8_t> data) {
    // Order matters: a BulkOut connection the A/V service claims goes there first, then to the
    // receiver while a transfer or A/V session runs, and only then to the test pipes.
    if (pipe == HandleKind::BulkOut && m_av.takesWrite(connection))
        return m_av.write(connection, data);
    // The test bench's bytes only when nothing else holds the pipes.
    if (pipe == HandleKind::BulkOut && (m_receiver.active() || m_av.busy()))
        return m_receiver.write(connection, client, data);
    PipeWriteResult result;
    if (m_faults.get().pipeWriteFails) {
        result.reason = "pipe write failed (fault)";
    } else if (pipe == HandleKind::BulkOut) {
        result.ok = m_testPipes.write(data);
        result.reason = result.ok ? "loopback" : "unplugged";
    } else {
        // Any pipe other than BulkOut reaching here is the LED pipe, whose bytes set the test
        // LEDs.
        result.ok = m_testPipes.setLeds(data, &result.reason);
        if (!result.ok)
            result.reason = "the LED buffer is 4 bytes";
    }
    // Only a successful write reports bytes written; a refusal reports zero.
    if (result.ok)
        result.written = static_cast<uint32_t>(data.size());
    return result;
}

ReadResult RequestDispatcher::pipeRead(HandleKind pipe, uint64_t connection, uint32_t maximum,
                                       uint32_t timeoutMs, std::vector<uint8_t>& out,
                                       const std::function<bool()>& peerGone) {
    ReadResult result;
    out.clear();
    if (pipe == HandleKind::BulkIn && m_faults.get().pipeReadFails) {
        result.reason = "pipe read failed (fault)";
        return result;
    }
    // With nothing else using PIPE02, its reads come from the test pipes' loopback, corrupted when
    // the corrupt-echo fault is set.
    if (pipe == HandleKind::BulkIn && !m_receiver.active() && !m_av.busy()) {
        switch (m_testPipes.read(maximum, timeoutMs, out, peerGone, m_faults.get().corruptEcho)) {
        case TestPipes::Take::Data:
            result.status = ReadStatus::Data;
            result.count = static_cast<uint32_t>(out.size());
            break;
        case TestPipes::Take::Timeout:
            result.status = ReadStatus::Timeout;
            break;
        case TestPipes::Take::Gone:
            result.reason = "unplugged";
            break;
        }
        return result;
    }
    if (pipe == HandleKind::BulkIn) {
        // The buffer is grown to the caller's maximum for the A/V service to fill, then shrunk to
        // the count it reported.
        out.resize(maximum);
        bool pullCable = false;
        bool ok = m_av.readPacket(connection, out, &result.count, &pullCable, &result.reason);
        out.resize(result.count);
        // The A/V service can ask for the cable to be pulled, which runs the simulator's unplug
        // callback.
        if (pullCable)
            this->pullCable();
        result.status = ok ? ReadStatus::Data : ReadStatus::Error;
        return result;
    }
    // A message is one 8-byte interrupt transfer: a smaller buffer would cut it.
    if (maximum < SETTOP_MESSAGE_SIZE) {
        result.reason = "buffer smaller than a message";
        return result;
    }
    SettopMessage message;
    // Any pipe left at this point is PIPE00, the message pipe.
    switch (m_messages.take(timeoutMs, message, peerGone)) {
    case MessageQueue::Take::Message:
        out.assign(message.begin(), message.end());
        result.status = ReadStatus::Data;
        result.count = static_cast<uint32_t>(out.size());
        break;
    case MessageQueue::Take::Timeout:
        result.status = ReadStatus::Timeout;
        break;
    case MessageQueue::Take::Gone:
        result.reason = "unplugged";
        break;
    }
    return result;
}

bool RequestDispatcher::resetPipe(HandleKind) {
    // The handle does not matter: every reset only bumps the test pipes' count and never fails.
    m_testPipes.countReset();
    return true;
}

bool RequestDispatcher::opens(HandleKind handle) {
    const SimulatorFaults faults = m_faults.get();
    // HandleName shows the device as "device", so the device is compared with the empty name the
    // fault uses for it.
    const std::string_view name = handle == HandleKind::Device ? "" : HandleName(handle);
    // Handles the fault does not name always open. For the named handle, the first refuseOpenAfter
    // opens still succeed and later ones fail: with refuseOpenAfter 2 the third open is refused.
    if (!faults.refuseOpen || *faults.refuseOpen != name)
        return true;
    std::lock_guard lock(m_openMutex);
    // A changed fault set restarts the count, so setting a new fault grants fresh allowed opens.
    if (!(m_openFaults == faults)) {
        m_openFaults = faults;
        m_refusableOpens = 0;
    }
    return m_refusableOpens++ < faults.refuseOpenAfter;
}

void RequestDispatcher::connectionOpened(HandleKind handle, uint64_t connection, ClientId client) {
    {
        std::lock_guard lock(m_clientsMutex);
        // operator[] creates the entry at zero on a client's first connection.
        ++m_clientConnections[client];
    }
    // Wakes a connectionClosed that is waiting for this client to come back.
    m_clientOpened.notify_all();
    if (handle == HandleKind::BulkIn)
        m_av.bulkInOpened(connection);
    if (handle == HandleKind::BulkOut)
        m_av.bulkOutOpened(connection);
}

void RequestDispatcher::connectionClosed(HandleKind handle, uint64_t connection, ClientId client) {
    // The A/V service and the receiver learn of the close before the client count drops.
    if (handle == HandleKind::BulkIn)
        m_av.bulkInClosed(connection);
    if (handle == HandleKind::BulkOut) {
        m_av.bulkOutClosed(connection);
        m_receiver.pipeClosed(connection);
    }
    std::unique_lock lock(m_clientsMutex);
    if (--m_clientConnections[client] != 0)
        return;
    m_clientConnections.erase(client);
    // A header with nobody left to stream it must not wait for the next header, nor for a
    // stranger to finish it. Short slices: an unplug meanwhile ends the wait at once.
    const auto until = std::chrono::steady_clock::now() + ORPHAN_GRACE;
    // Re-checks every 50 ms or on each connectionOpened wake; wait_for releases m_clientsMutex so
    // connectionOpened can count the new connection. Once the client owns no download or has
    // reopened, the wait ends quietly; after ORPHAN_GRACE the receiver is told the client left.
    while (m_receiver.ownedBy(client) && !m_clientConnections.count(client)) {
        if (std::chrono::steady_clock::now() >= until) {
            m_receiver.clientLeft(client);
            return;
        }
        m_clientOpened.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void RequestDispatcher::pullCable() {
    // Does nothing when no callback was given.
    if (m_pullCable)
        m_pullCable();
}

} // namespace revazavu::sim
