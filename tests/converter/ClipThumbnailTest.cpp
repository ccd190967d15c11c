// The converter's clip mode: the real bmp2mpg makes "input2.ppm" from a clip's first picture,
// and refuses, naming the clip and leaving no thumbnail, what it cannot decode.

#include "ConverterTestSupport.h"
#include "TempDir.h"

#include "converter/ConverterCommandLine.h"

#include <gtest/gtest.h>

namespace revazavu {
namespace {

namespace fs = std::filesystem;

TEST(ClipThumbnail, CommandLineTakesTheClipAndTheWorkDirectory) {
    const char* args[] = {"--clip-thumbnail", "/c/Intro.MPG", "/t"};
    auto command = ParseConverterArguments(args);
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->clipThumbnail);
    EXPECT_EQ(command->job.picturePath, "/c/Intro.MPG");
    EXPECT_EQ(command->job.workDirectory, "/t");
    // With any other count the words are a picture conversion's.
    const char* four[] = {"--clip-thumbnail", "/o.mpg", "0", "/t"};
    command = ParseConverterArguments(four);
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->clipThumbnail);
}

// The clip shows five blue pictures, then five green ones: the thumbnail is all blue.
TEST(ClipThumbnail, ShowsTheFirstPictureOfTheClip) {
    test::TempDir dir;
    test::WriteBytes(dir / "input2.ppm", std::vector<uint8_t>(50688, 0x66)); // a photo's
    const test::ProgramRun run = test::RunBmp2mpg(
        {"--clip-thumbnail", test::Fixture("clips/blue-then-green.mpg").string(), dir.str()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> bytes = test::ReadBytes(dir / "input2.ppm");
    ASSERT_EQ(bytes.size(), 50688u);
    const QImage thumbnail = test::ThumbnailImage(bytes);
    const test::Rgb mean = test::MeanColour(thumbnail, thumbnail.rect());
    EXPECT_LE(test::Distance(mean, {32, 96, 192}), 10) << mean.r << " " << mean.g << " " << mean.b;
    // Flat everywhere: the picture fills the thumbnail, no bars.
    EXPECT_LE(test::Distance(test::MeanColour(thumbnail, {0, 0, 8, 8}), mean), 6);
    EXPECT_LE(test::Distance(test::MeanColour(thumbnail, {168, 136, 8, 8}), mean), 6);
}

TEST(ClipThumbnail, AClipThatCannotBeDecodedIsRefusedByName) {
    test::TempDir dir;
    test::WriteBytes(dir / "noise.mpg", std::vector<uint8_t>(20000, 0xA5));
    const std::string song = test::TestData("mp3/bladeenc.mp3").string(); // no pictures
    for (const std::string& clip :
         {(dir / "noise.mpg").string(), song, (dir / "absent.mpg").string()}) {
        SCOPED_TRACE(clip);
        test::WriteBytes(dir / "input2.ppm", std::vector<uint8_t>(50688, 0x66));
        const test::ProgramRun run = test::RunBmp2mpg({"--clip-thumbnail", clip, dir.str()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("\"" + clip + "\""), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "input2.ppm"));
    }
}

// A work folder the thumbnail cannot go to is named with the reason; none given is refused
// rather than taken as the root folder.
TEST(ClipThumbnail, AWorkFolderItCannotUseIsNamed) {
    test::TempDir dir;
    test::WriteBytes(dir / "a file", {'x'});
    const std::string clip = test::Fixture("clips/blue-then-green.mpg").string();
    const bool rootHadOne = fs::exists("/input2.ppm");
    struct Case {
        std::string folder;
        std::string line;
    };
    const Case cases[] = {
        {"", "bmp2mpg: no work directory given\n"},
        {(dir / "a file").string(),
         "bmp2mpg: \"" + (dir / "a file").string() + "\": the work directory is not a directory\n"},
        {(dir / "absent").string(), "bmp2mpg: \"" + (dir / "absent").string() +
                                        "\": cannot use the work directory (No such file or "
                                        "directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const test::ProgramRun run = test::RunBmp2mpg({"--clip-thumbnail", clip, c.folder});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.line);
    }
    EXPECT_EQ(fs::exists("/input2.ppm"), rootHadOne);
}

} // namespace
} // namespace revazavu
