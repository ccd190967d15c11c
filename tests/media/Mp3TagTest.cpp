// Writing and cutting tags on copies of real songs: the bytes that land in the file, and that a
// refused or failing edit leaves the song exactly as it was.

#include "MediaTestSupport.h"
#include "TempDir.h"

#include "media/GenreTable.h"
#include "media/Mp3File.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace revazavu {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadBytes;

// The exact text the port must receive when a tag cannot be written or cut; the path is the one
// given to the object.
std::string WriteFailure(const fs::path& path) {
    return "Can't Write ID3Tag : " + path.string() + " !!!";
}

// Bytes [from, to) of the buffer; needs from <= to <= size.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// The last count bytes; count must not exceed the size.
Bytes Tail(const Bytes& bytes, std::size_t count) {
    return Slice(bytes, bytes.size() - count, bytes.size());
}

// Every test gets a fresh temporary folder and message recorder; copy places a shared fixture song
// in that folder and returns its path.
class Mp3TagEdit : public ::testing::Test {
protected:
    fs::path copy(const std::string& name) { return test::CopyMp3(name, dir.path()); }
    test::TempDir dir;
    test::MessageRecorder ui;
};

TEST_F(Mp3TagEdit, SaveAppendsTheTagAsLiteralBytes) {
    const fs::path path = copy("xing.mp3"); // untagged, 8208 bytes
    const Bytes before = ReadBytes(path);
    {
        CMp3File song(path.string(), &ui);
        ASSERT_EQ(song.m_bRead, 1u);
        ASSERT_EQ(song.RemoveTag(), 0); // nothing to cut
        // Longer than the 30-byte title field: only its first 30 characters are expected in the
        // tag.
        SetTagField(song.m_tag.title, "A title that is longer than thirty characters");
        SetTagField(song.m_tag.artist, "Artist");
        SetTagField(song.m_tag.album, "Album");
        // Five digits against a 4-byte year field: 1999 is expected.
        SetTagField(song.m_tag.year, "19999");
        SetTagField(song.m_tag.comment, "Note");
        song.m_nTrack = 5;
        // Row 0 writes genre byte 0xFF, which reads back as unknown and matches no combo row.
        song.m_tag.genre = GenreByteFromCombo(0); // the "unknown" row
        ASSERT_TRUE(song.WriteTag());
        EXPECT_EQ(song.m_nTagKind, TAG_ID3V1);
        EXPECT_EQ(song.m_nTagSize, 128);
    }
    const Bytes after = ReadBytes(path);
    // Exactly one 128-byte tag is appended and every earlier byte is unchanged.
    ASSERT_EQ(after.size(), before.size() + 128);
    EXPECT_EQ(Slice(after, 0, before.size()), before);
    // 3 + 30 + 30 + 30 + 4 + 29 bytes, then track and genre: 128 in all.
    const std::string tag = "TAG"
                            "A title that is longer than th"
                            "Artist" +
                            test::Padded("", 24) + "Album" + test::Padded("", 25) +
                            "1999"
                            "Note" +
                            test::Padded("", 25) +
                            "\x05"
                            "\xff";
    EXPECT_EQ(Tail(after, 128), Bytes(tag.begin(), tag.end()));
    EXPECT_TRUE(ui.messages.empty());

    CMp3File reread(path.string());
    EXPECT_EQ(reread.m_nTrack, 5);
    EXPECT_STREQ(reread.m_pszGenre, "unknown");
    EXPECT_EQ(GenreComboIndex(reread.m_tag.genre), -1); // the combo shows no selection
}

TEST_F(Mp3TagEdit, NoSelectionWritesGenreByte254) {
    const fs::path path = copy("lame.mp3");
    {
        CMp3File song(path.string());
        song.m_tag.genre = GenreByteFromCombo(-1);
        ASSERT_TRUE(song.WriteTag());
    }
    EXPECT_EQ(ReadBytes(path).back(), 254);
}

// Both tags are present and reported as TAG_ID3V1; removal takes only the trailing 128 bytes and
// clears genre and track, and a fresh read then finds the 1314-byte ID3v2 tag.
TEST_F(Mp3TagEdit, RemovingKind1TruncatesOnlyTheLast128Bytes) {
    const fs::path path = copy("silence-44-s.mp3"); // ID3v2 of 1314 bytes and ID3v1
    const Bytes before = ReadBytes(path);
    {
        CMp3File song(path.string(), &ui);
        ASSERT_EQ(song.m_nTagKind, TAG_ID3V1);
        ASSERT_EQ(song.RemoveTag(), 0);
        EXPECT_EQ(song.m_nTagKind, TAG_NONE);
        EXPECT_EQ(song.m_pszGenre, nullptr);
        EXPECT_EQ(song.m_nTrack, 0);
    }
    EXPECT_EQ(ReadBytes(path), Slice(before, 0, before.size() - 128));
    CMp3File reread(path.string());
    EXPECT_EQ(reread.m_nTagKind, TAG_ID3V2);
    EXPECT_EQ(reread.m_nTagSize, 1314);
}

