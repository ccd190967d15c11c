// A settop that stops answering (its process stopped with SIGSTOP) never holds the window:
// the status tick, Refresh and Download return at once, and the window closes within two
// seconds, whatever the event reader, a status read or a batch were waiting for.

#include "DownloadFixture.h"
#include "SimulatorProcess.h"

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
        ASSERT_TRUE(settop.stop()) << "the settop had " << settop.ended();
    } else {
        ASSERT_TRUE(settop.stop()) << "the settop had " << settop.ended();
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

// The batch reads the settop's status before each file and after the last, and tells it to
// file what arrived: none of these waits on the window's thread.
class StoppedSettopBatchTest : public DownloadFixture {
protected:
    // The window on the settop, connected and with the song selected; then the settop hangs.
    void PressDownloadOnAHungSettop() {
        ASSERT_TRUE(settop.waitUntilServing());
        OpenWindow(true);
        ASSERT_TRUE(WaitUntil([&] { return dlg->ControlWanted(IDC_DOWNLOAD); }, 10000));
        Select({Copy("mp3/silence-44-s-v1.mp3", "a.mp3")});
        ASSERT_TRUE(settop.stop()) << "the settop had " << settop.ended();
        const auto start = Clock::now();
        Press(IDC_DOWNLOAD);
        Tick();
        dlg->status().OnRefresh();
        EXPECT_LT(Clock::now() - start, milliseconds(1000));
        EXPECT_FALSE(dlg->ControlWanted(IDC_TREE)) << "the batch did not start";
    }

    SimulatorProcess settop{REVAZAVU_SIMULATOR, (dir / "settop" / "box.sock").string(),
                            SettopDisk().string()};
};

TEST_F(StoppedSettopBatchTest, DownloadReturnsAtOnceAndTheSongGoesOnceTheSettopAnswers) {
    PressDownloadOnAHungSettop();
    QTest::qWait(500); // the batch's status read is waiting for the settop by now
    settop.resume();
    ASSERT_TRUE(WaitForMessage("Download Completed")) << messages.join(" | ").toStdString();
    EXPECT_EQ(Status(), "Download Complete");
    EXPECT_TRUE(dlg->ControlWanted(IDC_TREE));
    EXPECT_EQ(ReadBytes(SettopDisk() / "fav1" / "a.mp3"), ReadBytes(dir / "files" / "a.mp3"));
}

TEST_F(StoppedSettopBatchTest, TheWindowClosesWhileTheBatchWaitsForTheSettop) {
    PressDownloadOnAHungSettop();
    QTest::qWait(300);
    const auto start = Clock::now();
    dlg->close();
    dlg.reset();
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    settop.resume();
}

} // namespace
} // namespace revazavu::test
