// The Download button and the job buttons end to end: the real window off-screen, the real
// converter, the settop simulator.

#include "DownloadFixture.h"

#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"
#include "jobs/DownloadJobs.h"
#include "jobs/LinkMonitor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

#include <cstring>

namespace revazavu::test {
namespace {

using DownloadBatchTest = DownloadFixture;

TEST_F(DownloadBatchTest, ThreeSongsOnePressAllArriveAndCompletionIsShownOnce) {
    OpenConnected();
    const auto a = Copy("mp3/apev2-lyricsv2.mp3", "First Song.mp3");
    const auto b = Copy("mp3/apev2-lyricsv2.mp3", "Second Song.MP3");
    const auto c = Copy("mp3/silence-44-s-v1.mp3", "Third Song.mp3");
    Select({a, b, c});
    // Index 1 is the second favourite list: songCounts()[1] and each header's listIndex below both
    // check for that same 1.
    dlg->controlAs<QComboBox>(IDC_TARGET)->setCurrentIndex(1); // "FAV 2"
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage("Download Completed"));
    // The extra wait after the first completion box gives a second, duplicated box time to appear
    // before the count is checked.
    QTest::qWait(600);
    EXPECT_EQ(messages.count("Download Completed"), 1) << messages.join(" | ").toStdString();

    EXPECT_EQ(sim->songCounts()[1], 3);
    const auto headers = sim->receivedHeaders();
    ASSERT_EQ(headers.size(), 3u);
    // The header names are the file names lowered, so "Second Song.MP3" arrives as "second
    // song.mp3" and its upper-case extension still counts as a song.
    const char* names[] = {"first song.mp3", "second song.mp3", "third song.mp3"};
    const fs::path files[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const auto& h = headers[size_t(i)].header;
        EXPECT_EQ(h.fileName, names[i]);
        EXPECT_EQ(h.listIndex, 1u);
        const std::string song = ReadBytes(files[i]);
        // Each header's total length is the song's own bytes plus 512; a 10,000-byte song would
        // read 10,512.
        EXPECT_EQ(h.totalLength, song.size() + 512);
        // The tag image in the header must equal the last 128 bytes of the source file, read
        // straight from disk.
        EXPECT_TRUE(std::equal(h.tagImage.begin(), h.tagImage.end(),
                               reinterpret_cast<const uint8_t*>(song.data() + song.size() - 128)));
    }
    // Only the first song's duration is checked, and only for being non-zero.
    EXPECT_GT(headers[0].header.duration, 0u);
    EXPECT_EQ(dlg->ControlText(IDC_DOWNLOAD), "Download");
    EXPECT_TRUE(dlg->ControlWanted(IDC_TREE));
    // The counter shows the three songs now in the chosen list against the 500 limit; its leading
    // spaces are part of the text compared.
    EXPECT_EQ(dlg->ControlText(IDC_COUNTER), "    3 / 500");
}

TEST_F(DownloadBatchTest, StopDuringTheSecondSongEndsTheBatchAfterIt) {
    OpenConnected();
    SimulatorFaults slow;
    slow.ackDelayMs = 1500; // each song waits for its last acknowledgement
    sim->setFaults(slow);
    std::vector<fs::path> songs;
    for (int i = 1; i <= 3; ++i)
        songs.push_back(Copy("mp3/apev2-lyricsv2.mp3", "song" + std::to_string(i) + ".mp3"));
    Select(songs);
    Press(IDC_DOWNLOAD);
    // With each acknowledgement delayed, two received headers mean the second song is in flight,
    // and the button still reads "STOP" while the batch runs.
    ASSERT_TRUE(WaitUntil([&] { return sim->receivedHeaders().size() == 2; }, 20000));
    EXPECT_EQ(dlg->ControlText(IDC_DOWNLOAD), "STOP");
    // The same button is pressed again as STOP; the song under way still finishes, no third is
    // taken up, and the box reports 2 of 3.
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage("Download Completed: 2 of 3 files sent"))
        << messages.join(" | ").toStdString();
    // The status line reads "Download Complete" even though the box reports only 2 of 3 sent.
    EXPECT_EQ(Status(), "Download Complete");
    // No target was chosen here, so the songs are counted in list index 0.
    EXPECT_EQ(sim->songCounts()[0], 2);
    EXPECT_EQ(sim->receivedHeaders().size(), 2u);
}

