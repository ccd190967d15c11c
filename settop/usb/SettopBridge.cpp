/*
 * Carries each URB for the virtual settop over the simulator's socket, with one lane per ENDPOINTS
 * entry. submit(), discard(), clearHalt() and reset() run on the caller's thread and only queue
 * jobs or mark lane state under that lane's mutex. Each lane's thread takes its jobs in order in
 * serve(), keeps the lane's own SocketTransport and reports each URB it ran through m_done.
 * reset() raises a generation that every lane checks before its next job. IN bytes that m_done
 * refuses wait in the lane for the next read.
 */
#include "settop/usb/SettopBridge.h"

#include "link/SocketTransport.h"
#include "link/SocketWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>

namespace revazavu::usbsim {
namespace {

// Standard USB bmRequestType values for vendor requests addressed to the device, host-to-device
// and device-to-host.
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
constexpr uint8_t kRequestOut = 0x10;
constexpr uint8_t kRequestIn = 0x0C;
// Size of one settop message on the interrupt endpoint; read() fetches and packs in units of it.
constexpr size_t kMessageSize = 8;
// A read waits in slices so that a discarded URB frees its lane soon.
constexpr uint32_t kReadSliceMs = 50;
// How long a packed interrupt packet waits for a further message.
constexpr uint32_t kPackWaitMs = 2;
// A lane's connection unused for this long is opened afresh before its next URB, well before
// the settop would close it as idle (a USB device never drops its endpoints that way).
constexpr auto kLaneFreshFor = std::chrono::milliseconds(wire::IDLE_LIMIT_MS / 2);

struct Endpoint {
    uint8_t address;
    const char* pipe;
};
// The position of an entry fixes its lane's index in m_lanes, so the constructor and laneFor()
// agree.
static constexpr std::array<Endpoint, 5> ENDPOINTS = {{
    {0x00, ""},
    {0x81, "PIPE00"},
    {0x01, "PIPE01"},
    {0x82, "PIPE02"},
    {0x02, "PIPE03"},
}};

// A vanished device becomes -ESHUTDOWN, which also makes serve() drop the lane's connection; every
// other link error is reported as a stall.
int StatusOf(const IoResult& r) {
    return r.error == LinkError::NoDevice ? -ESHUTDOWN : -EPIPE;
}

} // namespace

struct ClearHalt {};
using LaneJob = std::variant<UrbRequest, ClearHalt>;

// Fields from mutex through thread are shared with callers' threads and are read or written only
// under mutex.
struct SettopBridge::Lane {
    std::string pipe;
    uint16_t packet = 0; // interrupt packet size, 0 when not the interrupt endpoint
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<LaneJob> queue;
    std::set<uint64_t> discarded;
    uint64_t generation = 0; // raised by reset()
    bool stopping = false;
    std::thread thread;
    // Owned by the lane's thread.
    std::unique_ptr<SocketTransport> transport;
    // Generation the current transport was opened under; a mismatch in serve() drops the transport
    // and leftover.
    uint64_t transportGeneration = 0;
    std::chrono::steady_clock::time_point lastUsed;
    std::vector<uint8_t> leftover; // IN bytes an URB that was given up could not take

