// Telling a whole JPEG from one cut short, by its markers: every cut is caught, wherever it
// falls, while thumbnails and data after the end do not mislead.

#include "ConverterTestSupport.h"
#include "TempDir.h"

#include "converter/JpegLayout.h"
#include "converter/PictureFile.h"

#include <gtest/gtest.h>

namespace revazavu {
namespace {

using test::ReadBytes;
using test::TestData;
using Bytes = std::vector<uint8_t>;

Bytes Picture(const char* name) {
    return ReadBytes(TestData(std::string("pictures/") + name));
}

// Offset just past the last FF D9 of a whole file.
std::size_t EndOfImage(const Bytes& bytes) {
    for (std::size_t i = bytes.size() - 1; i > 0; --i) {
        if (bytes[i - 1] == 0xFF && bytes[i] == 0xD9)
            return i + 1;
    }
    return 0;
}

TEST(JpegLayout, WholeFilesReachTheirEnd) {
    for (const char* name : {"hopper.jpg", "image.jpg", "jfif_unit_cm.jpg", "photoshop-200dpi.jpg",
                             "pil_sample_cmyk.jpg"}) {
        EXPECT_TRUE(ReadJpegLayout(Picture(name)).reachesEnd) << name;
    }
    EXPECT_FALSE(ReadJpegLayout(Picture("truncated_jpeg.jpg")).reachesEnd);
}

TEST(JpegLayout, FrameSizeFromTheFirstStartOfFrame) {
    const JpegLayout layout = ReadJpegLayout(Picture("photoshop-200dpi.jpg"));
    EXPECT_TRUE(layout.hasFrameHeader);
    EXPECT_EQ(layout.width, 200);
    EXPECT_EQ(layout.height, 200);
    const JpegLayout progressive = ReadJpegLayout(Picture("truncated_jpeg.jpg"));
    EXPECT_EQ(progressive.width, 100);
    EXPECT_EQ(progressive.height, 100);
}

// Cut anywhere before the final marker, each of these is incomplete: in the headers, in the
// Exif block with its own embedded markers, between progressive scans, in entropy data.
TEST(JpegLayout, EveryCutBeforeTheEndIsCaught) {
    for (const char* name : {"hopper.jpg", "photoshop-200dpi.jpg", "pil_sample_cmyk.jpg"}) {
        const Bytes whole = Picture(name);
        const std::size_t end = EndOfImage(whole);
        ASSERT_GT(end, 0u) << name;
        for (std::size_t cut = 2; cut < end; ++cut) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            ASSERT_FALSE(ReadJpegLayout(part).reachesEnd) << name << " cut at " << cut;
        }
    }
}

TEST(JpegLayout, DataAfterTheEndIsIgnored) {
    Bytes bytes = Picture("hopper.jpg");
    bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x08, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00});
    EXPECT_TRUE(ReadJpegLayout(bytes).reachesEnd);
}

// An end-of-image marker inside an APP segment (an Exif thumbnail's) is not the picture's end.
TEST(JpegLayout, EndMarkerInsideASegmentDoesNotCount) {
    const Bytes whole = Picture("hopper.jpg");
    const Bytes app = {0xFF, 0xE1, 0x00, 0x08, 0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xD9};
    Bytes bytes(whole.begin(), whole.begin() + 2);
    bytes.insert(bytes.end(), app.begin(), app.end());
    bytes.insert(bytes.end(), whole.begin() + 2, whole.begin() + 600);
    EXPECT_FALSE(ReadJpegLayout(bytes).reachesEnd);
}

TEST(PictureFile, KindsByTheirFirstBytesAndDeclaredSizes) {
    EXPECT_EQ(IdentifyPicture(Picture("hopper.gif")), PictureKind::Gif);
    EXPECT_EQ(IdentifyPicture(Picture("hopper.jpg")), PictureKind::Jpeg);
    EXPECT_EQ(IdentifyPicture(Picture("pal8os2.bmp")), PictureKind::Bmp);
    EXPECT_EQ(IdentifyPicture(Bytes{'G', 'I', 'F', '8', '9'}), std::nullopt);
    EXPECT_EQ(IdentifyPicture(Bytes{0xFF, 0xD8}), std::nullopt);

    struct Size {
        const char* name;
        int64_t width;
        int64_t height;
    };
    for (const Size& s : {Size{"zero_width.gif", 0, 32}, Size{"pal8os2.bmp", 127, 64},
                          Size{"pal8topdown.bmp", 127, 64}, Size{"hopper.gif", 128, 128}}) {
        const Bytes bytes = Picture(s.name);
        const auto size = DeclaredSize(*IdentifyPicture(bytes), bytes);
        ASSERT_TRUE(size.has_value()) << s.name;
        EXPECT_EQ(size->width, s.width) << s.name;
        EXPECT_EQ(size->height, s.height) << s.name;
    }
}

} // namespace
} // namespace revazavu
