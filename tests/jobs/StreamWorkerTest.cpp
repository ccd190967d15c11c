// The streaming worker and the event reader against the simulator, over the socket transport.

#include "jobs/StreamWorker.h"
#include "SimulatorFixture.h"
#include "SimulatorProcess.h"
#include "jobs/Checksum.h"
#include "jobs/ControlRequests.h"
#include "jobs/DownloadHeader.h"
#include "jobs/LinkMonitor.h"
#include "jobs/SettopEventReader.h"
#include "link/SettopRequests.h"
#include "settop/SettopSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace revazavu {
namespace {

using namespace std::chrono_literals;
using test::Pattern;
using test::ReadFile;
using test::WaitFor;

// What a job hands the worker, and the header it sends first.
struct Job {
    // The kind goes to the monitor's jobKind before the worker starts; JOB_DEMO is what the demo
    // jobs below keep.
    uint8_t kind = JOB_DEMO;
    // Sent as the header's typeCode, four bytes as they stand.
    std::array<uint8_t, 4> type{7, 1, 1, 0};
    std::string name;
    std::vector<uint8_t> prefix;
    std::string first;
    // A single space is what a one-file job keeps as its second path, so its stream is the prefix
    // and the first file only.
    std::string second = " ";
    // Counts every stream byte, prefix included: a song of N bytes with its 512-byte prefix has
    // length N + 512.
    uint32_t length = 0;
    uint32_t checksum = 0;
    uint32_t targetAddress = 0;
    uint32_t listIndex = 0;
};

class StreamWorkerTest : public test::SimulatorFixture {
protected:
    // Sends the header, runs the worker to its end, and returns the end state it left.
    int32_t run(const Job& job) {
        start(job);
        const int32_t end = waitForJobEnd();
        EXPECT_EQ(state.downloadSlot.running, 0);
        EXPECT_TRUE(state.downloadSlot.buffer.empty()); // the worker released the job buffer
        return end;
    }
    // Sends the header and starts the worker.
    void start(const Job& job) {
        DownloadHeader h;
        h.setFileName(job.name);
        h.totalLength = job.length;
        h.typeCode = job.type;
        h.checksum = job.checksum;
        h.targetAddress = job.targetAddress;
        h.listIndex = job.listIndex;
        h.width = h.height = 0xFFFF;
        // Only a job with a prefix gives the header a tag image, copied from the prefix's first
        // TAG_IMAGE_SIZE bytes, so such a prefix must hold at least that many.
        if (!job.prefix.empty())
            std::copy_n(job.prefix.begin(), TAG_IMAGE_SIZE, h.tagImage.begin());
        HeaderBlock block;
        BuildHeaderBlock(h, block);
        // The whole header block has to go out through REQ_HEADER before the worker starts sending
        // data through REQ_DATA.
        EXPECT_EQ(RequestTransfer(ui, REQ_HEADER, HEADER_SIZE, block.data()), HEADER_SIZE);

        monitor.jobKind = job.kind;
        WorkerParams& download = state.downloadSlot;
        download.owner = &state.context;
        download.length = job.length;
        // The prefix rides in the slot's buffer; run() later checks that the worker emptied it.
        download.buffer = job.prefix;
        download.firstPath = job.first;
        download.secondPath = job.second;
        download.dataRequestCode = REQ_DATA;
        EXPECT_TRUE(StartStreamWorker(download));
    }

    // Messages from the simulator whose fifth byte is 1 count as acknowledgements; each is kept
    // whole, in the order the settop sent them.
    std::vector<std::vector<uint8_t>> acknowledgements() const {
        std::vector<std::vector<uint8_t>> acks;
        for (const auto& m : sim->sentMessages())
            if (m[4] == 1)
                acks.emplace_back(m.begin(), m.end());
        return acks;
    }

