// The download engine with no window: batches and single jobs against the settop simulator
// over the real socket transport.

#include "EngineTestHost.h"
#include "TempDir.h"
#include "UsbPort.h"
#include "link/SettopClaim.h"
#include "link/SettopDevice.h"
#include "settop/SettopSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DownloadEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "settop");
        fs::create_directories(dir / "files");
        SimulatorConfig config;
        config.socketPath = (dir / "settop" / "box.sock").string();
        config.diskDir = (dir / "disk").string();
        // Under the virtual USB settop's runner every request goes through libusb.
        std::string error;
        sim = StartOnTestPort(config, &error);
        ASSERT_TRUE(sim) << error;
        engine = std::make_unique<DownloadEngine>(host);
        engine->startEventReader();
        ASSERT_TRUE(
            host.drive(*engine, [&] { return engine->monitor().linkState == ST_CONNECTED; }));
        engine->monitor().linkState = ST_IDLE;
        ASSERT_EQ(engine->readSettopStatus(), 128u); // as the window does once connected
        engine->state().targetIndex = 1;             // "FAV 2"
        engine->state().tempDir = (dir / "work").string();
    }
    void TearDown() override {
        sim->stop();
        engine.reset();
    }

    std::string song(const std::string& testData, const std::string& name) {
        const fs::path target = dir / "files" / name;
        fs::copy_file(TestData(testData), target);
        return target.string();
    }
    // A real song's frames followed by `extra` bytes of sound: long enough to be caught
    // half-way.
    std::string longSong(const std::string& name, size_t extra = 600000) {
        const std::string path = song("mp3/silence-44-s-v1.mp3", name);
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(extra, '\x55');
        return path;
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path target = dir / "files" / name;
        std::ofstream(target, std::ios::binary).write(bytes.data(), long(bytes.size()));
        return target.string();
    }
    bool batchEnds() {
        return host.drive(*engine, [&] { return !host.ended.empty(); });
    }
    std::vector<std::string> messages() const { return host.recorded.texts("message"); }

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir / "settop").string()};
    ScopedEnv stateDir{"XDG_STATE_HOME", (dir / "state").string()};
    std::unique_ptr<SettopSimulator> sim;
    EngineTestHost host;
    std::unique_ptr<DownloadEngine> engine;
};

TEST_F(DownloadEngineTest, ThreeSongsArriveInOrderAndTheBatchSaysSoOnce) {
    const std::vector<std::string> songs = {song("mp3/silence-44-s-v1.mp3", "a.mp3"),
                                            song("mp3/lame_cbr.mp3", "b.mp3"),
                                            song("mp3/apev2-lyricsv2.mp3", "c.mp3")};
    engine->pressDownload(songs);
    ASSERT_TRUE(batchEnds());

    EXPECT_EQ(host.takenUp, songs);
    const auto headers = sim->receivedHeaders();
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].header.fileName, "a.mp3");
    EXPECT_EQ(headers[2].header.fileName, "c.mp3");
    EXPECT_EQ(sim->songCounts()[1], 3);
    ASSERT_EQ(host.ended.size(), 1u);
    EXPECT_EQ(host.ended[0].sent, 3);
    EXPECT_EQ(host.ended[0].completionText(), "Download Completed");
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_FALSE(engine->busy());
    EXPECT_EQ(host.recorded.texts("caption").back(), "Download");
}

TEST_F(DownloadEngineTest, StopDuringTheSecondSongLetsItFinishAndSendsNoThird) {
    SimulatorFaults slow;
    slow.ackDelayMs = 150; // every 64 KiB: the second song takes long enough to press STOP
    sim->setFaults(slow);
    const std::vector<std::string> songs = {song("mp3/silence-44-s-v1.mp3", "a.mp3"),
                                            longSong("b.mp3"), song("mp3/lame_cbr.mp3", "c.mp3")};
    engine->pressDownload(songs);
    const auto pressed = std::chrono::steady_clock::now();
    // A press a person makes on purpose, after the double-click interval.
    ASSERT_TRUE(host.drive(*engine, [&] {
        return host.takenUp.size() == 2 &&
               std::chrono::steady_clock::now() - pressed > DownloadEngine::DEFAULT_DOUBLE_CLICK;
    }));
    ASSERT_TRUE(engine->stoppable());
    engine->pressDownload(songs); // "STOP"
    ASSERT_TRUE(batchEnds());

    ASSERT_EQ(sim->receivedHeaders().size(), 2u);
    EXPECT_EQ(sim->songCounts()[1], 2);
    EXPECT_TRUE(host.ended[0].stopped);
    EXPECT_EQ(host.ended[0].completionText(), "Download Completed: 2 of 3 files sent");
}

