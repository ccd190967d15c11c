/*
 * Turns Qt's mounted volumes into the "My Computer" list: one entry per mount point, each root
 * ending in "/", captioned by label and mount point.
 */
#include "browser/MountedFileSystems.h"

#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace revazavu {

std::vector<MountedFileSystem> MountedFileSystems() {
    std::vector<MountedFileSystem> list;
    QSet<QString> seen; // a file system mounted twice on one point shows once
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        QString root = volume.rootPath();
        if (root.isEmpty() || seen.contains(root))
            continue;
        seen.insert(root);
        const QString name = volume.name();
        const QString caption = name.isEmpty() ? root : name + QStringLiteral(" (") + root + ')';
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        list.push_back({root, caption});
    }
    // stable_partition moves "/" to the front and keeps the other volumes in the order Qt reported
    // them.
    std::stable_partition(list.begin(), list.end(), [](const MountedFileSystem& fs) {
        return fs.root == QLatin1String("/");
    });
    return list;
}

} // namespace revazavu
