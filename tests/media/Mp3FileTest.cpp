// Frame analysis and tag detection of CMp3File on hand-made files, each isolating one rule.
// Every expected value was worked out by hand from the bytes and the analysis rules (frames of
// a constant-rate file: length * sampling rate * (1/144 in single precision) / bit rate).

#include "MediaTestSupport.h"
#include "Mp3Expected.h"
#include "TempDir.h"

#include "media/GenreTable.h"
#include "media/Mp3File.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace revazavu {
namespace {

using test::Be32;
using test::Bytes;
using test::Expected;
using test::Lit;
using test::NO_QUALITY;

// Bytes at an offset of the file; a negative offset counts from the end.
struct Piece {
    // Position of the first byte: zero or more counts from the start, a negative value from the
    // end, so -128 in a 1000-byte file lands at 872, where an ID3v1 tag belongs.
    int64_t offset;
    Bytes bytes;
};

// Concatenates the parts in order; kTagRock, for one, is built this way from 3 + 124 + 1 = 128
// bytes.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes the pieces into a file of `length` bytes; the gaps are holes that read as zeros, so
// files of gigabytes cost nothing.
void MakeSparseFile(const std::string& path, int64_t length, const std::vector<Piece>& pieces) {
    // O_TRUNC empties any file already there, so only this case's pieces and length count.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed assertion returns from this helper only; gtest still marks the test as failed.
    ASSERT_GE(fd, 0);
    // The length is set before any piece is written, so negative offsets are measured from the
    // final size and every byte no piece covers reads as zero; length 0 leaves an empty file.
    ASSERT_EQ(::ftruncate(fd, length), 0);
    for (const Piece& piece : pieces) {
        off_t at = piece.offset < 0 ? length + piece.offset : piece.offset;
        // pwrite places each piece at its absolute offset without a seek, and a short write fails
        // the case.
        ASSERT_EQ(::pwrite(fd, piece.bytes.data(), piece.bytes.size(), at),
                  static_cast<ssize_t>(piece.bytes.size()));
    }
    ::close(fd);
}

// What is done to the file after it is made and before the object under test analyses it.
enum class Edit { None, Remove, Save, SaveTwice };

// What the selection panel does on Save: cut the old tag, then append the edited one.
void SaveTag(const std::string& path, const std::string& title, int genreRow) {
    // A fresh object analyses the file first; the edit needs a read song, and RemoveTag reports
    // success as 0 even when there is no tag to cut.
    CMp3File song(path);
    ASSERT_EQ(song.m_bRead, 1u);
    ASSERT_EQ(song.RemoveTag(), 0);
    SetTagField(song.m_tag.title, title);
    song.m_tag.genre = GenreByteFromCombo(genreRow);
    // WriteTag appends a 128-byte ID3v1 tag after the cut, so the file ends 128 bytes longer than
    // RemoveTag left it: 1000 - 267 + 128 in the ID3v2 save case.
    ASSERT_TRUE(song.WriteTag());
}

// Each edit runs on its own object, which is gone before the test builds the one whose fields it
// checks, so that analysis sees only the edited bytes.
void ApplyEdit(Edit edit, const std::string& path) {
    switch (edit) {
    case Edit::None:
        break;
    case Edit::Remove: {
        CMp3File song(path);
        ASSERT_EQ(song.RemoveTag(), 0);
        break;
    }
    // Saves once with title First and row 2, then falls through to the ordinary save, which must
    // cut that first tag: the case expects 4,000,000 + 128 bytes and genre Rock, so only one tag.
    case Edit::SaveTwice:
        SaveTag(path, "First", 2);
        [[fallthrough]];
    case Edit::Save:
        SaveTag(path, "Edited", 18); // row 18 is genre byte 17, "Rock"
        break;
    }
}

// One hand-made file: its name decides whether it is analysed, length is the full size including
// holes, and pieces are its only non-zero bytes.
struct Case {
    const char* name;
    const char* fileName;
    int64_t length;
    std::vector<Piece> pieces;
    Edit edit;
    Expected want; // after the edit
};

const Bytes kMpeg1 = {0xFF, 0xFB, 0x90, 0x44}; // Layer III, 128 kbit/s, 44100 Hz, joint stereo
// Differs from kMpeg1 only in its last byte, which the cases read as channel mode 3; with it the
// Xing header is looked for at 21 rather than 36.
const Bytes kMpeg1Mono = {0xFF, 0xFB, 0x90, 0xC4};
// Put at 20, inside the ID3v2 tag, it would be taken as the stream if the search did not begin
// past the tag; on its own it is the MPEG-2 case.
const Bytes kFalseSync = {0xFF, 0xF3, 0x90, 0x44}; // an MPEG-2 header where none belongs
const Bytes kId3v2Size267 = Lit("ID3\x03\x00\x00\x00\x00\x02\x01"); // (2 << 7 | 1) + 10
// A full 128-byte ID3v1 tag with zero text, zero bytes 125 and 126 and so track 0, and genre byte
// 17 last.
const Bytes kTagRock = Join({Lit("TAG"), Bytes(124, 0), {17}});
// A canonical 44-byte RIFF/WAVE header of an MP3 stream (format 0x55), free of 0xFF bytes.
const Bytes kRiffHeader = Lit("RIFF\x24\x09\x3d\x00WAVEfmt \x10\x00\x00\x00\x55\x00\x02\x00"
                              "\x44\xac\x00\x00\x00\x7d\x00\x00\x01\x00\x00\x00"
                              "data\x00\x09\x3d\x00");
// 268,435,456 bytes, the size whose length * 8 is 2^31.
constexpr int64_t k2Pow28 = int64_t{1} << 28;

// The stream fields of an MPEG-1 Layer III joint-stereo 44100 Hz frame without a Xing header.
constexpr Expected Mpeg1(int32_t bitrate, int64_t length, int64_t frames, int32_t seconds) {
    // Fields not named keep the Expected defaults: read 1, TAG_NONE, tag size 0, vbr 0, no genre,
    // track 0.
    return {.version = 1,
            .layer = 3,
            .bitrate = bitrate,
            .sampleRate = 44100,
            .channelMode = 1,
            .frames = frames,
            .quality = NO_QUALITY,
            .seconds = seconds,
            .length = length};
}
// Example: 4,000,000 bytes give 4,000,000 * 44100 / 144 / 128000 = 9570.3, so 9570 frames, and
// 4,000,000 * 8 / 128000 = 250 s.
constexpr Expected Cbr128(int64_t length, int64_t frames, int32_t seconds) {
    return Mpeg1(128000, length, frames, seconds);
}

// Takes e by value and returns the changed copy; genre and track default to none, which suits the
// cases whose only tag is ID3v2.
constexpr Expected WithTag(Expected e, int32_t kind, int32_t size, const char* genre = nullptr,
                           int32_t track = 0) {
    e.tagKind = kind;
    e.tagSize = size;
    e.genre = genre;
    e.track = track;
    return e;
}

// clang-format off
const Case kCases[] = {
    {"constant rate: 4,000,000 * 8 / 128000 = 250 s", "song.mp3", 4'000'000,
     {{0, kMpeg1}}, Edit::None, Cbr128(4'000'000, 9570, 250)},
    {"Xing at 36: 4,000,000 / 9600 = 416, 416 * 44100 / 144 = 127400 -> 127000; "
     "9600 frames * 1152 / 44100 = 250.8 s",
     "song.mp3", 4'000'000,
     {{0, kMpeg1}, {36, Join({Lit("Xing"), Be32(3), Be32(9600), Be32(4'000'000)})}}, Edit::None,
     {.version = 1, .layer = 3, .bitrate = 127000, .sampleRate = 44100, .channelMode = 1,
      .vbr = 1, .frames = 9600, .quality = NO_QUALITY, .seconds = 251, .length = 4'000'000}},
    {"single-channel MPEG-1: Xing at 21, no byte count so 418000 / 500 = 836 -> 256000",
     "song.mp3", 418'000,
     {{0, kMpeg1Mono}, {21, Join({Lit("Xing"), Be32(1), Be32(500)})}}, Edit::None,
     {.version = 1, .layer = 3, .bitrate = 256000, .sampleRate = 44100, .channelMode = 3,
      .vbr = 1, .frames = 500, .quality = NO_QUALITY, .seconds = 13, .length = 418'000}},
    {"single-channel MPEG-1 does not look at 36", "song.mp3", 418'000,
     {{0, kMpeg1Mono}, {36, Join({Lit("Xing"), Be32(1), Be32(500)})}}, Edit::None,
     {.version = 1, .layer = 3, .bitrate = 128000, .sampleRate = 44100, .channelMode = 3,
      .frames = 1000, .quality = NO_QUALITY, .seconds = 26, .length = 418'000}},
    {"single-channel MPEG-2: Xing at 13, 44100 halved, 20900 / 100 = 209, 209 * 8 * 22050 / 576 "
     "= 64006 -> 64000; 100 frames of 576 samples = 2.6 s",
     "song.mp3", 50'000,
     {{0, {0xFF, 0xF3, 0x90, 0xC4}}, {13, Join({Lit("Xing"), Be32(3), Be32(100), Be32(20900)})}},
     Edit::None,
     {.version = 2, .layer = 3, .bitrate = 64000, .sampleRate = 22050, .channelMode = 3,
      .vbr = 1, .frames = 100, .quality = NO_QUALITY, .seconds = 3, .length = 50'000}},
    {"MPEG-2 Layer III: 22050 Hz, index 9 of the low-rate row", "song.mp3", 1'000'000,
     {{0, kFalseSync}}, Edit::None,
     {.version = 2, .layer = 3, .bitrate = 80000, .sampleRate = 22050, .channelMode = 1,
      .frames = 1914, .quality = NO_QUALITY, .seconds = 100, .length = 1'000'000}},
    {"MPEG-2.5 Layer III: 11025 Hz", "song.mp3", 1'000'000,
     {{0, {0xFF, 0xE3, 0x90, 0x44}}}, Edit::None,
     {.version = 4, .layer = 3, .bitrate = 80000, .sampleRate = 11025, .channelMode = 1,
      .frames = 957, .quality = NO_QUALITY, .seconds = 100, .length = 1'000'000}},
    {"bit-rate index 0 (free format)", "song.mp3", 10'000,
     {{0, {0xFF, 0xFB, 0x00, 0x44}}}, Edit::None, Mpeg1(0, 10'000, 0, 0)},
    {"bit-rate index 15 (bad)", "song.mp3", 10'000,
     {{0, {0xFF, 0xFB, 0xF0, 0x44}}}, Edit::None, Mpeg1(0, 10'000, 0, 0)},
    {"Xing frame count with its top bit set gives no bit rate", "song.mp3", 10'000,
     {{0, kMpeg1}, {36, Join({Lit("Xing"), Be32(1), Be32(0x80000000)})}}, Edit::None,
     {.version = 1, .layer = 3, .sampleRate = 44100, .channelMode = 1, .vbr = 1,
      .frames = INT32_MIN, .quality = NO_QUALITY, .length = 10'000}},
    {"absurd Xing counts: 4294967295 * 48000 / 144 saturates, rounded down", "song.mp3", 10'000,
     {{0, {0xFF, 0xFB, 0x94, 0x44}}, {36, Join({Lit("Xing"), Be32(3), Be32(1), Be32(0xFFFFFFFF)})}},
     Edit::None,
     {.version = 1, .layer = 3, .bitrate = 2147483000, .sampleRate = 48000, .channelMode = 1,
      .vbr = 1, .frames = 1, .quality = NO_QUALITY, .length = 10'000}},
    {"no sync: 0xFF only before non-sync bytes and as the very last byte", "song.mp3", 4096,
     {{100, {0xFF, 0x1F, 0xFF, 0x00}}, {4095, {0xFF}}}, Edit::None, {.length = 4096}},
    {"a header cut by the end of the file reads zeros after it", "song.mp3", 3,
     {{1, {0xFF, 0xFB}}}, Edit::None,
     {.version = 1, .layer = 3, .sampleRate = 44100, .quality = NO_QUALITY, .length = 3}},
    {"a RIFF wave header is searched through", "song.mp3", 4'000'044,
     {{0, kRiffHeader}, {44, kMpeg1}}, Edit::None, Cbr128(4'000'044, 9570, 250)},
    {"200-byte file with an ID3v1 tag, genre byte 17", "song.mp3", 200,
     {{72, kTagRock}}, Edit::None,
     {.tagKind = TAG_ID3V1, .tagSize = 128, .genre = "Rock", .length = 200}},
    {"ID3v1.1 track 7, genre byte 144", "song.mp3", 200,
     {{72, Lit("TAG")}, {72 + 125, {0, 7, 144}}}, Edit::None,
     {.tagKind = TAG_ID3V1, .tagSize = 128, .genre = "Thrash Metal", .track = 7, .length = 200}},
    {"a comment reaching byte 125 has no track; genre byte 145 is unknown", "song.mp3", 200,
     {{72, Lit("TAG")}, {72 + 125, {'x', 7, 145}}}, Edit::None,
     {.tagKind = TAG_ID3V1, .tagSize = 128, .genre = "unknown", .length = 200}},
    {"ID3v2 size bytes 00 00 02 01 make 267; a sync inside the tag is skipped", "song.mp3", 1000,
     {{0, kId3v2Size267}, {20, kFalseSync}, {267, kMpeg1}}, Edit::None,
     WithTag(Cbr128(1000, 2, 0), TAG_ID3V2, 267)},
    {"removing the ID3v2 header cuts 267 bytes from the front", "song.mp3", 1000,
     {{0, kId3v2Size267}, {20, kFalseSync}, {267, kMpeg1}}, Edit::Remove, Cbr128(733, 1, 0)},
    {"ID3v2 and ID3v1 make kind 1; the search still skips the ID3v2 header", "song.mp3", 1000,
     {{0, kId3v2Size267}, {20, kFalseSync}, {267, kMpeg1}, {-128, kTagRock}}, Edit::None,
     WithTag(Cbr128(1000, 2, 0), TAG_ID3V1, 128, "Rock")},
    {"removing from kind 1 truncates the ID3v1 tag and keeps the ID3v2 header", "song.mp3", 1000,
     {{0, kId3v2Size267}, {267, kMpeg1}, {-128, kTagRock}}, Edit::Remove,
     WithTag(Cbr128(872, 2, 0), TAG_ID3V2, 267)},
    {"saving on an ID3v2 file cuts the header and appends the ID3v1 tag", "song.mp3", 1000,
     {{0, kId3v2Size267}, {267, kMpeg1}}, Edit::Save,
     WithTag(Cbr128(1000 - 267 + 128, 2, 0), TAG_ID3V1, 128, "Rock")},
    {"saving twice leaves exactly one tag", "song.mp3", 4'000'000,
     {{0, kMpeg1}}, Edit::SaveTwice, WithTag(Cbr128(4'000'128, 9570, 250), TAG_ID3V1, 128, "Rock")},
    {"the extension may be .Mp3", "song.Mp3", 4'000'000,
     {{0, kMpeg1}}, Edit::None, Cbr128(4'000'000, 9570, 250)},
    {"a trailing blank after .mp3 is not analysed", "song.mp3 ", 4'000'000,
     {{0, kMpeg1}}, Edit::None, {.read = 0}},
    {"nor is .mpeg", "song.mpeg", 4'000'000, {{0, kMpeg1}}, Edit::None, {.read = 0}},
    {"an empty file is not read", "song.mp3", 0, {}, Edit::None, {.read = 0}},
    // 2^28 bytes is where length * 8 leaves 32 bits: 2^31 / 128000 = 16777 s.
    {"2^28 bytes: 16777 s", "song.mp3", k2Pow28,
     {{0, kMpeg1}}, Edit::None, Cbr128(k2Pow28, 642252, 16777)},
    {"5,000,000,000 bytes, past 4 GiB: 312500 s", "song.mp3", 5'000'000'000,
     {{0, kMpeg1}}, Edit::None, Cbr128(5'000'000'000, 11962890, 312500)},
    {"100 MiB without a sync", "song.mp3", 100 << 20, {}, Edit::None, {.length = 100 << 20}},
};
// clang-format on

TEST(Mp3FileAnalysis, HandMadeFiles) {
    // Each case gets its own folder, file and recorder; SCOPED_TRACE names the case in every
    // failure inside this iteration.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = (dir / c.fileName).string();
        MakeSparseFile(path, c.length, c.pieces);
        ApplyEdit(c.edit, path);
        // No case, not even a refused name or an empty file, may send a message to the port.
        test::MessageRecorder ui;
        // The port is passed here only; the editing objects in ApplyEdit get none.
        CMp3File song(path, &ui);
        test::ExpectFields(song, c.want);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(Mp3FileAnalysis, ReportsWhatCannotBeOpened) {
    test::TempDir dir;
    // A folder named like a song passes the name check but cannot be opened as a file, so it is
    // reported.
    std::filesystem::create_directory(dir / "folder.mp3");
    const std::string missing = (dir / "gone.mp3").string();
    const std::string folder = (dir / "folder.mp3").string();

    test::MessageRecorder ui;
    CMp3File gone(missing, &ui);
    CMp3File notAFile(folder, &ui);
    // A .wav name is refused without being opened: the expected list holds only the two messages,
    // in construction order.
    CMp3File wrongName((dir / "gone.wav").string(), &ui);

    EXPECT_EQ(gone.m_bRead, 0u);
    EXPECT_EQ(notAFile.m_bRead, 0u);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Can't open " + missing + " !!!",
                                                     "Can't open " + folder + " !!!"}));
    CMp3File silent(missing); // no port: nothing to tell, nothing breaks
    EXPECT_EQ(silent.m_bRead, 0u);
}

TEST(Mp3FileAnalysis, ReadBigEndian32) {
    const uint8_t bytes[4] = {0x00, 0x03, 0x25, 0x98};
    // 0x00032598 is 3 * 65536 + 0x25 * 256 + 0x98 = 196608 + 9472 + 152 = 206232, the frame count
    // expected of mpeg2.mp3.
    EXPECT_EQ(CMp3File::ReadBigEndian32(bytes), 206232u);
    const uint8_t top[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    // All four bytes high checks that the top byte lands unsigned, with no sign extension.
    EXPECT_EQ(CMp3File::ReadBigEndian32(top), 0xFFFFFFFEu);
}

} // namespace
} // namespace revazavu