// The button keeps saying "STOP" in the pause after a song: a press there ends the batch
// before the next file is taken up.
TEST_F(DownloadEngineTest, StopInThePauseBetweenFilesEndsTheBatchThere) {
    SimulatorFaults slow;
    slow.ackDelayMs = 150; // the first song outlasts the double-click interval
    sim->setFaults(slow);
    const std::vector<std::string> songs = {longSong("a.mp3"), song("mp3/lame_cbr.mp3", "b.mp3")};
    engine->pressDownload(songs);
    ASSERT_TRUE(host.drive(*engine, [&] { return engine->stoppable(); }));
    ASSERT_TRUE(host.drive(*engine, [&] { return engine->busy() && !engine->stoppable(); }));
    ASSERT_EQ(host.takenUp.size(), 1u) << "the pause was missed";
    EXPECT_EQ(host.recorded.texts("caption").back(), "STOP");
    engine->pressDownload(songs);
    ASSERT_TRUE(batchEnds());

    EXPECT_EQ(sim->receivedHeaders().size(), 1u);
    EXPECT_TRUE(host.ended[0].stopped);
    EXPECT_EQ(host.ended[0].completionText(), "Download Completed: 1 of 2 files sent");
}

TEST_F(DownloadEngineTest, ADoubleClickOnDownloadIsOnePressAndSendsEveryFile) {
    SimulatorFaults slow;
    slow.ackDelayMs = 150; // the first song is still on its way at the second click
    sim->setFaults(slow);
    const std::vector<std::string> songs = {longSong("a.mp3"), song("mp3/lame_cbr.mp3", "b.mp3"),
                                            song("mp3/silence-44-s-v1.mp3", "c.mp3")};
    engine->pressDownload(songs);
    // The second click, at once: the batch is still asking the settop for its counts and the
    // button says "STOP", yet the click neither stops the batch nor starts another.
    engine->pressDownload(songs);
    ASSERT_TRUE(batchEnds());

    EXPECT_EQ(sim->receivedHeaders().size(), 3u);
    EXPECT_EQ(sim->songCounts()[1], 3);
    EXPECT_FALSE(host.ended[0].stopped);
    EXPECT_EQ(host.ended[0].completionText(), "Download Completed");
}

