/*
 * Runs the print, scan, loopback and LED tests, each in its own thread started by StartTestThread
 * over a shared WorkerParams slot. The owner and the worker talk through the slot's flags: running
 * and stopRequested say whether to go on, and threadEnded says the slot may be reused. Each test
 * opens its pipes and then reports through a Run guard, which makes sure every start is followed
 * by an end. Print and scan count what moved in TransferFigures, and loopback counts passes in
 * LoopbackFigures.
 */
#include "testpanel/TestWorkers.h"

#include "link/SettopDevice.h"
#include "testpanel/TestPattern.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace revazavu {
namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string PipeOf(const WorkerParams& slot) {
    // pipeName need not end in a NUL, so strnlen stops at the end of the array.
    return std::string(slot.pipeName.data(), strnlen(slot.pipeName.data(), slot.pipeName.size()));
}

// Owns what a test reports: a failure is told unless the owner is closing, and the end is
// always told, whichever way the worker leaves.
class Run {
public:
    Run(WorkerParams& slot, TestKind kind, TestReports& reports)
        : m_slot(slot), m_kind(kind), m_reports(reports) {}
    // A test that failed before start() reports only the failure, never started or ended.
    ~Run() {
        m_slot.running = 0;
        if (m_started)
            m_reports.ended(m_kind);
    }
    void fail(const std::string& message) {
        m_slot.running = 0;
        if (!m_slot.stopRequested)
            m_reports.failed(m_kind, message);
    }
    // running := 1, unless the owner asked the thread to stop meanwhile.
    void start() {
        m_slot.running = 1;
        // If a stop came before this point, running falls back to 0 so the test makes at most one
        // transfer. Started is still reported, so the paired end follows.
        if (m_slot.stopRequested)
            m_slot.running = 0;
        m_started = true;
        m_reports.started(m_kind);
    }
    bool going() const { return m_slot.running && !m_slot.stopRequested; }

private:
    WorkerParams& m_slot;
    TestKind m_kind;
    TestReports& m_reports;
    bool m_started = false;
};

std::string CantWrite(const std::string& pipe) {
    return "Open driver failed! Can't write to " + pipe + ".";
}
std::string CantRead(const std::string& pipe) {
    return "Open driver failed! Can't read from " + pipe + ".";
}
std::string WriteFailed(const std::string& pipe) {
    return "Writing " + pipe + " failed! Aborted.";
}
std::string ReadFailed(const std::string& pipe) {
    return "Reading " + pipe + " failed! Aborted.";
}

// A read that timed out is not a failure: it moved what it got, maybe nothing.
bool ReadOk(const IoResult& result) {
    return result.ok || result.error == LinkError::Timeout;
}

constexpr PipeTimeouts SCAN_TIMEOUTS{SCAN_TIMEOUT_MS, SCAN_TIMEOUT_MS, SCAN_TIMEOUT_MS};
constexpr const char* WRITE_PIPE = "PIPE03";

} // namespace

void TransferFigures::begin() {
    // elapsed() reads a zero end as still running, so clearing it here makes a new run count up to
    // now.
    bytes = 0;
    buffers = 0;
    endedNs = 0;
    startedNs = NowNs();
}

void TransferFigures::add(uint32_t count) {
    bytes += count;
    // A zero-byte timed-out read adds no buffer.
    if (count)
        ++buffers;
}

void TransferFigures::end() {
    endedNs = NowNs();
}

std::chrono::nanoseconds TransferFigures::elapsed() const {
    const int64_t start = startedNs;
    const int64_t stop = endedNs;
    // A zero start means the run has not begun, so the result is 0. For example, a start of 1000
    // ns with no end, read at 5000 ns, gives 4000 ns.
    return std::chrono::nanoseconds(start ? (stop ? stop : NowNs()) - start : 0);
}

void RunPrintTest(WorkerParams& slot, TransferFigures& figures, TestReports& reports) {
    Run run(slot, TestKind::Print, reports);
    const std::string pipe = PipeOf(slot);
    SettopHandle out = OpenSettopPipe(pipe);
    if (!out)
        return run.fail(CantWrite(pipe));
    SettopHandle device = OpenSettopDevice();
    if (!device)
        return run.fail("Open device handle failed! Can't write to " + pipe + ".");
    const uint32_t length = slot.length;
    std::vector<uint8_t> buffer(length + BUFFER_SLACK);
    const std::span<uint8_t> data(buffer.data(), length);
    figures.begin();
    run.start();
    // A zero length sends nothing but still reports a start and an end. going() is checked after
    // each write, so Stop lets the write under way finish.
    for (uint32_t n = 0; length != 0; ++n) {
        FillTestPattern(data, n);
        const IoResult written = out.write(data);
        if (!written.ok) {
            out.resetPipe();
            run.fail(WriteFailed(pipe));
            break;
        }
        figures.add(written.count);
        if (!run.going())
            break;
    }
    // Reached after a failed write too, so the elapsed time stops at the failure.
    figures.end();
}

