/*
 * Maps ID3v1 genre bytes to display names and to rows of a combo box that lists kGenres in order.
 * The table is shifted by one: row 0 is "unknown" and row n + 1 is byte n. Bytes above GENRE_LAST
 * get "unknown" as a name but no row, and row numbers map back to bytes through 8-bit wraparound.
 */
#include "media/GenreTable.h"

#include <array>

namespace revazavu {
namespace {

// The ID3v1 list (bytes 0..79) and its Winamp extension (80..144), behind "unknown".
static constexpr std::array<const char*, GENRE_TABLE_SIZE> kGenres = {
    "unknown",
    // 0
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial",
    // 20
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient",
    "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid",
    "House", "Game", "Sound Clip", "Gospel", "Noise",
    // 40
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
    "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    // 60
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // 80
    "Folk", "Folk/Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    // 100
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass",
    "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle",
    // 120
    "Duet", "Punk Rock", "Drum Solo", "Acapella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass",
    "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Afro-Punk", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    // 140
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal"};

} // namespace

std::span<const char* const, GENRE_TABLE_SIZE> GenreNames() {
    // The span has a fixed size, so a caller filling the combo gets all GENRE_TABLE_SIZE entries.
    return kGenres;
}

const char* GenreName(uint8_t genreByte) {
    // Byte 0 reads kGenres[1], "Blues"; byte 144 reads the last entry; byte 200 falls back to
    // kGenres[0].
    return genreByte <= GENRE_LAST ? kGenres[genreByte + 1] : kGenres[0];
}

int GenreComboIndex(uint8_t genreByte) {
    // Byte 0 shows as row 1 and byte 144 as row 145; the header bytes 254 and 255 are above the
    // limit and show no row.
    return genreByte <= GENRE_LAST ? genreByte + 1 : -1;
}

uint8_t GenreByteFromCombo(int comboIndex) {
    // The cast wraps: row 1 gives byte 0 and row 145 gives 144, so GenreComboIndex and this
    // function undo each other for bytes 0 to 144.
    return static_cast<uint8_t>(comboIndex - 1);
}

} // namespace revazavu
