// The Video-mode panel through the real window, off-screen, against a settop simulator that
// keeps AV recordings: the list, copies to a folder and back, cancelling, and the refusals.

#include "WindowFixture.h"

#include "app/ControlIds.h"
#include "avlink/KvfFile.h"
#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"
#include "settop/AvRecordings.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QTreeWidget>

#include <filesystem>
#include <thread>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;

class AvPanelTest : public WindowFixture {
protected:
    // A connected window in Video mode with the settop's list shown.
    void OpenInVideoMode(const std::function<void(SimulatorConfig&)>& configure = {}) {
        // Drives the real window as a user would: helpers press buttons, pick rows in the settop's
        // list and files in the folder tree, then wait on the panel's state or on the collected
        // message-box texts while events keep running.
        StartSettop(configure);
        OpenWindow();
        ConfirmConnection();
        // Index 1 of the mode box is Video. activated is emitted by hand because setCurrentIndex
        // alone emits only currentIndexChanged, and the panel reacts to the user's choice.
        auto* mode = dlg->controlAs<QComboBox>(IDC_MODE);
        mode->setCurrentIndex(1);
        emit mode->activated(1);
        // Switching to Video fetches the list, so the panel is busy until it returns to idle.
        ASSERT_TRUE(WaitIdle());
    }
    void SeedDemoDisk() {
        std::string error;
        ASSERT_TRUE(sim::SeedDemoRecordings(SettopDisk(), &error)) << error;
    }
    bool WaitIdle(int ms = 30000) {
        return WaitUntil([this] { return Av().State() == AvPanel::AV_IDLE; }, ms);
    }
    bool WaitForMessage(const QString& text, int ms = 30000) {
        // messages gathers the text of each message box the window has shown, in order.
        return WaitUntil([&] { return messages.contains(text); }, ms);
    }
    AvPanel& Av() { return dlg->av(); }
    QTreeWidget* List() { return dlg->controlAs<QTreeWidget>(IDC_AV_LIST); }
    void Press(int id) { static_cast<QAbstractButton*>(dlg->control(id))->click(); }
    void SelectRows(const std::vector<int>& rows) {
        // Clearing first makes `rows` the whole selection; indices are list rows, so row 0 is
        // recording 1.
        List()->clearSelection();
        for (int row : rows)
            List()->topLevelItem(row)->setSelected(true);
    }
    // Shows `folder` as the tree's "Last Dir" root and focuses it.
    void FocusFolder(const fs::path& folder) {
        ASSERT_TRUE(CLastDirSetting::Write(QString::fromStdString(folder.string())));
        CShellTreeCtrl* tree = dlg->tree();
        // RebuildRoots makes the tree read the setting just written; without it the old root would
        // stay.
        tree->RebuildRoots();
        tree->setCurrentItem(tree->LastDirItem());
    }
    // Selects these files of `folder`, as Ctrl-clicks would.
    void SelectFiles(const fs::path& folder, const std::vector<std::string>& names) {
        FocusFolder(folder);
        CShellTreeCtrl* tree = dlg->tree();
        // Expanded first so the folder's files are children that can be selected.
        tree->expandItem(tree->LastDirItem());
        tree->clearSelection();
        for (const std::string& name : names) {
            bool found = false;
            for (int i = 0; i < tree->LastDirItem()->childCount(); ++i) {
                QTreeWidgetItem* item = tree->LastDirItem()->child(i);
                if (item->text(0).toStdString() == name) {
                    item->setSelected(true);
                    // NoUpdate moves the current item without clearing the selection, so every
                    // earlier name stays selected. The last name becomes current and fills the tag
                    // fields.
                    tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
                    found = true;
                }
            }
            ASSERT_TRUE(found) << name;
        }
    }
    std::string SectionsOf(int number) {
        std::string all;
        char folder[8];
        // A recording's folder is its number in four zero-padded digits: 3 gives "0003".
        std::snprintf(folder, sizeof folder, "%04d", number);
        for (const char* name : sim::AV_SECTION_FILES)
            all += ReadBytes(SettopDisk() / "av" / folder / name);
        return all;
    }
};

