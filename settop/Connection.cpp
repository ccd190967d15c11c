/*
 * Serves one socket client. run() first requires an open message naming a handle the dispatcher
 * accepts. It then reads one operation byte at a time and hands it to serveOne, which routes it to
 * the handler for that operation. Each handler reads its own framing through m_reader, checks that
 * the operation suits the opened handle, forwards the request to the RequestDispatcher and answers
 * through replyStatus. m_reply is shared by controlIn, read and replyStatus, so a handler clears
 * it before the dispatcher fills it. A handler returning false ends the loop, and run then reports
 * the close to the dispatcher.
 */
#include "settop/Connection.h"

#include "link/SocketWire.h"
#include "settop/ByteOrder.h"
#include "settop/VerboseLog.h"

#include <array>
#include <exception>
#include <poll.h>
#include <sys/socket.h>

namespace revazavu::sim {
namespace {

// Requests above this cap are refused here, so the dispatcher never sees them.
inline constexpr uint32_t MAX_PAYLOAD = wire::MAX_TRANSFER_BYTES;

// SO_PEERCRED gives the process id at the other end of a local socket; if the query fails, the
// client id is 0.
ClientId PeerProcess(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return 0;
    return peer.pid;
}

// For example, ok with count 12 and no reason gives "ok 12", and a refusal with reason "x" gives
// "refused (x)".
std::string Outcome(bool ok, uint32_t count, const std::string& reason) {
    std::string text = ok ? "ok " + std::to_string(count) : "refused";
    if (!reason.empty())
        text += " (" + reason + ")";
    return text;
}

} // namespace

Connection::Connection(int fd, uint64_t id, RequestDispatcher& dispatcher, bool verbose)
    : m_fd(fd), m_id(id), m_client(PeerProcess(fd)), m_dispatcher(dispatcher), m_verbose(verbose),
      m_reader(fd) {}

void Connection::run() {
    if (!open())
        return;
    uint8_t op = 0;
    try {
        // The loop ends on a failed or timed-out read of the operation byte, on a handler
        // returning false, or when m_stop is set.
        while (!m_stop && m_reader.readU8(&op) && serveOne(op)) {
        }
        if (m_verbose && m_reader.timedOut())
            log("idle", "connection closed");
    } catch (const std::exception& e) {
        // Out of memory, most likely: whatever the request held is released, the connection
        // goes, the settop stays, and the connection is closed to the others as any other.
        if (m_verbose) {
            // Building the line can throw again when memory is short; swallowing that keeps run()
            // going to the connectionClosed call below.
            try {
                VerboseLine("#" + std::to_string(m_id) + " " + e.what() + ": connection closed");
            } catch (...) {
            }
        }
    }
    // Reached after both a normal loop exit and a caught exception, so the dispatcher hears of the
    // close of an opened connection.
    m_dispatcher.connectionClosed(m_handle, m_id, m_client);
}

bool Connection::open() {
    uint8_t op = 0;
    uint8_t length = 0;
    std::string name;
    // A first byte other than OP_OPEN, or a short read, ends the connection with no reply at all.
    if (!m_reader.readU8(&op) || op != wire::OP_OPEN || !m_reader.readU8(&length))
        return false;
    name.resize(length);
    if (length && !m_reader.read(name.data(), length))
        return false;
    std::optional<HandleKind> kind = HandleKindFromName(name);
    // A known name the dispatcher refuses and an unknown name get the same OPEN_REFUSED byte; only
    // the log text tells them apart.
    const bool faulted = kind.has_value() && !m_dispatcher.opens(kind.value());
    const bool opened = kind.has_value() && !faulted;
    uint8_t reply = opened ? wire::OPEN_OK : wire::OPEN_REFUSED;
    if (m_verbose)
        VerboseLine("#" + std::to_string(m_id) + " open \"" + name + "\" -> " +
                    (opened    ? "ok"
                     : faulted ? "refused (fault)"
                               : "refused (no such pipe)"));
    if (!opened) {
        SendAll(m_fd, &reply, 1);
        return false;
    }
    m_handle = kind.value();
    // The dispatcher is told of the open before OPEN_OK goes out; if that reply cannot be sent,
    // the registration is undone below.
    m_dispatcher.connectionOpened(m_handle, m_id, m_client);
    if (SendAll(m_fd, &reply, 1))
        return true;
    m_dispatcher.connectionClosed(m_handle, m_id, m_client);
    return false;
}

bool Connection::serveOne(uint8_t op) {
    switch (op) {
    case wire::OP_CONTROL_OUT:
        return controlOut();
    case wire::OP_CONTROL_IN:
        return controlIn();
    case wire::OP_WRITE:
        return write();
    case wire::OP_READ:
        return read();
    case wire::OP_RESET:
        return reset();
    default:
        if (m_verbose)
            log("operation byte " + std::to_string(op), "connection closed");
        return false;
    }
}

// Replies are one status byte and a little-endian count, for example status 1, count 3 gives 01 03
// 00 00 00, followed by the count's bytes, if any.
bool Connection::replyStatus(uint8_t status, uint32_t count, const std::vector<uint8_t>* bytes) {
    uint8_t head[5];
    head[0] = status;
    PutLe32(head + 1, count);
    if (!bytes || bytes->empty())
        return SendAll(m_fd, head, sizeof head);
    // One send for the whole reply: the header goes in front of the bytes.
    m_reply.insert(m_reply.begin(), head, head + sizeof head);
    bool sent = SendAll(m_fd, m_reply.data(), m_reply.size());
    // m_reply is restored to the payload alone even when the send failed, since it is reused for
    // the next reply.
    m_reply.erase(m_reply.begin(), m_reply.begin() + sizeof head);
    return sent;
}

bool Connection::controlOut() {
    uint32_t code = 0;
    uint32_t length = 0;
    if (!m_reader.readLe32(&code) || !m_reader.readLe32(&length))
        return false;
    ControlResult result;
    // A refused payload is still consumed with skip so that the next operation byte stays framed;
    // the reply reports failure with count 0.
    if (length > MAX_PAYLOAD || m_handle != HandleKind::Device) {
        if (!m_reader.skip(length))
            return false;
        result.reason = length > MAX_PAYLOAD ? "payload too large" : "not a device handle";
    } else {
        std::span<const uint8_t> payload;
        // An empty span from take for a nonzero length is treated as a lost connection; a zero
        // length passes an empty payload without reading.
        if (length && (payload = m_reader.take(length)).empty())
            return false;
        result = m_dispatcher.controlOut(code, payload, m_client);
    }
    if (m_verbose)
        log("Q " + RequestName(code) + " " + std::to_string(length),
            Outcome(result.ok, result.count, result.reason));
    return replyStatus(result.ok ? 1 : 0, result.count);
}

bool Connection::controlIn() {
    uint32_t code = 0;
    uint32_t length = 0;
    if (!m_reader.readLe32(&code) || !m_reader.readLe32(&length))
        return false;
    ControlResult result;
    // Cleared first so that bytes left from an earlier reply are never sent with this one.
    m_reply.clear();
    if (m_handle == HandleKind::Device)
        result = m_dispatcher.controlIn(code, length, m_reply);
    else
        result.reason = "not a device handle";
    if (m_verbose)
        log("G " + RequestName(code) + " " + std::to_string(length),
            Outcome(result.ok, result.count, result.reason));
    return replyStatus(result.ok ? 1 : 0, result.count, &m_reply);
}

bool Connection::write() {
    uint32_t length = 0;
    if (!m_reader.readLe32(&length))
        return false;
    PipeWriteResult result;
    // Only the Led and BulkOut handles accept writes; an oversized write is read past just as in
    // controlOut.
    if (length > MAX_PAYLOAD || (m_handle != HandleKind::Led && m_handle != HandleKind::BulkOut)) {
        if (!m_reader.skip(length))
            return false;
        result.reason = length > MAX_PAYLOAD ? "payload too large" : "not a pipe to write";
    } else {
        std::span<const uint8_t> data;
        if (length && (data = m_reader.take(length)).empty())
            return false;
        result = m_dispatcher.pipeWrite(m_handle, m_id, m_client, data);
    }
    if (m_verbose)
        log("W " + std::to_string(length), result.pullCable
                                               ? std::string("unplugged (fault)")
                                               : Outcome(result.ok, result.written, result.reason));
    if (result.pullCable) {
        // The cable goes before the answer: the writer sees its write fail.
        m_dispatcher.pullCable();
        m_stop = true;
        return false;
    }
    return replyStatus(result.ok ? 1 : 0, result.written);
}

bool Connection::read() {
    uint32_t maximum = 0;
    uint32_t timeoutMs = 0;
    if (!m_reader.readLe32(&maximum) || !m_reader.readLe32(&timeoutMs))
        return false;
    ReadResult result;
    m_reply.clear();
    // The size is refused before the dispatcher is called, so no reply buffer grows for it.
    if (maximum > MAX_PAYLOAD)
        result.reason = "read larger than the settop ever sends";
    else if (m_handle == HandleKind::Messages || m_handle == HandleKind::BulkIn)
        result = m_dispatcher.pipeRead(m_handle, m_id, maximum, timeoutMs, m_reply,
                                       [this] { return peerGone(); });
    else
        result.reason = "not a pipe to read";
    if (m_verbose) {
        // Indexed by the numeric status, so the status must be 0, 1 or 2 for this lookup to stay
        // in range.
        static constexpr std::array<std::string_view, 3> STATUS_TEXT = {"data", "time-out",
                                                                        "error"};
        std::string outcome = std::string(STATUS_TEXT[static_cast<size_t>(result.status)]) + " " +
                              std::to_string(result.count);
        if (!result.reason.empty())
            outcome += " (" + result.reason + ")";
        log("R " + std::to_string(maximum) + " " + std::to_string(timeoutMs) + "ms", outcome);
    }
    // Unlike the other replies, the first byte here is the ReadResult status value, not a 1 or 0
    // ok flag.
    return replyStatus(static_cast<uint8_t>(result.status), result.count, &m_reply);
}

bool Connection::reset() {
    // The device handle has no pipe to reset; for the other handles, the dispatcher decides.
    bool ok = m_handle != HandleKind::Device && m_dispatcher.resetPipe(m_handle);
    if (m_verbose)
        log("Z", ok ? "ok" : "refused (not a pipe)");
    uint8_t reply = ok ? 1 : 0;
    return SendAll(m_fd, &reply, 1);
}

// A zero-timeout poll that returns at once; it is true only when the socket reports a hang-up, a
// read hang-up or an error.
bool Connection::peerGone() const {
    pollfd p{m_fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Lines read "#<id> <handle name> <request> -> <outcome>", so each line can be matched to its
// connection.
void Connection::log(const std::string& request, const std::string& outcome) const {
    VerboseLine("#" + std::to_string(m_id) + " " + std::string(HandleName(m_handle)) + " " +
                request + " -> " + outcome);
}

} // namespace revazavu::sim
