#include "link/SocketTransport.h"
#include "link/ByteOrder.h"

#include "link/LinkInterrupt.h"
#include "link/SocketWire.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace revazavu {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Requests stay below this size on the stack; larger payloads go out in a second send.
constexpr size_t kInlinePayload = 4096 + 16;
// Without an event descriptor the interrupt flag is looked at this often.
constexpr int kFlagPollMs = 50;

Clock::time_point After(uint32_t ms) {
    return Clock::now() + milliseconds(ms);
}

enum class Ready { Yes, TimedOut, Interrupted };

// Waits until `fd` is ready for `events` (or has hung up, which the next call then tells),
// the deadline passes, or this thread's link interrupt fires.
Ready WaitReady(int fd, short events, Clock::time_point deadline) {
    const LinkInterrupt* interrupt = ThisThreadsLinkInterrupt();
    for (;;) {
        if (interrupt && interrupt->triggered())
            return Ready::Interrupted;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Ready::TimedOut;
        int slice = static_cast<int>(std::min<long long>(left, 600000));
        if (interrupt && interrupt->fd() < 0)
            slice = std::min(slice, kFlagPollMs);
        pollfd fds[2] = {{fd, events, 0}, {interrupt ? interrupt->fd() : -1, POLLIN, 0}};
        const int n = ::poll(fds, 2, slice);
        if (n < 0 && errno != EINTR)
            return Ready::Yes; // let the transfer call report the descriptor's fault
        if (n > 0 && fds[1].revents != 0)
            return Ready::Interrupted;
        if (n > 0 && fds[0].revents != 0)
            return Ready::Yes;
    }
}

// A settop socket served by anyone but this user (or root) could be another user posing as
// the settop to collect what is sent to it.
bool PeerTrusted(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::getuid() || peer.uid == 0;
}

// Connects without blocking on a listener whose queue is full (a stopped settop's fills up).
bool Connect(int fd, const sockaddr_un& addr, Clock::time_point deadline) {
    const LinkInterrupt* interrupt = ThisThreadsLinkInterrupt();
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return true;
        if (errno == EINPROGRESS)
            return WaitReady(fd, POLLOUT, deadline) == Ready::Yes;
        if (errno != EAGAIN && errno != EINTR)
            return false;
        if (Clock::now() >= deadline || (interrupt && interrupt->triggered()))
            return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
}

} // namespace

std::unique_ptr<SocketTransport> SocketTransport::open(const std::string& socketPath,
                                                       std::string_view name, LinkError* failure) {
    LinkError scratch;
    failure = failure ? failure : &scratch;
    *failure = LinkError::NoDevice;
    sockaddr_un addr{};
    if (socketPath.size() >= sizeof(addr.sun_path) || name.size() > 255)
        return nullptr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
    const Deadline deadline = After(LINK_REPLY_LIMIT_MS);
    if (!Connect(fd, addr, deadline)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<SocketTransport> t(new SocketTransport(fd));
    if (!PeerTrusted(fd)) {
        *failure = LinkError::ForeignPeer;
        return nullptr;
    }
    std::array<uint8_t, 2 + 255> request{};
    request[0] = wire::OP_OPEN;
    request[1] = static_cast<uint8_t>(name.size());
    if (!name.empty())
        std::memcpy(request.data() + 2, name.data(), name.size());
    uint8_t reply = 0xFF;
    if (t->sendAll(request.data(), 2 + name.size(), deadline) != Outcome::Done ||
        t->receiveAll(&reply, 1, deadline) != Outcome::Done || reply != wire::OPEN_OK)
        return nullptr;
    *failure = LinkError::None;
    return t;
}

SocketTransport::~SocketTransport() {
    if (m_fd >= 0)
        ::close(m_fd); // never blocks: no lingering is asked for
}

SocketTransport::Outcome SocketTransport::sendAll(const void* data, size_t size,
                                                  Deadline deadline) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::send(m_fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Ready ready = WaitReady(m_fd, POLLOUT, deadline);
            if (ready == Ready::TimedOut)
                return Outcome::TimedOut;
            if (ready == Ready::Interrupted)
                return Outcome::Interrupted;
            continue;
        }
        if (n <= 0)
            return Outcome::Lost;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return Outcome::Done;
}

SocketTransport::Outcome SocketTransport::sendRequest(std::span<const uint8_t> head,
                                                      std::span<const uint8_t> payload,
                                                      Deadline deadline) {
    // One send for the head and a chunk-sized payload keeps a request to one message.
    if (payload.size() > kInlinePayload) {
        const Outcome sent = sendAll(head.data(), head.size(), deadline);
        return sent == Outcome::Done ? sendAll(payload.data(), payload.size(), deadline) : sent;
    }
    std::array<uint8_t, 16 + kInlinePayload> request;
    std::memcpy(request.data(), head.data(), head.size());
    if (!payload.empty())
        std::memcpy(request.data() + head.size(), payload.data(), payload.size());
    return sendAll(request.data(), head.size() + payload.size(), deadline);
}

SocketTransport::Outcome SocketTransport::receiveAll(void* data, size_t size, Deadline deadline) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::recv(m_fd, p, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Ready ready = WaitReady(m_fd, POLLIN, deadline);
            if (ready == Ready::TimedOut)
                return Outcome::TimedOut;
            if (ready == Ready::Interrupted)
                return Outcome::Interrupted;
            continue;
        }
        if (n <= 0)
            return Outcome::Lost;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return Outcome::Done;
}

