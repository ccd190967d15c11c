// The settop event reader against settops on real sockets.

#include "RecordingUi.h"
#include "ScriptedSettop.h"
#include "TempDir.h"
#include "jobs/LinkMonitor.h"
#include "jobs/SettopEventReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace revazavu {
namespace {

using namespace std::chrono_literals;

// Drives the settop event reader, started by StartSettopEventReader on a WorkerParams and ended by
// stopAndJoin, against ScriptedSettop sockets in a folder named by REVAZAVU_SETTOP_DIR, and
// watches the LinkMonitor it updates: linkState, linkConfirm, linkProblem, the acknowledgement
// flag and the wake object that cuts short the reader's pause between looks. WaitFor polls a
// condition every 10 ms and returns false once the limit, 8 s by default, has passed, so a wait
// fails instead of hanging.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 8000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class EventReaderTest : public ::testing::Test {
protected:
    void SetUp() override { context.ui = &ui; }
    // Stopping in TearDown keeps the reader thread from outliving the context it writes to.
    void TearDown() override { reader.stopAndJoin(); }

    test::TempDir dir;
    test::ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", dir.str()};
    test::RecordingUi ui;
    DownloadContext context;
    // A reference into the context, so tests set and read the very monitor the reader updates.
    LinkMonitor& monitor = context.monitor;
    WorkerParams reader;
};

TEST_F(EventReaderTest, NoSettopIsReportedAndClearsTheConfirmation) {
    // Stale values that a failed open must clear.
    monitor.linkConfirm = 3;
    monitor.linkProblem.set("left from before");
    StartSettopEventReader(reader, context);
    EXPECT_TRUE(WaitFor([&] { return monitor.linkState == ST_NOT_CONNECTED; }));
    EXPECT_EQ(monitor.linkConfirm, 0);
    // No settop at all is absence, not a problem to explain.
    EXPECT_EQ(monitor.linkProblem.get(), " ");
}

TEST_F(EventReaderTest, ShortMessageMakesTheReaderReopenItsPipe) {
    test::ScriptedSettop settop(
        (dir / "box.sock").string(),
        {.refuseOpens = false, .readReply = {}, .pipeData = {1, 2, 3, 4, 1, 0, 0}});
    monitor.jobKind = JOB_MP3;
    StartSettopEventReader(reader, context);
    auto pipeOpens = [&] {
        auto names = settop.openedNames();
        return std::count(names.begin(), names.end(), "PIPE00");
    };
    ASSERT_TRUE(WaitFor([&] { return pipeOpens() >= 1 && monitor.linkState == ST_CONNECTED; }));
    monitor.linkState = ST_IDLE; // the timer consumed the report
    // A second open of PIPE00 shows the reader dropped the short read and reopened its pipe.
    ASSERT_TRUE(WaitFor([&] { return pipeOpens() >= 2; }));
    EXPECT_TRUE(WaitFor([&] { return monitor.linkState == ST_CONNECTED; }));
    // Seven bytes are no message: nothing was acknowledged.
    EXPECT_EQ(monitor.ack.ackFlag, 0);
}

TEST_F(EventReaderTest, StopRightAfterStartEndsTheReader) {
    // A stop that comes before the thread has got going must not be undone by it.
    for (int i = 0; i < 20; ++i) {
        StartSettopEventReader(reader, context);
        reader.stopAndJoin();
        // running is 0 after each join, in every one of the twenty rounds.
        EXPECT_EQ(reader.running, 0);
    }
}

TEST_F(EventReaderTest, ConnectionReportsNeverReplaceAnUnconsumedEndState) {
    for (int32_t end : {ST_DONE, ST_FAILED}) {
        monitor.linkState = end;
        // Neither a disconnect nor a connect report overwrites ST_DONE or ST_FAILED; any other
        // state is replaced.
        monitor.setLinkStateUnlessEnded(ST_NOT_CONNECTED);
        monitor.setLinkStateUnlessEnded(ST_CONNECTED);
        EXPECT_EQ(monitor.linkState, end);
    }
    for (int32_t other : {ST_IDLE, ST_STARTING, ST_BUSY, ST_CONNECTED}) {
        monitor.linkState = other;
        monitor.setLinkStateUnlessEnded(ST_NOT_CONNECTED);
        EXPECT_EQ(monitor.linkState, ST_NOT_CONNECTED);
    }
}

TEST_F(EventReaderTest, EndStateSurvivesTheReaderWhileNoSettopIsThere) {
    monitor.linkState = ST_DONE;
    StartSettopEventReader(reader, context);
    std::this_thread::sleep_for(1500ms); // at least one failed open
    EXPECT_EQ(monitor.linkState, ST_DONE);
    // linkConfirm stays 0 because no settop was ever seen.
    EXPECT_EQ(monitor.linkConfirm, 0);
}

TEST_F(EventReaderTest, AWatchersNudgeShowsArrivalAndDepartureWithoutWaitingForTheNextLook) {
    std::mutex mutex;
    std::vector<bool> heard;
    // The listener is called from the reader's thread, so the vector it fills is guarded by a
    // mutex.
    monitor.wake.setListener([&](bool connected) {
        std::lock_guard lock(mutex);
        heard.push_back(connected);
    });
    StartSettopEventReader(reader, context);
    ASSERT_TRUE(WaitFor([&] { return monitor.linkState == ST_NOT_CONNECTED; }));
    std::this_thread::sleep_for(100ms); // well into the second's pause before the next look

    // Left alone, the reader would look again a second after its last look.
    constexpr auto kAtOnce = 500ms;
    auto settop = std::make_unique<test::ScriptedSettop>((dir / "box.sock").string(),
                                                         test::ScriptedSettop::Script{});
    auto nudged = std::chrono::steady_clock::now();
    // request cuts the reader's pause short, so the new settop is seen well within kAtOnce.
    monitor.wake.request();
    ASSERT_TRUE(WaitFor([&] { return monitor.linkState == ST_CONNECTED; }));
    EXPECT_LT(std::chrono::steady_clock::now() - nudged, kAtOnce);

    // unplug takes the settop away while the object lives, so the next look fails.
    settop->unplug();
    nudged = std::chrono::steady_clock::now();
    monitor.wake.request();
    ASSERT_TRUE(WaitFor([&] { return monitor.linkState == ST_NOT_CONNECTED; }));
    EXPECT_LT(std::chrono::steady_clock::now() - nudged, kAtOnce);

    reader.stopAndJoin();
    // Clearing the listener before the lambda's captured locals go out of scope.
    monitor.wake.setListener({});
    // Each change once, however often the reader looked meanwhile.
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

TEST_F(EventReaderTest, AStopEndsThePauseAndANudgeBeforeThePauseIsNotLost) {
    std::atomic<uint8_t> running{1};
    // A nudge made before pause is kept, so this pause returns at once instead of lasting 5 s.
    monitor.wake.request();
    auto start = std::chrono::steady_clock::now();
    monitor.wake.pause(5000ms, running);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);

    // Clearing running from another thread ends the second pause after about 100 ms.
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        running = 0;
    });
    start = std::chrono::steady_clock::now();
    monitor.wake.pause(5000ms, running);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    stopper.join();
}

} // namespace
} // namespace revazavu
