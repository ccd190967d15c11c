/*
 * Checks the test panel's helpers with worked numbers: block numbering and offset bytes from
 * FillTestPattern, parsing of typed text by BufferLength and RepeatCount, bit packing in
 * LedBuffer, and the short label texts from FormatFigures, ElapsedText and CompactNumber.
 */
#include "testpanel/TestPattern.h"
#include "testpanel/FigureTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace revazavu {
namespace {

// Reads the number at the start of a block. With 64-byte blocks, block 2 starts at byte 128.
uint32_t BlockNumber(const std::vector<uint8_t>& buffer, size_t block) {
    uint32_t number = 0;
    std::memcpy(&number, buffer.data() + block * PATTERN_BLOCK, 4); // little-endian host
    return number;
}

TEST(TestPatternTest, SecondBufferOfTheDefaultSizeCarriesBlocks80To159) {
    // 5120 bytes are 80 blocks of 64. Buffer 1 therefore starts at block 80, and block k carries
    // 80 + k.
    std::vector<uint8_t> buffer(5120);
    FillTestPattern(buffer, 1);
    ASSERT_EQ(buffer.size() / PATTERN_BLOCK, 80u);
    for (size_t k = 0; k < 80; ++k) {
        EXPECT_EQ(BlockNumber(buffer, k), 80 + k) << "block " << k;
        // Every byte after the number holds the low byte of its offset in the buffer. For example,
        // block 5 byte 4 sits at offset 324 and holds 324 mod 256 = 68.
        for (size_t i = 4; i < PATTERN_BLOCK; ++i)
            ASSERT_EQ(buffer[k * PATTERN_BLOCK + i], uint8_t(k * PATTERN_BLOCK + i))
                << k << "," << i;
    }
}

TEST(TestPatternTest, OneBlockCarriesTheBufferCountThenItsOwnOffsets) {
    std::vector<uint8_t> buffer(64);
    // Buffer 7 of a one-block buffer starts at block 7 × 1 = 7.
    FillTestPattern(buffer, 7);
    EXPECT_EQ(BlockNumber(buffer, 0), 7u);
    for (size_t i = 4; i < 64; ++i)
        EXPECT_EQ(buffer[i], i);
}

TEST(TestPatternTest, PartBlockAtTheEndIsNotNumbered) {
    std::vector<uint8_t> buffer(100);
    // 100 bytes are one numbered block plus a 36-byte tail at offsets 64 to 99 that holds only
    // offsets.
    FillTestPattern(buffer, 3);
    EXPECT_EQ(BlockNumber(buffer, 0), 3u);
    for (size_t i = 64; i < 100; ++i)
        EXPECT_EQ(buffer[i], i);
}

TEST(TestPatternTest, TypedNumbers) {
    // Leading spaces, a plus sign and trailing words are accepted, and text with no number gives
    // 0. "-1" is length 0 but wraps to the largest repeat. An overlong number clamps the length to
    // MAX_TEST_LENGTH and the repeat to 2147483647.
    const struct {
        std::string text;
        uint32_t length;
        uint32_t repeat;
    } cases[] = {
        {"5120", 5120, 5120},
        {"  +64 bytes", 64, 64},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-1", 0, 4294967295u},
        {"-5", 0, uint32_t(-5)},
        {"99999999999", MAX_TEST_LENGTH, 2147483647u},
        {"3", 3, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BufferLength(c.text), c.length) << '"' << c.text << '"';
        EXPECT_EQ(RepeatCount(c.text), c.repeat) << '"' << c.text << '"';
    }
}

TEST(TestPatternTest, LedBufferHasOneBitPerTickedBox) {
    // Ticking D1 and D3 sets bits 0 and 2, so 1 + 4 = 0x05. The buffer is BUFFER_SLACK long.
    const std::vector<uint8_t> d1d3 = LedBuffer({true, false, true, false});
    ASSERT_EQ(d1d3.size(), BUFFER_SLACK);
    EXPECT_EQ(std::vector<uint8_t>(d1d3.begin(), d1d3.begin() + 4),
              (std::vector<uint8_t>{0x05, 0, 0, 0}));
    EXPECT_EQ(LedBuffer({true, true, true, true})[0], 0x0f);
    EXPECT_EQ(LedBuffer({})[0], 0);
}

// The labels are a few characters wide: every figure stays short.
TEST(FigureTextsTest, FiguresFitTheirLabels) {
    using namespace std::chrono_literals;
    // The rate is in units of 1024 bytes per second: 5120 bytes in 0.5 s is 10.0, and 5 GiB in 75
    // s is 69905. 1048576 buffers show as 1.05M because counts use units of 1000.
    EXPECT_EQ(FormatFigures(5120, 1, 500ms), (FigureTexts{"5120", "1", "0.5", "10.0"}));
    EXPECT_EQ(FormatFigures(15360, 3, 2s), (FigureTexts{"15.0K", "3", "2.0", "7.5"}));
    EXPECT_EQ(FormatFigures(uint64_t{5} << 30, 1'048'576, 75s),
              (FigureTexts{"5.00G", "1.05M", "1:15", "69905"}));
    EXPECT_EQ(FormatFigures(0, 0, 0s), (FigureTexts{"0", "0", "0.0", "0.0"}));
    // 3723 s is 1 h, 2 min and 3 s.
    EXPECT_EQ(ElapsedText(3723s), "1:02:03");
    // 1047552 bytes would read "1023K", which is four figures, so it moves up a unit and rounds to
    // 1.00M.
    EXPECT_EQ(CompactNumber(1023 * 1024, 1024), "1.00M");      // never four figures
    // 2^64−1 divided by 1000^4 is about 18446744. T has no larger unit after it, so the figure
    // grows instead.
    EXPECT_EQ(CompactNumber(uint64_t(-1), 1000), "18446744T"); // T is the last unit
}

} // namespace
} // namespace revazavu
