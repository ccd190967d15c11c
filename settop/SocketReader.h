#pragma once
// Buffered reading from one connected socket: a request's fixed fields and its payload come
// out of one buffer that a single recv loop fills, so a 4,096-byte chunk costs no more
// system calls than the kernel needs to hand it over.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace revazavu::sim {

class SocketReader {
public:
    explicit SocketReader(int fd);

    // Exactly `n` bytes, or false when the peer closed or the socket failed.
    bool read(void* out, size_t n);
    bool readU8(uint8_t* out) { return read(out, 1); }
    bool readLe32(uint32_t* out);
    // `n` contiguous bytes that stay valid until the next call; empty on failure (and for 0).
    std::span<const uint8_t> take(size_t n);
    // Reads and forgets `n` bytes.
    bool skip(uint64_t n);
    // The last failure was the socket's receive time-out: the client stayed silent.
    bool timedOut() const { return m_timedOut; }

private:
    // Makes at least `n` bytes available from m_begin on.
    bool fill(size_t n);

    int m_fd;
    std::vector<uint8_t> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_timedOut = false;
};

// Sends every byte (retrying short sends); false when the peer is gone.
bool SendAll(int fd, const void* data, size_t n);

} // namespace revazavu::sim
