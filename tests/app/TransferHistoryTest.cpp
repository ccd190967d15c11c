// What a person sees of a transfer beside the bar, and reads afterwards in the history: the
// real window off-screen, the settop simulator, songs picked in the folder tree.

#include "DownloadFixture.h"

#include "engine/HistoryLog.h"
#include "widgets/CTextProgressCtrl.h"

#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <fstream>

namespace revazavu::test {
namespace {

using TransferHistoryTest = DownloadFixture;

TEST_F(TransferHistoryTest, ARefusedFileOfABatchStaysReadableInTheHistoryAndTheLog) {
    OpenConnected();
    const auto first = Copy("mp3/lame_cbr.mp3", "a first.mp3");
    const auto refused = Write("b renamed.mp3", "\xFF\xD8\xFF\xE0 a picture, renamed");
    const auto last = Copy("mp3/silence-44-s-v1.mp3", "c last.mp3");
    Select({first, refused, last});
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage("Download Completed: 2 of 3 files sent"))
        << messages.join(" | ").toStdString();
    // The refusal's box was closed long ago, and the status line has moved on.
    ASSERT_TRUE(messages.first().contains(QStringLiteral("b renamed.mp3")));

    QTest::keyClick(dlg.get(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(dlg->historyDialog());
    ASSERT_TRUE(WaitUntil([&] { return dlg->historyDialog()->isVisible(); }));
    const QAbstractItemModel& model = *dlg->historyDialog()->Table().model();
    const auto cell = [&](int row, int column) {
        return model.data(model.index(row, column)).toString();
    };
    const struct {
        const char* file;
        const char* target;
        const char* result;
    } rows[] = {
        {"a first.mp3", "FAV 1", "Sent"},
        {"b renamed.mp3", "", "Refused"},
        {"c last.mp3", "FAV 1", "Sent"},
    };
    ASSERT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(row, HistoryDialog::FileColumn), rows[row].file);
        EXPECT_EQ(cell(row, HistoryDialog::TargetColumn), rows[row].target) << row;
        EXPECT_EQ(cell(row, HistoryDialog::ResultColumn), rows[row].result) << row;
    }
    EXPECT_EQ(cell(1, HistoryDialog::ReasonColumn), messages.first());
    EXPECT_EQ(cell(0, HistoryDialog::SizeColumn), HistoryDialog::SizeText(fs::file_size(first)));
    EXPECT_TRUE(cell(0, HistoryDialog::ReasonColumn).isEmpty());

    // The same three lines in the log, the refusal with its whole reason.
    const auto lines = ReadLines(dir / "state" / "revazavu" / "history.log");
    const auto& entries = dlg->engine().history().entries();
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i] + "\n", HistoryLog::Line(entries[i]));
    EXPECT_NE(lines[1].find("\tRefused\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(messages.first().toStdString()), std::string::npos) << lines[1];

    // A later batch's files join the open list.
    Select({last});
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return model.rowCount() == 4; }, 20000));
    EXPECT_EQ(cell(3, HistoryDialog::ResultColumn), "Sent");
}

TEST_F(TransferHistoryTest, ASlowSongShowsSpeedAndTimeLeftBesideItsBarText) {
    OpenConnected();
    SimulatorFaults slow;
    slow.ackDelayMs = 150; // every 64 KiB: about three seconds for the song
    sim->setFaults(slow);
    const auto song = Copy("mp3/silence-44-s-v1.mp3", "long.mp3");
    std::ofstream(song, std::ios::binary | std::ios::app) << std::string(1400000, '\x55');
    Select({song});
    Press(IDC_DOWNLOAD);

    CTextProgressCtrl& bar = *dlg->progressBar(IDC_DOWNLOAD_PROGRESS);
    QStringList seen;
    ASSERT_TRUE(WaitForFigures(&seen)) << seen.join(" | ").toStdString();
    // Before the transfer has run long enough for a speed: the job's text and the percent.
    const QRegularExpression percentOnly(QStringLiteral("^Mp3 Downloading  \\d{1,3}%$"));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const QString& text) {
        return percentOnly.match(text).hasMatch();
    })) << seen.join(" | ").toStdString();
    ASSERT_TRUE(WaitForMessage("Download Completed"));
    EXPECT_EQ(bar.GetWindowText(), " ");
}

// Closing the window stops a batch without a word; the history still says what became of
// the song on its way and of the songs after it.
TEST_F(TransferHistoryTest, ClosingTheWindowMidBatchLeavesEverySongInTheLog) {
    OpenConnected();
    SimulatorFaults slow;
    slow.ackDelayMs = 150;
    sim->setFaults(slow);
    const auto cut = Copy("mp3/silence-44-s-v1.mp3", "cut.mp3");
    std::ofstream(cut, std::ios::binary | std::ios::app) << std::string(1400000, '\x55');
    const auto never = Copy("mp3/lame_cbr.mp3", "never.mp3");
    Select({cut, never});
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return State().downloadSlot.running == 1; }, 10000));
    dlg->close();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->isVisible(); }, 5000));
    dlg.reset();

    const auto lines = ReadLines(dir / "state" / "revazavu" / "history.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\tFailed\tFAV 1\t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(cut.string() + "\tThe window was closed while it was being sent"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\tNot sent\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(never.string() + "\tThe window was closed before it was sent"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(sim->songCounts()[0], 0);
}

// The bar is too narrow for both: the figures and the job's own text take turns, four
// seconds and two, and before the warm-up and between transfers no figures show.
TEST(ProgressFigures, TheJobsTextAndTheFiguresTakeTurnsOnTheNarrowBar) {
    CTextProgressCtrl bar;
    std::optional<TransferEstimate> estimate;
    ProgressFigures figures(bar, [&] { return estimate; });
    figures.SetJobText(QStringLiteral("Mp3 Downloading"));
    EXPECT_EQ(bar.GetWindowText(), "Mp3 Downloading");

    estimate = TransferEstimate{};
    estimate->percent = 7;
    figures.Refresh();
    EXPECT_EQ(bar.GetWindowText(), "Mp3 Downloading  7%"); // still warming up

    estimate->percent = 42;
    estimate->shown = true;
    estimate->bytesPerSecond = 3.1 * 1024 * 1024;
    estimate->secondsLeft = 12;
    QStringList turns;
    for (int tick = 0; tick < 2 * ProgressFigures::CYCLE_TICKS; ++tick) {
        figures.Refresh();
        if (turns.isEmpty() || turns.back() != bar.GetWindowText())
            turns.push_back(bar.GetWindowText());
    }
    EXPECT_EQ(turns, QStringList({"42%  3.1 MB/s  0:12 left", "Mp3 Downloading  42%",
                                  "42%  3.1 MB/s  0:12 left", "Mp3 Downloading  42%"}));

    estimate.reset(); // the worker ended; its blank text follows
    figures.Refresh();
    EXPECT_EQ(bar.GetWindowText(), "Mp3 Downloading");
    figures.SetJobText(QStringLiteral(" "));
    EXPECT_EQ(bar.GetWindowText(), " ");
}

} // namespace
} // namespace revazavu::test
