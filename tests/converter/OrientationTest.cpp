// Turning stored camera pictures upright: the eight EXIF orientations on a small plane, and the
// stored rectangle behind any upright one.

#include "converter/Orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace revazavu {
namespace {

using Plane = std::vector<uint8_t>;

// Stored 3 x 2:   1 2 3
//                 4 5 6
const Plane kStored = {1, 2, 3, 4, 5, 6};

// The stored plane has a stride of 3. Orientations that swap sides produce a 2 x 3 result, so the
// output width is 2, and 6 samples hold either shape.
Plane Orient(int orientation) {
    const bool swap = SwapsSides(orientation);
    const int outWidth = swap ? 2 : 3;
    Plane out(6, 0);
    OrientPlane(kStored.data(), 3, 3, 2, out.data(), outWidth, orientation);
    return out;
}

TEST(Orientation, EightWaysToStandUp) {
    EXPECT_EQ(Orient(1), (Plane{1, 2, 3, 4, 5, 6}));
    // Orientation 2 mirrors each row, 3 turns the picture half round, and 4 flips the rows top to
    // bottom.
    EXPECT_EQ(Orient(2), (Plane{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(Orient(3), (Plane{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Orient(4), (Plane{4, 5, 6, 1, 2, 3}));
    // Upright 2 x 3 from here on.
    EXPECT_EQ(Orient(5), (Plane{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(Orient(6), (Plane{4, 1, 5, 2, 6, 3})); // turned clockwise
    EXPECT_EQ(Orient(7), (Plane{6, 3, 5, 2, 4, 1}));
    EXPECT_EQ(Orient(8), (Plane{3, 6, 2, 5, 1, 4})); // turned anticlockwise
}

// The pixels inside an upright rectangle are exactly the stored pixels inside StoredRect.
TEST(Orientation, StoredRectHoldsTheSamePixels) {
    constexpr int w = 5, h = 4;
    Plane stored(w * h);
    for (int i = 0; i < w * h; ++i)
        stored[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i + 1);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const bool swap = SwapsSides(orientation);
        const int uw = swap ? h : w, uh = swap ? w : h;
        Plane upright(static_cast<std::size_t>(uw * uh));
        OrientPlane(stored.data(), w, w, h, upright.data(), uw, orientation);
        // For 5 x 4 unswapped the rectangle is {1, 1, 3, 3}. It touches the bottom edge but not
        // the right one, so a mapping that mixes up mirrored sides picks different pixels.
        const PixelRect r{1, 1, uw - 2, uh - 1};

        Plane seen;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                seen.push_back(upright[static_cast<std::size_t>(y * uw + x)]);
        const PixelRect s = StoredRect(r, w, h, orientation);
        Plane behind;
        for (int y = s.y; y < s.y + s.height; ++y)
            for (int x = s.x; x < s.x + s.width; ++x)
                behind.push_back(stored[static_cast<std::size_t>(y * w + x)]);
        // Rotation changes the order the pixels are visited in, so both lists are sorted. The
        // values 1 to 20 are distinct, so equal lists mean exactly the same pixels.
        std::sort(seen.begin(), seen.end());
        std::sort(behind.begin(), behind.end());
        EXPECT_EQ(seen, behind) << "orientation " << orientation;
    }
}

TEST(Orientation, TagTextsAsTheDecoderGivesThem) {
    // Leading spaces are accepted. Values outside 1 to 8, and empty text, fall back to 1.
    EXPECT_EQ(ParseOrientation("    6"), 6);
    EXPECT_EQ(ParseOrientation("8"), 8);
    EXPECT_EQ(ParseOrientation("9"), 1);
    EXPECT_EQ(ParseOrientation("0"), 1);
    EXPECT_EQ(ParseOrientation("16"), 1);
    EXPECT_EQ(ParseOrientation(""), 1);
}

} // namespace
} // namespace revazavu
