// What a person meets around the transfers, through the real window off-screen against the
// settop simulator: every button does what it says, once, and every file that is not sent is
// named. One case each.

#include "DownloadFixture.h"

#include "widgets/CTextProgressCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sys/stat.h>

namespace revazavu::test {
namespace {

using namespace std::chrono_literals;

// Declared ahead of its definition because BehaviourCase's function pointer takes a reference to
// the fixture, while the fixture's own base, WithParamInterface<BehaviourCase>, needs
// BehaviourCase complete first.
class WindowBehaviourTest;

// One scenario of the parameterised suite. Its name becomes the test's name through the generator
// passed to INSTANTIATE_TEST_SUITE_P, so it may hold only letters, digits and underscores, and
// must differ from every other case's name.
struct BehaviourCase {
    const char* name;
    void (*run)(WindowBehaviourTest&);
};

// GoogleTest calls this overload to print the parameter in failure output, so a failing case is
// shown by its name rather than as raw bytes of the struct.
void PrintTo(const BehaviourCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case gets a fresh DownloadFixture with its own SetUp and TearDown; the free functions below
// reach the fixture's members through the reference that Holds passes them.
class WindowBehaviourTest : public DownloadFixture,
                            public ::testing::WithParamInterface<BehaviourCase> {
public:
    // A real song's frames followed by `extra` bytes: long enough to be caught half-way.
    fs::path LongSong(const std::string& name, size_t extra = 600000) {
        // The copy keeps the real song's frames at the start, so the file still opens as a song,
        // and the appended bytes only lengthen it.
        const fs::path path = Copy("mp3/silence-44-s-v1.mp3", name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned and selected.
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(extra, '\x55');
        return path;
    }
    // Used only in failure messages, so a broken case prints every message the window showed.
    QString Joined() const { return messages.join(" | "); }
    bool Idle() {
        // Idle means the folder tree is wanted enabled again and the engine reports no job; it
        // returns false if the wait times out rather than failing the test itself.
        return WaitUntil([&] { return dlg->ControlWanted(IDC_TREE) && !Busy(); });
    }
    bool Busy() { return dlg->engine().busy(); }
    // The real converter behind a two-second wait: a picture's job is long in preparation.
    std::string SlowConverter() {
        // A shell script that sleeps two seconds and then execs the real converter with all of its
        // arguments, so the conversion's output is unchanged and only its start is delayed.
        const std::string slow = (dir / "slow-converter").string();
        std::ofstream(slow) << "#!/bin/sh\nsleep 2\nexec '" << REVAZAVU_BMP2MPG_PATH
                            << "' \"$@\"\n";
        ::chmod(slow.c_str(), 0755);
        // The caller hands this path to the window through the REVAZAVU_BMP2MPG variable; it must
        // be set before OpenConnected for the window to use it.
        return slow;
    }
    void Type(int id, const QString& text) {
        auto* edit = dlg->controlAs<QLineEdit>(id);
        edit->clear();
        // The text is typed key by key after clearing, so the edit's change signals fire as they
        // would for a person; setText would bypass that path.
        QTest::keyClicks(edit, text);
    }
};

void ClipsAndDvdImagesAreListedAndSentByTheirKind(WindowBehaviourTest& t) {
    t.OpenConnected();
    const fs::path clip = t.dir / "files" / "Intro.mpg";
    fs::copy_file(Fixture("clips/blue-then-green.mpg"), clip);
    const fs::path rom = t.Write("disc.rom", std::string(70000, 'r'));
    t.Select({clip, rom});
    t.Press(IDC_DOWNLOAD);
    // The batch order comes from the tree, so the ROM image is checked first and the clip second.
    ASSERT_TRUE(t.WaitForMessage("Download Completed")) << t.Joined().toStdString();
    // In the tree's order: "disc.rom" before "Intro.mpg".
    const auto headers = t.sim->receivedHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].header.typeCode, (std::array<uint8_t, 4>{8, 2, 2, 0}));
    EXPECT_EQ(headers[1].header.fileName, "Intro.mpg");
    EXPECT_EQ(headers[1].header.typeCode, (std::array<uint8_t, 4>{5, 1, 1, 0}));
}

void ASingleJobButtonSendsItsFileOnce(WindowBehaviourTest& t) {
    t.OpenConnected();
    const fs::path other = t.Copy("mp3/lame_cbr.mp3", "other.mp3");
    const fs::path song = t.Copy("mp3/silence-44-s-v1.mp3", "once.mp3");
    t.Select({other, song}); // two selected, "once.mp3" the current one
    // The single-job buttons are pressed on the expanded panel, as in every case here that uses
    // them.
    t.dlg->OnExpand();
    t.Press(IDC_MP3_DOWNLOAD);
    ASSERT_TRUE(t.WaitForMessage("Download Completed")) << t.Joined().toStdString();
    QTest::qWait(1500); // three more status ticks: none may send anything again
    ASSERT_EQ(t.sim->receivedHeaders().size(), 1u);
    EXPECT_EQ(t.sim->receivedHeaders()[0].header.fileName, "once.mp3");
    EXPECT_EQ(t.sim->songCounts()[0], 1);
    EXPECT_EQ(t.messages.count("Download Completed"), 1);
}

void PhotoTextsTypedBeforeDownloadGoWithThePhoto(WindowBehaviourTest& t) {
    t.OpenConnected();
    t.Select({t.Copy("pictures/hopper.jpg", "Hopper.jpg")});
    t.Type(IDC_TITLE, "Beach");
    t.Type(IDC_ARTIST, "Ann");
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(t.WaitForMessage("Download Completed")) << t.Joined().toStdString();
    const auto stored = t.sim->storedFiles();
    ASSERT_EQ(stored.size(), 1u);
    // The metadata is looked up by the stored file's path on the simulated disk and must be
    // exactly 1024 bytes long.
    const auto meta = t.sim->storedMetadata(stored[0].relativePath);
    ASSERT_TRUE(meta && meta->size() == 1024);
    // The typed texts are read as NUL-terminated strings at fixed offsets within the metadata's
    // second half.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(meta->data() + 512 + 3)), "Beach");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(meta->data() + 512 + 33)), "Ann");
}

void EveryDownloadPressAfterASingleJobSendsOrSaysWhy(WindowBehaviourTest& t) {
    t.OpenConnected();
    t.dlg->OnExpand();
    // Listed (the tree ignores case), but no kind the Download button knows.
    t.Select({t.Write("odd.Mpg", std::string(5000, 'o'))});
    // Pressed on a file whose kind matches no job, this first press only has to produce a message
    // and leave the window idle.
    t.Press(IDC_MPEG_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !t.messages.isEmpty(); }));
    ASSERT_TRUE(t.Idle());
    // Clearing the messages keeps the first press's text out of the checks on the second press.
    t.messages.clear();
    t.Select({t.Copy("mp3/silence-44-s-v1.mp3", "next.mp3")});
    t.Press(IDC_DOWNLOAD); // once
    ASSERT_TRUE(t.WaitForMessage("Download Completed")) << t.Joined().toStdString();
    // One song counted proves the second press sent exactly once, not once per earlier press.
    EXPECT_EQ(t.sim->songCounts()[0], 1);
}

