// The endpoint test panel in the real window against the simulator: Start and Stop, the
// figures, the "Test Error" boxes, the LEDs and Exit while tests run.

#include "WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QSignalSpy>

namespace revazavu::test {
namespace {

class TestPanelTest : public WindowFixture {
protected:
    void Open() {
        StartSettop();
        OpenWindow();
        dlg->OnExpand();
    }
    void Press(int id) { dlg->controlAs<QAbstractButton>(id)->click(); }
    // Start off and Stop on, or the other way round.
    bool Runs(int start, int stop) const {
        return !dlg->ControlWanted(start) && dlg->ControlWanted(stop);
    }
    bool Idle(int start, int stop) const {
        return dlg->ControlWanted(start) && !dlg->ControlWanted(stop);
    }
    // The open "Test Error" boxes' texts, in no particular order.
    static QStringList TestErrors() {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->isVisible() && box->windowTitle() == "Test Error")
                texts << box->text();
        return texts;
    }
};

TEST_F(TestPanelTest, LoopbackRunsItsPassesAndShowsTheirCounts) {
    Open();
    dlg->SetControlText(IDC_LOOP_REPEAT, "3");
    Press(IDC_LOOP_START);
    ASSERT_TRUE(WaitUntil([&] { return dlg->ControlText(IDC_LOOP_COMPARED) == "15360"; }));
    EXPECT_EQ(dlg->ControlText(IDC_LOOP_PASSED), "3");
    EXPECT_EQ(dlg->ControlText(IDC_LOOP_FAILED), "0");
    ASSERT_TRUE(WaitUntil([&] { return Idle(IDC_LOOP_START, IDC_LOOP_STOP); }));
    EXPECT_TRUE(TestErrors().isEmpty());
}

TEST_F(TestPanelTest, PrintFiguresMoveUntilStop) {
    Open();
    dlg->SetControlText(IDC_PRINT_SIZE, "4096");
    Press(IDC_PRINT_START);
    ASSERT_TRUE(WaitUntil([&] { return Runs(IDC_PRINT_START, IDC_PRINT_STOP); }));
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ControlText(IDC_PRINT_FIGURE).isEmpty(); }));
    // The figures move while the test runs: bytes, buffers, time, KB/s.
    const QString firstBytes = dlg->ControlText(IDC_PRINT_FIGURE);
    ASSERT_TRUE(WaitUntil([&] { return dlg->ControlText(IDC_PRINT_FIGURE) != firstBytes; }));
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(dlg->ControlText(IDC_PRINT_FIGURE + i).isEmpty()) << i;
    // A second Start while it runs starts nothing (the Stop of this run still ends it).
    dlg->EnableControl(IDC_PRINT_START, true);
    Press(IDC_PRINT_START);
    Press(IDC_PRINT_STOP);
    ASSERT_TRUE(WaitUntil([&] { return Idle(IDC_PRINT_START, IDC_PRINT_STOP); }));
    ASSERT_TRUE(WaitUntil([&] { return State().downloadSlot.threadEnded.load(); }));
    EXPECT_TRUE(TestErrors().isEmpty());
}

TEST_F(TestPanelTest, FailuresAreShownInTestErrorBoxesAndTheTestReturnsToIdle) {
    Open();
    SimulatorFaults faults;
    faults.refuseOpen = "PIPE02";
    sim->setFaults(faults);
    Press(IDC_SCAN_START);
    ASSERT_TRUE(WaitUntil([&] { return !TestErrors().isEmpty(); }));
    EXPECT_EQ(TestErrors(), QStringList{"Open driver failed! Can't read from PIPE02."});
    EXPECT_TRUE(Idle(IDC_SCAN_START, IDC_SCAN_STOP));

    faults = {};
    faults.pipeWriteFails = true;
    sim->setFaults(faults);
    Press(IDC_PRINT_START);
    ASSERT_TRUE(WaitUntil([&] { return TestErrors().size() == 2; }));
    EXPECT_TRUE(TestErrors().contains("Writing PIPE03 failed! Aborted."))
        << TestErrors().join(" | ").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Idle(IDC_PRINT_START, IDC_PRINT_STOP); }));
    EXPECT_EQ(sim->pipeResets(), 1u);
}

TEST_F(TestPanelTest, TickingD1AndD3LightsThoseLeds) {
    Open();
    Press(IDC_LED_D1);
    ASSERT_TRUE(WaitUntil([&] { return sim->leds() == 0x01; }));
    Press(IDC_LED_D1 + 2);
    ASSERT_TRUE(WaitUntil([&] { return sim->leds() == 0x05; }));
    EXPECT_TRUE(dlg->tests().Texts().leds[2]);
}

TEST_F(TestPanelTest, ExitDuringRunningTestsWaitsForThemAndShowsNothing) {
    Open();
    Press(IDC_PRINT_START);
    Press(IDC_SCAN_START);
    ASSERT_TRUE(WaitUntil([&] {
        return Runs(IDC_PRINT_START, IDC_PRINT_STOP) && Runs(IDC_SCAN_START, IDC_SCAN_STOP);
    }));
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    bool endedBeforeClose = false;
    QObject::connect(dlg.get(), &QDialog::finished, [&] {
        endedBeforeClose = State().downloadSlot.threadEnded && !dlg->tests().Running();
    });
    Press(IDCANCEL);
    // The scan's read waits out its second-long time-out at most.
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 5000));
    EXPECT_TRUE(endedBeforeClose);
    EXPECT_TRUE(TestErrors().isEmpty());
    dlg.reset();
}

} // namespace
} // namespace revazavu::test
