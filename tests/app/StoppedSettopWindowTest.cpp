// A settop that stops answering (its process stopped with SIGSTOP) never holds the window:
// the status tick and Refresh return at once, and the window closes within two seconds,
// whatever the event reader and a status read were waiting for.

#include "SimulatorProcess.h"
#include "WindowFixture.h"

#include "app/ControlIds.h"
#include "jobs/LinkMonitor.h"

#include <QTest>

#include <chrono>

namespace revazavu::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct StoppedWindowCase {
    const char* name;
    // Connected first (the reader then waits in a read), or stopped before the window opens
    // (the reader then waits in its first open).
    bool connectFirst;
};

class StoppedSettopWindowTest : public WindowFixture,
                                public ::testing::WithParamInterface<StoppedWindowCase> {
protected:
    SimulatorProcess settop{REVAZAVU_SIMULATOR, (dir / "settop" / "box.sock").string(),
                            SettopDisk().string()};
};

TEST_P(StoppedSettopWindowTest, NeitherTheTickNorClosingWaitsForIt) {
    ASSERT_TRUE(settop.waitUntilServing());
    if (GetParam().connectFirst) {
        OpenWindow();
        ConfirmConnection();
        settop.stop();
    } else {
        settop.stop();
        OpenWindow();
        QTest::qWait(300); // the reader is in its first open by now
    }
    auto start = Clock::now();
    Tick();
    Tick();
    dlg->status().OnRefresh();
    EXPECT_LT(Clock::now() - start, milliseconds(250));

    start = Clock::now();
    dlg->close(); // the close box, as Exit
    dlg.reset();
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    settop.resume();
}

INSTANTIATE_TEST_SUITE_P(States, StoppedSettopWindowTest,
                         ::testing::Values(StoppedWindowCase{"WhileConnected", true},
                                           StoppedWindowCase{"BeforeTheFirstOpen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace revazavu::test
