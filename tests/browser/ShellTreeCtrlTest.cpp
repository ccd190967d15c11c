/*
 * Tests CShellTreeCtrl, a folder tree with three roots: the desktop, My Computer and the folder
 * stored as Last Dir. The tests cover the roots and their paths, the file-name filter of both file
 * modes, and the order and kinds of a folder's children. They also cover reading folders on
 * expansion, forgetting them on collapse, and icon names from an icon theme. Each test runs on
 * BrowserFixture's private configuration and data folders, so the desktop and the stored folder
 * come from files the test writes there. A folder not yet read is recognised by its single
 * Placeholder child.
 */
#include "BrowserFixture.h"
#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"

#include <QDir>
#include <QFile>
#include <QIcon>

#include <sys/stat.h>

using revazavu::CLastDirSetting;
using revazavu::CShellTreeCtrl;
using Kind = CShellTreeCtrl::ItemKind;

namespace {

class ShellTree : public BrowserFixture {
protected:
    // A tree whose third root is `lastDir` (stored as "Last Dir" first, as the window does).
    std::unique_ptr<CShellTreeCtrl> TreeAt(const QString& lastDir) {
        // The setting is written before the tree is built, so the third root reflects it.
        EXPECT_TRUE(CLastDirSetting::Write(lastDir));
        return std::make_unique<CShellTreeCtrl>();
    }
    // A missing child records a test failure and returns null, so callers check with ASSERT_TRUE
    // before use.
    static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        ADD_FAILURE() << "no child " << text.toStdString();
        return nullptr;
    }
    // An unread folder holds exactly one Placeholder child, which gives it an expand button until
    // it is read.
    static bool IsUnread(const QTreeWidgetItem* item) {
        return item->childCount() == 1 &&
               CShellTreeCtrl::KindOf(item->child(0)) == Kind::Placeholder;
    }
};

TEST_F(ShellTree, ThreeRootsDesktopMyComputerAndLastDir) {
    SetDesktop("Schreibtisch");
    MakeDir("Music");
    auto tree = TreeAt(Data("Music"));

    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0), tree->DesktopItem());
    EXPECT_EQ(tree->topLevelItem(1), tree->MyComputerItem());
    EXPECT_EQ(tree->topLevelItem(2), tree->LastDirItem());
    // The desktop root is named after the last folder of the XDG desktop path; folder paths end in
    // "/", while My Computer has an empty path.
    EXPECT_EQ(tree->DesktopItem()->text(0), "Schreibtisch");
    EXPECT_EQ(tree->MyComputerItem()->text(0), "My Computer");
    EXPECT_EQ(tree->LastDirItem()->text(0), "Music");
    EXPECT_EQ(tree->GetItemPath(tree->DesktopItem()), Data("Schreibtisch/"));
    EXPECT_EQ(tree->GetItemPath(tree->MyComputerItem()), QString());
    EXPECT_EQ(tree->GetItemPath(tree->LastDirItem()), Data("Music/"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsUnread(tree->topLevelItem(i))) << "root " << i << " shows an expand button";
        // Placeholders have no path.
        EXPECT_EQ(tree->GetItemPath(tree->topLevelItem(i)->child(0)), QString());
    }
}

TEST_F(ShellTree, NoLastDirStandsForTheFileSystemRoot) {
    CShellTreeCtrl tree;
    // With no stored folder, the third root is "/", in both its text and its path.
    EXPECT_EQ(tree.LastDir(), QString());
    EXPECT_EQ(tree.GetItemPath(tree.LastDirItem()), "/");
    EXPECT_EQ(tree.LastDirItem()->text(0), "/");
}

TEST_F(ShellTree, StoredDirectoryWithClosingSlashIsNotDoubled) {
    MakeDir("Music");
    auto tree = TreeAt(Data("Music/"));
    // The stored closing slash is kept once, not doubled into "Music//".
    EXPECT_EQ(tree->GetItemPath(tree->LastDirItem()), Data("Music/"));
    EXPECT_EQ(tree->LastDirItem()->text(0), "Music");
}

struct FilterCase {
    const char* name;
    bool media; // shown in mode 0
    bool av;    // shown in mode 1
};

