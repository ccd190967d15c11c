// The real bmp2mpg on real pictures: what it writes (one MPEG-2 frame of 720 x 576 that shows
// the picture, fitted as asked, and a thumbnail of 50,688 bytes that shows the same) and how it
// fails (one line naming the file, no output left behind, older outputs gone).

#include "ConverterTestSupport.h"
#include "TempDir.h"

#include "converter/FitGeometry.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <unistd.h>

namespace revazavu {
namespace {

namespace fs = std::filesystem;
using test::DecodeStill;
using test::GridDifference;
using test::MaxChannel;
using test::MeanColour;
using test::ReadBytes;
using test::RunBmp2mpg;
using test::TempDir;
using test::TestData;

constexpr std::size_t kThumbnailSize = 50688;
// Mean colours of regions survive scaling, 4:2:0 chroma and MPEG-2 quantisation to within this.
constexpr double kRegionTolerance = 16;
// Black bars: nothing brighter than this (limited-range black decodes to 0..2).
constexpr int kBlack = 12;

class ConverterProgram : public ::testing::Test {
protected:
    fs::path work() const { return m_dir.path() / "work"; }
    fs::path still() const { return work() / "output.mpg"; }
    fs::path thumbnail() const { return work() / "input2.ppm"; }

    void SetUp() override { fs::create_directory(work()); }

    test::ProgramRun Convert(const fs::path& picture, const std::string& fit) {
        return RunBmp2mpg({picture.string(), still().string(), fit, work().string()});
    }

    // What an earlier conversion left: a failed one must not let these be sent again.
    void PlantStaleOutputs() {
        test::WriteBytes(still(), std::vector<uint8_t>(1000, 0x55));
        test::WriteBytes(thumbnail(), std::vector<uint8_t>(kThumbnailSize, 0x66));
    }

    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
};

// The frame rectangle the picture occupies and the picture rectangle shown there.
struct Shown {
    QRect frame;
    QRect picture;
};

Shown ShownParts(const QImage& source, int fit) {
    const Placement p = PlacePicture(source.width(), source.height(),
                                     fit == 0 ? FitMode::Padding : FitMode::Cropping, kStillFrame);
    return {QRect(p.target.x, p.target.y, p.target.width, p.target.height),
            QRect(p.source.x, p.source.y, p.source.width, p.source.height)};
}

struct PictureCase {
    const char* file;
    int fit;
};

class RealPictures : public ConverterProgram, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(RealPictures, StillAndThumbnailShowThePicture) {
    const fs::path picture = TestData(std::string("pictures/") + GetParam().file);
    const int fit = GetParam().fit;
    const QImage reference(QString::fromStdString(picture.string()));
    ASSERT_FALSE(reference.isNull()) << "Qt cannot read the reference " << picture;

    PlantStaleOutputs();
    const auto run = Convert(picture, std::to_string(fit));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"input2.ppm", "output.mpg"}));

    // An elementary stream: sequence header first, sequence end code last.
    const auto bytes = ReadBytes(still());
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB3}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
              (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB7}));

    const auto decoded = DecodeStill(still());
    EXPECT_EQ(decoded.frames, 1);
    ASSERT_EQ(decoded.width, 720);
    ASSERT_EQ(decoded.height, 576);
    // 16:15 pixels: the stream announces a 4:3 picture.
    EXPECT_EQ(decoded.sarNum * 15, decoded.sarDen * 16);

    const Shown shown = ShownParts(reference, fit);
    EXPECT_LT(GridDifference(decoded.picture, shown.frame, reference, shown.picture, 6, 4),
              kRegionTolerance);

    const auto thumbBytes = ReadBytes(thumbnail());
    ASSERT_EQ(thumbBytes.size(), kThumbnailSize);
    const QImage thumb = test::ThumbnailImage(thumbBytes);
    EXPECT_LT(GridDifference(thumb, thumb.rect(), decoded.picture, decoded.picture.rect(), 6, 4),
              kRegionTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RealPictures,
    ::testing::Values(PictureCase{"pal8.bmp", 0}, PictureCase{"pal8.bmp", 1},
                      PictureCase{"rgb24.bmp", 0}, PictureCase{"rgb32bf.bmp", 1},
                      PictureCase{"rgb16-565.bmp", 0}, PictureCase{"pal4rle.bmp", 1},
                      PictureCase{"pal8os2.bmp", 0}, PictureCase{"pal8topdown.bmp", 1},
                      PictureCase{"pal1.bmp", 0}, PictureCase{"hopper.jpg", 0},
                      PictureCase{"hopper.jpg", 1}, PictureCase{"photoshop-200dpi.jpg", 1},
                      PictureCase{"pil_sample_cmyk.jpg", 0}, PictureCase{"hopper.gif", 0},
                      PictureCase{"hopper.gif", 1}),
    [](const auto& info) {
        std::string name = info.param.file;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name + (info.param.fit == 0 ? "_padding" : "_cropping");
    });

