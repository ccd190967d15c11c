// The picture preview: physical sizes of real BMP, JPEG and GIF files, what is refused, and
// where and how large the preview lands on a 96-dpi surface.

#include "MediaTestSupport.h"
#include "TempDir.h"

#include "media/PreviewPicture.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace revazavu {
namespace {

using test::Bytes;

void PutLe(Bytes& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 24-bit BMP with BITMAPINFOHEADER, rows bottom-up; `rgb(x, y)` gives the pixel at column x,
// row y counted from the top.
template <typename Rgb> Bytes MakeBmp(int width, int height, uint32_t dotsPerMetre, Rgb rgb) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * height);
    Bytes out = {'B', 'M'};
    PutLe(out, 54 + pixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<uint32_t>(width), 4);
    PutLe(out, static_cast<uint32_t>(height), 4);
    PutLe(out, 1, 2);  // planes
    PutLe(out, 24, 2); // bits per pixel
    PutLe(out, 0, 4);  // no compression
    PutLe(out, pixelBytes, 4);
    PutLe(out, dotsPerMetre, 4);
    PutLe(out, dotsPerMetre, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = rgb(x, y);
            out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}); // B G R
        }
        out.resize(out.size() + static_cast<std::size_t>(rowBytes - width * 3), 0);
    }
    return out;
}

bool Load(CPreviewPicture& picture, const Bytes& bytes) {
    return picture.LoadFromBuffer(bytes.data(), bytes.size());
}

// A white surface of 96 logical dots per inch (3780 dots per metre).
QImage Canvas(int width, int height) {
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.setDotsPerMeterX(3780);
    canvas.setDotsPerMeterY(3780);
    canvas.fill(Qt::white);
    return canvas;
}

QRect InkBounds(const QImage& canvas) {
    QRect bounds;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != qRgb(255, 255, 255))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

struct SizeCase {
    const char* file;
    QSize himetric;
};

// Worked out from each file's pixel size and resolution (SOURCES.md): pixels / dots per metre
// * 100000, or pixels / 96 * 2540 where the file states no resolution.
const SizeCase kSizes[] = {
    {"pal8.bmp", {4480, 2257}},          // 127 x 64 at 2835 per metre
    {"pal1.bmp", {4480, 2257}},          // 1-bit palette
    {"pal4rle.bmp", {4480, 2257}},       // RLE4
    {"rgb16-565.bmp", {4480, 2257}},     // bit fields
    {"pal8topdown.bmp", {4480, 2257}},   // rows top-down
    {"pal8nonsquare.bmp", {4480, 2258}}, // 127 x 32 at 2835 x 1417
    {"pal8os2.bmp", {3360, 1693}},       // OS/2 header: no resolution, 96 dpi
    {"hopper.jpg", {3387, 3387}},        // 128 x 128, JFIF 96 dpi
    {"image.jpg", {397, 397}},           // 15 x 15, JFIF 96 dpi
    {"jfif_unit_cm.jpg", {1000, 500}},   // 1 x 1 at 1 and 2 dots per centimetre
    {"hopper.gif", {3387, 3387}},        // 128 x 128, GIF has no resolution
    {"dispose_bgnd.gif", {2646, 2646}},  // animated 100 x 100: the first frame
    {"no_palette.gif", {26, 26}},        // 1 x 1 without a colour table
};

TEST(PreviewPicture, SizesOfRealPictures) {
    CPreviewPicture picture;
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(picture.LoadFile(test::TestData(std::string("pictures/") + c.file).string()));
        EXPECT_TRUE(picture.isLoaded());
        EXPECT_EQ(picture.GetSize(), c.himetric);
    }
}