    // A song job puts a zeroed 512-byte prefix ahead of the file's bytes, so 65,536 bytes of music
    // make a stream of 66,048.
    Job song(const std::vector<uint8_t>& data) {
        Job job;
        job.kind = JOB_MP3;
        job.type = {1, 1, 1, 1};
        job.name = "song.mp3";
        job.prefix.assign(512, 0);
        job.first = file("Song.mp3", data);
        job.length = static_cast<uint32_t>(data.size() + 512);
        return job;
    }
};

TEST_F(StreamWorkerTest, SongStreamStartsWithThePrefixAndIsAcknowledgedTwice) {
    const auto data = Pattern(65536, 1);
    Job job = song(data);
    job.prefix[0] = 'T'; // the tag image leads the prefix block
    job.prefix[131] = 245;
    state.context.curSongs = 7;
    ASSERT_EQ(run(job), ST_DONE);

    ASSERT_EQ(sim->storedFiles().size(), 1u);
    const std::string stored = sim->storedFiles()[0].relativePath;
    // The stored file holds the music alone; the prefix travels on to the metadata, which is 1,024
    // bytes with the prefix in its second half.
    EXPECT_EQ(ReadFile(dir / "disk" / stored), data);
    auto meta = sim->storedMetadata(stored);
    ASSERT_TRUE(meta && meta->size() == 1024);
    EXPECT_TRUE(std::equal(job.prefix.begin(), job.prefix.end(), meta->begin() + 512));

    // After 65,536 and after 66,048 stream bytes; the 32-bit value counts what arrived.
    const auto acks = acknowledgements();
    ASSERT_EQ(acks.size(), 2u);
    // The first four bytes carry the count big-endian: 0x00010000 is 65,536 and 0x00010200 is
    // 66,048, the whole stream.
    EXPECT_EQ(acks[0], (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 1, 0, 0, 0}));
    EXPECT_EQ(acks[1], (std::vector<uint8_t>{0x00, 0x01, 0x02, 0x00, 1, 0, 0, 0}));
    // One stored song raises the count from 7 to 8, and a song that succeeds shows no message box.
    EXPECT_EQ(state.context.curSongs, 8);
    EXPECT_EQ(ui.texts("message"), std::vector<std::string>{});
    const auto progress = ui.texts("progress");
    ASSERT_GE(progress.size(), 2u);
    // Progress reaches 100 and then drops to 0 as the job ends, and the progress text goes back to
    // a single space.
    EXPECT_EQ(progress[progress.size() - 2], "100");
    EXPECT_EQ(progress.back(), "0");
    EXPECT_EQ(ui.texts("progressText").back(), " ");
}

TEST_F(StreamWorkerTest, UnacknowledgedKindsNeverWait) {
    SimulatorFaults faults;
    // The settop sends no acknowledgement at all, yet both jobs below end done: the database and
    // background kinds never wait for one.
    faults.noAck = true;
    sim->setFaults(faults);

    auto database = Pattern(278656, 2);
    const std::string model = "REVAZAVU-SIM";
    // The first 32 bytes carry the model name, zero-padded, ahead of the patterned rest.
    std::fill_n(database.begin(), 32, 0);
    std::copy(model.begin(), model.end(), database.begin());
    Job db;
    db.kind = JOB_DATABASE;
    db.type = {3, 2, 1, 0};
    db.name = "settop.db";
    db.first = file("settop.db", database);
    db.length = static_cast<uint32_t>(database.size());
    // The header's checksum is SliceChecksum over the whole file, which is also the whole stream
    // since this job has no prefix.
    db.checksum = SliceChecksum(database.data(), database.size());
    EXPECT_EQ(run(db), ST_DONE);

    const auto picture = Pattern(200000, 3);
    Job background;
    background.kind = JOB_BACKGROUND;
    background.type = {4, 1, 2, 0};
    background.name = "output.mpg";
    background.first = file("output.mpg", picture);
    background.length = static_cast<uint32_t>(picture.size());
    background.checksum = SliceChecksum(picture.data(), picture.size());
    background.targetAddress = 0xA0400000;
    background.listIndex = 2;
    EXPECT_EQ(run(background), ST_DONE);

    EXPECT_EQ(sim->storedFiles().size(), 2u);
    // Nothing came back from the settop, neither acknowledgement nor error, and no message box was
    // shown.
    EXPECT_TRUE(sim->sentMessages().empty());
    EXPECT_TRUE(ui.texts("message").empty());
}