TEST_F(ShellTree, FileFilterOfBothModes) {
    // Extensions match without regard to case and only at the end: "song.mp3.txt" and a bare "mp3"
    // are not wanted, while ".mp3" is.
    const FilterCase cases[] = {
        {"a.mp3", true, false},         {"B.MP3", true, false},      {"c.bmp", true, false},
        {"d.JPG", true, false},         {"e.jpeg", true, false},     {"f.Gif", true, false},
        {"fw.BIN", true, false},        {"rec.kvf", false, true},    {"REC.KVF", false, true},
        {"Rec.Kvf", false, true},       {"clip.mpg", true, false},   {"clip.MPEG", true, false},
        {"dvd.rom", true, false},       {"notes.txt", false, false}, {"mp3", false, false},
        {"song.mp3.txt", false, false}, {".mp3", true, false},       {"kvf", false, false},
    };
    CShellTreeCtrl tree;
    // Mode 0 expects the media column, mode 1 the av column.
    for (int mode : {CShellTreeCtrl::FileModeMedia, CShellTreeCtrl::FileModeAv}) {
        tree.SetFileMode(mode);
        for (const FilterCase& c : cases)
            EXPECT_EQ(tree.IsWantedFile(c.name), mode == 0 ? c.media : c.av)
                << c.name << " in mode " << mode;
    }
    tree.SetFileMode(7);
    EXPECT_FALSE(tree.IsWantedFile("a.mp3")) << "an unknown mode shows no files";
}

TEST_F(ShellTree, FolderShowsSortedFoldersThenSortedWantedFiles) {
    for (const char* dir : {"Lib/beta", "Lib/Alpha", "Lib/gamma", "Lib/folder.mp3"})
        MakeDir(dir);
    for (const char* file : {"Lib/b.MP3", "Lib/a.jpg", "Lib/notes.txt", "Lib/C.bin", "Lib/clip.mpg",
                             "Lib/dvd.rom", "Lib/rec.kvf", "Lib/.hidden.gif"})
        Touch(file);
    // A link named link.bmp that points to a.jpg is listed; a link to a missing file and the named
    // pipe below are not.
    ASSERT_TRUE(QFile::link(Data("Lib/a.jpg"), Data("Lib/link.bmp")));
    ASSERT_TRUE(QFile::link(Data("nowhere.mp3"), Data("Lib/broken.mp3")));
    ASSERT_EQ(::mkfifo(Data("Lib/pipe.mp3").toLocal8Bit().constData(), 0600), 0);

    auto tree = TreeAt(Data("Lib"));
    QTreeWidgetItem* root = tree->LastDirItem();
    tree->expandItem(root);

    // A pipe or a dangling link named like a song is no file to send.
    EXPECT_EQ(ChildTexts(root),
              (QStringList{"Alpha", "beta", "folder.mp3", "gamma", ".hidden.gif", "a.jpg", "b.MP3",
                           "C.bin", "clip.mpg", "dvd.rom", "link.bmp"}));
    // The first four children are the folders, sorted without regard to case and including
    // "folder.mp3". The files follow in the same order, with notes.txt and rec.kvf filtered out in
    // this mode. Each folder is still unread, and each file has no children.
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* child = root->child(i);
        const bool folder = i < 4;
        EXPECT_EQ(CShellTreeCtrl::KindOf(child), folder ? Kind::Folder : Kind::File);
        EXPECT_EQ(IsUnread(child), folder) << child->text(0).toStdString();
        EXPECT_EQ(child->childCount(), folder ? 1 : 0);
    }

    // The other mode, after the roots are rebuilt, shows the recordings instead.
    tree->SetFileMode(CShellTreeCtrl::FileModeAv);
    tree->RebuildRoots();
    root = tree->LastDirItem();
    EXPECT_TRUE(IsUnread(root)) << "a rebuild collapses everything";
    tree->expandItem(root);
    // In the av mode, only rec.kvf passes among the files, listed below the same folders.
    EXPECT_EQ(ChildTexts(root), (QStringList{"Alpha", "beta", "folder.mp3", "gamma", "rec.kvf"}));
}

TEST_F(ShellTree, ItemPathsEndInSlashForFoldersOnly) {
    MakeDir("Music/Empty");
    Touch("Music/a.mp3");
    // Data() with no argument makes the data folder itself the third root.
    auto tree = TreeAt(Data());
    QTreeWidgetItem* root = tree->LastDirItem();
    tree->expandItem(root);
    QTreeWidgetItem* music = Child(root, "Music");
    ASSERT_TRUE(music);
    EXPECT_EQ(tree->GetItemPath(music), Data("Music/"));
    tree->expandItem(music);
    QTreeWidgetItem* song = Child(music, "a.mp3");
    QTreeWidgetItem* empty = Child(music, "Empty");
    ASSERT_TRUE(song && empty);
    EXPECT_EQ(tree->GetItemPath(song), Data("Music/a.mp3"));
    EXPECT_EQ(tree->GetItemPath(empty), Data("Music/Empty/"));
    // Read and found empty, it is still a folder, not a file named "Empty".
    tree->expandItem(empty);
    // Reading removes the placeholder, leaving no children.
    EXPECT_EQ(empty->childCount(), 0);
    EXPECT_EQ(tree->GetItemPath(empty), Data("Music/Empty/"));
}

