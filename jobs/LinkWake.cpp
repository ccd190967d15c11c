#include "jobs/LinkWake.h"

namespace revazavu {
namespace {

// A stop clears the running flag without a word to this object; a pause sees it this soon.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

} // namespace

void LinkWake::request() {
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_all();
}

void LinkWake::pause(std::chrono::milliseconds length, const std::atomic<uint8_t>& running) {
    const auto until = std::chrono::steady_clock::now() + length;
    std::unique_lock lock(m_mutex);
    while (running && !m_requested) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            break;
        m_wake.wait_until(lock, std::min(until, now + kStopPoll));
    }
    m_requested = false;
}

void LinkWake::setListener(Listener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void LinkWake::reported(bool connected) {
    std::lock_guard lock(m_mutex);
    if (m_lastReport == connected)
        return;
    m_lastReport = connected;
    if (m_listener)
        m_listener(connected);
}

} // namespace revazavu
