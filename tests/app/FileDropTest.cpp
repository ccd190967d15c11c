// Files and folders dropped on the real window from a file manager, sent to the settop
// simulator as a batch of the Download button.

#include "DownloadFixture.h"

#include "app/FileDrop.h"
#include "browser/CShellTreeCtrl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace revazavu::test {
namespace {

using FileDropTest = DownloadFixture;

// Turns a path into the file URL that a file manager puts in its drag data.
QUrl Url(const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// What a file manager does on a drop: enter with the files, then drop them.
void DropOn(QWidget* target, const QList<QUrl>& urls) {
    // The mime data lives on the stack for both events, because sendEvent delivers each event
    // synchronously before returning.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // The target must accept the enter first, as a real drag requires before it drops, and then
    // accept the drop itself.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

// Lists the received header names in arrival order, which the tests compare with the order of the
// drop.
std::vector<std::string> ReceivedNames(const SettopSimulator& sim) {
    std::vector<std::string> names;
    for (const auto& entry : sim.receivedHeaders())
        names.push_back(entry.header.fileName);
    return names;
}

TEST_F(FileDropTest, ThreeSongsAndAFolderArriveInTheOrderDropped) {
    OpenConnected();
    // Not in name order: the drop's order is the batch's.
    const auto zeta = Copy("mp3/apev2-lyricsv2.mp3", "Zeta.mp3");
    const auto alpha = Copy("mp3/silence-44-s-v1.mp3", "alpha.mp3");
    const auto mid = Copy("mp3/apev2-lyricsv2.mp3", "Mid.MP3");
    // The folder gives its songs sorted by name, one level deep, and only what the tree shows.
    const fs::path album = dir / "album";
    fs::create_directories(album / "inner");
    fs::copy_file(TestData("mp3/silence-44-s-v1.mp3"), album / "b song.mp3");
    fs::copy_file(TestData("mp3/apev2-lyricsv2.mp3"), album / "A song.mp3");
    fs::copy_file(TestData("mp3/apev2-lyricsv2.mp3"), album / "inner" / "deeper.mp3");
    WriteBytes(album / "notes.txt", "not a song");
    dlg->controlAs<QComboBox>(IDC_TARGET)->setCurrentIndex(2); // "FAV 3"

    // Dropped as zeta, alpha, mid, then the album, the names arrive in that order, lowered; the
    // album gives "a song.mp3" before "b song.mp3" and leaves out inner/deeper.mp3 and notes.txt.
    DropOn(dlg.get(), {Url(zeta), Url(alpha), Url(mid), Url(album)});
    ASSERT_TRUE(WaitForMessage("Download Completed")) << messages.join(" | ").toStdString();
    QTest::qWait(600);
    // The whole message list is compared, so any extra box, including a second completion, fails
    // the test.
    EXPECT_EQ(messages, QStringList{"Download Completed"});

    EXPECT_EQ(ReceivedNames(*sim), (std::vector<std::string>{"zeta.mp3", "alpha.mp3", "mid.mp3",
                                                             "a song.mp3", "b song.mp3"}));
    // Index 2 matches the "FAV 3" target, and all five songs are counted there.
    EXPECT_EQ(sim->songCounts()[2], 5);
    // Each arrived whole on the settop's disk, as the file it came from.
    const std::pair<const char*, fs::path> stored[] = {{"fav3/zeta.mp3", zeta},
                                                       {"fav3/alpha.mp3", alpha},
                                                       {"fav3/mid.mp3", mid},
                                                       {"fav3/a song.mp3", album / "A song.mp3"},
                                                       {"fav3/b song.mp3", album / "b song.mp3"}};
    // Each file stored under fav3 is compared byte for byte with the file it came from.
    for (const auto& [name, source] : stored)
        EXPECT_EQ(ReadBytes(SettopDisk() / name), ReadBytes(source)) << name;
    EXPECT_EQ(dlg->ControlText(IDC_DOWNLOAD), "Download");
    EXPECT_TRUE(dlg->ControlWanted(IDC_TREE));
}

TEST_F(FileDropTest, ADropWhileABatchRunsIsRefusedNotQueued) {
    OpenConnected();
    SimulatorFaults slow;
    slow.ackDelayMs = 800;
    sim->setFaults(slow);
    const auto first = Copy("mp3/apev2-lyricsv2.mp3", "first.mp3");
    const auto second = Copy("mp3/apev2-lyricsv2.mp3", "second.mp3");
    const auto late = Copy("mp3/silence-44-s-v1.mp3", "late.mp3");
    DropOn(dlg.get(), {Url(first), Url(second)});
    // With an 800 ms acknowledgement delay, one received header means the batch is still running
    // when the second drop arrives.
    ASSERT_TRUE(WaitUntil([&] { return sim->receivedHeaders().size() == 1; }, 20000));

    DropOn(dlg.get(), {Url(late)});
    ASSERT_TRUE(WaitForMessage("A download is on its way: the dropped files were not sent. Drop "
                               "them again once it has ended."))
        << messages.join(" | ").toStdString();
    ASSERT_TRUE(WaitForMessage("Download Completed")) << messages.join(" | ").toStdString();
    // After the completion, 700 ms more is left for a queued drop to start; only the first two
    // names arrive, and the engine is no longer busy.
    QTest::qWait(700); // a queued drop would have started by now
    EXPECT_EQ(ReceivedNames(*sim), (std::vector<std::string>{"first.mp3", "second.mp3"}));
    EXPECT_FALSE(dlg->engine().busy());
}

TEST_F(FileDropTest, WhatCannotBecomeABatchIsNamedAndTheRestIsSent) {
    struct Case {
        const char* what;
        std::function<QList<QUrl>(FileDropTest&)> urls;
        bool videoMode;
        QStringList expectedMessages;
        std::vector<std::string> expectedSent;
    };
    const Case cases[] = {
        {"a link from the web",
         [](FileDropTest&) { return QList<QUrl>{QUrl("https://example.com/music/song.mp3")}; },
         false,
         {"https://example.com/music/song.mp3 is not a file on this computer and cannot be sent"},
         {}},
        {"a folder without anything to send",
         [](FileDropTest& t) {
             // The folder holds only a text file and an empty subfolder, so nothing in it is sent,
             // and the message names the folder's path.
             fs::create_directories(t.dir / "empty" / "inner");
             WriteBytes(t.dir / "empty" / "readme.txt", "text");
             return QList<QUrl>{Url(t.dir / "empty")};
         },
         false,
         {QString::fromStdString((dir / "empty").string()) +
          " holds no file this program can send"},
         {}},
        {"a link and a song",
         [](FileDropTest& t) {
             // One unusable link does not stop the drop: its message comes first, and the song
             // after it is still sent and completed.
             return QList<QUrl>{QUrl("ftp://box/x.mp3"),
                                Url(t.Copy("mp3/apev2-lyricsv2.mp3", "kept.mp3"))};
         },
         false,
         {"ftp://box/x.mp3 is not a file on this computer and cannot be sent",
          "Download Completed"},
         {"kept.mp3"}},
        {"a song in the Video mode",
         [](FileDropTest& t) {
             return QList<QUrl>{Url(t.Copy("mp3/apev2-lyricsv2.mp3", "video.mp3"))};
         },
         true,
         {"Files dropped in the Video mode are not sent: choose \"MP3/Photo/Firmware\" first."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenConnected();
        // Setting the mode combo to Video and calling OnModeChange puts the window in the mode
        // where drops are refused with their own message.
        if (c.videoMode) {
            auto* mode = dlg->controlAs<QComboBox>(IDC_MODE);
            mode->setCurrentIndex(mode->findText("Video"));
            dlg->OnModeChange();
        }
        // Dropped on a tag field: the window takes the files, the field keeps its text.
        auto* title = dlg->controlAs<QLineEdit>(IDC_TITLE);
        title->setText("typed");
        // The drop lands on the title field, yet the window takes the files and the field keeps
        // its text "typed".
        DropOn(title, c.urls(*this));
        EXPECT_EQ(title->text(), "typed");
        ASSERT_TRUE(WaitForMessage(c.expectedMessages.back()))
            << messages.join(" | ").toStdString();
        // After the last expected message, 300 ms more lets any late box appear before the whole
        // list is compared.
        QTest::qWait(300);
        EXPECT_EQ(messages, c.expectedMessages);
        EXPECT_EQ(ReceivedNames(*sim), c.expectedSent);
        // Restart at the end of each case clears the messages and the settop disk before the next
        // case opens the window again.
        Restart();
    }
}

} // namespace
} // namespace revazavu::test