// Flat colours the pictures below are painted with.
constexpr QRgb kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00,
               kCyan = 0x00FFFF, kMagenta = 0xFF00FF;

// Vertical stripes of equal width, left to right.
QImage Stripes(int width, int height, const std::vector<QRgb>& colours) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int n = static_cast<int>(colours.size());
    for (int i = 0; i < n; ++i)
        painter.fillRect(QRect(width * i / n, 0, width * (i + 1) / n - width * i / n, height),
                         QColor(colours[static_cast<std::size_t>(i)]));
    return image;
}

fs::path SaveImage(const QImage& image, const fs::path& path, int quality = -1) {
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), nullptr, quality)) << path;
    return path;
}

test::Rgb AsRgb(QRgb c) {
    return {double(qRed(c)), double(qGreen(c)), double(qBlue(c))};
}

// Six stripes on a 2:1 picture. The screen is 4:3, so padding shows all six, 120 pixels each,
// between black bars of 96 lines; cropping keeps the middle two thirds: stripes 2 to 5, 180
// pixels each, with no bars.
TEST_F(ConverterProgram, PaddingAndCroppingOfAWidePicture) {
    const std::vector<QRgb> colours = {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta};
    const fs::path picture = SaveImage(Stripes(600, 300, colours), m_dir.path() / "stripes.bmp");

    ASSERT_EQ(Convert(picture, "0").exitCode, 0);
    const QImage padded = DecodeStill(still()).picture;
    EXPECT_LE(MaxChannel(padded, QRect(0, 0, 720, 96)), kBlack);
    EXPECT_LE(MaxChannel(padded, QRect(0, 480, 720, 96)), kBlack);
    for (int i = 0; i < 6; ++i) {
        const QRect middle(120 * i + 20, 110, 80, 356);
        EXPECT_LT(test::Distance(MeanColour(padded, middle), AsRgb(colours[std::size_t(i)])), 12)
            << "stripe " << i;
    }

    ASSERT_EQ(Convert(picture, "1").exitCode, 0);
    const QImage cropped = DecodeStill(still()).picture;
    for (int i = 0; i < 4; ++i) {
        const QRect middle(180 * i + 30, 0, 120, 576);
        EXPECT_LT(test::Distance(MeanColour(cropped, middle), AsRgb(colours[std::size_t(i + 1)])),
                  12)
            << "stripe " << i + 1;
    }
}

// Where the black bars go, for pictures narrower and wider than the screen: a frame edge is
// "lit" when the 8 pixels along it hold picture, "dark" when they are bars.
struct BarCase {
    int width;
    int height;
    int fit;
    bool topDark;
    bool leftDark;
};

class BarPlacement : public ConverterProgram, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarPlacement, BarsOnlyWherePaddingNeedsThem) {
    const BarCase c = GetParam();
    const fs::path picture =
        SaveImage(Stripes(c.width, c.height, {kYellow, kCyan}), m_dir.path() / "shape.bmp");
    const auto run = Convert(picture, std::to_string(c.fit));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage frame = DecodeStill(still()).picture;

    const QRect top(0, 0, 720, 8), bottom(0, 568, 720, 8), left(0, 0, 8, 576),
        right(712, 0, 8, 576);
    const auto dark = [&](const QRect& r) { return MaxChannel(frame, r) <= kBlack; };
    EXPECT_EQ(dark(top), c.topDark);
    EXPECT_EQ(dark(bottom), c.topDark);
    EXPECT_EQ(dark(left), c.leftDark);
    EXPECT_EQ(dark(right), c.leftDark);
    // Whatever is not bar is picture, up to the bars' edges.
    EXPECT_GT(MaxChannel(frame, QRect(352, 280, 16, 16)), 200);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BarPlacement,
                         ::testing::Values(BarCase{600, 300, 0, true, false},  // wide
                                           BarCase{600, 300, 1, false, false}, //
                                           BarCase{150, 300, 0, false, true},  // tall
                                           BarCase{150, 300, 1, false, false}, //
                                           BarCase{400, 300, 0, false, false}, // 4:3 fits
                                           BarCase{1, 1, 0, false, true},      // one pixel
                                           BarCase{3000, 2, 0, true, false},   // a thin line
                                           BarCase{2, 3000, 1, false, false}));

