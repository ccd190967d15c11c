/*
 * Returns theme icons by name, falling back on QFileIconProvider's style icons; file icons are
 * found by name alone and cached by suffix in m_bySuffix, which is why ForFile is not const.
 */
#include "browser/CShellIcons.h"

#include <QFileInfo>

namespace revazavu {

QIcon CShellIcons::Themed(const QString& name, QFileIconProvider::IconType fallback) const {
    const QIcon icon = QIcon::fromTheme(name);
    return icon.isNull() ? m_provider.icon(fallback) : icon;
}

QIcon CShellIcons::Desktop() const {
    return Themed(QStringLiteral("user-desktop"), QFileIconProvider::Desktop);
}

QIcon CShellIcons::Computer() const {
    return Themed(QStringLiteral("computer"), QFileIconProvider::Computer);
}

QIcon CShellIcons::Drive() const {
    return Themed(QStringLiteral("drive-harddisk"), QFileIconProvider::Drive);
}

QIcon CShellIcons::ClosedFolder() const {
    return Themed(QStringLiteral("folder"), QFileIconProvider::Folder);
}

QIcon CShellIcons::OpenFolder() const {
    return Themed(QStringLiteral("folder-open"), QFileIconProvider::Folder);
}

QIcon CShellIcons::ForFile(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The key is the lower-cased last suffix, so "A.JPG" and "b.jpg" share an entry and "x.tar.gz"
    // is keyed "gz"; the first file seen decides the icon for its suffix.
    const auto cached = m_bySuffix.constFind(suffix);
    if (cached != m_bySuffix.constEnd())
        return *cached;
    const QMimeType mime = m_mime.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    // Fallback order: the MIME type's own icon, its generic icon, then the plain file icon.
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = m_provider.icon(QFileIconProvider::File);
    m_bySuffix.insert(suffix, icon);
    return icon;
}

} // namespace revazavu