void ARefusedHeaderIsNamedAndTheWindowReturnsToIdle(WindowBehaviourTest& t) {
    t.OpenConnected();
    SimulatorFaults refuse;
    refuse.refuseHeader = true;
    t.sim->setFaults(refuse);
    const fs::path song = t.Copy("mp3/silence-44-s-v1.mp3", "refused.mp3");
    t.Select({song});
    t.Press(IDC_DOWNLOAD);
    // The full refusal text includes the file's whole path, so the exact message shows the right
    // file was named.
    ASSERT_TRUE(t.WaitForMessage("Can't send " + QString::fromStdString(song.string()) +
                                 " : the settop refused its download header"))
        << t.Joined().toStdString();
    ASSERT_TRUE(t.Idle());
    // After the refusal the Download button must read "Download" again and be enabled, not stay as
    // a stop button.
    EXPECT_EQ(t.dlg->ControlText(IDC_DOWNLOAD), "Download");
    EXPECT_TRUE(t.dlg->ControlWanted(IDC_DOWNLOAD));
    EXPECT_NE(t.dlg->progressBar(IDC_DOWNLOAD_PROGRESS)->GetWindowText(), "Mp3 Downloading");
    // Exactly one message means the refusal was not followed by a completion line or a second box.
    EXPECT_EQ(t.messages.size(), 1) << t.Joined().toStdString();
}

