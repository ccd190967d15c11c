/*
 * Builds a lazily filled folder tree with three roots: the desktop folder, "My Computer" with one
 * child per mounted file system, and the last-used directory. Each item's kind is stored under
 * KindRole; unread folders carry a placeholder child, expanding reads the disk, and collapsing
 * discards the children again. Paths come from walking up from an item to its root, and selected
 * items are gathered in visible order by stepping through model indexes. The file mode decides
 * which files are listed beside the folders.
 */
#include "browser/CShellTreeCtrl.h"

#include <QMouseEvent>

#include "browser/CLastDirSetting.h"
#include "browser/FolderListing.h"
#include "browser/MountedFileSystems.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>

namespace revazavu {

namespace {

constexpr int KindRole = Qt::UserRole;
// GetItemPath prefixes this mount point unchanged to the names below a drive.
constexpr int RootRole = Qt::UserRole + 1; // mount point of a "My Computer" child

// Matched case-insensitively against the end of the name, dot included, so "song.MP3" is wanted
// but "notmp3" is not.
constexpr std::array kMediaExtensions{".mp3", ".bmp", ".jpg",  ".jpeg", ".gif",
                                      ".bin", ".mpg", ".mpeg", ".rom"};
constexpr std::array kAvExtensions{".kvf"};

template <std::size_t N>
bool EndsWithAny(const QString& name, const std::array<const char*, N>& extensions) {
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* ext) {
        return name.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
    });
}

// Removes every trailing '/', so "/" becomes empty.
QString WithoutTrailingSlashes(QString path) {
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// base + "/" + suffix, without doubling the "/" when base is the file-system root.
QString JoinRoot(const QString& base, const QString& suffix) {
    // Base "/" gives "" + "/" + "a/" = "/a/"; base "/home/u/" gives "/home/u/a/".
    return WithoutTrailingSlashes(base) + QLatin1Char('/') + suffix;
}

// What a root item shows for a directory: its own name, or "/" for the file-system root.
QString DisplayName(const QString& dir) {
    // An empty directory, as when no last directory is stored, also shows "/".
    const QString name = QFileInfo(WithoutTrailingSlashes(dir)).fileName();
    return name.isEmpty() ? QStringLiteral("/") : name;
}

} // namespace

CShellTreeCtrl::CShellTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformRowHeights(true); // keeps a folder of many thousand files quick to lay out
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { OnItemExpanded(item, true); });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { OnItemExpanded(item, false); });
    // Current-item changes carry the item's path, which is empty for My Computer.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (current)
                    emit currentPathChanged(GetItemPath(current));
            });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { emit currentPathActivated(GetItemPath(item)); });
    RebuildRoots();
}

// Only stored: folders already listed keep their files until they are collapsed and read again.
void CShellTreeCtrl::SetFileMode(int mode) {
    m_nFileMode = mode;
}

bool CShellTreeCtrl::IsWantedFile(const QString& fileName) const {
    switch (m_nFileMode) {
    case FileModeMedia:
        return EndsWithAny(fileName, kMediaExtensions);
    case FileModeAv:
        return EndsWithAny(fileName, kAvExtensions);
    default:
        // Any other mode lists folders only.
        return false;
    }
}

CShellTreeCtrl::ItemKind CShellTreeCtrl::KindOf(const QTreeWidgetItem* item) {
    return item ? static_cast<ItemKind>(item->data(0, KindRole).toInt()) : ItemKind::Placeholder;
}

QTreeWidgetItem* CShellTreeCtrl::NewItem(ItemKind kind, const QString& text,
                                         const QIcon& icon) const {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, KindRole, static_cast<int>(kind));
    item->setIcon(0, icon);
    return item;
}

// An unread folder carries one empty child so that it shows an expand button.
void CShellTreeCtrl::AddPlaceholder(QTreeWidgetItem* item) {
    auto* placeholder = new QTreeWidgetItem(QStringList{QString()});
    placeholder->setData(0, KindRole, static_cast<int>(ItemKind::Placeholder));
    // Neither enabled nor selectable, so it cannot join a selection.
    placeholder->setFlags(Qt::NoItemFlags);
    item->addChild(placeholder);
}

