// The connection monitor and status panel against the settop simulator: the ticks, the status
// block, the counter and disk rules, and the end of a download batch.

#include "WindowFixture.h"

#include "jobs/LinkMonitor.h"
#include "widgets/CTextProgressCtrl.h"

#include <QComboBox>
#include <QPushButton>

namespace revazavu::test {
namespace {

using StatusPanelTest = WindowFixture;

// Status line, the two buttons the connection allows, and the free-space bar.
struct Panel {
    QString status;
    bool refreshWanted;
    bool downloadEnabled;
    int freePos;
    QString freeText;
    // The defaulted == lets one EXPECT_EQ compare all five values at once.
    bool operator==(const Panel&) const = default;
};

// gtest calls PrintTo to show a Panel in a failed comparison instead of raw bytes.
void PrintTo(const Panel& p, std::ostream* os) {
    *os << '"' << p.status.toStdString() << "\" refresh " << p.refreshWanted << " download "
        << p.downloadEnabled << " bar " << p.freePos << " \"" << p.freeText.toStdString() << '"';
}

// What the panel shows while no settop is there: nothing can be sent, the bar is empty.
Panel Disconnected() {
    // The bar text is a single space, not an empty string.
    return {QStringLiteral("STB Not Connected"), false, false, 0, QStringLiteral(" ")};
}

Panel Read(const CDownloaderDlg& dlg) {
    const CTextProgressCtrl* bar = dlg.progressBar(IDC_FREE_SPACE);
    // Refresh lies in the lower region: the collapsed window disables it on screen anyway.
    return {dlg.ControlText(IDC_STATUS), dlg.ControlWanted(IDC_REFRESH),
            dlg.control(IDC_DOWNLOAD)->isEnabled(), bar->GetPos(), bar->GetWindowText()};
}

// Creates the folder, then writes count one-byte files named item0, item1 and so on with the given
// extension.
void PutFiles(const std::filesystem::path& folder, int count, const char* extension) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i)
        WriteBytes(folder / ("item" + std::to_string(i) + extension), "x");
}

TEST_F(StatusPanelTest, WithoutASettopNothingCanBeSent) {
    OpenWindow();
    ASSERT_TRUE(WaitForLink(ST_NOT_CONNECTED));
    Tick();
    EXPECT_EQ(Read(*dlg), Disconnected());
    EXPECT_EQ(dlg->av().State(), 0);
}

TEST_F(StatusPanelTest, AnAttachedSettopIsConfirmedOnTheSecondTick) {
    OpenWindow();
    ASSERT_TRUE(WaitForLink(ST_NOT_CONNECTED));
    Tick();
    StartSettop();
    ASSERT_TRUE(WaitForLink(ST_CONNECTED));

    // The first tick after the report shows the connection, but sending stays off and no status
    // has been read.
    Tick();
    Panel panel = Read(*dlg);
    EXPECT_EQ(panel.status, QStringLiteral("STB Connected"));
    EXPECT_FALSE(panel.refreshWanted);
    EXPECT_FALSE(panel.downloadEnabled);
    EXPECT_EQ(State().totalMB, 0u); // not read yet

    // The second tick reads the simulator's status: 40000 MB in all and 30000 free. The used share
    // (40000 − 30000) / 40000 = 25 % sets the bar, and its text shows 75 % remaining.
    Tick();
    ASSERT_TRUE(WaitForStatusReply());
    panel = Read(*dlg);
    EXPECT_EQ(panel.status, QStringLiteral("STB Connected"));
    EXPECT_TRUE(panel.refreshWanted);
    EXPECT_TRUE(panel.downloadEnabled);
    EXPECT_EQ(State().totalMB, 40000u);
    EXPECT_EQ(State().freeMB, 30000u);
    EXPECT_EQ(panel.freePos, 25);
    EXPECT_EQ(panel.freeText, QStringLiteral("30000 MB / 75 % Remain"));
    // The counter shows a right-aligned count against a limit of 500.
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), QStringLiteral("    0 / 500"));
    EXPECT_EQ(std::string(State().model.data()), "REVAZAVU-SIM");

    // Quiet ticks change nothing.
    Tick();
    EXPECT_TRUE(Read(*dlg).downloadEnabled);
}

TEST_F(StatusPanelTest, UnpluggingDisablesSendingAgain) {
    StartSettop();
    OpenWindow();
    ConfirmConnection();
    sim->unplug();
    ASSERT_TRUE(WaitForLink(ST_NOT_CONNECTED));
    Tick();
    EXPECT_EQ(Read(*dlg), Disconnected());
    // Losing the link resets the confirmation count, so the next connection again needs the two
    // ticks.
    EXPECT_EQ(Monitor().linkConfirm.load(), 0);

    // Plugged in again: confirmed again, two ticks after the report.
    std::string error;
    // replug reports its reason in error, which the failed assertion prints.
    ASSERT_TRUE(sim->replug(&error)) << error;
    ConfirmConnection();
    EXPECT_TRUE(Read(*dlg).downloadEnabled);
}