// The event reader re-opening its pipe mid-batch reports "connected" again; the tick that
// follows must leave the batch's locked tree and its STOP button as they are.
TEST_F(DownloadBatchTest, AConnectionReportMidBatchLeavesTheTreeLockedAndStopAvailable) {
    OpenConnected();
    SimulatorFaults slow;
    slow.ackDelayMs = 1000;
    sim->setFaults(slow);
    Select({Copy("mp3/apev2-lyricsv2.mp3", "a.mp3"), Copy("mp3/apev2-lyricsv2.mp3", "b.mp3")});
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return sim->receivedHeaders().size() == 1; }, 20000));
    // The link state is set to connected as the event reader would report it, and Tick is called
    // once so that the window handles the report while the batch is still running.
    dlg->engine().monitor().setLinkStateUnlessEnded(ST_CONNECTED);
    Tick();
    EXPECT_FALSE(dlg->ControlWanted(IDC_TREE));
    EXPECT_TRUE(dlg->ControlWanted(IDC_DOWNLOAD));
    EXPECT_EQ(dlg->ControlText(IDC_DOWNLOAD), "STOP");
    // Clearing the faults removes the acknowledgement delay, so the rest of the batch finishes
    // quickly.
    sim->setFaults({});
    ASSERT_TRUE(WaitForMessage("Download Completed")) << messages.join(" | ").toStdString();
    EXPECT_TRUE(dlg->ControlWanted(IDC_TREE));
    EXPECT_EQ(sim->songCounts()[0], 2);
}

TEST_F(DownloadBatchTest, SongLimitsAndFreeSpace) {
    // A real song padded to 3 MB less 512 bytes: it fits the free space, not with its prefix.
    std::string song = ReadBytes(TestData("mp3/xing.mp3"));
    // 3,145,216 is 3 × 1,048,576 less 512: the song alone fits 3 MB of free space, but with the
    // 512-byte prefix it reaches 3,145,728, the whole 3 MB, and the case expects it refused.
    song.resize(3145216, '\0');
    struct Case {
        const char* what;
        uint32_t freeMb;
        int songsInList;
        size_t size;
        const char* message;
    };
    // Each case sets the free megabytes, how many songs already sit in fav1 and the size sent: the
    // first fills the list to 500, and the second sends 4 << 20, that is 4 MB, into 3 MB free.
    const Case cases[] = {
        {"list full", 30000, 500, 5000, " MP3 file number is full"},
        {"song larger than the free space", 3, 0, 4 << 20, " MP3 file is full"},
        {"prefix does not fit", 3, 0, 3145216, "HDD Full : 3  MB!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restart gives each case a new window and an empty settop disk, so the files one case
        // writes into fav1 do not carry into the next.
        Restart();
        fs::create_directories(SettopDisk() / "fav1");
        for (int i = 0; i < c.songsInList; ++i)
            WriteBytes(SettopDisk() / "fav1" / ("s" + std::to_string(i) + ".mp3"), "x");
        OpenConnected([&](SimulatorConfig& config) { config.freeMb = c.freeMb; });
        std::string bytes = song;
        // The resize pads or cuts the song: the 5000-byte case truncates the real song, and the 4
        // MB case pads it with zeros.
        bytes.resize(c.size, '\0');
        Select({Write("big.mp3", bytes)});
        Press(IDC_DOWNLOAD);
        ASSERT_TRUE(WaitForMessage(c.message)) << messages.join(" | ").toStdString();
        // The refusal ends the batch: the window is ready for the next press.
        ASSERT_TRUE(WaitUntil([&] { return dlg->ControlWanted(IDC_TREE); }));
        // Each refusal comes before any header reaches the simulator, and it is the only message
        // box shown.
        EXPECT_TRUE(sim->receivedHeaders().empty());
        EXPECT_EQ(dlg->ControlText(IDC_DOWNLOAD), "Download");
        EXPECT_TRUE(dlg->ControlWanted(IDC_DOWNLOAD));
        EXPECT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    }
}

TEST_F(DownloadBatchTest, FirmwareIsKnownByItsSignatureAndItsModel) {
    OpenConnected();
    // The image holds 100,000 bytes: a zeroed 32-byte head with "DADIRE" at offset 1 and kModel's
    // text from offset 7, the rest filled with 'f'.
    std::string image(100000, 'f');
    std::memset(image.data(), 0, 32);
    std::memcpy(image.data() + 1, "DADIRE", 6);
    std::memcpy(image.data() + 7, kModel, std::strlen(kModel));

    // A signed image of another model.
    Select({Write("other.bin", image)});
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage("Model Mismatch"));
    // The batch of one ends by itself, the reason still in the status line.
    ASSERT_TRUE(WaitUntil([&] { return dlg->ControlWanted(IDC_TREE); }));
    // After the batch ends by itself, the status line keeps the refusal text.
    EXPECT_EQ(Status(), "Model Mismatch");
    EXPECT_TRUE(sim->receivedHeaders().empty());
    EXPECT_EQ(messages.size(), 1);

    // Without the signature the file is named and nothing is sent.
    image[1] = 'X';
    const auto plain = Write("plain.bin", image);
    Select({plain});
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage(QString::fromStdString(plain.string()) +
                               " is not a firmware image for this settop"));
    ASSERT_TRUE(WaitUntil([&] { return dlg->ControlWanted(IDC_TREE); }));
    EXPECT_TRUE(sim->receivedHeaders().empty());
    EXPECT_TRUE(dlg->ControlWanted(IDC_DOWNLOAD));
    EXPECT_EQ(dlg->ControlText(IDC_DOWNLOAD), "Download");
}

