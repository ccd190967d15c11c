#pragma once
// A client of the settop socket protocol written from the protocol page alone: one
// connection is one open handle, integers little-endian, one reply per request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace revazavu::simtest {

struct RawReply {
    uint8_t status = 0; // ok flag (1/0) or, for reads, 0 data / 1 time-out / 2 error
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
};

class RawSettopClient {
public:
    RawSettopClient() = default;
    ~RawSettopClient();
    RawSettopClient(RawSettopClient&& other) noexcept;
    RawSettopClient& operator=(RawSettopClient&& other) noexcept;

    // Connects and opens `name` ("" for the device). The open reply byte goes to `reply`;
    // false when the connection or the open fails.
    bool open(const std::string& socketPath, const std::string& name, uint8_t* reply = nullptr);
    // Only the connection, for tests that send the open message themselves. With a
    // `timeoutMs`, neither the connect (to a full backlog) nor a later reply waits longer.
    bool connect(const std::string& socketPath, int timeoutMs = 0);
    void close();
    bool connected() const { return m_fd >= 0; }

    // Each returns nothing when the connection broke before a whole reply came.
    std::optional<RawReply> control(uint32_t code, const std::vector<uint8_t>& payload);
    std::optional<RawReply> controlRead(uint32_t code, uint32_t length);
    std::optional<RawReply> write(const std::vector<uint8_t>& data);
    std::optional<RawReply> read(uint32_t maximum, uint32_t timeoutMs);
    std::optional<uint8_t> reset();

    bool sendRaw(const std::vector<uint8_t>& bytes);
    std::optional<std::vector<uint8_t>> receiveRaw(size_t n);
    // True when the settop closed the connection within `timeoutMs`.
    bool closedByPeer(int timeoutMs);

private:
    bool receive(void* out, size_t n);
    std::optional<RawReply> statusReply(bool withBytes);

    int m_fd = -1;
};

} // namespace revazavu::simtest
