// Each download job against the simulator: the header it sends, what arrives on the settop's
// disk, and the refusals with their texts.

#include "jobs/DownloadJobs.h"
#include "SimulatorFixture.h"
#include "jobs/Checksum.h"
#include "jobs/Converter.h"
#include "jobs/FileDescription.h"
#include "jobs/LinkMonitor.h"
#include "jobs/WorkDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace revazavu {
namespace {

using test::Pattern;
using test::ReadFile;

// Runs each download job against the settop simulator and checks the header it received, the file
// and metadata it stored, and the message and status texts when a job refuses. The fixture gives
// ample free space, a work directory under the test folder and kModel as the settop's model; a
// test fills the job state, calls run and, for an accepted job, waitForJobEnd to reach ST_DONE.
// Clip tests point REVAZAVU_BMP2MPG at a shell script standing in for the converter, and the last
// tests cover the converter command line, a failing converter and the work-directory resolution
// without a simulator.
constexpr char kModel[] = "REVAZAVU-SIM";

class DownloadJobsTest : public test::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        state.freeMB = 30000;
        state.tempDir = (dir / "work").string();
        std::filesystem::create_directories(state.tempDir);
        std::memcpy(state.model.data(), kModel, sizeof(kModel));
    }
    // Copies the received headers into the member so the returned reference stays valid until the
    // next call replaces that vector.
    const sim::ReceivedHeader& lastHeader() {
        headers = sim->receivedHeaders();
        EXPECT_FALSE(headers.empty());
        return headers.back().header;
    }
    std::vector<sim::HeaderLogEntry> headers;
};

TEST_F(DownloadJobsTest, SongArrivesInTheChosenListWithItsTagAndPlayTime) {
    // A real song with an ID3v1 tag, under a 43-character name.
    const auto song = ReadFile(test::TestData("mp3/apev2-lyricsv2.mp3"));
    // The job sends what the one analysis of the file found.
    TakeUpDescription(state, DescribeFile(file("A_Very_Long_Song_Name_Of_Forty_Three_XX.mp3", song)));
    state.targetIndex = 2; // "FAV 3"
    ASSERT_TRUE(run(Mp3Job));
    ASSERT_EQ(waitForJobEnd(), ST_DONE);

    const auto& h = lastHeader();
    // 43 characters exceed 28, so the name becomes its first 10, "..", and its last 17, lowered.
    EXPECT_EQ(h.fileName, "a_very_lon..orty_three_xx.mp3");
    // The extra 512 bytes are the prefix block stored ahead of the song.
    EXPECT_EQ(h.totalLength, song.size() + 512);
    EXPECT_EQ(h.listIndex, 2u);
    EXPECT_EQ(h.typeCode, (std::array<uint8_t, 4>{1, 1, 1, 1}));
    // The header's 128-byte tag image is the song's last 128 bytes, where its ID3v1 tag sits.
    EXPECT_TRUE(std::equal(h.tagImage.begin(), h.tagImage.end(), song.end() - 128));
    EXPECT_GT(h.duration, 0u);
    EXPECT_EQ(h.duration, uint32_t(state.selSeconds));

    ASSERT_EQ(sim->songCounts()[2], 1);
    const auto stored = sim->storedFiles();
    ASSERT_EQ(stored.size(), 1u);
    auto meta = sim->storedMetadata(stored[0].relativePath);
    // The stored metadata is 1024 bytes; the prefix block is its second half, from byte 512.
    ASSERT_TRUE(meta && meta->size() == 1024);
    // The prefix block: the tag image, then the play time big-endian.
    EXPECT_TRUE(std::equal(song.end() - 128, song.end(), meta->begin() + 512));
    const uint8_t* time = meta->data() + 512 + 128;
    EXPECT_EQ(uint32_t(time[0]) << 24 | time[1] << 16 | time[2] << 8 | time[3], h.duration);
    EXPECT_EQ(ReadFile(dir / "disk" / stored[0].relativePath), song);
}

