// Pictures as background and as photo, through the real converter to the simulator.

#include "SimulatorFixture.h"
#include "jobs/Checksum.h"
#include "jobs/DownloadJobs.h"
#include "jobs/LinkMonitor.h"
#include "jobs/WorkDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

using test::ReadFile;

// Runs the background, photo and clip jobs through the real converter, found at the build's
// REVAZAVU_BMP2MPG_PATH, to the settop simulator, and checks the header received, what was stored
// and the texts of refusals. The fixture copies a test picture under a 29-character name into the
// test folder, selects list index 4 and sets a work directory under the test folder; each job
// converts there, leaving output.mpg and, for photos and clips, the 50688-byte thumbnail
// input2.ppm. The last test builds unusable work folders and resolves them with ResolveTempDir
// before running a job.
class PictureJobsTest : public test::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        state.freeMB = 30000;
        state.tempDir = (dir / "work").string();
        std::filesystem::create_directories(state.tempDir);
        // A picture from the test data under a name of 29 characters.
        state.selPath = (dir / "Holiday_at_the_beach_2004.jpg").string();
        std::filesystem::copy_file(test::TestData("pictures/hopper.jpg"), state.selPath);
        state.targetIndex = 4;
    }
    // Returns a copy of the newest header, so it stays valid after later runs; at least one header
    // must have arrived.
    sim::ReceivedHeader lastHeader() const { return sim->receivedHeaders().back().header; }

    test::ScopedEnv converter{"REVAZAVU_BMP2MPG", REVAZAVU_BMP2MPG_PATH};
};

TEST_F(PictureJobsTest, BackgroundCarriesTheConvertedStillWithItsChecksum) {
    ASSERT_TRUE(run(BackgroundDownload));
    EXPECT_EQ(waitForJobEnd(), ST_DONE);
    // The still is read back from the work directory to compare with what was sent and stored.
    const auto still = ReadFile(state.tempDir + "/output.mpg");
    ASSERT_FALSE(still.empty());
    const auto h = lastHeader();
    EXPECT_EQ(h.fileName, "output.mpg");
    EXPECT_EQ(h.totalLength, still.size());
    EXPECT_EQ(h.typeCode, (std::array<uint8_t, 4>{4, 1, 2, 0}));
    EXPECT_EQ(h.targetAddress, 0xA0400000u);
    EXPECT_EQ(h.listIndex, 4u);
    EXPECT_EQ(h.checksum, SliceChecksum(still.data(), still.size()));
    // List index 4 is stored as slot5.mpg, one above the index.
    EXPECT_EQ(ReadFile(dir / "disk" / "background" / "slot5.mpg"), still);
    EXPECT_TRUE(ui.texts("message").empty());
}

TEST_F(PictureJobsTest, PhotoCarriesItsInformationBlockThumbnailAndStill) {
    state.title = "Grace";
    state.artist = "An artist whose name is longer than thirty";
    state.album = "Portraits";
    ASSERT_TRUE(run(PhotoDownload));
    EXPECT_EQ(waitForJobEnd(), ST_DONE);
    const auto still = ReadFile(state.tempDir + "/output.mpg");
    const auto thumbnail = ReadFile(state.tempDir + "/input2.ppm");
    ASSERT_EQ(thumbnail.size(), 50688u);

    const auto h = lastHeader();
    // 29 characters exceed 24, so the name is its first 8, "..", and its last 15, lowered, with
    // .pta added.
    EXPECT_EQ(h.fileName, "holiday_.._beach_2004.jpg.pta");
    // 51200 is 512 bytes more than the 50688-byte thumbnail that goes ahead of the still.
    EXPECT_EQ(h.totalLength, still.size() + 51200);
    EXPECT_EQ(h.typeCode, (std::array<uint8_t, 4>{6, 1, 1, 0}));
    EXPECT_EQ(h.width, 176u);
    EXPECT_EQ(h.height, 144u);
    EXPECT_EQ(h.listIndex, 4u);
    EXPECT_TRUE(
        std::all_of(h.tagImage.begin(), h.tagImage.end(), [](uint8_t b) { return b == 0; }));
    struct stat st {};
    ASSERT_EQ(::stat((state.tempDir + "/output.mpg").c_str(), &st), 0);
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    // fileDate comes from output.mpg's modification time in local time, packed as (year << 16) +
    // (month << 8) + day.
    EXPECT_EQ(h.fileDate, (uint32_t(local.tm_year + 1900) << 16) +
                              (uint32_t(local.tm_mon + 1) << 8) + uint32_t(local.tm_mday));

    ASSERT_EQ(sim->pictureCounts()[4], 1);
    const auto stored = sim->storedFiles();
    ASSERT_EQ(stored.size(), 1u);
    auto meta = sim->storedMetadata(stored[0].relativePath);
    ASSERT_TRUE(meta && meta->size() == 1024);
    const uint8_t* block = meta->data() + 512;
    // The title sits at byte 3 and the artist at byte 33 of the information block, the artist cut
    // to 30 characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 3)), "Grace");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 33), 30),
              "An artist whose name is longer");
    // Byte 128 is 1, then width and height as 16-bit little-endian values at 130 and 132.
    EXPECT_EQ(block[128], 1);
    EXPECT_EQ(block[130] | block[131] << 8, 176);
    EXPECT_EQ(block[132] | block[133] << 8, 144);
    std::vector<uint8_t> expected = thumbnail;
    expected.insert(expected.end(), still.begin(), still.end());
    // The stored file is the thumbnail followed by the still.
    EXPECT_EQ(ReadFile(dir / "disk" / stored[0].relativePath), expected);
    // A successful photo raises the photo count from 0 to 1.
    EXPECT_EQ(state.context.curPhotos, 1);
}