// One line on standard error: the program's name, the file in quotation marks, the reason.
void ExpectOneLineNaming(const std::string& err, const std::string& file, const std::string& why) {
    EXPECT_EQ(err.rfind("bmp2mpg: \"" + file + "\": ", 0), 0u) << err;
    EXPECT_NE(err.find(why), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n');
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

struct BadPicture {
    const char* name;
    // Makes the picture in `dir` and returns its path.
    fs::path (*make)(const fs::path& dir);
    const char* reason;
};

fs::path Fixture(const fs::path& dir, const char* name) {
    fs::copy_file(TestData(std::string("pictures/") + name), dir / name);
    return dir / name;
}

fs::path WithBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    test::WriteBytes(path, bytes);
    return path;
}

const BadPicture kBadPictures[] = {
    {"truncated_progressive_jpeg",
     [](const fs::path& d) { return Fixture(d, "truncated_jpeg.jpg"); }, "cut short"},
    {"jpeg_cut_in_half",
     [](const fs::path& d) {
         auto bytes = ReadBytes(TestData("pictures/hopper.jpg"));
         return WithBytes(d / "half.jpg", Head(bytes, bytes.size() / 2));
     },
     "cut short"},
    {"gif_of_zero_width", [](const fs::path& d) { return Fixture(d, "zero_width.gif"); },
     "zero-size picture (0 x 32)"},
    {"gif_too_large_to_allocate",
     [](const fs::path& d) {
         return WithBytes(d / "huge.gif", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF,
                                           0x00, 0x00, 0x00, 0x3B});
     },
     "too large (65535 x 65535)"},
    {"bmp_cut_short", [](const fs::path& d) { return Fixture(d, "shortfile.bmp"); },
     "cannot be decoded"},
    {"bitfields_bmp_cut_short",
     [](const fs::path& d) {
         return WithBytes(d / "cut.bmp", Head(ReadBytes(TestData("pictures/rgb32bf.bmp")), 3000));
     },
     "cut short"},
    {"text_file",
     [](const fs::path& d) {
         return WithBytes(d / "notes.jpg", {'h', 'e', 'l', 'l', 'o', '\n'});
     },
     "not a BMP, JPEG or GIF picture"},
    {"empty_file", [](const fs::path& d) { return WithBytes(d / "empty.bmp", {}); }, "empty"},
    {"missing_file", [](const fs::path& d) { return d / "missing.jpg"; },
     "cannot open the picture (No such file or directory)"},
    {"folder",
     [](const fs::path& d) {
         fs::create_directory(d / "folder.jpg");
         return d / "folder.jpg";
     },
     "not a regular file"},
};

class BadPictures : public ConverterProgram, public ::testing::WithParamInterface<BadPicture> {};

TEST_P(BadPictures, FailNamingTheFileAndLeaveNoOutput) {
    const fs::path picture = GetParam().make(m_dir.path());
    PlantStaleOutputs();
    const auto run = Convert(picture, "1");
    EXPECT_EQ(run.exitCode, 1);
    ExpectOneLineNaming(run.err, picture.string(), GetParam().reason);
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{}); // no outputs, old or half-made
}

INSTANTIATE_TEST_SUITE_P(Pictures, BadPictures, ::testing::ValuesIn(kBadPictures),
                         [](const auto& info) { return std::string(info.param.name); });

class FitDigits : public ConverterProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(FitDigits, AnythingButZeroOrOneIsRefused) {
    PlantStaleOutputs();
    const auto run = Convert(TestData("pictures/hopper.jpg"), GetParam());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("fit digit \"" + std::string(GetParam()) + "\""), std::string::npos)
        << run.err;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Digits, FitDigits,
                         ::testing::Values("2", "", "01", "x", " 1", "-1", "0 "));