TEST_F(StreamWorkerTest, MissingAcknowledgementTimesOutAndLeavesNothing) {
    SimulatorFaults faults;
    faults.noAck = true;
    sim->setFaults(faults);
    const auto start = std::chrono::steady_clock::now();
    // 70,000 music bytes plus the prefix pass 65,536, so the worker reaches a wait it never gets
    // through and gives up after at least four seconds.
    EXPECT_EQ(run(song(Pattern(70000, 4))), ST_FAILED);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(ui.texts("message"),
              std::vector<std::string>{"File Downloading Error : Ack Time out!"});
    // The box carries the caption Download; the monitor's error text stays at a single space and
    // the song count stays at 0.
    EXPECT_EQ(ui.texts("caption"), std::vector<std::string>{"Download"});
    EXPECT_EQ(monitor.downloadErrorText.get(), " ");
    EXPECT_EQ(state.context.curSongs, 0);
    // Polled: the simulator must end up holding no stored file and no open transfer once the
    // worker has given up.
    EXPECT_TRUE(WaitFor([&] { return sim->storedFiles().empty() && !sim->transferActive(); }));
}

TEST_F(StreamWorkerTest, SettopMessagesEndOrInterruptTheJob) {
    struct Case {
        uint8_t code;
        int32_t end;
        std::vector<std::string> messages;
    };
    // Settop codes 2 and 4 fail the job with the box text behind the error lead-in; code 3 shows
    // its own text, yet the job still ends done.
    const Case cases[] = {
        {2, ST_FAILED, {"File Downloading Error : Mp3 Download Error"}},
        {4, ST_FAILED, {"File Downloading Error : Set-Top BUSY"}},
        {3, ST_DONE, {"Mp3 Download Error1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        ui.clear();
        SimulatorFaults faults;
        faults.errorCode = c.code;
        // The settop reports the code once 8,192 bytes have arrived, well inside the 100,512-byte
        // stream.
        faults.errorAfterBytes = 8192;
        sim->setFaults(faults);
        EXPECT_EQ(run(song(Pattern(100000, c.code))), c.end);
        EXPECT_EQ(ui.texts("message"), c.messages);
        // Each case must leave the monitor's error text at a single space, so no case sees the
        // text of the one before.
        EXPECT_EQ(monitor.downloadErrorText.get(), " ");
    }
}

TEST_F(StreamWorkerTest, TransportFailuresEndTheJobWithTheirTexts) {
    struct Case {
        const char* what;
        SimulatorFaults faults;
        std::string status;
        std::vector<std::string> messagesBeforeTheLast;
    };
    SimulatorFaults refuse;
    refuse.refuseData = true;
    SimulatorFaults broken;
    broken.pipeWriteFails = true;
    const Case cases[] = {
        {"refused chunk", refuse, "Requesting data transfer on PIPE03 failed!", {}},
        // One failure, one box: the write's own text is in the box that ends the job.
        {"failed write", broken, "Writing PIPE03 failed!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        sim->setFaults(c.faults);
        EXPECT_EQ(run(song(Pattern(20000, 5))), ST_FAILED);
        const auto statuses = ui.texts("status");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), c.status), statuses.end());
        auto messages = ui.texts("message");
        ASSERT_FALSE(messages.empty());
        // rfind from position 0 checks a prefix: the last box must start with the error lead-in
        // and this case's exact status, and it must name Song.mp3 as well.
        EXPECT_EQ(messages.back().rfind("File Downloading Error : " + c.status, 0), 0u);
        EXPECT_NE(messages.back().find("Song.mp3"), std::string::npos) << messages.back();
        // Once the last box is dropped no earlier box may remain, so one failure shows one box.
        messages.pop_back();
        EXPECT_EQ(messages, c.messagesBeforeTheLast);
        EXPECT_TRUE(sim->storedFiles().empty());
    }
}