TEST_F(StatusPanelTest, TheTimerAloneConnectsTheWindowWithinAboutASecond) {
    StartSettop();
    // OpenWindow(true) is the variant in which the window's own timer runs, so no Tick() is called
    // here.
    OpenWindow(true);
    // The status reply comes a moment after the confirming tick, from the reading thread.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Waits up to 4000 ms for both the enabled button and the bar text.
            return dlg->control(IDC_DOWNLOAD)->isEnabled() &&
                   dlg->progressBar(IDC_FREE_SPACE)->GetWindowText() ==
                       QStringLiteral("30000 MB / 75 % Remain");
        },
        4000));
    EXPECT_EQ(dlg->ControlText(IDC_STATUS), QStringLiteral("STB Connected"));
}

// A simulated disk, with its capacity and free megabytes and the bar position and text the window
// must show for it.
struct DiskCase {
    const char* name;
    uint32_t capacityMb;
    uint32_t freeMb;
    int position;
    const char* text;
};

class DiskDisplayTest : public WindowFixture, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskDisplayTest, ShowsTheUsedShareAndTheFreeSpace) {
    const DiskCase& c = GetParam();
    StartSettop([&](SimulatorConfig& config) {
        config.capacityMb = c.capacityMb;
        config.freeMb = c.freeMb;
    });
    OpenWindow();
    // 128 is what a complete status read returns here; the short-reply test expects less.
    EXPECT_EQ(dlg->status().ReadSettopStatus(), 128u);
    EXPECT_EQ(dlg->progressBar(IDC_FREE_SPACE)->GetPos(), c.position);
    EXPECT_EQ(dlg->progressBar(IDC_FREE_SPACE)->GetWindowText(), QString::fromLatin1(c.text));
}

// The position is the used share: Quarter has 30000 of 40000 used, which gives 75. Zero capacity
// gives 0 rather than dividing by zero, yet still shows the free figure. A fully free disk gives 0
// and 100 %.
INSTANTIATE_TEST_SUITE_P(
    Disks, DiskDisplayTest,
    ::testing::Values(DiskCase{"Quarter", 40000, 10000, 75, "10000 MB / 25 % Remain"},
                      DiskCase{"NoCapacity", 0, 30000, 0, "30000 MB / 0 % Remain"},
                      DiskCase{"Empty", 500, 500, 0, "500 MB / 100 % Remain"},
                      // Past 42,949,672 MB a 32-bit percentage would wrap.
                      DiskCase{"Huge", 4000000000u, 1000000000u, 75,
                               "1000000000 MB / 25 % Remain"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusPanelTest, TheCounterShowsTheTargetsSongsOrPictures) {
    // Twelve songs go in fav3 and five .pta files in album3, written before the simulator starts
    // serving the disk.
    PutFiles(SettopDisk() / "fav3", 12, ".mp3");
    PutFiles(SettopDisk() / "album3", 5, ".pta");
    StartSettop();
    OpenWindow();
    ASSERT_EQ(dlg->status().ReadSettopStatus(), 128u);
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), QStringLiteral("    0 / 500"));

    auto* target = dlg->controlAs<QComboBox>(IDC_TARGET);
    target->setCurrentIndex(2);
    // Index 2 is the third target. activated is emitted by hand because setCurrentIndex does not
    // send it.
    emit target->activated(2);
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), QStringLiteral("   12 / 500"));
    // Both counts are read for the chosen target, though only the song count is shown at first.
    EXPECT_EQ(State().context.curSongs.load(), 12);
    EXPECT_EQ(State().context.curPhotos.load(), 5);

    // After SetTagPanel(true) and a tick, the counter shows the 5 pictures instead of the songs.
    dlg->selection().SetTagPanel(true);
    Tick();
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), QStringLiteral("    5 / 500"));

    // A typed target that names no list keeps the counts of the last one.
    target->setEditText(QStringLiteral("FAV 9"));
    dlg->status().OnTargetChange();
    EXPECT_EQ(State().context.curPhotos.load(), 5);
}

TEST_F(StatusPanelTest, VideoModeCountsRecordingsAgainstTwoThousand) {
    OpenWindow();
    auto* mode = dlg->controlAs<QComboBox>(IDC_MODE);
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    ASSERT_EQ(dlg->av().Mode(), 1);
    // The AV disk figures are set directly, with 1000 MB total and 250 MB free.
    dlg->av().DiskInfo() = {1000, 250, 0, 0};
    Tick();
    // In mode 1 the counter's limit is 2000.
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), QStringLiteral("    0 / 2000"));
    // 250 MB free of 1000 gives 25 % remaining.
    dlg->status().UpdateCounter(false);
    EXPECT_EQ(dlg->progressBar(IDC_FREE_SPACE)->GetWindowText(),
              QStringLiteral("250 MB / 25 % Remain"));
}

