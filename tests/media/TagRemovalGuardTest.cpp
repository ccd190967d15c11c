// Cutting a tag while another program writes to the song, and cutting the tag of a song with
// more than one name: the song never loses a byte written to it, its names never part, and a
// refusal names the file.

#include "MediaTestSupport.h"
#include "TempDir.h"

#include "media/Mp3File.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadBytes;

std::string Refusal(const fs::path& path, const std::string& reason) {
    return "Can't remove the tag of " + path.string() + " : " + reason +
           "; the file is left as it was";
}

const std::string kChanged = "another program changed it while its copy was written";
const std::string kChangedTail = "another program changed it while its tag was cut";

// A song last changed long ago, as most are: a write now gives it a new modification time
// even where the clock the file system stamps with is coarse.
void MakeOld(const fs::path& path) {
    const struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

const std::string kMore = "more sound";

void AppendMore(const fs::path& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << kMore;
}

Bytes WithMore(const Bytes& before) {
    Bytes expected = before;
    expected.insert(expected.end(), kMore.begin(), kMore.end());
    return expected;
}

// What another program does to the song between the copy and the rename (or the cut).
struct Meddling {
    const char* what;
    const char* song;          // the ID3v2-only song is rewritten, the ID3v1 one cut in place
    const std::string* reason; // the refusal's words
    void (*act)(const fs::path& song);
    // The song's bytes after the meddling, from its bytes before.
    Bytes (*expected)(const Bytes& before);
};

const Meddling kMeddlings[] = {
    {"appends to a song whose ID3v2 header is cut", "lame_vbr.mp3", &kChanged, AppendMore,
     WithMore},
    {"overwrites a byte of a song whose ID3v2 header is cut", "lame_vbr.mp3", &kChanged,
     [](const fs::path& p) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(3000); // in the sound, past the 1876-byte header
         f.put('X');
     },
     [](const Bytes& b) {
         Bytes e = b;
         e[3000] = 'X';
         return e;
     }},
    {"saves its own copy over a song whose ID3v2 header is cut", "lame_vbr.mp3", &kChanged,
     [](const fs::path& p) {
         const fs::path own = p.parent_path() / "editor-copy";
         std::ofstream(own, std::ios::binary) << "the editor's version";
         fs::rename(own, p);
     },
     [](const Bytes&) {
         const std::string e = "the editor's version";
         return Bytes(e.begin(), e.end());
     }},
    {"appends to a song whose ID3v1 tag is cut", "silence-44-s.mp3", &kChangedTail, AppendMore,
     WithMore},
};

TEST(TagRemovalGuard, AWriteDuringTheCutLeavesTheSongWithEveryByte) {
    for (const Meddling& m : kMeddlings) {
        SCOPED_TRACE(m.what);
        test::TempDir dir;
        const fs::path path = test::CopyMp3(m.song, dir.path());
        MakeOld(path);
        const Bytes before = ReadBytes(path);
        test::MessageRecorder ui;
        CMp3File song(path.string(), &ui);
        const int32_t kind = song.m_nTagKind;
        ASSERT_NE(kind, TAG_NONE);

        EXPECT_EQ(song.RemoveTag([&] { m.act(path); }), -1);

        EXPECT_EQ(ui.messages, std::vector<std::string>{Refusal(path, *m.reason)});
        EXPECT_EQ(ReadBytes(path), m.expected(before));
        EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{m.song}); // no copy left
        EXPECT_EQ(song.m_nTagKind, kind);
    }
}

TEST(TagRemovalGuard, AnUntouchedSongIsStillCut) {
    test::TempDir dir;
    const fs::path path = test::CopyMp3("lame_vbr.mp3", dir.path()); // ID3v2 of 1876 bytes
    const Bytes before = ReadBytes(path);
    test::MessageRecorder ui;
    CMp3File song(path.string(), &ui);
    bool called = false;
    EXPECT_EQ(song.RemoveTag([&] { called = true; }), 0);
    EXPECT_TRUE(called);
    EXPECT_EQ(ReadBytes(path), Bytes(before.begin() + 1876, before.end()));
    EXPECT_TRUE(ui.messages.empty());
}

// Rewriting gives the song a new file under one of its names: the other names would keep the
// old song. Such a song is refused; a cut in place (an ID3v1 tag) keeps one file for all names.
TEST(TagRemovalGuard, ASongWithTwoNamesIsRefusedWhereItWouldSplit) {
    struct Case {
        const char* song;
        bool cut;
    };
    for (const Case c : {Case{"lame_vbr.mp3", false}, Case{"silence-44-s.mp3", true}}) {
        SCOPED_TRACE(c.song);
        test::TempDir dir;
        const fs::path path = test::CopyMp3(c.song, dir.path());
        const fs::path second = dir / "second name.mp3";
        fs::create_hard_link(path, second);
        const Bytes before = ReadBytes(path);
        test::MessageRecorder ui;
        CMp3File song(path.string(), &ui);

        EXPECT_EQ(song.RemoveTag(), c.cut ? 0 : -1);

        EXPECT_EQ(fs::hard_link_count(path), 2u);
        EXPECT_TRUE(fs::equivalent(path, second));
        if (c.cut) {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(ReadBytes(second), Bytes(before.begin(), before.end() - 128));
        } else {
            EXPECT_EQ(ui.messages,
                      std::vector<std::string>{Refusal(
                          path, "it has 2 hard links, and rewriting it would split them into "
                                "separate files")});
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_EQ(test::Listing(dir.path()),
                      (std::vector<std::string>{"lame_vbr.mp3", "second name.mp3"}));
        }
    }
}

// A name added while the copy is written counts as a change of the song.
TEST(TagRemovalGuard, ANameAddedDuringTheRewriteIsKept) {
    test::TempDir dir;
    const fs::path path = test::CopyMp3("lame_vbr.mp3", dir.path());
    const Bytes before = ReadBytes(path);
    test::MessageRecorder ui;
    CMp3File song(path.string(), &ui);
    EXPECT_EQ(song.RemoveTag([&] { fs::create_hard_link(path, dir / "late.mp3"); }), -1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("2 hard links"), std::string::npos) << ui.messages[0];
    EXPECT_TRUE(fs::equivalent(path, dir / "late.mp3"));
    EXPECT_EQ(ReadBytes(path), before);
}

} // namespace
} // namespace revazavu