TEST_F(DownloadBatchTest, CorruptedDatabaseIsRefusedFromItsButton) {
    OpenConnected();
    // The database is one byte short of DATABASE_LENGTH and begins with the model name in a zeroed
    // 32-byte head.
    std::string database(DATABASE_LENGTH - 1, 'd');
    std::memset(database.data(), 0, 32);
    std::memcpy(database.data(), kModel, std::strlen(kModel));
    Select({Write("settop.bin", database)});
    // OnExpand shows the lower region, where the database button sits, before it is pressed.
    dlg->OnExpand();
    Press(IDC_DATABASE_DOWN);
    ASSERT_TRUE(WaitForMessage("Currupted Database File"));
    EXPECT_TRUE(sim->receivedHeaders().empty());
}

TEST_F(DownloadBatchTest, PictureAsBackgroundAndAsPhoto) {
    OpenConnected();
    const auto picture = Copy("pictures/hopper.jpg", "Hopper.JPG");
    Select({picture});
    dlg->OnExpand(); // the photo mode radios sit in the lower region
    dlg->controlAs<QRadioButton>(IDC_BACKGROUND)->click();
    dlg->controlAs<QComboBox>(IDC_TARGET)->setCurrentIndex(2);
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage("Download Completed")) << messages.join(" | ").toStdString();
    // In background mode, target index 2 puts the converter's output on the settop as
    // background/slot3.mpg, and its header is named "output.mpg".
    EXPECT_TRUE(fs::exists(SettopDisk() / "background" / "slot3.mpg"));
    EXPECT_EQ(sim->receivedHeaders().back().header.fileName, "output.mpg");

    // Clearing the messages lets the second wait see only this press's completion box.
    messages.clear();
    dlg->controlAs<QRadioButton>(IDC_PHOTO_ALBUM)->click();
    dlg->controlAs<QComboBox>(IDC_TARGET)->setCurrentIndex(0);
    Select({picture});
    Press(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitForMessage("Download Completed")) << messages.join(" | ").toStdString();
    EXPECT_EQ(sim->pictureCounts()[0], 1);
    const auto h = sim->receivedHeaders().back().header;
    // In photo-album mode the picture is counted in list 0's pictures and goes under its lowered
    // name with ".pta" added, carrying a non-zero file date.
    EXPECT_EQ(h.fileName, "hopper.jpg.pta");
    EXPECT_NE(h.fileDate, 0u);
}