SocketTransport::Outcome SocketTransport::receiveHead(uint8_t& status, uint32_t& count,
                                                      Deadline deadline) {
    uint8_t head[5];
    const Outcome got = receiveAll(head, sizeof(head), deadline);
    if (got != Outcome::Done)
        return got;
    status = head[0];
    count = le::Get32(head + 1);
    return Outcome::Done;
}

IoResult SocketTransport::broken(Outcome why) {
    m_broken = true;
    // A settop that went away is told apart from one that stopped answering (or a stop),
    // so that the user reads the right reason.
    m_brokenError = why == Outcome::Lost ? LinkError::NoDevice : LinkError::Failed;
    if (why == Outcome::TimedOut)
        return {false, 0, LinkError::Timeout};
    return {false, 0, m_brokenError};
}

IoResult SocketTransport::controlOut(uint32_t requestCode, std::span<const uint8_t> payload) {
    if (m_broken)
        return refuseIfBroken();
    const Deadline deadline = After(LINK_REPLY_LIMIT_MS);
    uint8_t head[9];
    head[0] = wire::OP_CONTROL_OUT;
    le::Put32(head + 1, requestCode);
    le::Put32(head + 5, static_cast<uint32_t>(payload.size()));
    Outcome got = sendRequest({head, sizeof(head)}, payload, deadline);
    uint8_t ok = 0;
    uint32_t count = 0;
    if (got == Outcome::Done)
        got = receiveHead(ok, count, deadline);
    if (got != Outcome::Done)
        return broken(got);
    if (ok != 1)
        return {false, 0, LinkError::Refused};
    return {true, count, LinkError::None};
}

IoResult SocketTransport::controlIn(uint32_t requestCode, std::span<uint8_t> reply) {
    if (m_broken)
        return refuseIfBroken();
    const Deadline deadline = After(LINK_REPLY_LIMIT_MS);
    uint8_t request[9];
    request[0] = wire::OP_CONTROL_IN;
    le::Put32(request + 1, requestCode);
    le::Put32(request + 5, static_cast<uint32_t>(reply.size()));
    uint8_t ok = 0;
    uint32_t count = 0;
    Outcome got = sendAll(request, sizeof(request), deadline);
    if (got == Outcome::Done)
        got = receiveHead(ok, count, deadline);
    if (got == Outcome::Done && count > reply.size())
        got = Outcome::Lost; // the settop broke its word; the stream can no longer be trusted
    if (got == Outcome::Done && count > 0)
        got = receiveAll(reply.data(), count, deadline);
    if (got != Outcome::Done)
        return broken(got);
    if (ok != 1)
        return {false, count, LinkError::Refused};
    return {true, count, LinkError::None};
}

IoResult SocketTransport::read(std::span<uint8_t> buffer, uint32_t timeoutMs) {
    if (m_broken)
        return refuseIfBroken();
    // The settop answers a timed read within its time-out; one that stays silent well beyond
    // it has hung. An untimed read waits as long as the settop has nothing to say.
    const Deadline deadline =
        timeoutMs != 0 ? After(std::min<uint32_t>(timeoutMs, 600000) + LINK_REPLY_LIMIT_MS)
                       : Deadline::max();
    uint8_t request[9];
    request[0] = wire::OP_READ;
    le::Put32(request + 1, static_cast<uint32_t>(buffer.size()));
    le::Put32(request + 5, timeoutMs);
    uint8_t status = 0;
    uint32_t count = 0;
    Outcome got = sendAll(request, sizeof(request), After(LINK_REPLY_LIMIT_MS));
    if (got == Outcome::Done)
        got = receiveHead(status, count, deadline);
    if (got == Outcome::Done && count > buffer.size())
        got = Outcome::Lost;
    if (got == Outcome::Done && count > 0)
        got = receiveAll(buffer.data(), count, deadline);
    if (got != Outcome::Done)
        return broken(got);
    if (status == wire::READ_DATA)
        return {true, count, LinkError::None};
    if (status == wire::READ_TIMEOUT)
        return {false, count, LinkError::Timeout};
    return {false, count, LinkError::Failed};
}

IoResult SocketTransport::write(std::span<const uint8_t> data, uint32_t timeoutMs) {
    if (m_broken)
        return refuseIfBroken();
    // The settop takes a write as a whole and then answers; its time-out is the caller's,
    // or the link's own when the caller gives none.
    const Deadline deadline =
        After(timeoutMs != 0 ? std::max(timeoutMs, LINK_REPLY_LIMIT_MS) : LINK_REPLY_LIMIT_MS);
    uint8_t head[5];
    head[0] = wire::OP_WRITE;
    le::Put32(head + 1, static_cast<uint32_t>(data.size()));
    Outcome got = sendRequest({head, sizeof(head)}, data, deadline);
    uint8_t ok = 0;
    uint32_t count = 0;
    if (got == Outcome::Done)
        got = receiveHead(ok, count, deadline);
    if (got != Outcome::Done)
        return broken(got);
    if (ok != 1)
        return {false, count, LinkError::Failed};
    return {true, count, LinkError::None};
}

bool SocketTransport::resetPipe() {
    if (m_broken)
        return false;
    const Deadline deadline = After(LINK_REPLY_LIMIT_MS);
    uint8_t op = wire::OP_RESET;
    uint8_t ok = 0;
    Outcome got = sendAll(&op, 1, deadline);
    if (got == Outcome::Done)
        got = receiveAll(&ok, 1, deadline);
    if (got != Outcome::Done) {
        broken(got);
        return false;
    }
    return ok == 1;
}

} // namespace revazavu
