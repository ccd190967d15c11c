#pragma once
// The settop's 8-byte messages waiting on "PIPE00":
//   0 u32 big-endian value (bytes received so far) | 4 u8 code | 5..7 zero
// Codes: 1 acknowledgement, 2 error, 3 second error, 4 busy. Each read takes one message.
// A message may be held back (a late acknowledgement); the queue keeps its order.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace revazavu::sim {

inline constexpr uint8_t MSG_ACK = 1;
inline constexpr uint8_t MSG_ERROR = 2;
inline constexpr uint8_t MSG_ERROR_SECOND = 3;
inline constexpr uint8_t MSG_BUSY = 4;

using SettopMessage = std::array<uint8_t, 8>;

class MessageQueue {
public:
    enum class Take { Message, Timeout, Gone };

    void push(uint32_t value, uint8_t code, uint32_t delayMs = 0);
    // Waits at most `timeoutMs` (0: for ever) for a message that is due. Gone when the queue
    // was closed meanwhile or `peerGone` says the reader went away.
    Take take(uint32_t timeoutMs, SettopMessage& out, const std::function<bool()>& peerGone);
    // Drops what is waiting (the transfer it belonged to was abandoned).
    void clear();
    // A closed queue drops new messages and wakes every reader with Gone.
    void close();
    void open();

    // Every message ever queued, in order.
    std::vector<SettopMessage> history() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        SettopMessage bytes;
        Clock::time_point due;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Pending> m_pending;
    std::vector<SettopMessage> m_history;
    uint64_t m_generation = 0; // bumped by close(): readers of an older cable give up
    bool m_closed = false;
};

} // namespace revazavu::sim