// The batch's status reads, before each file and after the last, wait on a thread of their
// own: the front end's press returns at once, and the button stops the batch meanwhile.
TEST_F(DownloadEngineTest, ASlowStatusReplyHoldsNoPressAndStopStillEndsTheBatch) {
    SimulatorFaults slow;
    slow.statusDelayMs = 1500;
    sim->setFaults(slow);
    const std::vector<std::string> songs = {song("mp3/lame_cbr.mp3", "a.mp3")};
    const auto start = std::chrono::steady_clock::now();
    engine->pressDownload(songs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(engine->busy());
    EXPECT_EQ(host.recorded.texts("caption").back(), "STOP");
    EXPECT_EQ(host.recorded.texts("downloadEnabled").back(), "1");

    // A press on purpose, after the double-click interval, while the status is still awaited.
    host.drive(
        *engine, [] { return false; }, DownloadEngine::DEFAULT_DOUBLE_CLICK + 100ms);
    ASSERT_TRUE(host.takenUp.empty()) << "the status reply came too soon for this test";
    engine->pressDownload(songs);
    ASSERT_TRUE(batchEnds());
    EXPECT_TRUE(sim->receivedHeaders().empty());
    EXPECT_TRUE(host.ended[0].stopped);
    EXPECT_EQ(host.ended[0].completionText(), "Download Completed: 0 of 1 files sent");
    EXPECT_TRUE(messages().empty()) << messages().front();
}

// A job button pressed while the settop files what a batch sent (the moment between the
// last file and the batch's end) is carried out then, not refused.
TEST_F(DownloadEngineTest, AJobPressedAsTheBatchEndsIsCarriedOutOnceTheSettopHasFiled) {
    const std::string first = song("mp3/silence-44-s-v1.mp3", "a.mp3");
    engine->pressDownload({first});
    // The song is there; the reads after it are slow from now on.
    ASSERT_TRUE(host.drive(*engine, [&] { return sim->songCounts()[1] == 1; }));
    SimulatorFaults slow;
    slow.statusDelayMs = 600;
    sim->setFaults(slow);
    ASSERT_TRUE(host.drive(*engine, [&] {
        return engine->busy() && host.recorded.texts("caption").back() == "Download";
    }));
    ASSERT_TRUE(host.ended.empty());

    engine->state().selPath = song("mp3/lame_cbr.mp3", "b.mp3");
    EXPECT_TRUE(engine->startSingleJob(JobType::Mp3));
    ASSERT_TRUE(host.drive(*engine, [&] { return host.ended.size() == 2; }));
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(sim->songCounts()[1], 2);
    EXPECT_TRUE(host.ended[1].single);
    EXPECT_EQ(host.ended[1].sent, 1);
}

// Another program sending to the settop (it holds the settop's claim): the batch sends no
// header, names that program once and ends; once it is done the same files go.
TEST_F(DownloadEngineTest, WhileAnotherProgramSendsNothingIsSentAndTheBatchEndsAtOnce) {
    const std::vector<std::string> songs = {song("mp3/lame_cbr.mp3", "a.mp3"),
                                            song("mp3/silence-44-s-v1.mp3", "b.mp3")};
    std::string holder;
    auto other = SettopClaim::Take(OpenSettopDevice().path(), &holder);
    ASSERT_TRUE(other) << holder;
    ASSERT_FALSE(SettopClaim::LockPath(OpenSettopDevice().path()).empty());
    engine->pressDownload(songs);
    ASSERT_TRUE(batchEnds());
    EXPECT_TRUE(sim->receivedHeaders().empty());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Can't send " + songs[0] + " : engine_tests (pid " +
                                 std::to_string(::getpid()) +
                                 ") is sending to the settop; wait for it to end");
    EXPECT_EQ(host.ended[0].sent, 0);
    const auto& entries = engine->history().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].result, TransferResult::Refused);
    EXPECT_EQ(entries[1].result, TransferResult::NotSent);

    other.reset();
    host.ended.clear();
    host.drive(
        *engine, [] { return false; }, DownloadEngine::DEFAULT_DOUBLE_CLICK); // a later press
    engine->pressDownload(songs);
    ASSERT_TRUE(batchEnds());
    EXPECT_EQ(host.ended[0].sent, 2);
    EXPECT_EQ(sim->songCounts()[1], 2);
}

// A press while a transfer is on its way: refused before anything is sent, with a message
// naming the file, and the transfer on its way arrives whole.
TEST_F(DownloadEngineTest, APressWhileATransferRunsIsRefusedAndTheTransferArrives) {
    struct Case {
        const char* what;
        bool batchRuns;     // a batch's song is on its way, else a single job's
        bool secondIsBatch; // the second press is Download, else the song job's button
        const char* reason;
    };
    const Case cases[] = {
        {"job button during a batch", true, false,
         "a download is running; wait for it to end or press STOP"},
        {"job button during a single job", false, false,
         "a download is running; wait for it to end"},
        {"Download during a single job", false, true, "a download is running; wait for it to end"},
    };
    SimulatorFaults slow;
    slow.ackDelayMs = 150;
    sim->setFaults(slow);
    const std::string other = song("mp3/lame_cbr.mp3", "other.mp3");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.recorded.clear();
        host.ended.clear();
        const std::string running = longSong("running" + std::to_string(++n) + ".mp3");
        engine->state().selPath = running;
        if (c.batchRuns)
            engine->pressDownload({running});
        else
            ASSERT_TRUE(engine->startSingleJob(JobType::Mp3));
        ASSERT_TRUE(host.drive(*engine, [&] { return engine->state().downloadSlot.running == 1; }));
        const size_t headers = sim->receivedHeaders().size();

        engine->state().selPath = other;
        if (c.secondIsBatch)
            engine->pressDownload({other});
        else
            EXPECT_FALSE(engine->startSingleJob(JobType::Mp3));
        EXPECT_EQ(messages(), std::vector<std::string>{"Can't send " + other + " : " + c.reason});
        EXPECT_EQ(sim->receivedHeaders().size(), headers); // no second header

        ASSERT_TRUE(batchEnds());
        ASSERT_EQ(host.ended.size(), 1u);
        EXPECT_EQ(host.ended[0].sent, 1);
        EXPECT_FALSE(host.ended[0].failed);
        const auto transfers = sim->transfers();
        ASSERT_FALSE(transfers.empty());
        EXPECT_EQ(transfers.back().header.fileName, "running" + std::to_string(n) + ".mp3");
        EXPECT_TRUE(transfers.back().stored) << transfers.back().reason;
        EXPECT_EQ(messages().size(), 1u) << messages().back();
    }
    EXPECT_EQ(sim->songCounts()[1], 3);
}