    // Locks because discard() and the destructor write these from other threads; false once the id
    // is discarded or the bridge is stopping.
    bool wanted(uint64_t id) {
        std::lock_guard lock(mutex);
        return !discarded.count(id) && !stopping;
    }
};

// m_socket and m_done are initialized before the loop, so each thread may use them at once; only
// the 0x81 lane gets a packet size.
SettopBridge::SettopBridge(std::string socketPath, UrbDone done, uint16_t interruptPacket)
    : m_socket(std::move(socketPath)), m_done(std::move(done)) {
    for (size_t i = 0; i < ENDPOINTS.size(); ++i) {
        auto lane = std::make_unique<Lane>();
        lane->pipe = ENDPOINTS[i].pipe;
        lane->packet = ENDPOINTS[i].address == 0x81 ? interruptPacket : 0;
        lane->thread = std::thread([this, l = lane.get()] { serve(*l); });
        m_lanes[i] = std::move(lane);
    }
}

void SettopBridge::serve(Lane& l) {
    for (;;) {
        LaneJob job;
        uint64_t generation = 0;
        {
            std::unique_lock lock(l.mutex);
            // stopping wins over queued jobs, which are then dropped without any callback.
            l.wake.wait(lock, [&] { return l.stopping || !l.queue.empty(); });
            if (l.stopping)
                return;
            job = std::move(l.queue.front());
            l.queue.pop_front();
            generation = l.generation;
        }
        // reset() ran since the last job: the old connection and any leftover belong to a settop
        // that went away.
        if (generation != l.transportGeneration) {
            l.transport.reset();
            l.leftover.clear();
            l.transportGeneration = generation;
        }
        const auto now = std::chrono::steady_clock::now();
        // A connection idle longer than kLaneFreshFor is replaced before use, and a failed open
        // leaves transport empty.
        if (l.transport && now - l.lastUsed > kLaneFreshFor)
            l.transport.reset();
        l.lastUsed = now;
        if (!l.transport)
            l.transport = SocketTransport::open(m_socket, l.pipe);
        // A clear-halt only resets the pipe and yields no outcome; it is skipped when no
        // connection could be opened.
        if (std::holds_alternative<ClearHalt>(job)) {
            if (l.transport)
                l.transport->resetPipe();
            continue;
        }
        const UrbRequest& r = std::get<UrbRequest>(job);
        std::optional<UrbOutcome> out; // none for an URB given up before it ran
        // A URB discarded while queued is neither run nor reported; UsbfsDevice::discard has
        // already finished it with -ENOENT.
        if (l.wanted(r.id)) {
            if (!l.transport)
                out = UrbOutcome{-ESHUTDOWN, 0, {}};
            else if (r.kind == UrbKind::Control)
                out = control(l, r);
            else if (!r.in())
                out = write(l, r);
            else
                out = read(l, r);
        }
        if (out) {
            // Dropping the connection makes the next job open a fresh one.
            if (out->status == -ESHUTDOWN)
                l.transport.reset();
            // The copy is taken before the outcome moves into m_done; control replies are never
            // kept as leftover.
            std::vector<uint8_t> in = r.kind == UrbKind::Control ? std::vector<uint8_t>{} : out->in;
            if (!m_done(r.id, std::move(*out)) && !in.empty())
                l.leftover = std::move(in); // the URB was given up meanwhile: keep its bytes
        }
        l.lastUsed = std::chrono::steady_clock::now();
        // The mark is cleared whether or not the URB ran, so discarded does not grow.
        std::lock_guard lock(l.mutex);
        l.discarded.erase(r.id);
    }
}

UrbOutcome SettopBridge::control(Lane& l, const UrbRequest& r) {
    const SetupPacket& s = r.setup;
    UrbOutcome out;
    IoResult io; // anything but the settop's two vendor requests stalls
    if (s.requestType == kVendorOut && s.request == kRequestOut) {
        io = l.transport->controlOut(s.value, r.out);
    } else if (s.requestType == kVendorIn && s.request == kRequestIn) {
        out.in.resize(r.inLength);
        io = l.transport->controlIn(s.value, out.in);
    }
    out.status = io.ok ? 0 : StatusOf(io);
    out.count = io.ok ? io.count : 0;
    out.in.resize(out.count);
    return out;
}

UrbOutcome SettopBridge::write(Lane& l, const UrbRequest& r) {
    IoResult io = l.transport->write(r.out, 0);
    return {io.ok ? 0 : StatusOf(io), io.count, {}};
}

std::optional<UrbOutcome> SettopBridge::read(Lane& l, const UrbRequest& r) {
    UrbOutcome out;
    // Bytes left by a URB given up earlier are delivered first, before any socket read.
    std::vector<uint8_t> got = std::move(l.leftover);
    l.leftover.clear();
    // Each wait lasts at most kReadSliceMs; after a timeout the loop retries unless the URB was
    // discarded or the bridge is stopping.
    while (got.empty()) {
        // The settop's message pipe hands out whole messages only.
        std::vector<uint8_t> buffer(l.packet ? std::max<size_t>(kMessageSize, r.inLength)
                                             : r.inLength);
        IoResult io = l.transport->read(buffer, kReadSliceMs);
        if (io.ok) {
            got.assign(buffer.begin(), buffer.begin() + io.count);
        } else if (io.error != LinkError::Timeout) {
            out.status = StatusOf(io);
            return out;
        } else if (!l.wanted(r.id)) {
            return std::nullopt;
        }
    }
    // Messages waiting behind this one travel in the same packet.
    while (l.packet > kMessageSize && got.size() + kMessageSize <= l.packet) {
        std::vector<uint8_t> more(kMessageSize);
        IoResult io = l.transport->read(more, kPackWaitMs);
        if (!io.ok)
            break;
        got.insert(got.end(), more.begin(), more.begin() + io.count);
    }
    // Example: inLength 16 with 24 bytes gathered gives status -EOVERFLOW and count 16.
    if (got.size() > r.inLength) {
        // More than the host asked for in one packet: babble, and the rest is lost.
        out.status = -EOVERFLOW;
        got.resize(r.inLength);
    }
    out.count = static_cast<uint32_t>(got.size());
    out.in = std::move(got);
    return out;
}

// Every lane is flagged before any join, so all stop together; a lane blocked in read() sees
// stopping through wanted() once its current slice times out.
SettopBridge::~SettopBridge() {
    for (auto& lane : m_lanes) {
        {
            std::lock_guard lock(lane->mutex);
            lane->stopping = true;
        }
        lane->wake.notify_all();
    }
    for (auto& lane : m_lanes)
        lane->thread.join();
}

// Linear search; an address not in ENDPOINTS gives nullptr.
SettopBridge::Lane* SettopBridge::laneFor(uint8_t endpoint) {
    for (size_t i = 0; i < ENDPOINTS.size(); ++i)
        if (ENDPOINTS[i].address == endpoint)
            return m_lanes[i].get();
    return nullptr;
}

void SettopBridge::submit(UrbRequest request) {
    Lane* lane = laneFor(request.endpoint);
    const bool interruptEndpoint = request.endpoint == 0x81;
    // Control URBs go only to endpoint 0, interrupt URBs only to 0x81, bulk only elsewhere; a bulk
    // URB for 0x81 is answered with -EPIPE.
    const bool fits = request.kind == UrbKind::Control
                          ? request.endpoint == 0
                          : (request.kind == UrbKind::Interrupt) == interruptEndpoint;
    if (!lane || !fits) {
        // A rejected URB is answered at once, on the submitting thread, from inside submit().
        m_done(request.id, UrbOutcome{-EPIPE, 0, {}});
        return;
    }
    {
        std::lock_guard lock(lane->mutex);
        lane->queue.push_back(std::move(request));
    }
    lane->wake.notify_one();
}

void SettopBridge::discard(uint64_t id, uint8_t endpoint) {
    if (Lane* lane = laneFor(endpoint)) {
        std::lock_guard lock(lane->mutex);
        lane->discarded.insert(id);
    }
}

void SettopBridge::clearHalt(uint8_t endpoint) {
    Lane* lane = laneFor(endpoint);
    // The control endpoint is ignored; otherwise the job waits behind URBs already queued on that
    // lane, so it takes effect in order.
    if (!lane || endpoint == 0)
        return;
    {
        std::lock_guard lock(lane->mutex);
        lane->queue.push_back(ClearHalt{});
    }
    lane->wake.notify_one();
}

// Only raises generations: each lane drops its connection and leftover when it takes its next job,
// so a lane blocked in read() keeps the old connection until then.
void SettopBridge::reset() {
    for (auto& lane : m_lanes) {
        std::lock_guard lock(lane->mutex);
        lane->generation++;
    }
}

} // namespace revazavu::usbsim