TEST_F(AvPanelTest, TheListShowsEveryRecordingAndTheCounterTheirNumber) {
    SeedDemoDisk();
    OpenInVideoMode();
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    const std::array<std::array<const char*, 4>, 3> rows = {{
        {"1", "Harbour at dawn", "00:01:35", "1537KB"},
        {"2", "Evening news", "00:30:00", "6150KB"},
        {"3", "Mountain railway", "01:02:05", "12293KB"},
    }};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(List()->topLevelItem(row)->text(column),
                      QString::fromLatin1(rows[size_t(row)][size_t(column)]));
    }
    // The counter is written by the status tick, not by the list fetch.
    Tick();
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), QStringLiteral("    3 / 2000"));
    EXPECT_TRUE(dlg->ControlWanted(IDC_AV_UPLOAD));
    EXPECT_FALSE(dlg->ControlWanted(IDC_AV_CANCEL));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(AvPanelTest, TwoRecordingsGoToAFolderAndBackByteForByte) {
    SeedDemoDisk();
    OpenInVideoMode();
    const fs::path folder = dir / "rec";
    fs::create_directories(folder);
    FocusFolder(folder);
    // Rows 0 and 2 are recordings 1 and 3, copied as 1.kvf and 3.kvf.
    SelectRows({0, 2});
    Press(IDC_AV_UPLOAD);
    EXPECT_EQ(Av().State(), AvPanel::AV_UPLOAD);
    EXPECT_FALSE(dlg->ControlWanted(IDCANCEL)); // Exit waits for the copy
    ASSERT_TRUE(WaitForMessage(QStringLiteral("Upload Complete.")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Upload Complete.")});
    for (const auto& [name, number] : {std::pair{"1.kvf", 1}, std::pair{"3.kvf", 3}}) {
        const std::optional<KvfHeader> header = ReadKvfHeader((folder / name).string());
        ASSERT_TRUE(header) << name;
        // Everything past the KVF header must equal the settop's sections byte for byte.
        const std::string body = ReadBytes(folder / name).substr(KVF_HEADER_SIZE);
        EXPECT_TRUE(body == SectionsOf(number)) << name;
    }
    EXPECT_FALSE(fs::exists(folder / "2.kvf"));

    // Back to the settop: two new recordings, the same bytes, a list of five.
    messages.clear();
    SelectFiles(folder, {"1.kvf", "3.kvf"});
    // The tag fields show the current file, the last one selected (3.kvf); in Video mode the
    // artist and album fields hold its time and size.
    EXPECT_EQ(dlg->ControlText(IDC_TITLE), QStringLiteral("Mountain railway"));
    EXPECT_EQ(dlg->ControlText(IDC_ARTIST), QStringLiteral("01:02:05"));
    EXPECT_EQ(dlg->ControlText(IDC_ALBUM), QStringLiteral("12293 KB"));
    Press(IDC_AV_DOWNLOAD);
    EXPECT_EQ(Av().State(), AvPanel::AV_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage(QStringLiteral("Download Complete.")));
    // Copies back are numbered after the existing three, in selection order, so 1.kvf becomes 4
    // and 3.kvf becomes 5.
    ASSERT_TRUE(WaitUntil([&] { return Av().AvFileCount() == 5 && Av().State() == 1; }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Download Complete.")});
    EXPECT_TRUE(SectionsOf(4) == SectionsOf(1));
    EXPECT_TRUE(SectionsOf(5) == SectionsOf(3));
    Tick();
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), QStringLiteral("    5 / 2000"));
    EXPECT_EQ(dlg->progressBar(IDC_DOWNLOAD_PROGRESS)->GetPos(), 0);
}

TEST_F(AvPanelTest, CancellingTheStreamStepLeavesNoLocalFile) {
    // A 48 MiB stream keeps the copy running long enough to reach the stream phase and cancel it
    // there.
    sim::StoreAvRecording(SettopDisk(), sim::AvHeaderSection("Long film", 7200, 1024), {},
                          std::vector<uint8_t>(48u << 20, 0x47));
    OpenInVideoMode();
    const fs::path folder = dir / "rec";
    fs::create_directories(folder);
    FocusFolder(folder);
    SelectRows({0});
    Press(IDC_AV_UPLOAD);
    // The loop also ends if the panel stops being busy, so a copy that ends early cannot hang the
    // test; the next assertion then fails instead.
    while (Av().Manager().Phase() != AvPhase::UploadStream && Av().Busy())
        QCoreApplication::processEvents();
    ASSERT_TRUE(dlg->ControlWanted(IDC_AV_CANCEL));
    // A "connected" report while the copy runs leaves the copy's controls as they are.
    dlg->engine().monitor().setLinkStateUnlessEnded(ST_CONNECTED);
    Tick();
    EXPECT_EQ(Av().State(), AvPanel::AV_UPLOAD);
    EXPECT_FALSE(dlg->ControlWanted(IDC_AV_LIST));
    ASSERT_TRUE(dlg->ControlWanted(IDC_AV_CANCEL));
    Press(IDC_AV_CANCEL);
    // A cancelled copy is reported as a failure, and its partial file is removed.
    ASSERT_TRUE(WaitForMessage(QStringLiteral("Upload Fail.")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(fs::exists(folder / "1.kvf"));
    EXPECT_EQ(dlg->ControlText(IDC_STATUS).toStdString(),
              "Upload cancelled: " + (folder / "1.kvf").string());
    EXPECT_EQ(dlg->progressBar(IDC_DOWNLOAD_PROGRESS)->GetPos(), 0);
    // The status line's reason gives way at the next tick; the history keeps it.
    const auto& history = dlg->engine().history().entries();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].result, TransferResult::Failed);
    EXPECT_EQ(history[0].reason, "Upload cancelled: " + (folder / "1.kvf").string());
}

// A copy from a slow settop shows its speed and time left on the bar, as a download does.
TEST_F(AvPanelTest, ASlowCopyShowsSpeedAndTimeLeftOnTheBar) {
    sim::StoreAvRecording(SettopDisk(), sim::AvHeaderSection("Slow film", 600, 1024), {},
                          std::vector<uint8_t>(3u << 20, 0x47));
    OpenInVideoMode();
    // The delay is set after the list is fetched, so only the copy is slowed.
    SimulatorFaults slow;
    slow.avPacketDelayMs = 10; // about four seconds for the recording's 390 packets
    sim->setFaults(slow);
    const fs::path folder = dir / "rec";
    fs::create_directories(folder);
    FocusFolder(folder);
    SelectRows({0});
    Press(IDC_AV_UPLOAD);
    CTextProgressCtrl& bar = *dlg->progressBar(IDC_DOWNLOAD_PROGRESS);
    QStringList seen;
    // seen collects each bar text shown while waiting; the copy must show its recording number
    // among them.
    ASSERT_TRUE(WaitForFigures(&seen)) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("AVF No. 1 Uploading")))
        << seen.join(" | ").toStdString();
    ASSERT_TRUE(WaitForMessage(QStringLiteral("Upload Complete."), 20000));
    // Once done, the bar is blanked with " " and the copy's figures are gone.
    EXPECT_EQ(bar.GetWindowText(), " ");
    EXPECT_FALSE(Av().CopyFigures());
}

