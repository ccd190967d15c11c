// The endpoint test workers against the simulator in this process, over the real socket or,
// under the USB runner, over the virtual USB settop.
#include "testpanel/TestWorkers.h"
#include "TempDir.h"
#include "UsbPort.h"
#include "link/SettopDevice.h"
#include "settop/SettopSimulator.h"
#include "testpanel/TestPattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace revazavu {
namespace {

using namespace std::chrono_literals;

// Collects the report callbacks from the worker thread under one mutex: event names in call order,
// plus the failure texts.
class RecordingReports : public TestReports {
public:
    void started(TestKind) override { add("started"); }
    void ended(TestKind) override { add("ended"); }
    // A failure is recorded twice, as a "failed" event and as its message.
    void failed(TestKind, const std::string& message) override {
        add("failed");
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
    }
    // Returns a copy taken under the lock, so the caller's vector does not change while the worker
    // reports.
    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
        m_messages.clear();
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    void add(const char* event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events, m_messages;
};

// Checks the condition before the clock, so a condition already true returns at once. Otherwise it
// polls every 2 ms and returns false after `limit`.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Zeroing the array first keeps the name null-terminated, and strncpy copies at most size−1
// characters.
void SetPipe(WorkerParams& slot, const char* pipe) {
    slot.pipeName = {};
    std::strncpy(slot.pipeName.data(), pipe, slot.pipeName.size() - 1);
}

// The events of a test that ran and ended without a failure.
const std::vector<std::string> STARTED_AND_ENDED = {"started", "ended"};

// One fault setup for expectFailures and the single message it must produce. The fault fields are
// copied into SimulatorFaults as they are.
struct FailureCase {
    TestKind kind;
    std::optional<std::string> refuseOpen;
    uint32_t refuseOpenAfter;
    bool writeFails, readFails;
    std::string message;
};

class TestWorkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must exist before the simulator creates its socket in it.
        std::filesystem::create_directories(dir / "settop");
        SimulatorConfig config;
        config.socketPath = (dir / "settop" / "box.sock").string();
        config.diskDir = (dir / "disk").string();
        std::string error;
        sim = test::StartOnTestPort(config, &error);
        // A failed ASSERT ends SetUp with `sim` null, which TearDown checks.
        ASSERT_TRUE(sim) << error;
    }
    void TearDown() override {
        // The worker is stopped and joined before the simulator stops.
        slot.stopAndJoin();
        if (sim)
            sim->stop();
    }

    // Starts a test on `slot` as its Start button does.
    void start(TestKind kind, uint32_t length) {
        slot.length = length;
        SetPipe(slot, kind == TestKind::Print ? "PIPE03"
                      : kind == TestKind::Led ? "PIPE01"
                                              : "PIPE02");
        // The lambda uses this fixture's figures, loopback and reports. TearDown joins the thread
        // before those members are destroyed.
        ASSERT_TRUE(StartTestThread(slot, [this, kind](WorkerParams& params) {
            switch (kind) {
            case TestKind::Print:
                return RunPrintTest(params, figures, reports);
            case TestKind::Scan:
                return RunScanTest(params, figures, reports);
            case TestKind::Loopback:
                return RunLoopbackTest(params, loopback, reports);
            case TestKind::Led:
                return RunLedTest(params, reports);
            }
        }));
    }
    void waitForEnd() {
        // Waits up to 10 s for the worker to flag its end, then joins it so the slot can start
        // another test.
        ASSERT_TRUE(WaitFor([&] { return slot.threadEnded.load(); }));
        slot.thread.join();
    }
    void expectFailures(std::span<const FailureCase> cases);
    void runLoopback(uint32_t repeat, uint32_t length = 5120) {
        loopback.repeat = repeat;
        start(TestKind::Loopback, length);
        waitForEnd();
    }

    // Members are destroyed in reverse order, so `sim` goes before the variable is restored and
    // before the folder is removed. `settopDir` needs `dir` to exist already.
    test::TempDir dir;
    test::ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir / "settop").string()};
    std::unique_ptr<SettopSimulator> sim;
    WorkerParams slot;
    TransferFigures figures;
    LoopbackFigures loopback;
    RecordingReports reports;
};

// Three passes of 5120 bytes compare 15360 bytes. running back at 0 shows the worker cleared it on
// ending.
TEST_F(TestWorkersTest, LoopbackRepeatThreeRunsThreePassesThatAllPass) {
    runLoopback(3);
    EXPECT_EQ(loopback.passed, 3u);
    EXPECT_EQ(loopback.failed, 0u);
    EXPECT_EQ(loopback.bytesCompared, 3u * 5120);
    EXPECT_EQ(reports.events(), STARTED_AND_ENDED);
    EXPECT_EQ(slot.running, 0);
}