void CShellTreeCtrl::RebuildRoots() {
    clear();
    // Re-read on every rebuild; when empty, the LastDir root shows "/" and its path resolves to
    // the file-system root.
    m_strLastDir = CLastDirSetting::Read();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // No desktop location falls back on the file-system root.
    m_strDesktopDir = desktop.isEmpty() ? QStringLiteral("/") : desktop;

    m_pDesktopItem = NewItem(ItemKind::Desktop, DisplayName(m_strDesktopDir), m_icons.Desktop());
    m_pMyComputerItem =
        NewItem(ItemKind::MyComputer, QStringLiteral("My Computer"), m_icons.Computer());
    m_pLastDirItem = NewItem(ItemKind::LastDir, DisplayName(m_strLastDir), m_icons.ClosedFolder());
    for (QTreeWidgetItem* root : {m_pDesktopItem, m_pMyComputerItem, m_pLastDirItem})
        AddPlaceholder(root);
    addTopLevelItems({m_pDesktopItem, m_pMyComputerItem, m_pLastDirItem});
}

void CShellTreeCtrl::OnItemExpanded(QTreeWidgetItem* item, bool expanded) {
    // Only plain folders swap open and closed icons; roots and drives keep theirs.
    if (KindOf(item) == ItemKind::Folder)
        item->setIcon(0, expanded ? m_icons.OpenFolder() : m_icons.ClosedFolder());
    if (expanded) {
        PopulateFolder(item);
    } else {
        // Forget the contents, so that the next expansion reads the disk afresh. When the focus
        // was inside, it falls back on the folder (without selecting it), so that the window
        // still has a current path.
        bool focusInside = false;
        // True when the current item is a descendant of item at any depth; item itself being
        // current does not count.
        for (const QTreeWidgetItem* it = currentItem(); it && !focusInside; it = it->parent())
            focusInside = it->parent() == item;
        // Deleting the children destroys the current item if it was inside, hence the test
        // beforehand.
        DeleteChildren(item);
        AddPlaceholder(item);
        if (focusInside)
            setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
}

void CShellTreeCtrl::DeleteChildren(QTreeWidgetItem* item) {
    // takeChildren detaches the items from the tree before they are deleted.
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    qDeleteAll(children);
}

void CShellTreeCtrl::PopulateMyComputer(QTreeWidgetItem* item) {
    DeleteChildren(item);
    QList<QTreeWidgetItem*> drives;
    // Mount points are listed anew on each expansion, each drive with its own placeholder.
    for (const MountedFileSystem& fs : MountedFileSystems()) {
        QTreeWidgetItem* drive = NewItem(ItemKind::Drive, fs.caption, m_icons.Drive());
        drive->setData(0, RootRole, fs.root);
        AddPlaceholder(drive);
        drives << drive;
    }
    item->addChildren(drives);
}

void CShellTreeCtrl::PopulateFolder(QTreeWidgetItem* item) {
    // Handled first because My Computer has no path of its own.
    if (KindOf(item) == ItemKind::MyComputer) {
        PopulateMyComputer(item);
        return;
    }
    const QString path = GetItemPath(item);
    DeleteChildren(item);
    // No path (e.g. a drive whose stored root is empty) leaves the item childless, so it loses its
    // expand button.
    if (path.isEmpty())
        return;

    // Folders are always kept, files only when IsWantedFile accepts them; folders go first, files
    // after.
    const auto [folders, files] =
        ListFolder(path, [this](const QString& name) { return IsWantedFile(name); });

    QList<QTreeWidgetItem*> children;
    children.reserve(folders.size() + files.size());
    for (const QString& name : folders) {
        QTreeWidgetItem* folder = NewItem(ItemKind::Folder, name, m_icons.ClosedFolder());
        AddPlaceholder(folder);
        children << folder;
    }
    // Files get no placeholder, so they never show an expand button.
    for (const QString& name : files)
        children << NewItem(ItemKind::File, name, m_icons.ForFile(name));
    item->addChildren(children);
}

QString CShellTreeCtrl::GetItemPath(const QTreeWidgetItem* item) const {
    QString suffix;
    // Climbs toward the root, prepending each name: file "b.mp3" in folder "a" under desktop
    // "/home/u/Desktop" gives suffix "a/b.mp3" and then "/home/u/Desktop/a/b.mp3"; the folder
    // itself gives "/home/u/Desktop/a/".
    for (const QTreeWidgetItem* it = item; it; it = it->parent()) {
        switch (KindOf(it)) {
        case ItemKind::Placeholder:
        // Anything under a placeholder, and My Computer itself, has no path.
        case ItemKind::MyComputer:
            return QString();
        case ItemKind::Drive:
            // No separator is inserted here, so the stored root must end with '/' for the names to
            // stay apart.
            return it->data(0, RootRole).toString() + suffix;
        case ItemKind::Desktop:
            return JoinRoot(m_strDesktopDir, suffix);
        case ItemKind::LastDir:
            return JoinRoot(m_strLastDir, suffix);
        case ItemKind::Folder:
            // Always with its "/", also when expanded and empty: a folder never looks like a file.
            suffix = it->text(0) + QLatin1Char('/') + suffix;
            break;
        case ItemKind::File:
            suffix = it->text(0) + suffix;
            break;
        }
    }
    return suffix;
}

QTreeWidgetItem* CShellTreeCtrl::NextVisible(const QTreeWidgetItem* item) const {
    // Model indexes rather than item lookups: a sibling step costs the same in a folder of
    // ten thousand files as in one of ten.
    QModelIndex index = indexFromItem(item);
    if (!index.isValid())
        return nullptr;
    // Pre-order: an expanded item with rows steps to its first child, otherwise to the next
    // sibling of itself or of its nearest ancestor that has one.
    if (isExpanded(index) && model()->rowCount(index) > 0)
        return itemFromIndex(model()->index(0, 0, index));
    for (; index.isValid(); index = index.parent()) {
        const QModelIndex sibling = index.siblingAtRow(index.row() + 1);
        if (sibling.isValid())
            return itemFromIndex(sibling);
    }
    return nullptr;
}

QTreeWidgetItem* CShellTreeCtrl::GetFirstSelectedItem() const {
    QTreeWidgetItem* first = topLevelItem(0);
    // The first top-level item is checked itself, since GetNextSelectedItem starts after its
    // argument.
    if (!first || first->isSelected())
        return first;
    return GetNextSelectedItem(first);
}

QTreeWidgetItem* CShellTreeCtrl::GetNextSelectedItem(const QTreeWidgetItem* item) const {
    for (QTreeWidgetItem* next = item ? NextVisible(item) : nullptr; next;
         next = NextVisible(next)) {
        if (next->isSelected())
            return next;
    }
    return nullptr;
}

// Paths come in top-to-bottom visible order, not the order of selecting; a selected My Computer
// adds an empty string.
QStringList CShellTreeCtrl::SelectedPaths() const {
    QStringList paths;
    for (QTreeWidgetItem* item = GetFirstSelectedItem(); item; item = GetNextSelectedItem(item))
        paths << GetItemPath(item);
    return paths;
}

QItemSelectionModel::SelectionFlags CShellTreeCtrl::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    // On a mouse press with Shift but not Ctrl, the whole selection is cleared before the current
    // range is selected as rows, for any mouse button; every other case keeps the default.
    if (event && event->type() == QEvent::MouseButtonPress) {
        const auto modifiers = static_cast<const QMouseEvent*>(event)->modifiers();
        if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier))
            return QItemSelectionModel::Clear | QItemSelectionModel::SelectCurrent |
                   QItemSelectionModel::Rows;
    }
    return QTreeWidget::selectionCommand(index, event);
}

} // namespace revazavu