TEST_F(AvPanelTest, AnExistingFileIsNeverReplaced) {
    SeedDemoDisk();
    OpenInVideoMode();
    const fs::path folder = dir / "rec";
    fs::create_directories(folder);
    // 3.kvf already exists with content "mine", so recording 3 meets it after recording 1 has been
    // copied.
    WriteBytes(folder / "3.kvf", "mine");
    FocusFolder(folder);
    SelectRows({0, 2});
    Press(IDC_AV_UPLOAD);
    ASSERT_TRUE(WaitForMessage(QStringLiteral("Same file name already exists.")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(fs::exists(folder / "1.kvf"));
    EXPECT_EQ(ReadBytes(folder / "3.kvf"), "mine");
    EXPECT_FALSE(messages.contains(QStringLiteral("Upload Complete.")));
    const auto& history = dlg->engine().history().entries();
    // Each recording gets its own history entry, in copy order: the one copied, then the one
    // refused.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].result, TransferResult::Sent);
    EXPECT_EQ(history[0].file, (folder / "1.kvf").string());
    EXPECT_EQ(history[0].target, "PC, from recording No. 1");
    EXPECT_EQ(history[0].size, fs::file_size(folder / "1.kvf"));
    EXPECT_EQ(history[1].result, TransferResult::Refused);
    EXPECT_EQ(history[1].reason, "Same file name already exists.");
}

TEST_F(AvPanelTest, ARecordingTooLargeForTheFreeSpaceIsRefused) {
    const fs::path folder = dir / "rec";
    fs::create_directories(folder);
    KvfHeader header;
    header.streamLength = 1999999; // counts as 1 MB: needs 3 MB free
    header.totalLength = header.streamLength;
    const auto bytes = EncodeKvfHeader(header);
    WriteBytes(folder / "Movie.KVF",
               std::string(bytes.begin(), bytes.end()) + std::string(1999999, 'x'));
    OpenInVideoMode([](SimulatorConfig& config) { config.freeMb = 2; });
    // DiskInfo()[1] reports the free megabytes the settop was configured with.
    ASSERT_EQ(Av().DiskInfo()[1], 2u);
    SelectFiles(folder, {"Movie.KVF"});
    Press(IDC_AV_DOWNLOAD);
    // The refusal comes before anything is sent: no copy starts and the list stays empty.
    EXPECT_EQ(messages, QStringList{QStringLiteral("HDD is full.")});
    EXPECT_EQ(Av().State(), AvPanel::AV_IDLE);
    EXPECT_EQ(Av().AvFileCount(), 0);
}

TEST_F(AvPanelTest, WrongChoicesAreRefusedWithTheirMessage) {
    SeedDemoDisk();
    OpenInVideoMode();
    const fs::path folder = dir / "rec";
    fs::create_directories(folder);
    WriteBytes(folder / "a.kvf", "q");
    FocusFolder(folder);
    List()->clearSelection();
    // With nothing selected in the list, the upload is refused first.
    Press(IDC_AV_UPLOAD);
    SelectFiles(folder, {"a.kvf"});
    SelectRows({1});
    // A file and a recording are both selected, but the tree's focus is on a file, not a folder,
    // so the upload has no directory.
    Press(IDC_AV_UPLOAD); // the focus is on a recording, not a folder
    dlg->tree()->clearSelection();
    // With the tree's selection cleared, the download has no file to send.
    Press(IDC_AV_DOWNLOAD);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("No AV files were selected."),
                                     QStringLiteral("Please select directory."),
                                     QStringLiteral("No AV files were selected.")}));
    EXPECT_EQ(Av().State(), AvPanel::AV_IDLE);

    messages.clear();
    SimulatorFaults faults;
    // A busy settop turns the refresh into a message instead of a new list.
    faults.busy = true;
    sim->setFaults(faults);
    Press(IDC_AV_REFRESH);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Settop is busy.")});
}

