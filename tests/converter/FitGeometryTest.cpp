// Where pictures of various shapes land on the 720 x 576 frame of a 4:3 screen, whose pixels
// are 16:15: the frame is 768 square units wide, so a 4:3 picture fills it exactly.

#include "converter/FitGeometry.h"

#include <gtest/gtest.h>

namespace revazavu {
namespace {

struct PlaceCase {
    int width;
    int height;
    FitMode fit;
    PixelRect source;
    PixelRect target;
};

class Placements : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placements, OnThePalFrame) {
    const PlaceCase c = GetParam();
    const Placement p = PlacePicture(c.width, c.height, c.fit, kStillFrame);
    EXPECT_EQ(p.source, c.source);
    EXPECT_EQ(p.target, c.target);
}

constexpr FitMode kPad = FitMode::Padding;
constexpr FitMode kCrop = FitMode::Cropping;

INSTANTIATE_TEST_SUITE_P(
    Shapes, Placements,
    ::testing::Values(
        // 4:3 fills the frame either way.
        PlaceCase{4000, 3000, kPad, {0, 0, 4000, 3000}, {0, 0, 720, 576}},
        PlaceCase{4000, 3000, kCrop, {0, 0, 4000, 3000}, {0, 0, 720, 576}},
        // 2:1: padded to 720 x 384 between bars of 96; cropped to its middle 4:3 part.
        PlaceCase{600, 300, kPad, {0, 0, 600, 300}, {0, 96, 720, 384}},
        PlaceCase{600, 300, kCrop, {100, 0, 400, 300}, {0, 0, 720, 576}},
        // Square: 576 lines high is 540 pixels wide; cropped, the middle three quarters.
        PlaceCase{128, 128, kPad, {0, 0, 128, 128}, {90, 0, 540, 576}},
        PlaceCase{128, 128, kCrop, {0, 16, 128, 96}, {0, 0, 720, 576}},
        // Portrait camera picture 3:4: 405 pixels wide, rounded to 406 and moved to x 156.
        PlaceCase{3000, 4000, kPad, {0, 0, 3000, 4000}, {156, 0, 406, 576}},
        PlaceCase{3000, 4000, kCrop, {0, 875, 3000, 2250}, {0, 0, 720, 576}},
        // The test BMPs' 127 x 64: 387 lines, evened to 388, top at 94.
        PlaceCase{127, 64, kPad, {0, 0, 127, 64}, {0, 94, 720, 388}},
        PlaceCase{127, 64, kCrop, {21, 0, 85, 64}, {0, 0, 720, 576}},
        // Degenerate shapes keep at least two lines or columns, and one source pixel.
        PlaceCase{1, 1, kPad, {0, 0, 1, 1}, {90, 0, 540, 576}},
        PlaceCase{1, 1, kCrop, {0, 0, 1, 1}, {0, 0, 720, 576}},
        PlaceCase{10000, 1, kPad, {0, 0, 10000, 1}, {0, 286, 720, 2}},
        PlaceCase{10000, 1, kCrop, {4999, 0, 1, 1}, {0, 0, 720, 576}},
        PlaceCase{1, 10000, kPad, {0, 0, 1, 10000}, {358, 0, 2, 576}}));

TEST(Placements, NtscFrameIsAOneConstantChange) {
    constexpr StillFrameFormat kNtsc{720, 480, 4, 3, 30000, 1001};
    // 640 square units wide; a 2:1 picture is 720 x 320 between bars of 80.
    const Placement p = PlacePicture(600, 300, FitMode::Padding, kNtsc);
    EXPECT_EQ(p.target, (PixelRect{0, 80, 720, 320}));
}

} // namespace
} // namespace revazavu
