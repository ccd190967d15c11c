#pragma once
// The folder tree of the local disks. Three roots: the desktop folder, "My Computer" with
// the mounted file systems, and the folder the user last worked in. A folder is read only
// when it is expanded, one level at a time, and forgotten again when it is collapsed, so
// large or slow folders cost nothing until the user opens them. Only folders and the files
// the current mode accepts are shown. Several items can be selected with Ctrl and Shift.
//
// Paths: a folder's path ends in "/", a file's does not ("/music/" and "/music/a.mp3").

#include "browser/CShellIcons.h"

#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace revazavu {

class CShellTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    enum class ItemKind { Placeholder, Desktop, MyComputer, LastDir, Drive, Folder, File };

    // File modes: which files the tree shows besides folders.
    // ".mp3", ".bmp", ".jpg", ".jpeg", ".gif", ".bin", and clips and DVD images: ".mpg",
    // ".mpeg", ".rom"
    static constexpr int FileModeMedia = 0;
    static constexpr int FileModeAv = 1; // ".kvf"

    // Builds the roots at once (mode FileModeMedia).
    explicit CShellTreeCtrl(QWidget* parent = nullptr);

    // Chooses the file filter; call RebuildRoots afterwards to apply it.
    void SetFileMode(int mode);
    int FileMode() const { return m_nFileMode; }

    // Deletes every item and builds the three roots again (every folder collapses). Reads the
    // "Last Dir" setting and the desktop folder afresh.
    void RebuildRoots();

    // Path of an item: folders end in "/", files do not; "My Computer" and the placeholder
    // child of an unread folder have an empty path.
    QString GetItemPath(const QTreeWidgetItem* item) const;
    QString CurrentPath() const { return GetItemPath(currentItem()); }

    // The selected items in the order they appear on screen from the top; items inside
    // collapsed folders are never returned. Null at the end.
    QTreeWidgetItem* GetFirstSelectedItem() const;
    QTreeWidgetItem* GetNextSelectedItem(const QTreeWidgetItem* item) const;
    // The paths of the same walk.
    QStringList SelectedPaths() const;

    // The file filter: true when a file of this name is shown in the current mode.
    virtual bool IsWantedFile(const QString& fileName) const;

    static ItemKind KindOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* DesktopItem() const { return m_pDesktopItem; }
    QTreeWidgetItem* MyComputerItem() const { return m_pMyComputerItem; }
    QTreeWidgetItem* LastDirItem() const { return m_pLastDirItem; }
    QString DesktopDir() const { return m_strDesktopDir; }
    QString LastDir() const { return m_strLastDir; }

signals:
    // The focused item changed (click, keys, or its folder was collapsed away).
    void currentPathChanged(const QString& path);
    // The user double-clicked an item.
    void currentPathActivated(const QString& path);

protected:
    // A Shift-click selects the range from the anchor and nothing else, also after Ctrl-clicks
    // (Qt alone would keep the earlier Ctrl-picked items).
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void OnItemExpanded(QTreeWidgetItem* item, bool expanded);
    void PopulateFolder(QTreeWidgetItem* item);
    void PopulateMyComputer(QTreeWidgetItem* item);
    void DeleteChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* NewItem(ItemKind kind, const QString& text, const QIcon& icon) const;
    static void AddPlaceholder(QTreeWidgetItem* item);
    QTreeWidgetItem* NextVisible(const QTreeWidgetItem* item) const;

    QTreeWidgetItem* m_pDesktopItem = nullptr;
    QTreeWidgetItem* m_pLastDirItem = nullptr;
    QString m_strLastDir;
    QString m_strDesktopDir;
    QTreeWidgetItem* m_pMyComputerItem = nullptr;
    int m_nFileMode = FileModeMedia;
    CShellIcons m_icons;
};

} // namespace revazavu