// Each of the 2 passes of 64 bytes gets a changed echo, so 128 bytes are compared and none pass. A
// mismatch is counted but not reported as a failure.
TEST_F(TestWorkersTest, CorruptedEchoCountsFailed) {
    SimulatorFaults faults;
    faults.corruptEcho = true;
    sim->setFaults(faults);
    runLoopback(2, 64);
    EXPECT_EQ(loopback.passed, 0u);
    EXPECT_EQ(loopback.failed, 2u);
    EXPECT_EQ(loopback.bytesCompared, 128u);
    EXPECT_TRUE(reports.messages().empty());
}

TEST_F(TestWorkersTest, LoopbackStopsBeforeItsPassesWhenAsked) {
    // 4294967295 passes make the run endless in practice, so only clearing running ends it.
    loopback.repeat = RepeatCount("-1");
    start(TestKind::Loopback, 5120);
    ASSERT_TRUE(WaitFor([&] { return loopback.passed >= 5; }));
    slot.running = 0; // Stop
    waitForEnd();
    EXPECT_EQ(loopback.failed, 0u);
    // A pass cut short by Stop counts in neither figure, so the bytes stay a whole multiple of
    // 5120.
    EXPECT_EQ(loopback.bytesCompared, uint64_t(loopback.passed) * 5120);
}

TEST_F(TestWorkersTest, PrintBuffersCarryConsecutiveBlockNumbers) {
    // Nobody reads while the print test runs: the settop keeps the newest buffer, whose blocks
    // carry the numbers that follow those of every buffer before it.
    start(TestKind::Print, 128);
    ASSERT_TRUE(WaitFor([&] { return figures.buffers >= 3; }));
    slot.running = 0;
    waitForEnd();
    // Each buffer was written whole, 128 bytes at a time.
    EXPECT_EQ(figures.bytes, figures.buffers * 128);
    EXPECT_GT(figures.elapsed().count(), 0);
    EXPECT_EQ(reports.events(), STARTED_AND_ENDED);

    SettopHandle reader = OpenSettopPipe("PIPE02");
    ASSERT_TRUE(reader);
    // The 1000 ms time-outs make a missing buffer fail the read instead of hanging.
    reader.setTimeouts({1000, 1000, 1000});
    std::vector<uint8_t> got(128);
    const IoResult r = reader.read(got);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.count, 128u);
    // A 128-byte buffer holds 2 blocks, so buffer n carries blocks 2n and 2n+1. With 5 buffers,
    // last = 4 and its blocks are 8 and 9.
    const uint32_t last = static_cast<uint32_t>(figures.buffers) - 1;
    for (uint32_t block = 0; block < 2; ++block) {
        uint32_t number = 0;
        std::memcpy(&number, got.data() + block * PATTERN_BLOCK, 4);
        EXPECT_EQ(number, 2 * last + block);
        EXPECT_EQ(got[block * PATTERN_BLOCK + 4], block * PATTERN_BLOCK + 4); // i mod 256
    }
}

TEST_F(TestWorkersTest, LoopbackAfterAPrintTestEchoesOnlyItsOwnBuffers) {
    start(TestKind::Print, 5120);
    ASSERT_TRUE(WaitFor([&] { return figures.buffers >= 3; }));
    slot.running = 0;
    waitForEnd();
    // Only the loopback's own events are compared.
    reports.clear();
    runLoopback(3);
    EXPECT_EQ(loopback.passed, 3u);
    EXPECT_EQ(loopback.failed, 0u);
    EXPECT_EQ(reports.events(), STARTED_AND_ENDED);
}

TEST_F(TestWorkersTest, PrintWithNoLengthOpensWritesNothingAndEnds) {
    // Text with no number gives length 0.
    start(TestKind::Print, BufferLength("none"));
    waitForEnd();
    EXPECT_EQ(figures.bytes, 0u);
    EXPECT_EQ(reports.events(), STARTED_AND_ENDED);
}

TEST_F(TestWorkersTest, ScanCountsWhatArrivesAndWaitsOutQuietTimesUntilStopped) {
    start(TestKind::Scan, 5120);
    // Writes only after the worker has set running to 1.
    ASSERT_TRUE(WaitFor([&] { return slot.running == 1; }));
    SettopHandle writer = OpenSettopPipe("PIPE03");
    ASSERT_TRUE(writer);
    std::vector<uint8_t> bytes(3000, 0x5a);
    ASSERT_TRUE(writer.write(bytes).ok);
    ASSERT_TRUE(WaitFor([&] { return figures.bytes == 3000; }));
    std::this_thread::sleep_for(1200ms); // a read timed out meanwhile: not a failure
    slot.running = 0;
    waitForEnd();
    EXPECT_EQ(figures.bytes, 3000u);
    EXPECT_EQ(reports.events(), STARTED_AND_ENDED);
}

