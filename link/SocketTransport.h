#pragma once
// The simulator's transport: one Unix stream connection per open device or pipe. Every wait
// has a limit and also ends when the calling thread's link interrupt fires.

#include "link/Transport.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace revazavu {

class SocketTransport final : public Transport {
public:
    // Connects to `socketPath` and opens `name` ("" = the device, else "PIPE00".."PIPE03").
    // Null when nothing listens there, the settop refuses or does not answer in time, or the
    // socket is served by another user (then `failure`, optional, is LinkError::ForeignPeer).
    static std::unique_ptr<SocketTransport>
    open(const std::string& socketPath, std::string_view name, LinkError* failure = nullptr);
    ~SocketTransport() override;

    IoResult controlOut(uint32_t requestCode, std::span<const uint8_t> payload) override;
    IoResult controlIn(uint32_t requestCode, std::span<uint8_t> reply) override;
    IoResult read(std::span<uint8_t> buffer, uint32_t timeoutMs) override;
    IoResult write(std::span<const uint8_t> data, uint32_t timeoutMs) override;
    bool resetPipe() override;

private:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Outcome { Done, TimedOut, Interrupted, Lost };

    explicit SocketTransport(int fd) : m_fd(fd) {}
    Outcome sendAll(const void* data, size_t size, Deadline deadline);
    // The request's head and its payload (at most 16 + 4,096 bytes go out in one send).
    Outcome sendRequest(std::span<const uint8_t> head, std::span<const uint8_t> payload,
                        Deadline deadline);
    Outcome receiveAll(void* data, size_t size, Deadline deadline);
    // Reads the common "u8 status, u32 count" reply head.
    Outcome receiveHead(uint8_t& status, uint32_t& count, Deadline deadline);
    // The connection is out of step after any of these: every later call fails.
    IoResult broken(Outcome why);
    IoResult refuseIfBroken() const { return {false, 0, m_brokenError}; }

    int m_fd = -1;
    bool m_broken = false;
    LinkError m_brokenError = LinkError::NoDevice; // what later calls report
};

} // namespace revazavu