TEST_F(StreamWorkerTest, FileThatShrankFailsNamingItInsteadOfSendingStaleBytes) {
    Job job = song(Pattern(30000, 6));
    // The header and slot announce 5,000 bytes more than Song.mp3 and its prefix hold, so the
    // stream runs out early and the worker must fail naming the file.
    job.length += 5000; // measured before the file lost its last 5,000 bytes
    EXPECT_EQ(run(job), ST_FAILED);
    const auto messages = ui.texts("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(job.first), std::string::npos) << messages[0];
    EXPECT_TRUE(WaitFor([&] { return sim->storedFiles().empty() && !sim->transferActive(); }));
}

TEST_F(StreamWorkerTest, FullTargetSendsNothing) {
    // At 500 songs the target is full: the job fails before any data goes out, and the count stays
    // at 500.
    state.context.curSongs = 500;
    EXPECT_EQ(run(song(Pattern(5000, 7))), ST_FAILED);
    EXPECT_EQ(ui.texts("message"),
              std::vector<std::string>{"File Downloading Error : Max File Number is 500!"});
    EXPECT_EQ(state.context.curSongs, 500);
    EXPECT_TRUE(sim->transfers().empty() || sim->transfers().back().received == 0);
}

TEST_F(StreamWorkerTest, PhotoStreamSwitchesToTheSecondFileMidChunk) {
    // Prefix, then a 50,688-byte thumbnail, then the still: the first part ends at 51,200.
    const auto thumbnail = Pattern(50688, 8);
    const auto still = Pattern(10000, 9);
    Job photo;
    photo.kind = JOB_PICTURE;
    photo.type = {6, 1, 1, 0};
    photo.name = "cat.jpg.pta";
    photo.prefix.assign(512, 0);
    photo.prefix[128] = 1;
    photo.prefix[130] = 176;
    photo.prefix[132] = 144;
    photo.first = file("input2.ppm", thumbnail);
    photo.second = file("output.mpg", still);
    // 51,200 bytes of prefix and thumbnail plus the 10,000-byte still give 61,200.
    photo.length = 51200 + 10000;
    ASSERT_EQ(run(photo), ST_DONE);
    ASSERT_EQ(sim->storedFiles().size(), 1u);
    std::vector<uint8_t> expected = thumbnail;
    expected.insert(expected.end(), still.begin(), still.end());
    // The stored file is thumbnail then still with no gap and without the prefix, and the photo
    // count rises to 1.
    EXPECT_EQ(ReadFile(dir / "disk" / sim->storedFiles()[0].relativePath), expected);
    EXPECT_EQ(state.context.curPhotos, 1);

    ui.clear();
    // The same job with a second file that does not exist fails, with the status line for the
    // second file and a box naming that file.
    photo.second = (dir / "missing.mpg").string();
    EXPECT_EQ(run(photo), ST_FAILED);
    const auto statuses = ui.texts("status");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Can't Open 2nd File in Thread!!"),
              statuses.end());
    EXPECT_NE(ui.texts("message").back().find("missing.mpg"), std::string::npos);
}

TEST_F(StreamWorkerTest, ProgressRisesSteadilyOnALongStream) {
    // 48 << 20 is 50,331,648 bytes.
    const auto data = Pattern(48 << 20, 10); // longer than 42,949,672 bytes
    Job demo;
    demo.name = "";
    demo.first = file("demo.bin", data);
    demo.length = static_cast<uint32_t>(data.size());
    ASSERT_EQ(run(demo), ST_DONE);
    auto progress = ui.texts("progress");
    ASSERT_EQ(progress.back(), "0");
    progress.pop_back();
    int last = 0;
    bool sawHalf = false;
    // Every figure but the final 0 must never fall, never pass 100, hit 50 exactly at some point
    // and end at 100.
    for (const auto& p : progress) {
        const int value = std::stoi(p);
        EXPECT_GE(value, last);
        EXPECT_LE(value, 100);
        sawHalf = sawHalf || value == 50;
        last = value;
    }
    EXPECT_EQ(last, 100);
    EXPECT_TRUE(sawHalf);
}

TEST_F(StreamWorkerTest, UnplugMidStreamFailsAndTheReaderSeesTheSettopGoAndReturn) {
    SimulatorFaults faults;
    // The settop drops off after 100,000 of the 300,000 bytes.
    faults.unplugAfterBytes = 100000;
    sim->setFaults(faults);
    Job demo;
    demo.first = file("demo.bin", Pattern(300000, 11));
    demo.length = 300000;
    EXPECT_EQ(run(demo), ST_FAILED);
    const auto messages = ui.texts("message");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("File Downloading Error : ", 0), 0u);
    EXPECT_NE(messages.back().find("demo.bin"), std::string::npos) << messages.back();

    // The event reader must see the settop go, then, once the faults are cleared and it is plugged
    // back, see it connected again.
    ASSERT_TRUE(WaitFor([&] { return monitor.linkState == ST_NOT_CONNECTED; }));
    EXPECT_TRUE(sim->storedFiles().empty());
    sim->setFaults({});
    ASSERT_TRUE(sim->replug());
    EXPECT_TRUE(WaitFor([&] { return monitor.linkState == ST_CONNECTED; }));
}

