// What a drop gives a batch: dropped files as they are, a folder's files as the tree shows
// them, and a line for each thing that gives nothing to send.

#include "TempDir.h"
#include "WindowFixture.h"

#include "app/FileDrop.h"

#include <QUrl>

namespace revazavu::test {
namespace {

bool Wanted(const QString& name) {
    return name.endsWith(".mp3", Qt::CaseInsensitive) || name.endsWith(".jpg");
}

TEST(DroppedFilesTest, FoldersGiveTheirFilesByNameAndOnlyOneLevelDeep) {
    TempDir dir;
    const auto folder = dir / "album";
    std::filesystem::create_directories(folder / "inner");
    for (const char* name : {"b.mp3", "C.MP3", "a.jpg", ".hidden.mp3", "notes.txt", "B.mp3"})
        WriteBytes(folder / name, "x");
    WriteBytes(folder / "inner" / "deep.mp3", "x");
    WriteBytes(dir / "loose.txt", "x");
    auto url = [](const std::filesystem::path& p) {
        return QUrl::fromLocalFile(QString::fromStdString(p.string()));
    };
    const std::string f = folder.string() + "/";

    struct Case {
        const char* what;
        QList<QUrl> urls;
        std::vector<std::string> paths;
        int problems;
    };
    const Case cases[] = {
        {"a folder",
         {url(folder)},
         {f + ".hidden.mp3", f + "a.jpg", f + "B.mp3", f + "b.mp3", f + "C.MP3"},
         0},
        {"a folder given with its slash",
         {QUrl::fromLocalFile(QString::fromStdString(f))},
         {f + ".hidden.mp3", f + "a.jpg", f + "B.mp3", f + "b.mp3", f + "C.MP3"},
         0},
        // A dropped file is the batch's to judge, whatever its kind, and keeps its place.
        {"files around a folder",
         {url(dir / "loose.txt"), url(folder / "inner"), url(folder / "notes.txt")},
         {(dir / "loose.txt").string(), f + "inner/deep.mp3", f + "notes.txt"},
         0},
        {"nothing local",
         {QUrl("https://example.com/a.mp3"), QUrl("smb://server/share/b.mp3")},
         {},
         2},
        {"a folder with nothing to send",
         {url(dir / "album" / "inner" / ".." / "inner"), url(dir.path())},
         {f + "inner/deep.mp3"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DroppedFiles dropped = CollectDroppedFiles(c.urls, Wanted);
        EXPECT_EQ(dropped.paths, c.paths);
        EXPECT_EQ(dropped.problems.size(), c.problems)
            << dropped.problems.join(" | ").toStdString();
    }
}

} // namespace
} // namespace revazavu::test
