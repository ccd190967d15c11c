#pragma once
// One read of a folder as the folder tree shows it: its sub-folders, then the files of the
// current mode, each group sorted as a file manager sorts names. The tree fills a folder from
// it, and files dropped on the window take a dropped folder's files in the same order.

#include <QString>
#include <QStringList>

#include <functional>

namespace revazavu {

struct FolderListing {
    QStringList folders; // names, without "/"
    QStringList files;   // names of the files `wanted` accepted
};

// Only folders and regular files (or links to them) count: a pipe or device named like a song
// would block whoever opened it. A folder that cannot be read yields nothing.
FolderListing ListFolder(const QString& path, const std::function<bool(const QString&)>& wanted);

} // namespace revazavu