TEST_F(PictureJobsTest, PhotoRefusals) {
    // With 500 photos already counted the job refuses.
    state.context.curPhotos = 500;
    EXPECT_FALSE(run(PhotoDownload));
    EXPECT_EQ(ui.texts("message"), std::vector<std::string>{" Photo Data is full"});
    // Refused before the converter ran.
    EXPECT_FALSE(std::filesystem::exists(state.tempDir + "/output.mpg"));

    ui.clear();
    state.context.curPhotos = 0;
    // With no free space the refusal shows the free megabytes, here 0.
    state.freeMB = 0;
    EXPECT_FALSE(run(PhotoDownload));
    EXPECT_EQ(ui.texts("message"), std::vector<std::string>{"HDD Full : 0  MB!"});

    // A file that is no picture: the converter's own reason, naming the file.
    ui.clear();
    state.freeMB = 30000;
    // Four text bytes under a .jpg name, which the converter cannot decode.
    state.selPath = file("notes.jpg", {'n', 'o', 't', 'e'});
    EXPECT_FALSE(run(PhotoDownload));
    const auto messages = ui.texts("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("notes.jpg"), std::string::npos) << messages[0];
    EXPECT_TRUE(sim->receivedHeaders().empty());
}

// After a photo's conversion the work directory holds the photo's thumbnail; the clip goes out
// with its own: its first picture, blue, as the converter decodes it.
TEST_F(PictureJobsTest, ClipCarriesTheThumbnailOfItsOwnFirstPicture) {
    // A photo first, so the work directory already holds a thumbnail the clip must not reuse.
    ASSERT_TRUE(run(PhotoDownload));
    ASSERT_EQ(waitForJobEnd(), ST_DONE);
    const auto photoThumbnail = ReadFile(state.tempDir + "/input2.ppm");

    state.selPath = (dir / "Intro.MPG").string();
    std::filesystem::copy_file(test::Fixture("clips/blue-then-green.mpg"), state.selPath);
    const auto clip = ReadFile(state.selPath);
    ASSERT_TRUE(run(MpegDownload));
    EXPECT_EQ(waitForJobEnd(), ST_DONE);
    const auto thumbnail = ReadFile(state.tempDir + "/input2.ppm");
    ASSERT_EQ(thumbnail.size(), THUMBNAIL_LENGTH);
    EXPECT_NE(thumbnail, photoThumbnail);
    // Every pixel near (32, 96, 192): RGB565 red 4, green 24, blue 24, give or take a step.
    for (size_t i = 0; i < thumbnail.size(); i += 2) {
        // Each pixel is a 16-bit RGB565 word, high byte first: red in the top 5 bits, green in the
        // middle 6, blue in the low 5.
        const unsigned word = unsigned{thumbnail[i]} << 8 | thumbnail[i + 1];
        ASSERT_LE(std::abs(int(word >> 11) - 4), 1) << i;
        ASSERT_LE(std::abs(int((word >> 5) & 0x3F) - 24), 2) << i;
        ASSERT_LE(std::abs(int(word & 0x1F) - 24), 1) << i;
    }
    const auto h = lastHeader();
    EXPECT_EQ(h.fileName, "Intro.MPG");
    // The total is the clip plus the thumbnail, and the checksum covers them thumbnail first.
    EXPECT_EQ(h.totalLength, clip.size() + THUMBNAIL_LENGTH);
    std::vector<uint8_t> stream = thumbnail;
    stream.insert(stream.end(), clip.begin(), clip.end());
    EXPECT_EQ(h.checksum, SliceChecksum(stream.data(), stream.size()));
    EXPECT_TRUE(ui.texts("message").empty());
}

TEST_F(PictureJobsTest, ClipThatCannotBeDecodedIsRefusedByName) {
    state.selPath = (dir / "Broken.mpg").string();
    // Patterned bytes in which no picture can be decoded.
    test::WriteFile(state.selPath, test::Pattern(100000, 5));
    EXPECT_FALSE(run(MpegDownload));
    const auto messages = ui.texts("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(state.selPath), std::string::npos) << messages[0];
    EXPECT_TRUE(sim->receivedHeaders().empty());
}

// A work folder the converter cannot use, as the window and the command line resolve it: the
// message names the picture, the folder and why, and nothing goes to the settop.
TEST_F(PictureJobsTest, AnUnusableWorkFolderIsNamedWithTheReason) {
    namespace fs = std::filesystem;
    // The private fallback folder's name for this user, expected under TMPDIR.
    const std::string fallback = "revazavu-" + std::to_string(::getuid());
    struct Case {
        const char* what;
        bool fromTemp; // TEMP names the folder, else the private fallback is taken
        void (*arrange)(const fs::path& folder);
        const char* reason;
        bool clip = false;     // the clip job's thumbnail, else the photo job
        bool rootOnly = false; // only root can give a folder to another user
    };
    const Case cases[] = {
        {"fallback made by another user", false,
         [](const fs::path& f) {
             fs::create_directory(f);
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         },
         " belongs to another user (uid 65534)", false, true},
        {"fallback made by another user, for a clip", false,
         [](const fs::path& f) {
             fs::create_directory(f);
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         },
         " belongs to another user (uid 65534)", true, true},
        {"fallback is a file", false, [](const fs::path& f) { std::ofstream(f) << "planted"; },
         " is not a folder"},
        {"fallback is a link", false,
         [](const fs::path& f) { fs::create_directory_symlink(f.parent_path(), f); },
         " is a symbolic link, not a folder of this user's own"},
        {"TEMP is a file", true, [](const fs::path& f) { std::ofstream(f) << "planted"; },
         "\": the work directory is not a directory"},
        {"TEMP is missing", true, [](const fs::path&) {},
         "\": cannot use the work directory (No such file or directory)"},
    };
    const std::string picture = state.selPath;
    const std::string clip = (dir / "Intro.mpg").string();
    fs::copy_file(test::Fixture("clips/blue-then-green.mpg"), clip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that chown a folder to uid 65534 need root and are skipped otherwise, with a line
        // in gtest's skip style.
        if (c.rootOnly && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": only root can give a folder away\n";
            continue;
        }
        test::TempDir base;
        const fs::path folder = base / (c.fromTemp ? "work" : fallback);
        c.arrange(folder);
        // TEMP and TMPDIR both point into the case's own base; fallback cases then drop TEMP so
        // the private folder is chosen.
        test::ScopedEnv temp("TEMP", folder.string());
        test::ScopedEnv tmpdir("TMPDIR", base.str());
        if (!c.fromTemp)
            ::unsetenv("TEMP");
        // The resolver's problem is kept on the state so the job names it in its message instead
        // of converting.
        state.tempDirProblem.clear();
        state.tempDir = ResolveTempDir(&state.tempDirProblem);
        state.selPath = c.clip ? clip : picture;
        ui.clear();

        EXPECT_FALSE(run(c.clip ? MpegDownload : PhotoDownload));

        const auto messages = ui.texts("message");
        ASSERT_EQ(messages.size(), 1u);
        // TEMP cases carry the converter's own text about the folder; fallback cases carry the
        // resolver's reason after "the work folder".
        const std::string expected =
            c.fromTemp
                ? "Can't convert " + state.selPath + " : bmp2mpg: \"" + folder.string() + c.reason
                : "Can't convert " + state.selPath + " : the work folder " + folder.string() +
                      c.reason;
        EXPECT_EQ(messages[0], expected);
        // No header reaches the settop in any case.
        EXPECT_TRUE(sim->receivedHeaders().empty());
    }
}

} // namespace
} // namespace revazavu