TEST_F(DownloadBatchTest, ClipDvdAndDemoFromTheirButtons) {
    OpenConnected();
    dlg->OnExpand();
    const auto clip = Write("Intro.MPG", std::string(100000, 'c'));
    // OnTreeSelChanged with a full path selects that file as a click in the tree would, and the
    // job buttons act on that selection.
    dlg->OnTreeSelChanged(QString::fromStdString(clip.string()));
    Press(IDC_MPEG_DOWNLOAD); // no clip inside: the converter refuses it by name
    // The converter's refusal quotes the file's path, so the wait looks for the quoted path inside
    // any message.
    const QString name = QString::fromStdString("\"" + clip.string() + "\"");
    ASSERT_TRUE(WaitUntil([&] { return !messages.filter(name).isEmpty(); }, 20000))
        << messages.join(" | ").toStdString();

    const std::string real = ReadBytes(Fixture("clips/blue-then-green.mpg"));
    // The same path is overwritten with a real clip, so the second press is sent; its header
    // length is the clip's size plus 50,688.
    WriteBytes(clip, real);
    Press(IDC_MPEG_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return sim->storedFiles().size() == 1; }, 10000));
    EXPECT_EQ(sim->receivedHeaders().back().header.totalLength, real.size() + 50688);

    dlg->OnTreeSelChanged(
        QString::fromStdString(Write("disc.rom", std::string(70000, 'r')).string()));
    // Each of the next presses waits until the monitor's jobKind reads zero.
    ASSERT_TRUE(WaitUntil([&] { return !Monitor().jobKind.load(); }, 10000));
    Press(IDC_DVD_DOWN);
    // storedFiles grows by one per button, so the counts 1, 2 and 3 mark the clip, the disc image
    // and the demo file in turn.
    ASSERT_TRUE(WaitUntil([&] { return sim->storedFiles().size() == 2; }, 10000));
    dlg->OnTreeSelChanged(
        QString::fromStdString(Write("demo.dat", std::string(5000, 'm')).string()));
    ASSERT_TRUE(WaitUntil([&] { return !Monitor().jobKind.load(); }, 10000));
    Press(IDC_DEMO_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return sim->storedFiles().size() == 3; }, 10000));
}

TEST_F(DownloadBatchTest, AckTimeOutAndSettopErrorEndTheBatchAsFailed) {
    struct Case {
        const char* what;
        SimulatorFaults faults;
        QString message;
    };
    // noAck keeps the simulator from ever acknowledging, while errorCode 2 makes it report an
    // error once 4,096 bytes have arrived.
    SimulatorFaults silent;
    silent.noAck = true;
    SimulatorFaults error;
    error.errorCode = 2;
    error.errorAfterBytes = 4096;
    const Case cases[] = {
        {"no acknowledgement", silent, "File Downloading Error : Ack Time out!"},
        {"settop error", error, "File Downloading Error : Mp3 Download Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        OpenConnected();
        sim->setFaults(c.faults);
        // Songs longer than 65,536 bytes: the settop owes an acknowledgement mid-stream (a
        // missing last one alone still counts the song as sent).
        std::string song = ReadBytes(TestData("mp3/apev2-lyricsv2.mp3"));
        // At 120,000 bytes each song passes 65,536, so the first song reaches the point where an
        // acknowledgement is owed, and each fault ends the batch there.
        song.resize(120000, '\0');
        Select({Write("a.mp3", song), Write("b.mp3", song)});
        Press(IDC_DOWNLOAD);
        ASSERT_TRUE(WaitForMessage(c.message, 15000)) << messages.join(" | ").toStdString();
        ASSERT_TRUE(WaitUntil([&] { return Status() == "Download Failed"; }));
        EXPECT_FALSE(messages.contains("Download Completed"));
        // The batch ends as failed after the first song: its header was received, the second
        // song's never was, and the button reads "Download" again.
        EXPECT_EQ(sim->receivedHeaders().size(), 1u); // the second song was not taken up
        EXPECT_TRUE(dlg->ControlWanted(IDC_DOWNLOAD));
        EXPECT_EQ(dlg->ControlText(IDC_DOWNLOAD), "Download");
    }
}

} // namespace
} // namespace revazavu::test