void RunScanTest(WorkerParams& slot, TransferFigures& figures, TestReports& reports) {
    Run run(slot, TestKind::Scan, reports);
    const std::string pipe = PipeOf(slot);
    SettopHandle in = OpenSettopPipe(pipe);
    if (!in)
        return run.fail(CantRead(pipe));
    in.setTimeouts(SCAN_TIMEOUTS);
    SettopHandle device = OpenSettopDevice();
    if (!device)
        return run.fail("Open device handle failed! Can't read from " + pipe + ".");
    std::vector<uint8_t> buffer(slot.length + BUFFER_SLACK);
    figures.begin();
    run.start();
    // At least one read is made. A timeout counts as success, and its count, possibly zero, is
    // added.
    do {
        const IoResult got = in.read(std::span(buffer.data(), slot.length));
        if (!ReadOk(got)) {
            in.resetPipe();
            run.fail(ReadFailed(pipe));
            break;
        }
        figures.add(got.count);
    } while (run.going());
    figures.end();
}

void RunLoopbackTest(WorkerParams& slot, LoopbackFigures& figures, TestReports& reports) {
    Run run(slot, TestKind::Loopback, reports);
    const std::string readPipe = PipeOf(slot);
    SettopHandle in = OpenSettopPipe(readPipe);
    if (!in)
        return run.fail(CantRead(readPipe));
    in.setTimeouts(SCAN_TIMEOUTS);
    SettopHandle out = OpenSettopPipe(WRITE_PIPE);
    if (!out)
        return run.fail(CantWrite(WRITE_PIPE));
    SettopHandle device = OpenSettopDevice();
    if (!device)
        return run.fail(std::string("Open device handle failed! Can't read/write to ") +
                        WRITE_PIPE + ".");
    const uint32_t length = slot.length;
    std::vector<uint8_t> sent(length + BUFFER_SLACK);
    std::vector<uint8_t> received(length + BUFFER_SLACK);
    figures.passed = 0;
    figures.failed = 0;
    figures.bytesCompared = 0;
    run.start();
    // figures.repeat is the pass limit, and each pass numbers its blocks by the pass index.
    for (uint32_t pass = 0; pass < figures.repeat && run.going(); ++pass) {
        FillTestPattern(std::span(sent.data(), length), pass);
        if (!out.write(std::span(sent.data(), length)).ok) {
            out.resetPipe();
            return run.fail(WriteFailed(WRITE_PIPE));
        }
        // The echo may come back in pieces; a pass compares only what this pass read, so
        // a short echo never passes on the bytes of the pass before.
        uint32_t got = 0;
        while (got < length) {
            const IoResult read = in.read(std::span(received.data() + got, length - got));
            if (!ReadOk(read)) {
                in.resetPipe();
                return run.fail(ReadFailed(readPipe));
            }
            // An empty timed-out read ends the echo early, and the pass then fails as short.
            if (read.count == 0)
                break;
            got += read.count;
        }
        const bool same =
            got == length && std::equal(sent.begin(), sent.begin() + length, received.begin());
        ++(same ? figures.passed : figures.failed);
        // bytesCompared counts what was read even when the pass failed. With length 0, each pass
        // writes an empty buffer and passes.
        figures.bytesCompared += got;
    }
}

void RunLedTest(WorkerParams& slot, TestReports& reports) {
    Run run(slot, TestKind::Led, reports);
    const std::string pipe = PipeOf(slot);
    SettopHandle out = OpenSettopPipe(pipe);
    if (!out)
        return run.fail(CantWrite(pipe));
    run.start();
    // Never reads past the end of slot.buffer, whatever length the slot asks for.
    const size_t length = std::min<size_t>(slot.length, slot.buffer.size());
    if (!out.write(std::span<const uint8_t>(slot.buffer.data(), length)).ok) {
        out.resetPipe();
        run.fail(WriteFailed(pipe));
    }
}

bool StartTestThread(WorkerParams& slot, std::function<void(WorkerParams&)> body) {
    // A slot must start with threadEnded true; while a thread is still running or has not yet
    // ended, no new one starts.
    if (slot.running || !slot.threadEnded)
        return false;
    // The previous thread has already finished its body, so this join only reaps it.
    if (slot.thread.joinable())
        slot.thread.join();
    // The flags are reset before the new thread exists, so it never sees the last run's stop.
    slot.stopRequested = false;
    slot.threadEnded = false;
    slot.interrupt.rearm();
    slot.thread = std::jthread([&slot, body = std::move(body)](std::stop_token stop) {
        // Closing the window ends a wait on a settop that stopped answering at once; the
        // Stop button still lets the transfer under way finish.
        ScopedLinkInterrupt interruptible(slot.interrupt);
        std::stop_callback onStop(stop, [&slot] {
            slot.stopRequested = true;
            slot.running = 0;
        });
        body(slot);
        // The swap frees the buffer's memory, and threadEnded is set only after it, so a new start
        // never overlaps this release.
        std::vector<uint8_t>().swap(slot.buffer);
        slot.threadEnded = true;
    });
    return true;
}

} // namespace revazavu
