/*
 * Keeps one byte buffer per socket, with the unread bytes between m_begin and m_end. read,
 * readLe32, take and skip all rely on fill, which compacts or enlarges the buffer and calls recv
 * until enough bytes are there. A span from take points into the buffer, so the next fill may move
 * it. SendAll is the sending side.
 */
#include "settop/SocketReader.h"

#include "settop/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace revazavu::sim {
namespace {

inline constexpr size_t INITIAL_BUFFER = 64 * 1024;

} // namespace

SocketReader::SocketReader(int fd) : m_fd(fd), m_buffer(INITIAL_BUFFER) {}

bool SocketReader::fill(size_t n) {
    if (m_end - m_begin >= n)
        return true;
    // Compaction happens only when n bytes would not fit behind m_begin. The buffer grows to
    // exactly n when n exceeds its size, for example to 100,000 bytes for such a take.
    if (m_begin + n > m_buffer.size()) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        if (n > m_buffer.size())
            m_buffer.resize(n);
    }
    while (m_end - m_begin < n) {
        // Each recv asks for the whole free tail, so surplus bytes stay buffered for later calls.
        ssize_t got = ::recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, 0);
        if (got > 0)
            m_end += static_cast<size_t>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else {
            // A closed peer (0) or any other error clears m_timedOut; only EAGAIN or EWOULDBLOCK
            // sets it.
            m_timedOut = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            return false;
        }
    }
    return true;
}

bool SocketReader::read(void* out, size_t n) {
    if (!fill(n))
        return false;
    std::memcpy(out, m_buffer.data() + m_begin, n);
    m_begin += n;
    return true;
}

bool SocketReader::readLe32(uint32_t* out) {
    uint8_t bytes[4];
    if (!read(bytes, 4))
        return false;
    *out = GetLe32(bytes);
    return true;
}

std::span<const uint8_t> SocketReader::take(size_t n) {
    if (n == 0 || !fill(n))
        return {};
    std::span<const uint8_t> out(m_buffer.data() + m_begin, n);
    m_begin += n;
    return out;
}

bool SocketReader::skip(uint64_t n) {
    while (n > 0) {
        // Skipping goes in buffer-sized steps, so the buffer never grows: 150,000 bytes on 65,536
        // go as 65,536, 65,536 and 18,928.
        size_t step = static_cast<size_t>(std::min<uint64_t>(n, m_buffer.size()));
        if (!fill(step))
            return false;
        m_begin += step;
        n -= step;
    }
    return true;
}

bool SendAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace revazavu::sim
