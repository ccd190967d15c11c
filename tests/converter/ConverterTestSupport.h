#pragma once
// Running the real bmp2mpg, reading what it wrote (the MPEG-2 still through the codec library's
// own decoder, the RGB565 thumbnail by hand) and comparing pictures by the mean colours of
// regions.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace revazavu::test {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs bmp2mpg with these arguments (no shell: spaces stay inside their argument).
ProgramRun RunBmp2mpg(const std::vector<std::string>& args);

struct DecodedStill {
    int frames = 0; // pictures the decoder gave for the whole stream
    int width = 0;
    int height = 0;
    int sarNum = 0;
    int sarDen = 0;
    QImage picture; // the first frame as RGB, at its coded size
};

// Splits the file with the MPEG video parser and decodes every picture in it.
DecodedStill DecodeStill(const std::filesystem::path& path);

// The 176 x 144 thumbnail, each pixel a big-endian RGB565 word, widened to 8 bits a channel.
QImage ThumbnailImage(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};
Rgb MeanColour(const QImage& image, const QRect& rect);
// Largest channel value in the rectangle: black bars stay near 0.
int MaxChannel(const QImage& image, const QRect& rect);
double Distance(const Rgb& a, const Rgb& b); // largest per-channel difference

// Compares `actual` with `expected` cell by cell over a grid: the largest per-channel difference
// between the mean colours of corresponding cells (both rectangles split alike).
double GridDifference(const QImage& actual, const QRect& actualRect, const QImage& expected,
                      const QRect& expectedRect, int columns, int rows);

} // namespace revazavu::test
