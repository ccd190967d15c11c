// The genre table and the combo mapping, against the list the settop and the tag editor use.

#include "media/GenreTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace revazavu {
namespace {

TEST(GenreTable, HoldsUnknownAndGenres0To144) {
    auto names = GenreNames();
    ASSERT_EQ(names.size(), 146u);
    EXPECT_STREQ(names[0], "unknown");
    // Genre byte n sits in row n + 1; ends of the ID3v1 list and of its extension, and every
    // name whose spelling differs between published copies of the list.
    const std::pair<int, const char*> rows[] = {
        {0, "Blues"},
        {1, "Classic Rock"},
        {2, "Country"},
        {7, "Hip-Hop"},
        {17, "Rock"},
        {27, "Trip-Hop"},
        {29, "Jazz+Funk"},
        {40, "AlternRock"},
        {62, "Pop/Funk"},
        {67, "Psychedelic"},
        {71, "Lo-Fi"},
        {78, "Rock & Roll"},
        {79, "Hard Rock"},
        {80, "Folk"},
        {81, "Folk/Rock"},
        {85, "Bebob"},
        {90, "Avantgarde"},
        {93, "Psychedelic Rock"},
        {100, "Humour"},
        {123, "Acapella"},
        {124, "Euro-House"},
        {125, "Dance Hall"},
        {127, "Drum & Bass"},
        {128, "Club-House"},
        {132, "BritPop"},
        {134, "Polsk Punk"},
        {136, "Christian Gangsta Rap"},
        {140, "Contemporary Christian"},
        {142, "Merengue"},
        {143, "Salsa"},
        {144, "Thrash Metal"},
    };
    for (auto [genre, name] : rows) {
        SCOPED_TRACE(genre);
        EXPECT_STREQ(names[genre + 1], name);
        EXPECT_STREQ(GenreName(static_cast<uint8_t>(genre)), name);
    }
    for (int row = 1; row < 146; ++row)
        EXPECT_STRNE(names[row], "unknown") << row;
}

TEST(GenreTable, BytesPastTheListAreUnknown) {
    for (int genre : {145, 200, 254, 255})
        EXPECT_STREQ(GenreName(static_cast<uint8_t>(genre)), "unknown") << genre;
}

TEST(GenreTable, ComboMapping) {
    const std::pair<int, int> byteToRow[] = {{0, 1}, {17, 18}, {144, 145}, {145, -1}, {255, -1}};
    for (auto [genre, row] : byteToRow)
        EXPECT_EQ(GenreComboIndex(static_cast<uint8_t>(genre)), row) << genre;
    const std::pair<int, int> rowToByte[] = {{1, 0}, {18, 17}, {145, 144}, {0, 255}, {-1, 254}};
    for (auto [row, genre] : rowToByte)
        EXPECT_EQ(GenreByteFromCombo(row), genre) << row;
}

} // namespace
} // namespace revazavu
