/*
 * Checks DecodeSettopStatus on hand-built 128-byte replies: three big-endian 32-bit words, 16-bit
 * counts from offsets 12 and 28, and a model text from offset 44, while a 127-byte reply decodes
 * to nothing.
 */
#include "jobs/SettopStatus.h"

#include <gtest/gtest.h>

#include <vector>

namespace revazavu {
namespace {

TEST(SettopStatusTest, DecodesEveryFieldBigEndian) {
    std::vector<uint8_t> block(128, 0);
    const uint8_t head[] = {0x00, 0x00, 0x9C, 0x40,  // capacity 40000
                            0x00, 0x00, 0x27, 0x10,  // free 10000
                            0xDE, 0xAD, 0xBE, 0xEF}; // third word
    std::copy(std::begin(head), std::end(head), block.begin());
    // Two bytes per count: FAV 3 (index 2) takes offsets 16 and 17, with 12 in the low byte.
    block[12 + 2 * 2 + 1] = 12; // FAV 3 holds 12 songs
    block[28 + 7 * 2] = 0x01;   // album 8 holds 0x0102 pictures
    block[28 + 7 * 2 + 1] = 0x02;
    const char model[] = "RZ-4000";
    std::copy(std::begin(model), std::end(model) - 1, block.begin() + 44);
    block[127] = 0xFF; // the unused tail is ignored

    auto s = DecodeSettopStatus(block);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->totalMB, 40000u);
    EXPECT_EQ(s->freeMB, 10000u);
    EXPECT_EQ(s->thirdWord, 0xDEADBEEFu);
    EXPECT_EQ(s->favSongs[2], 12);
    EXPECT_EQ(s->albumPhotos[7], 0x0102);
    EXPECT_EQ(s->modelText(), "RZ-4000");
}

TEST(SettopStatusTest, ShortReplyFillsNothingAndFullModelFieldStaysBounded) {
    std::vector<uint8_t> block(127, 0x11);
    EXPECT_FALSE(DecodeSettopStatus(block));
    block.resize(128, 0x11);
    // With all 32 bytes from 44 to 75 filled and no terminator, the text stops at the field's end.
    std::fill(block.begin() + 44, block.begin() + 76, 'M');
    EXPECT_EQ(DecodeSettopStatus(block)->modelText(), std::string(32, 'M'));
}

} // namespace
} // namespace revazavu