TEST_F(StreamWorkerTest, NoSettopEndsTheJobAsFailedNamingTheFile) {
    // A worker that cannot even start must still end its job, or a batch would wait for ever.
    sim->unplug();
    monitor.jobKind = JOB_DEMO;
    WorkerParams& download = state.downloadSlot;
    download.owner = &state.context;
    download.length = 10;
    download.firstPath = file("x.bin", Pattern(10, 1));
    // The worker starts while the link is still starting and no settop is there; it must fail to
    // open the pipe, end the job with a box naming the file, and leave the link state at
    // ST_FAILED.
    monitor.linkState = ST_STARTING;
    ASSERT_TRUE(StartStreamWorker(download));
    download.thread.join();
    EXPECT_EQ(ui.texts("status"),
              std::vector<std::string>{"Open driver failed! Can't write to PIPE03."});
    const auto messages = ui.texts("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("x.bin"), std::string::npos) << messages[0];
    EXPECT_EQ(monitor.linkState, ST_FAILED);
}

TEST_F(StreamWorkerTest, AStopWakesTheWaitForAnAcknowledgementAndSaysNothing) {
    SimulatorFaults silent;
    silent.noAck = true;
    sim->setFaults(silent);
    // A song the settop never acknowledges, so the worker waits after 65,536 bytes.
    start(song(Pattern(20000, 7)));
    WorkerParams& download = state.downloadSlot;
    ASSERT_TRUE(WaitFor([&] { return sim->transferActive(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // into the wait
    const auto start = std::chrono::steady_clock::now();
    // The stop must break into the four-second wait and return within half a second, showing no
    // box.
    download.stopAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(ui.texts("message").empty());
}

// A settop that goes while the worker waits for its acknowledgement ends the wait at once,
// with the reason that it went, not "Ack Time out!" four seconds later.
class VanishedSettopTest : public StreamWorkerTest {
protected:
    // Starts a song the settop never acknowledges and returns once the worker waits.
    void startUnacknowledgedSong() {
        // The wait after the first 65,536 bytes, mid-stream: a wait at the very end would
        // count the song as sent, whatever came of it.
        start(song(Pattern(100000, 7)));
        // That chunk's progress comes after the wait: the one before it shows 61 %.
        ASSERT_TRUE(WaitFor([&] {
            // 61 % belongs to the chunk before the wait: 65,536 of 100,512 bytes would already
            // show 65.
            const auto p = ui.texts("progress");
            return !p.empty() && p.back() == "61";
        }));
        std::this_thread::sleep_for(100ms); // into the wait
    }

    // Waits for the job's end and checks what the user reads.
    void expectUnpluggedAtOnce(std::chrono::steady_clock::time_point gone) {
        EXPECT_EQ(waitForJobEnd(), ST_FAILED);
        // Far sooner than the four-second acknowledgement timeout, and with one box that names the
        // full path of the song.
        EXPECT_LT(std::chrono::steady_clock::now() - gone, 1500ms);
        const auto messages = ui.texts("message");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "File Downloading Error : the settop was unplugged while " +
                                   (dir / "Song.mp3").string() + " was being sent");
    }
};

TEST_F(VanishedSettopTest, AnUnplugEndsTheWaitWithItsReason) {
    SimulatorFaults silent;
    silent.noAck = true;
    sim->setFaults(silent);
    startUnacknowledgedSong();
    const auto gone = std::chrono::steady_clock::now();
    sim->unplug();
    expectUnpluggedAtOnce(gone);
}

TEST_F(VanishedSettopTest, AKilledSettopProcessEndsTheWaitWithItsReason) {
    // The settop is a process of its own here, so that it can be killed.
    sim->stop();
    ASSERT_TRUE(WaitFor([&] { return monitor.linkState == ST_NOT_CONNECTED; }));
    test::SimulatorProcess settop(REVAZAVU_SIMULATOR, (dir / "settop" / "box.sock").string(),
                                  (dir / "disk2").string(), {"--no-ack"});
    ASSERT_TRUE(settop.waitUntilServing());
    ASSERT_TRUE(WaitFor([&] { return monitor.linkState == ST_CONNECTED; }));
    monitor.linkState = ST_IDLE;
    startUnacknowledgedSong();
    const auto gone = std::chrono::steady_clock::now();
    // Killing the process is the second way the settop vanishes mid-wait, and the user must read
    // the same unplug message.
    settop.kill();
    expectUnpluggedAtOnce(gone);
}

} // namespace
} // namespace revazavu
