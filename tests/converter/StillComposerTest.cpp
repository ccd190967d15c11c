// The composed frame before encoding: outside the picture's place every sample is exactly the
// black of limited-range YUV, inside it the picture. Exactness matters: the scaler writes past
// the end of its lines, and a frame composed carelessly shows a grey seam beside the picture.

#include "TempDir.h"

#include "converter/FitGeometry.h"

#include "converter/PictureDecoder.h"
#include "converter/PictureFile.h"
#include "converter/StillComposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace revazavu {
namespace {

using test::TestData;

struct ComposeCase {
    const char* file;
    FitMode fit;
    PixelRect place; // where the picture goes, as FitGeometryTest works it out
};

// Samples of `plane` outside `rect` (in that plane's own coordinates) that differ from `value`.
int StrayOutside(const AVFrame& f, int plane, const PixelRect& rect, uint8_t value) {
    const int shift = plane == 0 ? 0 : 1;
    int stray = 0;
    for (int y = 0; y < f.height >> shift; ++y) {
        for (int x = 0; x < f.width >> shift; ++x) {
            const bool inside = x >= rect.x >> shift && x < (rect.x + rect.width) >> shift &&
                                y >= rect.y >> shift && y < (rect.y + rect.height) >> shift;
            if (!inside && f.data[plane][y * f.linesize[plane] + x] != value)
                ++stray;
        }
    }
    return stray;
}

class Compose : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(Compose, BlackExactlyOutsideThePicture) {
    auto picture = DecodePictureFile(TestData(std::string("pictures/") + GetParam().file));
    ASSERT_TRUE(picture) << picture.error();
    auto still = ComposeStill(*picture, GetParam().fit);
    ASSERT_TRUE(still) << still.error();
    const AVFrame& f = **still;
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 576);
    ASSERT_EQ(f.format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(StrayOutside(f, 0, GetParam().place, 16), 0);
    EXPECT_EQ(StrayOutside(f, 1, GetParam().place, 128), 0);
    EXPECT_EQ(StrayOutside(f, 2, GetParam().place, 128), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Compose,
    ::testing::Values(ComposeCase{"pil_sample_cmyk.jpg", FitMode::Padding, {90, 0, 540, 576}},
                      ComposeCase{"hopper.gif", FitMode::Padding, {90, 0, 540, 576}},
                      ComposeCase{"pal8.bmp", FitMode::Padding, {0, 94, 720, 388}},
                      ComposeCase{"rgb32bf.bmp", FitMode::Padding, {0, 94, 720, 388}},
                      ComposeCase{"image.jpg", FitMode::Padding, {90, 0, 540, 576}},
                      ComposeCase{"jfif_unit_cm.jpg", FitMode::Padding, {90, 0, 540, 576}}),
    [](const auto& info) {
        std::string name = info.param.file;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// A picture decoded from one file must not depend on anything but that file: the same bytes
// give the same frame (no reads of uninitialised memory, no state kept between calls).
TEST(Compose, SameBytesSameFrame) {
    auto bytes = ReadPictureFile(TestData("pictures/pal4rle.bmp").string());
    ASSERT_TRUE(bytes);
    auto first = DecodePicture(*bytes);
    auto second = DecodePicture(*bytes);
    ASSERT_TRUE(first && second);
    auto a = ComposeStill(*first, FitMode::Cropping);
    auto b = ComposeStill(*second, FitMode::Cropping);
    ASSERT_TRUE(a && b);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? 576 : 288;
        const int columns = plane == 0 ? 720 : 360;
        for (int y = 0; y < rows; ++y) {
            ASSERT_EQ(0, std::memcmp((*a)->data[plane] + y * (*a)->linesize[plane],
                                     (*b)->data[plane] + y * (*b)->linesize[plane], columns))
                << "plane " << plane << " row " << y;
        }
    }
}

} // namespace
} // namespace revazavu