TEST_F(DownloadEngineTest, FilesThatCannotBeSentAreNamedAndTheBatchGoesOn) {
    // A link to a song that is gone: it cannot be opened, whoever runs the test.
    const std::string unreadable = (dir / "files" / "gone.mp3").string();
    fs::create_symlink(dir / "nowhere.mp3", unreadable);
    const std::vector<std::string> batch = {
        unreadable,
        write("picture.mp3", "\xFF\xD8\xFF\xE0 not a song at all, a renamed picture"),
        write("empty.mp3", ""),
        write("notes.txt", "hello"),
        song("mp3/silence-44-s-v1.mp3", "good.mp3"),
    };
    engine->pressDownload(batch);
    ASSERT_TRUE(batchEnds());

    const auto shown = messages();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Can't open " + unreadable + " !!!");
    EXPECT_NE(shown[1].find("picture.mp3 is not an MP3 song"), std::string::npos) << shown[1];
    EXPECT_EQ(shown[2], batch[2] + " download file size is zero");
    EXPECT_NE(shown[3].find("notes.txt"), std::string::npos) << shown[3];
    ASSERT_EQ(sim->receivedHeaders().size(), 1u);
    EXPECT_EQ(sim->receivedHeaders()[0].header.fileName, "good.mp3");
    EXPECT_EQ(host.ended[0].completionText(), "Download Completed: 1 of 5 files sent");
}

TEST_F(DownloadEngineTest, ARefusedHeaderNamesTheFileAndTheBatchGoesOn) {
    SimulatorFaults refuse;
    refuse.refuseHeader = true;
    sim->setFaults(refuse);
    const std::vector<std::string> songs = {song("mp3/lame_cbr.mp3", "first.mp3"),
                                            song("mp3/silence-44-s-v1.mp3", "second.mp3")};
    engine->pressDownload(songs);
    ASSERT_TRUE(host.drive(*engine, [&] { return !messages().empty(); }));
    sim->setFaults({});
    ASSERT_TRUE(batchEnds());

    ASSERT_EQ(messages().size(), 1u) << messages().back();
    EXPECT_EQ(messages()[0],
              "Can't send " + songs[0] + " : the settop refused its download header");
    EXPECT_EQ(sim->songCounts()[1], 1);
    EXPECT_EQ(host.ended[0].sent, 1);
    EXPECT_FALSE(engine->busy());
    EXPECT_EQ(host.recorded.texts("downloadEnabled").back(), "1");
}

TEST_F(DownloadEngineTest, ASingleJobRunsOnceAndNeverContinuesABatch) {
    engine->state().selPath = song("mp3/lame_cbr.mp3", "one.mp3");
    ASSERT_TRUE(engine->startSingleJob(JobType::Mp3));
    ASSERT_TRUE(batchEnds());
    // Ticks after its end must not send it (or anything) again.
    host.drive(
        *engine, [] { return false; }, 1s);

    EXPECT_EQ(sim->receivedHeaders().size(), 1u);
    EXPECT_EQ(sim->songCounts()[1], 1);
    EXPECT_TRUE(host.ended[0].single);
    EXPECT_EQ(host.ended.size(), 1u);
    EXPECT_EQ(host.batchesStarted, 0);
}

TEST_F(DownloadEngineTest, TheSongJobRefusesAFileWithNoMpegAudio) {
    engine->state().selPath = write("renamed.mp3", std::string(4000, 'x'));
    EXPECT_FALSE(engine->startSingleJob(JobType::Mp3));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("renamed.mp3 is not an MP3 song"), std::string::npos);
    EXPECT_TRUE(sim->receivedHeaders().empty());
    EXPECT_FALSE(engine->busy());
    ASSERT_EQ(engine->history().entries().size(), 1u);
    EXPECT_EQ(engine->history().entries()[0].result, TransferResult::Refused);
    EXPECT_EQ(engine->history().entries()[0].reason, messages()[0]);
}

TEST_F(DownloadEngineTest, AnUnplugMidSongIsOneMessageNamingTheFile) {
    SimulatorFaults unplug;
    unplug.unplugAfterBytes = 70000;
    sim->setFaults(unplug);
    const std::string path = longSong("cut.mp3");
    engine->pressDownload({path, song("mp3/lame_cbr.mp3", "never.mp3")});
    ASSERT_TRUE(batchEnds());
    host.drive(
        *engine, [] { return false; }, 500ms);

    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u) << shown.back();
    EXPECT_NE(shown[0].find("unplugged"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("cut.mp3"), std::string::npos) << shown[0];
    EXPECT_TRUE(host.ended[0].failed);
    EXPECT_EQ(host.recorded.texts("status").back(), "Download Failed");
}