TEST_F(StatusPanelTest, AShortStatusReplyKeepsTheLastValues) {
    StartSettop();
    OpenWindow();
    ASSERT_EQ(dlg->status().ReadSettopStatus(), 128u);
    SimulatorFaults faults;
    faults.shortStatus = true;
    sim->setFaults(faults);
    const uint32_t count = dlg->status().ReadSettopStatus();
    // A partial count, above 0 and below a full 128, leaves the totals from the first read in
    // place.
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 128u);
    EXPECT_EQ(State().totalMB, 40000u);
    EXPECT_EQ(State().freeMB, 30000u);
}

TEST_F(StatusPanelTest, AFailedReadSaysWhyInTheStatusLine) {
    OpenWindow();
    // With no settop the read yields 0, and the status line gives the reason.
    EXPECT_EQ(dlg->status().ReadSettopStatus(), 0u);
    EXPECT_EQ(dlg->ControlText(IDC_STATUS), QStringLiteral("Requesting data transfer failed!"));
}

TEST_F(StatusPanelTest, AnEndStateWithNoJobOfTheWindowIsConsumedQuietly) {
    StartSettop();
    OpenWindow();
    ConfirmConnection();
    // Each end state is set by hand together with a job kind, as if a batch had ended, though the
    // window started none.
    for (int32_t end : {ST_DONE, ST_FAILED}) {
        Monitor().jobKind = JOB_MP3;
        Monitor().linkState = end;
        // The reader's connection reports cannot replace the end state before a tick sees it.
        Monitor().setLinkStateUnlessEnded(ST_CONNECTED);
        EXPECT_EQ(Monitor().linkState.load(), end);
        // Two ticks bring the state back to idle and clear the job kind.
        Tick();
        Tick();
        EXPECT_EQ(Monitor().linkState.load(), ST_IDLE) << end;
        EXPECT_EQ(Monitor().jobKind.load(), JOB_NONE) << end;
    }
    // Nothing was sent, so nothing is announced and nothing is dispatched.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    // The simulator received no file headers.
    EXPECT_TRUE(sim->receivedHeaders().empty());
    EXPECT_TRUE(dlg->control(IDC_DOWNLOAD)->isEnabled());
}

TEST_F(StatusPanelTest, ASettopThatMayNotBeOpenedIsNotShownAsAbsent) {
    OpenWindow();
    const std::string problem = "settop found on USB but no permission to open it (usb:1-1); the "
                                "udev rule 70-revazavu-settop.rules gives the logged-in user "
                                "access to it";
    // What the event reader leaves when the device node refuses this user.
    Monitor().linkProblem.set(problem);
    Monitor().linkState = ST_NOT_CONNECTED;
    Tick();
    EXPECT_EQ(dlg->ControlText(IDC_STATUS).toStdString(), problem);
    // A problem text of a single space counts as none, and the plain disconnected text returns.
    Monitor().linkProblem.set(" ");
    Monitor().linkState = ST_NOT_CONNECTED;
    Tick();
    EXPECT_EQ(dlg->ControlText(IDC_STATUS), QStringLiteral("STB Not Connected"));
}

TEST_F(StatusPanelTest, StartingAndBusyStatesAreConsumedQuietly) {
    StartSettop();
    OpenWindow();
    ConfirmConnection();
    const QString status = dlg->ControlText(IDC_STATUS);
    for (int32_t state : {ST_STARTING, ST_BUSY}) {
        Monitor().linkState = state;
        // One tick turns starting or busy back to idle without touching the status line or
        // Download.
        Tick();
        EXPECT_EQ(Monitor().linkState.load(), ST_IDLE) << state;
        EXPECT_EQ(dlg->ControlText(IDC_STATUS), status) << state;
        EXPECT_TRUE(dlg->control(IDC_DOWNLOAD)->isEnabled()) << state;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(StatusPanelTest, WorkerReportsReachTheWindowWithoutWaitingForIt) {
    OpenWindow();
    // Every report comes from another thread. join returns before the test processes any events,
    // so none of these calls waited on the window.
    std::thread worker([this] {
        dlg->setStatusText("Sending song.mp3");
        dlg->setProgress(40);
        dlg->setProgressText("40%");
        dlg->showMessage("Ack Time out!"); // must not wait for the user
        dlg->setDownloadEnabled(false);
    });
    worker.join();
    // messages reaches its single entry only while the test waits.
    ASSERT_TRUE(WaitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages.first(), QStringLiteral("Ack Time out!"));
    EXPECT_EQ(dlg->ControlText(IDC_STATUS), QStringLiteral("Sending song.mp3"));
    // The panel's own copy of the status text matches the label.
    EXPECT_EQ(dlg->status().StatusText(), QStringLiteral("Sending song.mp3"));
    EXPECT_EQ(dlg->progressBar(IDC_DOWNLOAD_PROGRESS)->GetPos(), 40);
    EXPECT_EQ(dlg->progressBar(IDC_DOWNLOAD_PROGRESS)->GetWindowText(), QStringLiteral("40%"));
}

} // namespace
} // namespace revazavu::test