TEST_F(ConverterProgram, WorkDirectoryThatCannotTakeTheThumbnail) {
    const fs::path picture = TestData("pictures/hopper.jpg");
    const fs::path missing = m_dir.path() / "no such folder";
    auto run = RunBmp2mpg({picture.string(), still().string(), "0", missing.string()});
    EXPECT_EQ(run.exitCode, 1);
    ExpectOneLineNaming(run.err, missing.string(), "cannot use the work directory");

    const fs::path file = WithBytes(m_dir.path() / "a file", {'x'});
    run = RunBmp2mpg({picture.string(), still().string(), "0", file.string()});
    EXPECT_EQ(run.exitCode, 1);
    ExpectOneLineNaming(run.err, file.string(), "not a directory");
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

TEST_F(ConverterProgram, ReadOnlyWorkDirectory) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const fs::path locked = m_dir.path() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto run = RunBmp2mpg({TestData("pictures/hopper.jpg").string(),
                                 (locked / "output.mpg").string(), "0", locked.string()});
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(run.exitCode, 1);
    ExpectOneLineNaming(run.err, locked.string(), "the work directory is not writable");
    EXPECT_TRUE(fs::is_empty(locked));
}

// Paths that would make the converter destroy its own input or one output with the other.
TEST_F(ConverterProgram, OutputsThatWouldClobberAreRefused) {
    const fs::path picture = work() / "output.mpg"; // a JPEG under the still's name
    fs::copy_file(TestData("pictures/hopper.jpg"), picture);
    auto run = Convert(picture, "0");
    EXPECT_EQ(run.exitCode, 1);
    ExpectOneLineNaming(run.err, picture.string(), "also named as an output");
    EXPECT_EQ(fs::file_size(picture), fs::file_size(TestData("pictures/hopper.jpg")));

    run = RunBmp2mpg(
        {TestData("pictures/hopper.gif").string(), thumbnail().string(), "0", work().string()});
    EXPECT_EQ(run.exitCode, 1);
    ExpectOneLineNaming(run.err, thumbnail().string(), "would overwrite the thumbnail");
}

