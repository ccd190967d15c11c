/*
 * Keeps one loopback buffer and a read offset under one mutex. write replaces the buffer and wakes
 * readers through m_arrived. read hands out at most `maximum` bytes from the offset on, so a
 * 10-byte write read with a maximum of 4 comes back as 4, 4 and 2 bytes. setPlugged clears the
 * buffer and wakes waiters, which return Gone when unplugged. The LED state and the reset count
 * share the same mutex.
 */
#include "settop/TestPipes.h"

#include <algorithm>
#include <chrono>

namespace revazavu::sim {

bool TestPipes::write(std::span<const uint8_t> data) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_plugged)
            return false;
        m_loopback.assign(data.begin(), data.end());
        m_taken = 0;
    }
    m_arrived.notify_all();
    return true;
}

TestPipes::Take TestPipes::read(uint32_t maximum, uint32_t timeoutMs, std::vector<uint8_t>& out,
                                const std::function<bool()>& peerGone, bool corrupt) {
    using namespace std::chrono;
    out.clear();
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    std::unique_lock lock(m_mutex);
    // Short slices so a reader that left or a pulled cable ends a wait for ever too.
    while (m_plugged && m_taken == m_loopback.size()) {
        // peerGone runs with m_mutex held, so it must not call back into this object.
        if (peerGone && peerGone())
            return Take::Gone;
        auto until = steady_clock::now() + milliseconds(100);
        // With timeoutMs set to 0 there is no deadline, and the wait goes on in 100 ms steps until
        // data comes, the cable is pulled or peerGone says so.
        if (timeoutMs) {
            if (steady_clock::now() >= deadline)
                return Take::Timeout;
            until = std::min(until, deadline);
        }
        m_arrived.wait_until(lock, until);
    }
    if (!m_plugged)
        return Take::Gone;
    const size_t n = std::min<size_t>(maximum, m_loopback.size() - m_taken);
    const auto from = m_loopback.begin() + static_cast<std::ptrdiff_t>(m_taken);
    out.assign(from, from + static_cast<std::ptrdiff_t>(n));
    m_taken += n;
    if (corrupt && !out.empty())
        out[0] = static_cast<uint8_t>(~out[0]);
    return Take::Data;
}

bool TestPipes::setLeds(std::span<const uint8_t> data, std::string* shown) {
    if (data.size() != LED_BUFFER_SIZE)
        return false;
    std::lock_guard lock(m_mutex);
    // Only the low four bits of the first byte count: 0x05 shows as "LEDs D1 D3", and 0 shows as
    // "LEDs off".
    m_leds = data[0] & 0x0f;
    std::string text;
    for (int led = 0; led < 4; ++led)
        if (m_leds & (1u << led))
            text += (text.empty() ? "D" : " D") + std::to_string(led + 1);
    *shown = "LEDs " + (text.empty() ? std::string("off") : text);
    return true;
}

uint8_t TestPipes::leds() const {
    std::lock_guard lock(m_mutex);
    return m_leds;
}

void TestPipes::countReset() {
    std::lock_guard lock(m_mutex);
    ++m_resets;
}

uint32_t TestPipes::resets() const {
    std::lock_guard lock(m_mutex);
    return m_resets;
}

void TestPipes::setPlugged(bool plugged) {
    {
        std::lock_guard lock(m_mutex);
        m_plugged = plugged;
        m_loopback.clear();
        m_taken = 0;
    }
    m_arrived.notify_all();
}

} // namespace revazavu::sim