TEST_F(ShellTree, MyComputerListsTheRootFileSystemFirst) {
    CShellTreeCtrl tree;
    QTreeWidgetItem* computer = tree.MyComputerItem();
    tree.expandItem(computer);
    ASSERT_GE(computer->childCount(), 1);
    QTreeWidgetItem* root = computer->child(0);
    // The root file system is a Drive, listed first with the path "/"; every drive starts unread,
    // with a path ending in "/".
    EXPECT_EQ(CShellTreeCtrl::KindOf(root), Kind::Drive);
    EXPECT_EQ(tree.GetItemPath(root), "/");
    for (int i = 0; i < computer->childCount(); ++i) {
        EXPECT_TRUE(IsUnread(computer->child(i)));
        EXPECT_TRUE(tree.GetItemPath(computer->child(i)).endsWith('/'));
    }

    // A folder below a mount point joins the mount point without doubling the "/".
    tree.expandItem(root);
    // The first component of the temporary folder's path, expected as a folder under "/".
    const QString tmp = QDir::tempPath().section('/', 1, 1); // "tmp"
    QTreeWidgetItem* folder = Child(root, tmp);
    ASSERT_TRUE(folder);
    EXPECT_EQ(tree.GetItemPath(folder), "/" + tmp + "/");
}

TEST_F(ShellTree, FoldersAreReadOnExpandAndForgottenOnCollapse) {
    MakeDir("Top/Inner");
    Touch("Top/Inner/one.mp3");
    auto tree = TreeAt(Data("Top"));
    QTreeWidgetItem* root = tree->LastDirItem();
    tree->expandItem(root);
    QTreeWidgetItem* inner = Child(root, "Inner");
    ASSERT_TRUE(inner);
    EXPECT_TRUE(IsUnread(inner)) << "one level at a time";

    // What changes on disk shows at the next expansion, not before.
    Touch("Top/Inner/two.gif");
    tree->expandItem(inner);
    // two.gif, made before this first expansion, appears; three.bmp, made afterwards, doesn't
    // until the folder is collapsed and read again.
    EXPECT_EQ(ChildTexts(inner), (QStringList{"one.mp3", "two.gif"}));
    Touch("Top/Inner/three.bmp");
    EXPECT_EQ(inner->childCount(), 2);

    tree->collapseItem(inner);
    // Collapsing drops the children and puts the placeholder back.
    EXPECT_TRUE(IsUnread(inner));
    tree->expandItem(inner);
    EXPECT_EQ(ChildTexts(inner), (QStringList{"one.mp3", "three.bmp", "two.gif"}));

    // A folder that vanished in between shows nothing after expansion.
    tree->collapseItem(inner);
    ASSERT_TRUE(QDir(Data("Top/Inner")).removeRecursively());
    tree->expandItem(inner);
    EXPECT_EQ(inner->childCount(), 0);
}

TEST_F(ShellTree, IconsComeFromTheIconTheme) {
    if (!QFile::exists("/usr/share/icons/Adwaita/index.theme"))
        GTEST_SKIP() << "no Adwaita icon theme installed";
    const QString oldTheme = QIcon::themeName();
    const QStringList oldPaths = QIcon::themeSearchPaths();
    // The theme's folder is added to the search paths and the theme is chosen; both are restored
    // at the end, so later tests see the old theme.
    QIcon::setThemeSearchPaths(oldPaths + QStringList{"/usr/share/icons"});
    QIcon::setThemeName("Adwaita");

    MakeDir("Top/Inner");
    Touch("Top/a.mp3");
    auto tree = TreeAt(Data("Top"));
    QTreeWidgetItem* root = tree->LastDirItem();
    tree->expandItem(root);
    EXPECT_EQ(tree->DesktopItem()->icon(0).name(), "user-desktop");
    EXPECT_EQ(tree->MyComputerItem()->icon(0).name(), "computer");
    QTreeWidgetItem* inner = Child(root, "Inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->icon(0).name(), "folder");
    tree->expandItem(inner);
    // An expanded folder shows the open-folder icon.
    EXPECT_EQ(inner->icon(0).name(), "folder-open");
    const QString song = Child(root, "a.mp3")->icon(0).name();
    // The song's icon may carry either of two names.
    EXPECT_TRUE(song == "audio-mpeg" || song == "audio-x-generic") << song.toStdString();

    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
}

} // namespace
