#pragma once
// What the jobs, the workers, the settop event reader and the status tick share about the
// link and the running job. One object, owned by whoever runs jobs (the download engine) and
// handed to every thread that takes part; all words are atomics, the error text is guarded.

#include "jobs/LinkWake.h"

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

// The settop's acknowledgement: raised by the event reader, waited for by the worker. A
// waiter wakes the moment the flag is raised or it is told to stop, instead of polling every
// 10 ms; the time-out is the same: failure after 401 steps of 10 ms.
class AckSignal {
public:
    static constexpr int MAX_WAIT_STEPS = 400;
    static constexpr std::chrono::milliseconds STEP{10};

    std::atomic<int32_t> ackFlag{0};
    // The number of 10 ms steps the last wait took.
    std::atomic<int32_t> ackWaitCount{0};

    // Sets the flag to 1 and wakes the waiter.
    void raise();
    // Wakes the waiter without an acknowledgement (a stop request).
    void wake();
    // Clears the flags and the step count before a job's first wait.
    void reset();
    // The settop went away (unplugged, or its process ended): no acknowledgement can come, so
    // a wait ends at once. Cleared when the reader finds a settop again or a job starts.
    void markVanished();
    void markPresent() { vanished = false; }
    std::atomic<bool> vanished{false};
    // Waits until the flag is set, `keepWaiting` turns 0, the settop vanishes, or the time-out
    // passes. True when acknowledged.
    bool wait(const std::atomic<uint8_t>& keepWaiting);
    // The same with another limit.
    bool waitFor(const std::atomic<uint8_t>& keepWaiting, std::chrono::milliseconds limit);
    // Time spent waiting so far, for measurements.
    std::chrono::nanoseconds totalWait() const { return std::chrono::nanoseconds(m_totalWaitNs); }

private:
    std::atomic<int64_t> m_totalWaitNs{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// The streaming worker's bytes on their way, which a front end samples for speed and time
// left. `generation` changes with every transfer, so a sampler can tell a new one from a retry.
struct TransferProgress {
    std::atomic<uint32_t> generation{0};
    std::atomic<uint64_t> total{0}; // 0: no transfer on its way
    std::atomic<uint64_t> done{0};

    void begin(uint64_t length) {
        done = 0;
        total = length;
        ++generation;
    }
    void end() { total = 0; }
};

struct LinkMonitor {
    std::atomic<uint8_t> jobKind{JOB_NONE};
    std::atomic<int32_t> linkState{ST_IDLE};
    // How many status ticks have seen the settop connected (3: confirmed and read).
    std::atomic<int32_t> linkConfirm{0};
    ErrorText downloadErrorText;
    // Why the settop cannot be reached when that is more than its absence (a settop on USB
    // this user may not open); " " otherwise. Written by the event reader.
    ErrorText linkProblem;
    AckSignal ack;
    TransferProgress transfer;
    // Watchers of the settop's arrival and departure and the event reader nudge each other.
    LinkWake wake;

    // Writes `state` unless the word holds an end state (ST_DONE, ST_FAILED) that has not
    // been consumed yet, so a batch always goes on or ends. The event reader's connected,
    // not-connected and busy reports go through it.
    void setLinkStateUnlessEnded(int32_t state);
    // Takes an end state back to idle; true only for the one caller that did so, so an end
    // state is acted on exactly once.
    bool consumeEndState(int32_t endState);
};

} // namespace revazavu