void ExitDuringATransferEndsWithinTwoSecondsAndShowsNothing(WindowBehaviourTest& t) {
    t.OpenConnected();
    SimulatorFaults slow;
    // With each acknowledgement held back a second, the transfer is certain to still be running
    // when Exit is pressed.
    slow.ackDelayMs = 1000;
    t.sim->setFaults(slow);
    t.Select({t.LongSong("long.mp3")});
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return t.sim->transferActive(); }));
    QSignalSpy finished(t.dlg.get(), &QDialog::finished);
    QElapsedTimer clock;
    clock.start();
    t.Press(IDCANCEL);
    // The two-second limit applies to the dialog finishing; the reset that follows also has to
    // join every thread.
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }, 2000));
    t.dlg.reset(); // the window's end: every worker and the reader are gone
    EXPECT_LT(clock.elapsed(), 2000);
    // This lets any message queued by a late worker reach the event loop, so an empty list really
    // means none was shown.
    QTest::qWait(300);
    EXPECT_TRUE(t.messages.isEmpty()) << t.Joined().toStdString();
}

void AnUnplugMidSongIsOneBoxNamingTheFile(WindowBehaviourTest& t) {
    t.OpenConnected();
    SimulatorFaults unplug;
    // The simulator drops the link after 70000 bytes, inside the long song, so the second file is
    // never begun.
    unplug.unplugAfterBytes = 70000;
    t.sim->setFaults(unplug);
    t.Select({t.LongSong("cut.mp3"), t.Copy("mp3/lame_cbr.mp3", "never.mp3")});
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !t.messages.isEmpty(); }, 10000));
    // The extra second gives a second box time to appear; the count must still be one, naming only
    // the cut file.
    QTest::qWait(1000);
    ASSERT_EQ(t.messages.size(), 1) << t.Joined().toStdString();
    EXPECT_TRUE(t.messages[0].contains("unplugged")) << t.messages[0].toStdString();
    EXPECT_TRUE(t.messages[0].contains("cut.mp3")) << t.messages[0].toStdString();
}

void AFileThatCannotBeOpenedIsNamedAndTheEndCountsTheFilesSent(WindowBehaviourTest& t) {
    t.OpenConnected();
    const fs::path a = t.Copy("mp3/silence-44-s-v1.mp3", "a.mp3");
    const fs::path b = t.Copy("mp3/lame_cbr.mp3", "b.mp3");
    const fs::path c = t.Copy("mp3/apev2-lyricsv2.mp3", "c.mp3");
    t.Select({a, b, c});
    // The file vanishes after selection, so the error comes from opening at send time, and the
    // final count still reports 2 of 3.
    fs::remove(b); // gone between the selection and the press
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(t.WaitForMessage("Download Completed: 2 of 3 files sent"))
        << t.Joined().toStdString();
    EXPECT_TRUE(t.messages.contains("Can't open " + QString::fromStdString(b.string()) + " !!!"))
        << t.Joined().toStdString();
    EXPECT_EQ(t.sim->songCounts()[0], 2);
}

void ARenamedPictureIsNoSong(WindowBehaviourTest& t) {
    t.OpenConnected();
    // Picture bytes under an .mp3 name: the check that rejects it must look at the content, not
    // the extension.
    std::string picture = ReadBytes(TestData("pictures/hopper.jpg"));
    const fs::path fake = t.Write("fake.mp3", picture);
    t.Select({fake, t.Copy("mp3/silence-44-s-v1.mp3", "real.mp3")});
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(t.WaitForMessage("Download Completed: 1 of 2 files sent"))
        << t.Joined().toStdString();
    EXPECT_TRUE(t.messages[0].contains("fake.mp3 is not an MP3 song")) << t.Joined().toStdString();
    ASSERT_EQ(t.sim->receivedHeaders().size(), 1u);
    EXPECT_EQ(t.sim->receivedHeaders()[0].header.fileName, "real.mp3");
}

void AUnicodeNameArrivesWholeAndLowered(WindowBehaviourTest& t) {
    t.OpenConnected();
    t.Select({t.Copy("mp3/silence-44-s-v1.mp3", "Ünïcødé Sóng – 歌曲.mp3")});
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(t.WaitForMessage("Download Completed")) << t.Joined().toStdString();
    ASSERT_EQ(t.sim->receivedHeaders().size(), 1u);
    // The name reaches the settop lowercased, with every non-ASCII character intact.
    EXPECT_EQ(t.sim->receivedHeaders()[0].header.fileName, "ünïcødé sóng – 歌曲.mp3");
}

