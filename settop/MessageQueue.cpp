/*
 * Holds the settop's 8-byte messages for readers of the message pipe and keeps a bounded record of
 * every message pushed. push queues a message with an optional due time, and take blocks until the
 * front message is due. One mutex guards all state, and the condition variable wakes readers on
 * each push and close. A generation counter bumped by close lets a waiting reader see that the
 * cable went away even if open follows before it wakes.
 */
#include "settop/MessageQueue.h"

#include "settop/ByteOrder.h"

namespace revazavu::sim {
namespace {

// A reader nobody serves any more must not pin messages for ever.
inline constexpr size_t MAX_PENDING = 1024;
// Enough for the inspection of any test run; a long-running settop forgets the oldest half.
inline constexpr size_t MAX_HISTORY = 1 << 16;
// How often a reader that waits looks whether its client hung up.
inline constexpr auto PEER_CHECK = std::chrono::milliseconds(200);

} // namespace

void MessageQueue::push(uint32_t value, uint8_t code, uint32_t delayMs) {
    // The value goes big-endian into bytes 0..3 and the code into byte 4, and bytes 5..7 stay
    // zero: push(65536, MSG_ACK) gives 00 01 00 00 01 00 00 00.
    SettopMessage bytes{};
    PutBe32(bytes.data(), value);
    bytes[4] = code;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        if (m_history.size() == MAX_HISTORY)
            m_history.erase(m_history.begin(), m_history.begin() + MAX_HISTORY / 2);
        m_history.push_back(bytes);
        if (m_pending.size() == MAX_PENDING)
            m_pending.pop_front();
        m_pending.push_back({bytes, Clock::now() + std::chrono::milliseconds(delayMs)});
    }
    m_changed.notify_all();
}

MessageQueue::Take MessageQueue::take(uint32_t timeoutMs, SettopMessage& out,
                                      const std::function<bool()>& peerGone) {
    const bool forever = timeoutMs == 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_mutex);
    const uint64_t generation = m_generation;
    for (;;) {
        if (m_closed || m_generation != generation)
            return Take::Gone;
        Clock::time_point now = Clock::now();
        // Only the front is examined, so a held-back message also holds back everything pushed
        // after it, which keeps the order.
        if (!m_pending.empty() && m_pending.front().due <= now) {
            out = m_pending.front().bytes;
            m_pending.pop_front();
            return Take::Message;
        }
        if (!forever && now >= deadline)
            return Take::Timeout;
        // Sleeps until the earliest of the next peer check, the deadline and the front's due time;
        // with a 500 ms timeout and a message due in 50 ms it wakes after 50 ms.
        Clock::time_point wake = now + PEER_CHECK;
        if (!forever && deadline < wake)
            wake = deadline;
        if (!m_pending.empty() && m_pending.front().due < wake)
            wake = m_pending.front().due;
        m_changed.wait_until(lock, wake);
        if (peerGone && peerGone())
            return Take::Gone;
    }
}

void MessageQueue::clear() {
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}

void MessageQueue::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        ++m_generation;
        // Readers still waiting see the bumped generation and return Gone; the history is kept.
        m_pending.clear();
    }
    m_changed.notify_all();
}

void MessageQueue::open() {
    std::lock_guard lock(m_mutex);
    m_closed = false;
}

std::vector<SettopMessage> MessageQueue::history() const {
    std::lock_guard lock(m_mutex);
    return m_history;
}

} // namespace revazavu::sim