TEST_F(DownloadEngineTest, ShutdownDuringATransferEndsQuicklyAndSilently) {
    SimulatorFaults slow;
    slow.ackDelayMs = 400;
    sim->setFaults(slow);
    engine->pressDownload({longSong("long.mp3")});
    ASSERT_TRUE(host.drive(*engine, [&] { return engine->state().downloadSlot.running == 1; }));
    host.recorded.clear();

    const auto start = std::chrono::steady_clock::now();
    engine->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(engine->state().downloadSlot.running, 0);
}

// Every file asked for has an entry, in order, with a reason that outlives its box: in the
// session's history and, line for line, in the log.
TEST_F(DownloadEngineTest, HistoryTellsWhatBecameOfEveryFileOfABatch) {
    SimulatorFaults unplug;
    unplug.unplugAfterBytes = 70000;
    sim->setFaults(unplug);
    const std::vector<std::string> batch = {
        write("notes.txt", "hello"), song("mp3/silence-44-s-v1.mp3", "good.mp3"),
        longSong("cut.mp3"), song("mp3/lame_cbr.mp3", "never.mp3")};
    engine->pressDownload(batch);
    ASSERT_TRUE(batchEnds());

    const struct {
        TransferResult result;
        const char* target;
        std::vector<std::string> inReason;
    } expected[] = {
        {TransferResult::Refused, "", {"notes.txt"}},
        {TransferResult::Sent, "FAV 2", {}},
        {TransferResult::Failed, "FAV 2", {"unplugged", "cut.mp3"}},
        {TransferResult::NotSent, "", {"The batch ended at cut.mp3"}},
    };
    const auto& entries = engine->history().entries();
    ASSERT_EQ(entries.size(), batch.size());
    std::ifstream log(dir / "state" / "revazavu" / "history.log");
    for (size_t i = 0; i < batch.size(); ++i) {
        const HistoryEntry& entry = entries[i];
        EXPECT_EQ(entry.file, batch[i]);
        EXPECT_EQ(entry.result, expected[i].result) << batch[i];
        EXPECT_EQ(entry.target, expected[i].target) << batch[i];
        EXPECT_EQ(entry.size, fs::file_size(batch[i])) << batch[i];
        EXPECT_EQ(entry.reason.empty(), expected[i].inReason.empty()) << entry.reason;
        for (const std::string& part : expected[i].inReason)
            EXPECT_NE(entry.reason.find(part), std::string::npos) << entry.reason;
        std::string line;
        ASSERT_TRUE(std::getline(log, line)) << "no line for " << batch[i];
        EXPECT_EQ(line + "\n", HistoryLog::Line(entry));
    }
    EXPECT_TRUE(engine->history().logProblem().empty()) << engine->history().logProblem();
}

// What both front ends show: nothing while no worker sends, figures once a slow song has run a
// while, and nothing again once it has arrived.
TEST_F(DownloadEngineTest, TheMeterShowsSpeedAndTimeLeftOnlyWhileASongIsOnItsWay) {
    SimulatorFaults slow;
    slow.ackDelayMs = 150; // every 64 KiB: about three seconds for the song
    sim->setFaults(slow);
    EXPECT_FALSE(engine->transferFigures());
    engine->pressDownload({longSong("long.mp3", 1400000)});
    std::optional<TransferEstimate> seen;
    int lastPercent = 0;
    ASSERT_TRUE(host.drive(*engine, [&] {
        if (const auto figures = engine->transferFigures()) {
            EXPECT_GE(figures->percent, lastPercent);
            lastPercent = figures->percent;
            if (figures->shown && !seen)
                seen = figures;
        }
        return !host.ended.empty();
    }));
    ASSERT_TRUE(seen) << "no figures were shown";
    EXPECT_GT(seen->percent, 0);
    EXPECT_GT(seen->bytesPerSecond, 100000.0);
    ASSERT_TRUE(seen->secondsLeft);
    EXPECT_LT(*seen->secondsLeft, 10);
    EXPECT_NE(seen->text().find(" MB/s  0:0"), std::string::npos) << seen->text();
    EXPECT_FALSE(engine->transferFigures());
}

} // namespace
} // namespace revazavu::test