// The jobs quote every path; the program gets each as one argument, spaces and all.
TEST_F(ConverterProgram, PathsWithSpaces) {
    const fs::path pictures = m_dir.path() / "my pictures";
    const fs::path work = m_dir.path() / "work folder";
    fs::create_directories(pictures);
    fs::create_directories(work);
    fs::copy_file(TestData("pictures/hopper.gif"), pictures / "grace at work.gif");
    const auto run = RunBmp2mpg({(pictures / "grace at work.gif").string(),
                                 (work / "output.mpg").string(), "0", work.string() + "/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(DecodeStill(work / "output.mpg").frames, 1);
    EXPECT_EQ(fs::file_size(work / "input2.ppm"), kThumbnailSize);
}

TEST_F(ConverterProgram, HelpAndWrongArgumentCounts) {
    auto run = RunBmp2mpg({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("Usage: bmp2mpg PICTURE OUTPUT FIT WORKDIR\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");

    for (const auto& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a.jpg", "out.mpg", "0"},
          std::vector<std::string>{"a", "b", "0", "d", "e"}}) {
        run = RunBmp2mpg(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("bmp2mpg: expected 4 arguments", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

// A camera JPEG: the stored picture's quadrants are red, blue (top) and green, yellow (bottom),
// and an Exif segment with only the Orientation tag says how to turn it upright.
std::vector<uint8_t> CameraJpeg(int orientation) {
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 50, QColor(kRed));
    painter.fillRect(100, 0, 100, 50, QColor(kBlue));
    painter.fillRect(0, 50, 100, 50, QColor(kGreen));
    painter.fillRect(100, 50, 100, 50, QColor(kYellow));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);

    // APP1: "Exif\0\0", a big-endian TIFF header, one IFD with one SHORT entry (tag 0x0112).
    const std::vector<uint8_t> app1 = {
        0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0x00, 0x00,
        'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01,
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, static_cast<uint8_t>(orientation),
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> bytes(jpeg.begin(), jpeg.end());
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    return bytes;
}

struct OrientationCase {
    int orientation;
    bool upright; // the upright picture is taller than wide
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};

class Orientations : public ConverterProgram,
                     public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(Orientations, CameraPicturesStandUpright) {
    const OrientationCase c = GetParam();
    const fs::path picture = WithBytes(m_dir.path() / "camera.jpg", CameraJpeg(c.orientation));
    const auto run = Convert(picture, "0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage frame = DecodeStill(still()).picture;

    // The lit part: a 2:1 picture is 720 x 384, a 1:2 picture 270 x 576 (16:15 pixels).
    const QRect lit = c.upright ? QRect(225, 0, 270, 576) : QRect(0, 96, 720, 384);
    EXPECT_LE(MaxChannel(frame, c.upright ? QRect(0, 0, 216, 576) : QRect(0, 0, 720, 88)), kBlack);
    const int w = lit.width() / 2, h = lit.height() / 2;
    const auto quadrant = [&](int qx, int qy) {
        return MeanColour(frame,
                          QRect(lit.x() + qx * w + w / 4, lit.y() + qy * h + h / 4, w / 2, h / 2));
    };
    EXPECT_LT(test::Distance(quadrant(0, 0), AsRgb(c.topLeft)), 16);
    EXPECT_LT(test::Distance(quadrant(1, 0), AsRgb(c.topRight)), 16);
    EXPECT_LT(test::Distance(quadrant(0, 1), AsRgb(c.bottomLeft)), 16);
    EXPECT_LT(test::Distance(quadrant(1, 1), AsRgb(c.bottomRight)), 16);
}

INSTANTIATE_TEST_SUITE_P(Exif, Orientations,
                         ::testing::Values(OrientationCase{1, false, kRed, kBlue, kGreen, kYellow},
                                           OrientationCase{2, false, kBlue, kRed, kYellow, kGreen},
                                           OrientationCase{3, false, kYellow, kGreen, kBlue, kRed},
                                           OrientationCase{4, false, kGreen, kYellow, kRed, kBlue},
                                           OrientationCase{5, true, kRed, kGreen, kBlue, kYellow},
                                           OrientationCase{6, true, kGreen, kRed, kYellow, kBlue},
                                           OrientationCase{7, true, kYellow, kBlue, kGreen, kRed},
                                           OrientationCase{8, true, kBlue, kYellow, kRed, kGreen}));

// Levels of grey survive the trip from JPEG's full range to MPEG-2's 16..235 and back, in
// colour and in greyscale JPEGs; mistaking one range for the other moves them by 8 or more.
TEST_F(ConverterProgram, GreyLevelsKeepTheirBrightness) {
    for (const auto format : {QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        for (const int level : {60, 200}) {
            QImage image(160, 120, format);
            image.fill(QColor(level, level, level));
            const fs::path picture = SaveImage(image, m_dir.path() / "grey.jpg", 100);
            ASSERT_EQ(Convert(picture, "1").exitCode, 0);
            const test::Rgb mean = MeanColour(DecodeStill(still()).picture, QRect(0, 0, 720, 576));
            EXPECT_NEAR(mean.g, level, 4) << "format " << format << " level " << level;
        }
    }
}

// The thumbnail's bytes: RGB565 with the high byte first, so white is FF FF, pure red F8 00 and
// the black of the bars 00 00. A 2:1 picture padded fills rows 24 to 119 of 144.
TEST_F(ConverterProgram, ThumbnailBytesAreBigEndianRgb565) {
    const fs::path picture =
        SaveImage(Stripes(400, 200, {kRed, 0xFFFFFF}), m_dir.path() / "rw.bmp");
    ASSERT_EQ(Convert(picture, "0").exitCode, 0);
    const auto bytes = ReadBytes(thumbnail());
    ASSERT_EQ(bytes.size(), kThumbnailSize);
    const auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * 176 + x) * 2;
        return std::vector<uint8_t>{bytes[at], bytes[at + 1]};
    };
    for (const int y : {0, 10, 20, 124, 143}) {
        for (const int x : {0, 44, 132, 175})
            EXPECT_EQ(pixel(x, y), (std::vector<uint8_t>{0x00, 0x00})) << x << "," << y;
    }
    for (const int y : {40, 72, 100}) {
        for (const int x : {10, 40, 70})
            EXPECT_EQ(pixel(x, y), (std::vector<uint8_t>{0xF8, 0x00})) << x << "," << y;
        for (const int x : {100, 140, 170})
            EXPECT_EQ(pixel(x, y), (std::vector<uint8_t>{0xFF, 0xFF})) << x << "," << y;
    }
}

} // namespace
} // namespace revazavu