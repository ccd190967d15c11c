#include "app/LinkWatcher.h"

#include "jobs/LinkMonitor.h"
#include "link/SettopDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace revazavu {
namespace {

// A settop named by $REVAZAVU_SETTOP is the only one looked for: its own folder and name.
QString WatchedFolder() {
    const std::string named = NamedSettopSocket();
    if (!named.empty())
        return QFileInfo(QString::fromStdString(named)).absolutePath();
    return QDir::cleanPath(QDir(QString::fromStdString(SettopDirectory())).absolutePath());
}

QString WatchedNames() {
    const std::string named = NamedSettopSocket();
    return named.empty() ? QStringLiteral("*.sock")
                         : QFileInfo(QString::fromStdString(named)).fileName();
}

} // namespace

LinkWatcher::LinkWatcher(LinkMonitor& monitor, std::function<void()> reported, QObject* parent)
    : QObject(parent), m_monitor(monitor), m_reported(std::move(reported)),
      m_folder(WatchedFolder()), m_names(WatchedNames()) {
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &LinkWatcher::OnFolderChanged);
    WatchFolder();
    m_sockets = Sockets();
    // Both run on the reader's or libusb's thread: the report crosses to this object's thread.
    m_monitor.wake.setListener([this](bool) {
        QMetaObject::invokeMethod(
            this, [this] { m_reported(); }, Qt::QueuedConnection);
    });
    m_usb.start([&wake = m_monitor.wake] { wake.request(); });
}

LinkWatcher::~LinkWatcher() {
    m_usb.stop();
    // Once cleared, no report of the reader's can still be on its way to this object.
    m_monitor.wake.setListener({});
}

// The socket folder when it exists; else the nearest folder above it that does, so that the
// folder's making is seen (a settop started later makes it).
void LinkWatcher::WatchFolder() {
    QString target = m_folder;
    while (!QFileInfo(target).isDir()) {
        const QString parent = QFileInfo(target).absolutePath();
        if (parent == target)
            return;
        target = parent;
    }
    const QStringList watched = m_watcher.directories();
    if (watched == QStringList{target})
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_watcher.addPath(target);
}

QStringList LinkWatcher::Sockets() const {
    // The settop binds under a hidden name and renames the socket into place once it listens,
    // so a name that ends in ".sock" is one that can be opened. Each is known by its inode as
    // well: a settop unplugged and plugged in again between two looks leaves a new socket
    // under the same name.
    QStringList sockets;
    const QDir folder(m_folder);
    for (const QString& name :
         folder.entryList({m_names}, QDir::System | QDir::Files, QDir::Name)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(folder.filePath(name)).constData(), &st) == 0)
            sockets << QStringLiteral("%1#%2").arg(name).arg(quint64(st.st_ino));
    }
    return sockets;
}

void LinkWatcher::OnFolderChanged() {
    WatchFolder();
    const QStringList sockets = Sockets();
    // Other files coming and going (a socket being bound, a folder above) change nothing.
    if (sockets == m_sockets)
        return;
    m_sockets = sockets;
    m_monitor.wake.request();
}

} // namespace revazavu
