#include "browser/FolderListing.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace revazavu {
namespace {

// Case-blind order as a file manager shows it, case deciding only between equal names.
bool TextLess(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

} // namespace

FolderListing ListFolder(const QString& path, const std::function<bool(const QString&)>& wanted) {
    FolderListing listing;
    QDirIterator it(path, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir())
            listing.folders << info.fileName();
        else if (wanted(info.fileName()))
            listing.files << info.fileName();
    }
    // Directory order on this platform is arbitrary, and a download batch follows the order
    // shown.
    std::sort(listing.folders.begin(), listing.folders.end(), TextLess);
    std::sort(listing.files.begin(), listing.files.end(), TextLess);
    return listing;
}

} // namespace revazavu
