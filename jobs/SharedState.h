#pragma once
// The process-wide words through which the jobs, the streaming worker, the settop event
// reader and the window's timer cooperate. All are atomics; the error text is guarded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace revazavu {

enum JobKind : uint8_t {
    JOB_NONE = 0,
    JOB_MP3 = 1,
    JOB_PROGRAM = 2,
    JOB_DATABASE = 3,
    JOB_BACKGROUND = 4,
    JOB_DVD = 5,
    JOB_PICTURE = 6,
    JOB_DEMO = 7,
};

enum LinkState : int32_t {
    ST_IDLE = 0,
    ST_NOT_CONNECTED = 1,
    ST_CONNECTED = 2,
    ST_STARTING = 4,
    ST_DONE = 5,
    ST_FAILED = 6,
    ST_BUSY = 7,
};

// Kinds whose transfers the settop acknowledges every 65,536 bytes and at the end.
bool IsAcknowledgedKind(uint8_t kind);
// Kinds whose stream starts with a 512-byte prefix block.
bool HasPrefixBlock(uint8_t kind);

extern std::atomic<uint8_t> g_jobKind;
extern std::atomic<int32_t> g_linkState;
extern std::atomic<int32_t> g_ackFlag;
extern std::atomic<int32_t> g_ackWaitCount;
extern std::atomic<int32_t> g_linkConfirm;

// Writes `state` unless the word holds an end state (ST_DONE, ST_FAILED) that the timer has
// not consumed yet, so a batch always goes on or ends. The event reader's connected,
// not-connected and busy reports go through it.
void SetLinkStateUnlessEnded(int32_t state);
inline void ReportConnection(int32_t state) {
    SetLinkStateUnlessEnded(state);
}

// The reason shown when a job fails; " " when there is none. Whole-string reads and writes
// under a lock, so the reader and the worker cannot tear it.
class ErrorText {
public:
    void set(const std::string& text);
    std::string get() const;
    // Returns the text and leaves " " behind.
    std::string take();

private:
    mutable std::mutex m_mutex;
    std::string m_text = " ";
};
extern ErrorText g_downloadErrorText;

// Wakes a worker that waits for an acknowledgement the moment g_ackFlag is raised, instead
// of polling it every 10 ms. The time-out is the same: failure after 401 steps of 10 ms.
class AckSignal {
public:
    static constexpr int MAX_WAIT_STEPS = 400;
    static constexpr std::chrono::milliseconds STEP{10};

    // Sets g_ackFlag to 1 and wakes the waiter.
    void raise();
    // Wakes the waiter without an acknowledgement (a stop request).
    void wake();
    // Waits until g_ackFlag is set, `keepWaiting` turns false, or the time-out passes.
    // Leaves the number of 10 ms steps waited in g_ackWaitCount. True when acknowledged.
    bool wait(const std::atomic<uint8_t>& keepWaiting);
    // The same with another limit.
    bool waitFor(const std::atomic<uint8_t>& keepWaiting, std::chrono::milliseconds limit);
    // Time spent in wait() since the process started, for measurements.
    std::chrono::nanoseconds totalWait() const { return std::chrono::nanoseconds(m_totalWaitNs); }

private:
    std::atomic<int64_t> m_totalWaitNs{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};
extern AckSignal g_ackSignal;

} // namespace revazavu
