#pragma once
// Icons of the folder tree, taken from the desktop's icon theme by name (and, for files, by
// the MIME type their name suggests). Where the theme has no such icon, the style's generic
// file, folder, drive, computer and desktop icons stand in.

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>

namespace revazavu {

class CShellIcons {
public:
    QIcon Desktop() const;
    QIcon Computer() const;
    QIcon Drive() const;
    QIcon ClosedFolder() const;
    QIcon OpenFolder() const;
    // By the file's name only: nothing is read, so a slow disk costs nothing here.
    QIcon ForFile(const QString& fileName);

private:
    QIcon Themed(const QString& name, QFileIconProvider::IconType fallback) const;

    QFileIconProvider m_provider;
    QMimeDatabase m_mime;
    QHash<QString, QIcon> m_bySuffix;
};

} // namespace revazavu
