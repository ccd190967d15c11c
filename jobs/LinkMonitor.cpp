/*
 * Implements the shared link word's guarded transitions, the mutex-guarded error text and the
 * acknowledgement signal. Each AckSignal setter changes its flag under the mutex before notifying.
 * A waiter that tests its predicate under the same mutex therefore cannot miss a raise, a vanish
 * or a wake that falls between its test and its sleep.
 */
#include "jobs/LinkMonitor.h"

namespace revazavu {

bool IsAcknowledgedKind(uint8_t kind) {
    return kind == JOB_MP3 || kind == JOB_PROGRAM || kind == JOB_DVD || kind == JOB_PICTURE ||
           kind == JOB_DEMO;
}

bool HasPrefixBlock(uint8_t kind) {
    return kind == JOB_MP3 || kind == JOB_PICTURE;
}

void LinkMonitor::setLinkStateUnlessEnded(int32_t state) {
    int32_t current = linkState.load();
    // On failure compare_exchange_weak reloads current, so an end state written by another thread
    // in the meantime ends the loop and stays in place; spurious failures only retry.
    while (current != ST_DONE && current != ST_FAILED &&
           !linkState.compare_exchange_weak(current, state)) {
    }
}

bool LinkMonitor::consumeEndState(int32_t endState) {
    // The exchange happens only while the word still holds endState; a second caller then finds
    // ST_IDLE and gets false.
    return linkState.compare_exchange_strong(endState, ST_IDLE);
}

void ErrorText::set(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_text = text;
}

std::string ErrorText::get() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

std::string ErrorText::take() {
    std::lock_guard lock(m_mutex);
    // The swap hands over the text and leaves " ", the value meaning no reason.
    std::string text(" ");
    text.swap(m_text);
    return text;
}

void AckSignal::raise() {
    {
        std::lock_guard lock(m_mutex);
        ackFlag = 1;
    }
    m_cv.notify_all();
}

void AckSignal::wake() {
    { std::lock_guard lock(m_mutex); }
    m_cv.notify_all();
}

void AckSignal::markVanished() {
    {
        std::lock_guard lock(m_mutex);
        vanished = true;
    }
    m_cv.notify_all();
}

void AckSignal::reset() {
    vanished = false;
    ackFlag = 0;
    ackWaitCount = 0;
}

bool AckSignal::wait(const std::atomic<uint8_t>& keepWaiting) {
    // 10 ms times 401 steps gives a limit of 4,010 ms.
    return waitFor(keepWaiting, STEP * (MAX_WAIT_STEPS + 1));
}

bool AckSignal::waitFor(const std::atomic<uint8_t>& keepWaiting, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + limit;
    std::unique_lock lock(m_mutex);
    m_cv.wait_until(lock, deadline, [&] { return ackFlag != 0 || keepWaiting == 0 || vanished; });
    const auto waited = Clock::now() - start;
    m_totalWaitNs += std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
    // Whole steps, rounded down: a wait of 25 ms counts 2, and a wait that runs to the full 4,010
    // ms counts 401.
    ackWaitCount = static_cast<int32_t>(waited / STEP);
    // The result is the flag alone, so a stop, a vanished settop or a time-out all return false.
    return ackFlag != 0;
}

} // namespace revazavu
