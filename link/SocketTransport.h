#pragma once
// The simulator's transport: one Unix stream connection per open device or pipe.

#include "link/Transport.h"

#include <memory>
#include <string>
#include <string_view>

namespace revazavu {

class SocketTransport final : public Transport {
public:
    // Connects to `socketPath` and opens `name` ("" = the device, else "PIPE00".."PIPE03").
    // Null when nothing listens there or the settop refuses.
    static std::unique_ptr<SocketTransport> open(const std::string& socketPath,
                                                 std::string_view name);
    ~SocketTransport() override;

    IoResult controlOut(uint32_t requestCode, std::span<const uint8_t> payload) override;
    IoResult controlIn(uint32_t requestCode, std::span<uint8_t> reply) override;
    IoResult read(std::span<uint8_t> buffer, uint32_t timeoutMs) override;
    IoResult write(std::span<const uint8_t> data, uint32_t timeoutMs) override;
    bool resetPipe() override;

private:
    explicit SocketTransport(int fd) : m_fd(fd) {}
    bool sendAll(const void* data, size_t size);
    // The request's head and its payload (at most 16 + 4,096 bytes go out in one send).
    bool sendRequest(std::span<const uint8_t> head, std::span<const uint8_t> payload);
    bool receiveAll(void* data, size_t size);
    // Reads the common "u8 status, u32 count" reply head.
    bool receiveHead(uint8_t& status, uint32_t& count);
    IoResult lost();

    int m_fd = -1;
    bool m_broken = false; // the connection is out of step or gone: every later call fails
};

} // namespace revazavu