TEST_F(Mp3TagEdit, RemovingAnId3v2HeaderReplacesTheFileAndKeepsItsMode) {
    const fs::path path = copy("lame_vbr.mp3"); // ID3v2 of 1876 bytes
    // Mode 0640 differs from a usual default, so the check below shows the replacement file took
    // over the old mode.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const Bytes before = ReadBytes(path);
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);

    CMp3File song(path.string(), &ui);
    ASSERT_EQ(song.m_nTagKind, TAG_ID3V2);
    ASSERT_EQ(song.RemoveTag(), 0);

    EXPECT_EQ(ReadBytes(path), Slice(before, 1876, before.size()));
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    // A different inode under the same name, and a listing of one entry, show the file was
    // replaced and no spare file was left in the folder.
    EXPECT_NE(now.st_ino, old.st_ino); // a new file took the old one's place
    EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"lame_vbr.mp3"});
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Mp3TagEdit, RemovingThroughASymbolicLinkRewritesItsTarget) {
    const fs::path target = copy("vbri.mp3"); // ID3v2 of 1007 bytes
    const fs::path link = dir / "link.mp3";
    fs::create_symlink(target, link);
    const Bytes before = ReadBytes(target);

    CMp3File song(link.string());
    ASSERT_EQ(song.RemoveTag(), 0);

    // The link survives as a link; the cut bytes land in its target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), Slice(before, 1007, before.size()));
}

TEST_F(Mp3TagEdit, ATagLargerThanTheFileLeavesItEmpty) {
    const fs::path path = copy("id3v22.TCO.genre.mp3"); // claims 117641 bytes of 500
    CMp3File song(path.string());
    // Cutting 117641 bytes from a 500-byte file still succeeds and leaves 0 bytes.
    ASSERT_EQ(song.RemoveTag(), 0);
    EXPECT_EQ(fs::file_size(path), 0u);
}

// Each edit on a read-only song: the message, the failure value, not one byte changed.
TEST_F(Mp3TagEdit, ReadOnlySongsAreLeftAlone) {
    test::ObeyPermissions obey;
    // Skipped when permissions do not stop this process from writing, since then no edit would
    // fail.
    if (!obey.active())
        GTEST_SKIP() << "this process writes read-only files regardless";
    struct Edit {
        const char* file;
        bool write; // WriteTag, else RemoveTag
    };
    // Both tag kinds are cut and the untagged song is both cut and saved; even the untagged cut,
    // which returns 0 on a writable file, must fail here.
    for (Edit edit : {Edit{"silence-44-s-v1.mp3", false}, Edit{"lame_vbr.mp3", false},
                      Edit{"xing.mp3", false}, Edit{"xing.mp3", true}}) {
        SCOPED_TRACE(edit.file);
        test::TempDir folder;
        const fs::path path = test::CopyMp3(edit.file, folder.path());
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
        const Bytes before = ReadBytes(path);
        test::MessageRecorder messages;

        CMp3File song(path.string(), &messages);
        const int32_t kind = song.m_nTagKind;
        if (edit.write)
            EXPECT_FALSE(song.WriteTag());
        else
            EXPECT_EQ(song.RemoveTag(), -1);

        // One message per failed edit, the file byte for byte as before, no leftover in the
        // folder, and the tag kind the object reports unchanged.
        EXPECT_EQ(messages.messages, std::vector<std::string>{WriteFailure(path)});
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(test::Listing(folder.path()), std::vector<std::string>{edit.file});
        EXPECT_EQ(song.m_nTagKind, kind);
    }
}

TEST_F(Mp3TagEdit, ASongThatVanishedIsReported) {
    const fs::path path = copy("lame.mp3");
    CMp3File song(path.string(), &ui);
    fs::remove(path);
    // Both edits fail on a vanished file, each reports once, and WriteTag does not create the file
    // again.
    EXPECT_EQ(song.RemoveTag(), -1);
    EXPECT_FALSE(song.WriteTag());
    EXPECT_EQ(ui.messages, (std::vector<std::string>{WriteFailure(path), WriteFailure(path)}));
    EXPECT_FALSE(fs::exists(path));
}

// Runs `body` with files limited to `bytes` (writes past it fail as on a full disk).
template <typename Body> void WithFileSizeLimit(rlim_t bytes, Body body) {
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    limit.rlim_cur = bytes;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    body();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(Mp3TagEdit, ADiskThatFillsWhileCuttingTheHeaderKeepsTheSong) {
    const fs::path path = copy("duplicate_id3v2.mp3"); // 10138 bytes, first header 3943
    const Bytes before = ReadBytes(path);
    CMp3File song(path.string(), &ui);
    ASSERT_EQ(song.m_nTagKind, TAG_ID3V2);

    // The new file would hold 10138 - 3943 = 6195 bytes, past the 4096 limit, so writing it fails.
    WithFileSizeLimit(4096, [&] { EXPECT_EQ(song.RemoveTag(), -1); });

    EXPECT_EQ(ui.messages, std::vector<std::string>{WriteFailure(path)});
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"duplicate_id3v2.mp3"});
    EXPECT_EQ(song.m_nTagKind, TAG_ID3V2);
}

TEST_F(Mp3TagEdit, ADiskThatFillsHalfwayThroughTheTagTakesItBack) {
    const fs::path path = copy("xing.mp3");
    const Bytes before = ReadBytes(path);
    CMp3File song(path.string(), &ui);

    // Only 50 of the 128 tag bytes fit; the song must end up exactly at its old bytes and still
    // untagged.
    WithFileSizeLimit(before.size() + 50, [&] { EXPECT_FALSE(song.WriteTag()); });

    EXPECT_EQ(ui.messages, std::vector<std::string>{WriteFailure(path)});
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(song.m_nTagKind, TAG_NONE);
}

} // namespace
} // namespace revazavu
