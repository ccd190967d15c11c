#pragma once
// The endpoint test workers: each runs on its own thread over the settop's pipes, outside
// the packet protocol, and tells its owner through TestReports (called on the worker's
// thread). A test's block is a WorkerParams: its running flag, length, pipe name, thread.

#include "jobs/WorkerParams.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace revazavu {

enum class TestKind { Print, Scan, Loopback, Led };

class TestReports {
public:
    virtual ~TestReports() = default;
    // Pipes and device are open and the test runs: its Start goes off, its Stop on.
    virtual void started(TestKind kind) = 0;
    // The test has ended (after a failure too): Start on, Stop off.
    virtual void ended(TestKind kind) = 0;
    // A message for a box titled "Test Error".
    virtual void failed(TestKind kind, const std::string& message) = 0;
};

// What a print or scan test has moved, read by the owner while the test runs.
struct TransferFigures {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> buffers{0};
    std::atomic<int64_t> startedNs{0};
    std::atomic<int64_t> endedNs{0}; // 0 while running

    void begin();
    void add(uint32_t count);
    void end();
    std::chrono::nanoseconds elapsed() const;
};

struct LoopbackFigures {
    uint32_t repeat = 0; // passes asked for; set before the start
    std::atomic<uint32_t> passed{0};
    std::atomic<uint32_t> failed{0};
    // Wider than a pass count: a long run moves more than 4 GiB.
    std::atomic<uint64_t> bytesCompared{0};
};

inline constexpr uint32_t SCAN_TIMEOUT_MS = 1000;

// The worker procedures: `slot.length` and `slot.pipeName` as the Start handler set them.
void RunPrintTest(WorkerParams& slot, TransferFigures& figures, TestReports& reports);
void RunScanTest(WorkerParams& slot, TransferFigures& figures, TestReports& reports);
void RunLoopbackTest(WorkerParams& slot, LoopbackFigures& figures, TestReports& reports);
// `slot.buffer` holds the LED buffer, `slot.length` the bytes to write.
void RunLedTest(WorkerParams& slot, TestReports& reports);

// Starts `body` on the slot's thread unless it still runs; a stop request (closing) clears
// the running flag and keeps a failure from being reported.
bool StartTestThread(WorkerParams& slot, std::function<void(WorkerParams&)> body);

} // namespace revazavu