void TheWindowKeepsRespondingWhileAPictureIsConverted(WindowBehaviourTest& t) {
    // A converter that takes two seconds: the window must not wait for it.
    ScopedEnv converter("REVAZAVU_BMP2MPG", t.SlowConverter());
    t.OpenConnected();
    t.Select({t.Copy("pictures/hopper.jpg", "Slow.jpg")});
    QElapsedTimer sinceLast;
    qint64 longestGap = 0;
    // The timer fires every 20 ms on the window's thread; if that thread were blocked on the
    // two-second converter, the measured gap between firings would grow past a second.
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceLast.restart()); });
    sinceLast.start();
    beat.start(20);
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(t.WaitForMessage("Download Completed", 30000)) << t.Joined().toStdString();
    EXPECT_LT(longestGap, 1000);
}

void AJobButtonDuringABatchIsRefusedAndTheSongOnItsWayArrives(WindowBehaviourTest& t) {
    t.OpenConnected();
    SimulatorFaults slow;
    // Acknowledgements are slowed so that the song is still on its way when the job button is
    // pressed.
    slow.ackDelayMs = 300;
    t.sim->setFaults(slow);
    const fs::path song = t.LongSong("long.mp3");
    t.Select({song});
    t.dlg->OnExpand();
    t.Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return t.sim->transferActive(); }));
    t.Press(IDC_MP3_DOWNLOAD);
    ASSERT_TRUE(t.WaitForMessage("Download Completed")) << t.Joined().toStdString();
    // The refusal comes first and the completion second; no other message may appear between or
    // after them.
    EXPECT_EQ(t.messages,
              QStringList({"Can't send " + QString::fromStdString(song.string()) +
                               " : a download is running; wait for it to end or press STOP",
                           "Download Completed"}));
    const auto transfers = t.sim->transfers();
    ASSERT_EQ(transfers.size(), 1u);
    // The song the batch was already sending is stored in full despite the refused press.
    EXPECT_TRUE(transfers[0].stored) << transfers[0].reason;
    EXPECT_EQ(t.sim->songCounts()[0], 1);
}

void AJobButtonDuringThePrintTestIsRefused(WindowBehaviourTest& t) {
    t.OpenConnected();
    const fs::path song = t.Copy("mp3/silence-44-s-v1.mp3", "song.mp3");
    t.Select({song});
    t.dlg->OnExpand();
    // A small print size keeps the test's writes short; the test still holds the download slot
    // until it is stopped.
    t.dlg->SetControlText(IDC_PRINT_SIZE, "4096");
    t.Press(IDC_PRINT_START);
    ASSERT_TRUE(WaitUntil([&] { return t.State().downloadSlot.running == 1; }));
    t.Press(IDC_MP3_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !t.messages.isEmpty(); })) << t.Joined().toStdString();
    EXPECT_EQ(t.messages[0], "Can't send " + QString::fromStdString(song.string()) +
                                 " : a test is sending on the link; stop it first");
    t.Press(IDC_PRINT_STOP);
    // Waiting for the print worker to end leaves the slot free before TearDown, and no header
    // shows the refused job never sent.
    ASSERT_TRUE(WaitUntil([&] { return t.State().downloadSlot.threadEnded.load(); }));
    EXPECT_TRUE(t.sim->receivedHeaders().empty());
}

// The job has not taken the download slot while it converts; the print test must not take it.
void ThePrintTestCannotStartWhileAPictureIsConverted(WindowBehaviourTest& t) {
    ScopedEnv converter("REVAZAVU_BMP2MPG", t.SlowConverter());
    t.OpenConnected();
    t.dlg->OnExpand();
    t.Select({t.Copy("pictures/hopper.jpg", "Slow.jpg")});
    t.Press(IDC_DOWNLOAD);
    // Checked right after the press, while the slow converter is still asleep.
    ASSERT_TRUE(t.Busy());
    t.Press(IDC_PRINT_START);
    // The slot's thread is still marked ended, so the refused print test left it untouched.
    EXPECT_TRUE(t.State().downloadSlot.threadEnded.load()); // no print worker took the slot
    QStringList errors;
    // The refusal is expected in a visible box titled "Test Error", the same title the test panel
    // uses for its failures.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->isVisible() && box->windowTitle() == "Test Error")
            errors << box->text();
    EXPECT_EQ(errors, QStringList{"The print test can't start: a download is running; wait for "
                                  "it to end"});
    ASSERT_TRUE(t.WaitForMessage("Download Completed", 30000)) << t.Joined().toStdString();
    const auto transfers = t.sim->transfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_TRUE(transfers[0].stored) << transfers[0].reason;
}

