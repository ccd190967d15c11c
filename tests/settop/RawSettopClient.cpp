/*
 * A blocking Unix-socket client that speaks the settop simulator's byte protocol directly. Each
 * request is an opcode letter followed by little-endian fields. Most replies are a status byte and
 * a 32-bit little-endian count, which may be followed by that many bytes. connect must come first;
 * each request method then sends a whole request and reads its reply in order on the one
 * descriptor, which the object owns alone and hands over on move. Failures surface as false or
 * nullopt.
 */
#include "RawSettopClient.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace revazavu::simtest {
namespace {

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void Le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

RawSettopClient::~RawSettopClient() {
    close();
}

// The moved-from object is left with -1, so its destructor closes nothing and the descriptor is
// closed exactly once.
RawSettopClient::RawSettopClient(RawSettopClient&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

RawSettopClient& RawSettopClient::operator=(RawSettopClient&& other) noexcept {
    // Without the self-check, close() would shut the very descriptor it is about to keep.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool RawSettopClient::connect(const std::string& socketPath, int timeoutMs) {
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating null, which the memcpy of size() + 1 bytes
    // copies.
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    if (timeoutMs > 0) {
        // 2500 ms, for example, becomes 2 s and 500000 µs. With these limits, a stalled peer makes
        // send and recv fail instead of blocking; a timeoutMs of 0 or less leaves them blocking.
        const timeval limit{timeoutMs / 1000, timeoutMs % 1000 * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    return true;
}

bool RawSettopClient::open(const std::string& socketPath, const std::string& name, uint8_t* reply) {
    if (!connect(socketPath))
        return false;
    std::vector<uint8_t> request = {'O', static_cast<uint8_t>(name.size())};
    request.insert(request.end(), name.begin(), name.end());
    uint8_t answer = 0xFF;
    // Any failure to send or to get the single answer byte closes the connection, so a failed open
    // never leaves a half-used socket.
    if (!sendRaw(request) || !receive(&answer, 1)) {
        close();
        return false;
    }
    // The caller receives the answer byte even when it is a refusal; any nonzero answer then
    // closes the connection and returns false.
    if (reply)
        *reply = answer;
    if (answer != 0) {
        close();
        return false;
    }
    return true;
}

void RawSettopClient::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RawSettopClient::sendRaw(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        // With MSG_NOSIGNAL, a peer that has closed makes send fail with EPIPE instead of raising
        // SIGPIPE, which would end the test process.
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    // Returns false when there is no connection, even for an empty request.
    return m_fd >= 0;
}

bool RawSettopClient::receive(void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        // Partial reads accumulate until all n bytes arrive; 0 (peer closed) or an error,
        // including a timeout from SO_RCVTIMEO, returns false.
        ssize_t got = ::recv(m_fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

std::optional<std::vector<uint8_t>> RawSettopClient::receiveRaw(size_t n) {
    std::vector<uint8_t> bytes(n);
    if (m_fd < 0 || !receive(bytes.data(), n))
        return std::nullopt;
    return bytes;
}

std::optional<RawReply> RawSettopClient::statusReply(bool withBytes) {
    uint8_t head[5];
    if (m_fd < 0 || !receive(head, sizeof head))
        return std::nullopt;
    RawReply reply;
    reply.status = head[0];
    // Bytes 01 80 00 00 00, for example, give status 1 and count 128.
    reply.count = uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 |
                  uint32_t(head[4]) << 24;
    if (withBytes) {
        // With withBytes set, that many payload bytes follow the header; a count of 0 reads
        // nothing more.
        reply.bytes.resize(reply.count);
        if (reply.count && !receive(reply.bytes.data(), reply.count))
            return std::nullopt;
    }
    return reply;
}

std::optional<RawReply> RawSettopClient::control(uint32_t code,
                                                 const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> request = {'Q'};
    Le32(request, code);
    Le32(request, static_cast<uint32_t>(payload.size()));
    request.insert(request.end(), payload.begin(), payload.end());
    if (!sendRaw(request))
        return std::nullopt;
    // Replies to 'Q' and 'W' carry only the header; those to 'G' and 'R' also carry count bytes.
    return statusReply(false);
}

std::optional<RawReply> RawSettopClient::controlRead(uint32_t code, uint32_t length) {
    std::vector<uint8_t> request = {'G'};
    Le32(request, code);
    Le32(request, length);
    if (!sendRaw(request))
        return std::nullopt;
    return statusReply(true);
}

std::optional<RawReply> RawSettopClient::write(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> request = {'W'};
    Le32(request, static_cast<uint32_t>(data.size()));
    request.insert(request.end(), data.begin(), data.end());
    if (!sendRaw(request))
        return std::nullopt;
    return statusReply(false);
}

std::optional<RawReply> RawSettopClient::read(uint32_t maximum, uint32_t timeoutMs) {
    std::vector<uint8_t> request = {'R'};
    Le32(request, maximum);
    Le32(request, timeoutMs);
    if (!sendRaw(request))
        return std::nullopt;
    return statusReply(true);
}

std::optional<uint8_t> RawSettopClient::reset() {
    uint8_t ok = 0;
    if (!sendRaw({'Z'}) || !receive(&ok, 1))
        return std::nullopt;
    // The reset reply is a single byte, returned raw.
    return ok;
}

bool RawSettopClient::closedByPeer(int timeoutMs) {
    if (m_fd < 0)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    // A poll that times out with nothing readable means the peer is still connected.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    uint8_t byte;
    // MSG_PEEK leaves any pending byte unread; 0 (orderly close) or an error counts as closed,
    // while waiting data means still open.
    return ::recv(m_fd, &byte, 1, MSG_PEEK) <= 0;
}

} // namespace revazavu::simtest