TEST_F(AvPanelTest, TheCloseBoxWaitsWhileACopyRunsAndExitCancelsIt) {
    sim::StoreAvRecording(SettopDisk(), sim::AvHeaderSection("Long film", 7200, 1024), {},
                          std::vector<uint8_t>(48u << 20, 0x47));
    OpenInVideoMode();
    const fs::path folder = dir / "rec";
    fs::create_directories(folder);
    FocusFolder(folder);
    SelectRows({0});
    Press(IDC_AV_UPLOAD);
    ASSERT_TRUE(Av().Busy());
    QCloseEvent close;
    // sendEvent delivers the close at once; the window ignores it while a copy runs.
    QCoreApplication::sendEvent(dlg.get(), &close);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->isVisible());

    // Exit (and Escape) closes: the copy is cancelled, then the window ends, with no file left.
    while (Av().Manager().Phase() != AvPhase::UploadStream && Av().Busy())
        QCoreApplication::processEvents();
    dlg->OnCancel();
    // The window only ends once the cancelled copy has stopped, which can take a while on a 48 MiB
    // stream.
    ASSERT_TRUE(WaitUntil([&] { return !dlg->isVisible(); }, 60000));
    EXPECT_FALSE(Av().Busy());
    EXPECT_FALSE(fs::exists(folder / "1.kvf"));
}

// Counts the queued calls the window's thread receives.
class QueuedCallCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers each queued invocation to its object's thread as a MetaCall event, so
        // counting these counts the queued calls.
        if (event->type() == QEvent::MetaCall)
            ++count;
        // Returning the base result lets every event through unchanged.
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

TEST_F(AvPanelTest, AFloodOfProgressReportsIsMergedAndEndsOnTheLast) {
    OpenWindow();
    Av().SetAvMode(AvPanel::VIDEO_MODE);
    Av().SetAvState(AvPanel::AV_UPLOAD);
    QueuedCallCounter counter;
    // Installed on the application, the filter sees the events of every object, the window's
    // included.
    QCoreApplication::instance()->installEventFilter(&counter);
    std::thread worker([this] {
        // i / 1000 climbs from 0 to 100, so 100001 reports carry 101 distinct values, and the last
        // is 100.
        for (int i = 0; i <= 100000; ++i)
            Av().AvTransferCallback(AvEvent::Progress, i / 1000);
    });
    // The main thread processes no events while it joins, so every report is posted before any is
    // handled.
    worker.join();
    EXPECT_TRUE(
        WaitUntil([&] { return dlg->progressBar(IDC_DOWNLOAD_PROGRESS)->GetPos() == 100; }));
    QCoreApplication::instance()->removeEventFilter(&counter);
    // Fewer than 100 queued calls for 100001 reports shows they are merged, while the bar still
    // reaches the last value.
    EXPECT_LT(counter.count, 100);
}

} // namespace
} // namespace revazavu::test