void ADoubleClickOnDownloadSendsAllThreeSongs(WindowBehaviourTest& t) {
    t.OpenConnected();
    SimulatorFaults slow;
    // Two hundred milliseconds per acknowledgement keeps the batch running long enough for the
    // second click to land on it.
    slow.ackDelayMs = 200; // the first song is on its way, its button reading "STOP"
    t.sim->setFaults(slow);
    t.Select({t.Copy("mp3/apev2-lyricsv2.mp3", "a.mp3"), t.Copy("mp3/lame_cbr.mp3", "b.mp3"),
              t.Copy("mp3/silence-44-s-v1.mp3", "c.mp3")});
    auto* button = static_cast<QAbstractButton*>(t.dlg->control(IDC_DOWNLOAD));
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // What a desktop delivers for a double-click: press, release, double-click, release.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseDClick(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    // Both clicks must reach the button; the checks after them show the second one neither stopped
    // the batch nor began a second one.
    ASSERT_EQ(clicks.count(), 2); // both presses reached the button
    ASSERT_TRUE(WaitUntil([&] { return t.Joined().contains("Download Completed"); }, 20000));
    EXPECT_EQ(t.messages, QStringList{"Download Completed"});
    EXPECT_EQ(t.sim->songCounts()[0], 3);
    EXPECT_EQ(t.sim->storedFiles().size(), 3u);
}

// Every scenario runs only if it is listed here; adding one means adding its name and function.
const BehaviourCase kCases[] = {
    {"ClipsAndDvdImagesAreListedAndSentByTheirKind", ClipsAndDvdImagesAreListedAndSentByTheirKind},
    {"ASingleJobButtonSendsItsFileOnce", ASingleJobButtonSendsItsFileOnce},
    {"PhotoTextsTypedBeforeDownloadGoWithThePhoto", PhotoTextsTypedBeforeDownloadGoWithThePhoto},
    {"EveryDownloadPressAfterASingleJobSendsOrSaysWhy",
     EveryDownloadPressAfterASingleJobSendsOrSaysWhy},
    {"ARefusedHeaderIsNamedAndTheWindowReturnsToIdle",
     ARefusedHeaderIsNamedAndTheWindowReturnsToIdle},
    {"ExitDuringATransferEndsWithinTwoSecondsAndShowsNothing",
     ExitDuringATransferEndsWithinTwoSecondsAndShowsNothing},
    {"AnUnplugMidSongIsOneBoxNamingTheFile", AnUnplugMidSongIsOneBoxNamingTheFile},
    {"AFileThatCannotBeOpenedIsNamedAndTheEndCountsTheFilesSent",
     AFileThatCannotBeOpenedIsNamedAndTheEndCountsTheFilesSent},
    {"ARenamedPictureIsNoSong", ARenamedPictureIsNoSong},
    {"AUnicodeNameArrivesWholeAndLowered", AUnicodeNameArrivesWholeAndLowered},
    {"TheWindowKeepsRespondingWhileAPictureIsConverted",
     TheWindowKeepsRespondingWhileAPictureIsConverted},
    {"AJobButtonDuringABatchIsRefusedAndTheSongOnItsWayArrives",
     AJobButtonDuringABatchIsRefusedAndTheSongOnItsWayArrives},
    {"AJobButtonDuringThePrintTestIsRefused", AJobButtonDuringThePrintTestIsRefused},
    {"ADoubleClickOnDownloadSendsAllThreeSongs", ADoubleClickOnDownloadSendsAllThreeSongs},
    {"ThePrintTestCannotStartWhileAPictureIsConverted",
     ThePrintTestCannotStartWhileAPictureIsConverted},
};

TEST_P(WindowBehaviourTest, Holds) {
    // The parameter's function runs with this fixture, so its SetUp and TearDown bracket each
    // case.
    GetParam().run(*this);
}

// Each case is reported as Window/WindowBehaviourTest.Holds/ followed by the case's own name.
INSTANTIATE_TEST_SUITE_P(Window, WindowBehaviourTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace revazavu::test