TEST(PreviewPicture, WhatIsNoPictureLeavesNothingHeld) {
    test::TempDir dir;
    const std::string empty = (dir / "empty.bmp").string();
    test::WriteBytes(empty, {});
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    const std::string pngPath = (dir / "red.png").string();
    ASSERT_TRUE(png.save(QString::fromStdString(pngPath), "PNG"));

    const std::string notPictures[] = {
        test::TestData("mp3/lame.mp3").string(),
        test::TestData("pictures/zero_width.gif").string(), // screen width 0
        empty,
        (dir / "missing.jpg").string(),
        pngPath, // a picture, but not one of the formats offered
    };
    CPreviewPicture picture;
    for (const std::string& path : notPictures) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(picture.LoadFile(test::TestData("pictures/hopper.gif").string()));
        EXPECT_FALSE(picture.LoadFile(path));
        EXPECT_FALSE(picture.isLoaded());
        EXPECT_EQ(picture.GetSize(), QSize(0, 0));
    }
    EXPECT_FALSE(picture.LoadFromBuffer(nullptr, 0));
}

TEST(PreviewPicture, NothingHeldDrawsNothing) {
    CPreviewPicture picture;
    QImage canvas = Canvas(50, 50);
    QPainter painter(&canvas);
    EXPECT_FALSE(picture.DrawScaled(painter, 0, 0, 1.0));
    EXPECT_FALSE(picture.Draw(painter, 0, 0, 10, 10));
    painter.end();
    EXPECT_TRUE(InkBounds(canvas).isEmpty());
    EXPECT_EQ(CPreviewPicture::FitFactor(picture.GetSize()), 0.0);
}

TEST(PreviewPicture, LandscapeFitsItsWidth) {
    // 20 x 10 pixels at 1000 per metre: 2000 x 1000 HIMETRIC, fit factor 5000 / 2000 = 2.5.
    CPreviewPicture picture;
    ASSERT_TRUE(Load(picture, MakeBmp(20, 10, 1000, [](int, int) { return 0x000000u; })));
    ASSERT_EQ(picture.GetSize(), QSize(2000, 1000));
    const double factor = CPreviewPicture::FitFactor(picture.GetSize());
    EXPECT_DOUBLE_EQ(factor, 2.5);

    // At 96 dpi MulDiv gives 76 x 38; times 2.5 * 1.4 = 3.5 that is 266 x 133.
    QImage canvas = Canvas(640, 200);
    QPainter painter(&canvas);
    EXPECT_TRUE(picture.DrawScaled(painter, 307, 15, factor * 1.4));
    painter.end();
    EXPECT_EQ(InkBounds(canvas), QRect(307, 15, 266, 133));
}

TEST(PreviewPicture, SquareFitsItsHeight) {
    CPreviewPicture picture;
    ASSERT_TRUE(Load(picture, MakeBmp(10, 10, 1000, [](int, int) { return 0u; })));
    ASSERT_EQ(picture.GetSize(), QSize(1000, 1000));
    EXPECT_DOUBLE_EQ(CPreviewPicture::FitFactor(picture.GetSize()), 4.0);
    EXPECT_DOUBLE_EQ(CPreviewPicture::FitFactor(QSize(1000, 3000)), 4000.0 / 3000.0);
}

TEST(PreviewPicture, DrawFillsTheRectangleUpright) {
    // Top row red, green; bottom row blue, white.
    const uint32_t colours[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
    CPreviewPicture picture;
    ASSERT_TRUE(Load(picture, MakeBmp(2, 2, 0, [&](int x, int y) { return colours[y][x]; })));

    QImage canvas = Canvas(60, 60);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    EXPECT_TRUE(picture.Draw(painter, 10, 10, 40, 40));
    painter.end();
    EXPECT_EQ(QColor(canvas.pixel(12, 12)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.pixel(47, 12)), QColor(Qt::green));
    EXPECT_EQ(QColor(canvas.pixel(12, 47)), QColor(Qt::blue));
    EXPECT_EQ(QColor(canvas.pixel(47, 47)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(5, 5)), QColor(Qt::black)); // outside stays untouched
    EXPECT_EQ(QColor(canvas.pixel(52, 52)), QColor(Qt::black));
}

} // namespace
} // namespace revazavu

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