TEST_F(TestWorkersTest, LedsD1AndD3Write05000000) {
    // The worker takes its bytes from slot.buffer and leaves it empty. D1 and D3 give 0x05 on the
    // settop.
    slot.buffer = LedBuffer({true, false, true, false});
    start(TestKind::Led, LED_LENGTH);
    waitForEnd();
    EXPECT_EQ(sim->leds(), 0x05);
    EXPECT_EQ(reports.events(), STARTED_AND_ENDED);
    EXPECT_TRUE(slot.buffer.empty());
}

// Runs each case as its Start button would and checks its one message, whether the test ran
// (its Stop enabled) and the pipe reset that follows a failed transfer.
void TestWorkersTest::expectFailures(std::span<const FailureCase> cases) {
    // Each case replaces all faults, so one case's faults never carry into the next.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.message);
        SimulatorFaults faults;
        faults.refuseOpen = c.refuseOpen;
        faults.refuseOpenAfter = c.refuseOpenAfter;
        faults.pipeWriteFails = c.writeFails;
        faults.pipeReadFails = c.readFails;
        sim->setFaults(faults);
        reports.clear();
        // Read before starting, so only this case's resets are counted.
        const uint32_t resetsBefore = sim->pipeResets();
        loopback.repeat = 1;
        if (c.kind == TestKind::Led)
            slot.buffer = LedBuffer({true, false, false, false});
        // LED cases send D1 only, using LED_LENGTH, and the other kinds use 5120 bytes.
        start(c.kind, c.kind == TestKind::Led ? LED_LENGTH : 5120);
        waitForEnd();
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.message});
        const bool transferFailed = c.writeFails || c.readFails;
        // On USB the reset is a clear-halt that reaches the settop a moment later.
        if (transferFailed) {
            EXPECT_TRUE(WaitFor([&] { return sim->pipeResets() - resetsBefore >= 1; }, 2s));
        }
        // A failed transfer gives exactly one reset, and a failed open gives none.
        EXPECT_EQ(sim->pipeResets() - resetsBefore, transferFailed ? 1u : 0u);
        // A test that could not open never ran: its Stop was never enabled.
        EXPECT_EQ(reports.events().front(), transferFailed ? "started" : "failed");
        // running is 0 after every case, whether the test ran or not.
        EXPECT_EQ(slot.running, 0);
    }
}

// Opens that the settop refuses. A USB device never sees a pipe opened: socket only.
TEST_F(TestWorkersTest, EachOpenFailureIsReportedWithItsMessage) {
    // A case that names a pipe in refuseOpen expects "Open driver failed" for that pipe. An empty
    // name with a count expects "Open device handle failed".
    const FailureCase cases[] = {
        {TestKind::Print, "PIPE03", 0, false, false, "Open driver failed! Can't write to PIPE03."},
        {TestKind::Print, "", 1, false, false, "Open device handle failed! Can't write to PIPE03."},
        {TestKind::Scan, "PIPE02", 0, false, false, "Open driver failed! Can't read from PIPE02."},
        {TestKind::Scan, "", 1, false, false, "Open device handle failed! Can't read from PIPE02."},
        {TestKind::Loopback, "PIPE02", 0, false, false,
         "Open driver failed! Can't read from PIPE02."},
        {TestKind::Loopback, "PIPE03", 0, false, false,
         "Open driver failed! Can't write to PIPE03."},
        {TestKind::Loopback, "", 2, false, false,
         "Open device handle failed! Can't read/write to PIPE03."},
        {TestKind::Led, "PIPE01", 0, false, false, "Open driver failed! Can't write to PIPE01."},
    };
    expectFailures(cases);
}

TEST_F(TestWorkersTest, EachTransferFailureIsReportedWithItsMessageAndResetsThePipe) {
    // A write fault names the pipe written and a read fault the pipe read. Loopback is checked on
    // both sides.
    const FailureCase cases[] = {
        {TestKind::Print, {}, 0, true, false, "Writing PIPE03 failed! Aborted."},
        {TestKind::Scan, {}, 0, false, true, "Reading PIPE02 failed! Aborted."},
        {TestKind::Loopback, {}, 0, true, false, "Writing PIPE03 failed! Aborted."},
        {TestKind::Loopback, {}, 0, false, true, "Reading PIPE02 failed! Aborted."},
        {TestKind::Led, {}, 0, true, false, "Writing PIPE01 failed! Aborted."},
    };
    expectFailures(cases);
}

} // namespace
} // namespace revazavu
