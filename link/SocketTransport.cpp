#include "link/SocketTransport.h"
#include "link/ByteOrder.h"

#include "link/SocketWire.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace revazavu {
namespace {

// Requests stay below this size on the stack; larger payloads go out in a second send.
constexpr size_t kInlinePayload = 4096 + 16;

} // namespace

std::unique_ptr<SocketTransport> SocketTransport::open(const std::string& socketPath,
                                                       std::string_view name) {
    sockaddr_un addr{};
    if (socketPath.size() >= sizeof(addr.sun_path) || name.size() > 255)
        return nullptr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<SocketTransport> t(new SocketTransport(fd));
    std::array<uint8_t, 2 + 255> request{};
    request[0] = wire::OP_OPEN;
    request[1] = static_cast<uint8_t>(name.size());
    if (!name.empty())
        std::memcpy(request.data() + 2, name.data(), name.size());
    uint8_t reply = 0xFF;
    if (!t->sendAll(request.data(), 2 + name.size()) || !t->receiveAll(&reply, 1) ||
        reply != wire::OPEN_OK)
        return nullptr;
    return t;
}

SocketTransport::~SocketTransport() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SocketTransport::sendAll(const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::send(m_fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SocketTransport::sendRequest(std::span<const uint8_t> head, std::span<const uint8_t> payload) {
    // One send for the head and a chunk-sized payload keeps a request to one message.
    if (payload.size() > kInlinePayload)
        return sendAll(head.data(), head.size()) && sendAll(payload.data(), payload.size());
    std::array<uint8_t, 16 + kInlinePayload> request;
    std::memcpy(request.data(), head.data(), head.size());
    if (!payload.empty())
        std::memcpy(request.data() + head.size(), payload.data(), payload.size());
    return sendAll(request.data(), head.size() + payload.size());
}

bool SocketTransport::receiveAll(void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::recv(m_fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SocketTransport::receiveHead(uint8_t& status, uint32_t& count) {
    uint8_t head[5];
    if (!receiveAll(head, sizeof(head)))
        return false;
    status = head[0];
    count = le::Get32(head + 1);
    return true;
}

IoResult SocketTransport::lost() {
    m_broken = true;
    return {false, 0, LinkError::NoDevice};
}

IoResult SocketTransport::controlOut(uint32_t requestCode, std::span<const uint8_t> payload) {
    if (m_broken)
        return {false, 0, LinkError::NoDevice};
    uint8_t head[9];
    head[0] = wire::OP_CONTROL_OUT;
    le::Put32(head + 1, requestCode);
    le::Put32(head + 5, static_cast<uint32_t>(payload.size()));
    const bool sent = sendRequest({head, sizeof(head)}, payload);
    uint8_t ok = 0;
    uint32_t count = 0;
    if (!sent || !receiveHead(ok, count))
        return lost();
    if (ok != 1)
        return {false, 0, LinkError::Refused};
    return {true, count, LinkError::None};
}

IoResult SocketTransport::controlIn(uint32_t requestCode, std::span<uint8_t> reply) {
    if (m_broken)
        return {false, 0, LinkError::NoDevice};
    uint8_t request[9];
    request[0] = wire::OP_CONTROL_IN;
    le::Put32(request + 1, requestCode);
    le::Put32(request + 5, static_cast<uint32_t>(reply.size()));
    uint8_t ok = 0;
    uint32_t count = 0;
    if (!sendAll(request, sizeof(request)) || !receiveHead(ok, count))
        return lost();
    if (count > reply.size())
        return lost(); // the settop broke its word; the stream can no longer be trusted
    if (count > 0 && !receiveAll(reply.data(), count))
        return lost();
    if (ok != 1)
        return {false, count, LinkError::Refused};
    return {true, count, LinkError::None};
}

IoResult SocketTransport::read(std::span<uint8_t> buffer, uint32_t timeoutMs) {
    if (m_broken)
        return {false, 0, LinkError::NoDevice};
    uint8_t request[9];
    request[0] = wire::OP_READ;
    le::Put32(request + 1, static_cast<uint32_t>(buffer.size()));
    le::Put32(request + 5, timeoutMs);
    uint8_t status = 0;
    uint32_t count = 0;
    if (!sendAll(request, sizeof(request)))
        return lost();
    // The settop answers a timed read within its time-out; a settop that stays silent well
    // beyond it has hung, which the caller must see as a lost device rather than wait for ever.
    if (timeoutMs != 0) {
        pollfd p{m_fd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, static_cast<int>(std::min<uint32_t>(timeoutMs, 600000)) + 5000);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return lost();
    }
    if (!receiveHead(status, count))
        return lost();
    if (count > buffer.size())
        return lost();
    if (count > 0 && !receiveAll(buffer.data(), count))
        return lost();
    if (status == wire::READ_DATA)
        return {true, count, LinkError::None};
    if (status == wire::READ_TIMEOUT)
        return {false, count, LinkError::Timeout};
    return {false, count, LinkError::Failed};
}

IoResult SocketTransport::write(std::span<const uint8_t> data, uint32_t /*timeoutMs*/) {
    if (m_broken)
        return {false, 0, LinkError::NoDevice};
    uint8_t head[5];
    head[0] = wire::OP_WRITE;
    le::Put32(head + 1, static_cast<uint32_t>(data.size()));
    const bool sent = sendRequest({head, sizeof(head)}, data);
    uint8_t ok = 0;
    uint32_t count = 0;
    if (!sent || !receiveHead(ok, count))
        return lost();
    if (ok != 1)
        return {false, count, LinkError::Failed};
    return {true, count, LinkError::None};
}

bool SocketTransport::resetPipe() {
    if (m_broken)
        return false;
    uint8_t op = wire::OP_RESET;
    uint8_t ok = 0;
    if (!sendAll(&op, 1) || !receiveAll(&ok, 1)) {
        lost();
        return false;
    }
    return ok == 1;
}

} // namespace revazavu