TEST_F(DownloadJobsTest, SongRefusals) {
    // 3 MB free: a song of 3 MB less 512 bytes does not fit with its prefix block.
    state.freeMB = 3;
    // 3145216 + 512 = 3145728, exactly 3 MB, and even this exact fit is refused.
    state.selPath = file("big.mp3", std::vector<uint8_t>(3145216, 0));
    EXPECT_FALSE(run(Mp3Job));
    EXPECT_EQ(ui.texts("message"), std::vector<std::string>{"HDD Full : 3  MB!"});

    ui.clear();
    // A path to a file that does not exist.
    state.selPath = (dir / "gone.mp3").string();
    EXPECT_FALSE(run(Mp3Job));
    const std::string cantOpen = "Can't open " + state.selPath + " !!!";
    // Said once: the job does not analyse the song a second time.
    EXPECT_EQ(ui.texts("message"), (std::vector<std::string>{cantOpen}));
    EXPECT_TRUE(sim->receivedHeaders().empty());
}

TEST_F(DownloadJobsTest, FirmwareAndDatabaseAreCheckedAgainstTheSettopModel) {
    auto firmware = Pattern(100000, 1);
    // Firmware carries the model from byte 1 of its first 32 bytes, the database from byte 0; the
    // rest of those bytes are zeroed so the name ends there.
    std::fill_n(firmware.begin() + 1, 31, 0);
    std::memcpy(firmware.data() + 1, kModel, std::strlen(kModel));
    auto database = Pattern(DATABASE_LENGTH, 2);
    std::fill_n(database.begin(), 32, 0);
    std::memcpy(database.data(), kModel, std::strlen(kModel));

    struct Case {
        const char* what;
        bool (*job)(JobState&);
        std::vector<uint8_t> bytes;
        size_t headerOffset; // where the model sits in m_fwHeader's source
        bool wrongModel;
        const char* refusal; // nullptr: accepted
    };
    // DATABASE_LENGTH is the only size accepted: one byte fewer or more is refused.
    auto shorter = database;
    shorter.pop_back();
    auto longer = database;
    longer.push_back(0);
    const Case cases[] = {
        {"firmware", ProgramJob, firmware, 0, false, nullptr},
        {"firmware of another model", ProgramJob, firmware, 0, true, "Model Mismatch"},
        {"database", DatabaseJob, database, 0, false, nullptr},
        {"database of another model", DatabaseJob, database, 0, true, "Model Mismatch"},
        {"database one byte short", DatabaseJob, shorter, 0, false, "Currupted Database File"},
        {"database one byte long", DatabaseJob, longer, 0, false, "Currupted Database File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        state.selPath = file("system.bin", c.bytes);
        // fwHeader is filled from the file's first 32 bytes, as the job would find them.
        std::copy_n(c.bytes.begin(), 32, state.fwHeader.begin());
        if (c.wrongModel)
            state.fwHeader[c.job == ProgramJob ? 1 : 0] ^= 0x20;
        // Counting headers before the run shows that a refusal sends nothing.
        const size_t headersBefore = sim->receivedHeaders().size();
        if (c.refusal) {
            EXPECT_FALSE(run(c.job));
            EXPECT_EQ(ui.texts("message"), std::vector<std::string>{c.refusal});
            // A refusal is shown both as a message and on the status line.
            EXPECT_EQ(ui.texts("status"), std::vector<std::string>{c.refusal});
            EXPECT_EQ(sim->receivedHeaders().size(), headersBefore);
            continue;
        }
        ASSERT_TRUE(run(c.job));
        EXPECT_EQ(waitForJobEnd(), ST_DONE);
        const auto& h = lastHeader();
        EXPECT_EQ(h.fileName, "system.bin");
        EXPECT_EQ(h.totalLength, c.bytes.size());
        if (c.job == DatabaseJob) {
            EXPECT_EQ(h.typeCode, (std::array<uint8_t, 4>{3, 2, 1, 0}));
            // Only the database carries a checksum; firmware sends 0.
            EXPECT_EQ(h.checksum, SliceChecksum(c.bytes.data(), c.bytes.size()));
        } else {
            EXPECT_EQ(h.typeCode, (std::array<uint8_t, 4>{2, 2, 1, 0}));
            EXPECT_EQ(h.checksum, 0u);
        }
        EXPECT_TRUE(ui.texts("message").empty());
    }
}

TEST_F(DownloadJobsTest, DvdAndDemoGoOutUnderAnEmptyName) {
    const auto dvd = Pattern(70000, 3);
    state.selPath = file("disc.rom", dvd);
    ASSERT_TRUE(run(DvdJob));
    EXPECT_EQ(waitForJobEnd(), ST_DONE);
    // A copy, because the next lastHeader call replaces the vector a reference would point into; a
    // zero first byte means an empty name.
    auto h = lastHeader();
    EXPECT_EQ(h.block[0], 0);
    EXPECT_EQ(h.totalLength, 70000u);
    EXPECT_EQ(h.targetAddress, 0xA0400000u);
    EXPECT_EQ(h.typeCode, (std::array<uint8_t, 4>{8, 2, 2, 0}));
    // The checksum is the sum of checksums over 65536-byte slices: 70000 = 65536 + 4464.
    EXPECT_EQ(h.checksum,
              SliceChecksum(dvd.data(), 65536) + SliceChecksum(dvd.data() + 65536, 4464));
    EXPECT_EQ(ui.texts("progressText").front(), "DVD Downloading");

    state.selPath = file("demo.bin", Pattern(5000, 4));
    ASSERT_TRUE(run(DemoJob));
    EXPECT_EQ(waitForJobEnd(), ST_DONE);
    h = lastHeader();
    EXPECT_TRUE(
        std::all_of(h.block.begin(), h.block.begin() + 256, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(h.typeCode, (std::array<uint8_t, 4>{7, 1, 1, 0}));
    // Both the DVD image and the demo were stored.
    EXPECT_EQ(sim->storedFiles().size(), 2u);
}

// The clip job orders its thumbnail from the converter (here a script that checks its words
// and writes a thumbnail, then ones that fail) and sends it in front of the clip.
TEST_F(DownloadJobsTest, ClipIsSentWithTheThumbnailTheConverterMadeOfIt) {
    const auto clip = Pattern(100000, 5);
    state.selPath = file("Intro.MPG", clip);
    const std::string thumbnail = state.tempDir + "/input2.ppm";
    const std::string script = (dir / "converter").string();
    // Rewrites the converter script and makes it executable before each run.
    auto writeScript = [&](const std::string& body) {
        { std::ofstream(script) << "#!/bin/sh\n" << body; }
        ::chmod(script.c_str(), 0755);
    };
    test::ScopedEnv converter("REVAZAVU_BMP2MPG", script);
    // The script exits 9 unless called with --clip-thumbnail and the clip's path, then writes
    // 50688 'T' bytes as input2.ppm in the folder given third.
    writeScript("[ \"$1\" = --clip-thumbnail ] && [ \"$2\" = '" + state.selPath +
                "' ] || exit 9\n" + "head -c 50688 /dev/zero | tr '\\0' 'T' > \"$3/input2.ppm\"\n");
    ASSERT_TRUE(run(MpegDownload));
    EXPECT_EQ(waitForJobEnd(), ST_DONE);
    const auto& h = lastHeader();
    EXPECT_EQ(h.fileName, "Intro.MPG");
    // 150688 = the 50688-byte thumbnail + the 100000-byte clip.
    EXPECT_EQ(h.totalLength, 150688u);
    EXPECT_EQ(h.width, 128u);
    EXPECT_EQ(h.height, 96u);
    std::vector<uint8_t> stream = test::ReadFile(thumbnail);
    ASSERT_EQ(stream, std::vector<uint8_t>(THUMBNAIL_LENGTH, 'T'));
    stream.insert(stream.end(), clip.begin(), clip.end());
    // The checksum covers the thumbnail followed by the clip, in that order.
    EXPECT_EQ(h.checksum, SliceChecksum(stream.data(), stream.size()));
    ASSERT_EQ(sim->storedFiles().size(), 1u);
    EXPECT_TRUE(ui.texts("message").empty());

    struct Case {
        const char* body;
        std::string message;
    };
    // A failing converter's stderr line becomes the message; one that succeeds but writes no
    // thumbnail, or one of the wrong size, is refused by the job's own checks.
    const Case cases[] = {
        {"echo \"bmp2mpg: \\\"$2\\\": no picture of the clip can be decoded\" >&2\nexit 1\n",
         "bmp2mpg: \"" + state.selPath + "\": no picture of the clip can be decoded"},
        {"exit 0\n", "Can't open " + thumbnail + " !!!"}, // says yes, writes nothing
        {"echo short > \"$3/input2.ppm\"\n",
         thumbnail + " is not a 176 x 144 thumbnail of 50,688 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ui.clear();
        // Removing the thumbnail first keeps the previous case's file from being taken up.
        std::filesystem::remove(thumbnail);
        writeScript(c.body);
        EXPECT_FALSE(run(MpegDownload));
        EXPECT_EQ(ui.texts("message"), std::vector<std::string>{c.message});
    }
    // Only the first, successful run reached the settop.
    EXPECT_EQ(sim->receivedHeaders().size(), 1u);
}

TEST(ConverterCommandTest, CommandLineKeepsItsWords) {
    // Paths are quoted so spaces survive; true gives 0 and false gives 1, after two spaces.
    EXPECT_EQ(BuildConverterCommandLine("/P/a.jpg", "/T", true),
              "BMP2MPG.EXE \"/P/a.jpg\" \"/T/output.mpg\"  0 \"/T\"");
    EXPECT_EQ(BuildConverterCommandLine("/P/my photo.jpg", "/T", false),
              "BMP2MPG.EXE \"/P/my photo.jpg\" \"/T/output.mpg\"  1 \"/T\"");
}

TEST(ConverterRunTest, MissingOrFailingConverterIsReported) {
    test::TempDir dir;
    test::RecordingUi ui;
    DownloaderState owner;
    owner.context.ui = &ui;
    owner.tempDir = dir.str();
    // JobOf builds the job's state from the owning DownloaderState, whose UI records the messages.
    JobState state = JobOf(owner);
    {
        test::ScopedEnv none("REVAZAVU_BMP2MPG", (dir / "absent").string());
        // A converter path with nothing there gives the first of the two messages checked below.
        EXPECT_FALSE(RunConverter(state, "/p/a.jpg"));
    }
    const std::string script = (dir / "failing").string();
    { std::ofstream(script) << "#!/bin/sh\necho \"bmp2mpg: $1: not a picture\" >&2\nexit 3\n"; }
    ::chmod(script.c_str(), 0755);
    test::ScopedEnv failing("REVAZAVU_BMP2MPG", script);
    // A converter that exits 3 gives its stderr line as the second message.
    EXPECT_FALSE(RunConverter(state, "/p/a.jpg"));
    EXPECT_EQ(ui.texts("message"), (std::vector<std::string>{"Can't Execute BMP2MPG.EXE File",
                                                             "bmp2mpg: /p/a.jpg: not a picture"}));
}

TEST(WorkDirectoryTest, TempWinsElseAPrivateDirectoryOfTheUser) {
    {
        test::ScopedEnv temp("TEMP", "/some/where");
        // TEMP is returned as it stands, although no such folder exists.
        EXPECT_EQ(ResolveTempDir(), "/some/where");
    }
    test::TempDir base;
    test::ScopedEnv tmpdir("TMPDIR", base.str());
    ::unsetenv("TEMP");
    // Without TEMP the folder is revazavu-<uid> under TMPDIR, created with mode 0700.
    const std::string expected = base.str() + "/revazavu-" + std::to_string(::getuid());
    EXPECT_EQ(ResolveTempDir(), expected);
    struct stat st {};
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(expected.c_str(), 0777);
    // A folder found with wider permissions is set back to 0700.
    EXPECT_EQ(ResolveTempDir(), expected); // made private again
    ::lstat(expected.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is refused.
    std::filesystem::remove(expected);
    std::filesystem::create_directory_symlink(base.path(), expected);
    std::string error;
    // A symbolic link in the folder's place yields an empty result and an error naming the path.
    EXPECT_EQ(ResolveTempDir(&error), "");
    EXPECT_NE(error.find(expected), std::string::npos);
}

} // namespace
} // namespace revazavu
