// Bit-field BMPs with any masks: the codec library refuses rgb32bf.bmp's unusual masks, so these
// are read here; the result must match Qt's own reading of the same files pixel for pixel.

#include "ConverterTestSupport.h"
#include "TempDir.h"

#include "converter/BmpBitfields.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace revazavu {
namespace {

using test::ReadBytes;
using test::TestData;
using Bytes = std::vector<uint8_t>;

// Largest difference of any channel of any pixel between the frame and Qt's picture.
int LargestDifference(const AVFrame& frame, const QImage& expected) {
    int worst = 0;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.data[0] + y * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x) {
            const QRgb e = expected.pixel(x, y);
            worst = std::max({worst, std::abs(row[3 * x] - qRed(e)),
                              std::abs(row[3 * x + 1] - qGreen(e)),
                              std::abs(row[3 * x + 2] - qBlue(e))});
        }
    }
    return worst;
}

TEST(BmpBitfields, RealFilesMatchQt) {
    // 8-bit masks come out exact. Qt widens a 5-bit channel by shifting (31 becomes 248) where
    // this reader scales it to the full range (31 becomes 255).
    for (const auto& [name, tolerance] : {std::pair{"rgb32bf.bmp", 0}, {"rgb16-565.bmp", 7}}) {
        const auto path = TestData(std::string("pictures/") + name);
        const Bytes bytes = ReadBytes(path);
        ASSERT_TRUE(IsBitfieldsBmp(bytes)) << name;
        auto frame = DecodeBitfieldsBmp(bytes);
        ASSERT_TRUE(frame) << frame.error();
        const QImage expected(QString::fromStdString(path.string()));
        ASSERT_EQ((*frame)->width, expected.width());
        ASSERT_EQ((*frame)->height, expected.height());
        EXPECT_LE(LargestDifference(**frame, expected), tolerance) << name;
    }
}

TEST(BmpBitfields, OtherBmpsAreLeftToTheCodecLibrary) {
    for (const char* name : {"pal8.bmp", "rgb24.bmp", "pal8os2.bmp", "pal4rle.bmp"})
        EXPECT_FALSE(IsBitfieldsBmp(ReadBytes(TestData(std::string("pictures/") + name))));
}

// A 2 x 2 picture with 4-bit masks (red 0xF00, green 0x0F0, blue 0x00F in 16 bits), rows
// stored top-down (negative height).
Bytes TinyTopDown(uint32_t dataOffset = 66) {
    Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    le(dataOffset, 4);
    le(40, 4);                        // info header size
    le(2, 4);                         // width
    le(static_cast<uint32_t>(-2), 4); // height: top-down
    le(1, 2);                         // planes
    le(16, 2);                        // bits per pixel
    le(3, 4);                         // BI_BITFIELDS
    b.insert(b.end(), 20, 0);         // image size, resolutions, colours
    le(0xF00, 4);
    le(0x0F0, 4);
    le(0x00F, 4);
    le(0x0F00, 2); // red
    le(0x00F0, 2); // green
    le(0x000F, 2); // blue
    le(0x0888, 2); // grey 0x88
    return b;
}

TEST(BmpBitfields, TopDownRowsAndNarrowMasks) {
    auto frame = DecodeBitfieldsBmp(TinyTopDown());
    ASSERT_TRUE(frame) << frame.error();
    const AVFrame& f = **frame;
    const uint8_t* top = f.data[0];
    const uint8_t* bottom = f.data[0] + f.linesize[0];
    EXPECT_EQ(Bytes(top, top + 6), (Bytes{255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(Bytes(bottom, bottom + 6), (Bytes{0, 0, 255, 136, 136, 136}));
}

TEST(BmpBitfields, CutShortOrEmptyPicturesFail) {
    Bytes bytes = TinyTopDown();
    bytes.pop_back();
    auto cut = DecodeBitfieldsBmp(bytes);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "the BMP pixel data is cut short");

    Bytes zero = TinyTopDown();
    zero[18] = 0; // width 0
    auto empty = DecodeBitfieldsBmp(zero);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "zero-size picture (0 x 2)");

    // A pixel data offset that points into the header is refused, not read.
    auto inside = DecodeBitfieldsBmp(TinyTopDown(20));
    EXPECT_FALSE(inside);
}

} // namespace
} // namespace revazavu
