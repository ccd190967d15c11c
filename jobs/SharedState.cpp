/*
 * Defines the shared atomics and their helpers. SetLinkStateUnlessEnded changes the link state
 * through a compare-exchange loop. ErrorText keeps a failure reason behind a mutex. AckSignal lets
 * a worker sleep on a condition variable until g_ackFlag is raised, its keep-waiting flag drops,
 * or the limit passes.
 */
#include "jobs/SharedState.h"

namespace revazavu {

std::atomic<uint8_t> g_jobKind{JOB_NONE};
std::atomic<int32_t> g_linkState{ST_IDLE};
std::atomic<int32_t> g_ackFlag{0};
std::atomic<int32_t> g_ackWaitCount{0};
std::atomic<int32_t> g_linkConfirm{0};
ErrorText g_downloadErrorText;
AckSignal g_ackSignal;

bool IsAcknowledgedKind(uint8_t kind) {
    return kind == JOB_MP3 || kind == JOB_PROGRAM || kind == JOB_DVD || kind == JOB_PICTURE ||
           kind == JOB_DEMO;
}

bool HasPrefixBlock(uint8_t kind) {
    return kind == JOB_MP3 || kind == JOB_PICTURE;
}

void SetLinkStateUnlessEnded(int32_t state) {
    int32_t current = g_linkState.load();
    // On failure, compare_exchange_weak reloads current, so the end-state test is repeated against
    // the newest value. An end state written meanwhile stops the loop without being overwritten.
    while (current != ST_DONE && current != ST_FAILED &&
           !g_linkState.compare_exchange_weak(current, state)) {
    }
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
    // The swap leaves " " behind, the same no-reason value the text starts with.
    std::string text(" ");
    text.swap(m_text);
    return text;
}

void AckSignal::raise() {
    {
        // Setting the flag under the mutex keeps a waiter from testing its predicate and going to
        // sleep between the set and the notify, which would lose the wake-up.
        std::lock_guard lock(m_mutex);
        g_ackFlag = 1;
    }
    m_cv.notify_all();
}

void AckSignal::wake() {
    { std::lock_guard lock(m_mutex); }
    m_cv.notify_all();
}

bool AckSignal::wait(const std::atomic<uint8_t>& keepWaiting) {
    // 10 ms times 401 gives a limit of 4,010 ms.
    return waitFor(keepWaiting, STEP * (MAX_WAIT_STEPS + 1));
}

bool AckSignal::waitFor(const std::atomic<uint8_t>& keepWaiting, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + limit;
    std::unique_lock lock(m_mutex);
    m_cv.wait_until(lock, deadline, [&] { return g_ackFlag != 0 || keepWaiting == 0; });
    const auto waited = Clock::now() - start;
    m_totalWaitNs += std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
    // Counts whole steps, rounded down: a full 4,010 ms wait stores 401.
    g_ackWaitCount = static_cast<int32_t>(waited / STEP);
    return g_ackFlag != 0;
}

} // namespace revazavu
