/*
 * Turns dropped URLs into one Download batch. CollectDroppedFiles expands folders through
 * ListFolder using the tree's filter, and collects a problem line for what gives nothing. Drop
 * refuses while the engine is busy or in Video mode, queues the problems as a message box, hands
 * the paths to the engine, and then refreshes the window.
 */
#include "app/FileDrop.h"

#include "app/AvPanel.h"
#include "app/WindowServices.h"
#include "browser/CShellTreeCtrl.h"
#include "browser/FolderListing.h"
#include "engine/DownloadEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

namespace revazavu {

DroppedFiles CollectDroppedFiles(const QList<QUrl>& urls,
                                 const std::function<bool(const QString&)>& wanted) {
    DroppedFiles dropped;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            // A link to a remote place, such as an http address, adds a problem line and nothing
            // to send.
            dropped.problems << QStringLiteral(
                                    "%1 is not a file on this computer and cannot be sent")
                                    .arg(url.toDisplayString());
            continue;
        }
        const QString path = url.toLocalFile();
        // A path that does not exist is also not a folder, so it goes on as a file, and the batch
        // names it.
        if (!QFileInfo(path).isDir()) {
            // Kind, limits and what cannot be read are the batch's to judge, as for a file
            // selected in the tree.
            dropped.paths.push_back(path.toStdString());
            continue;
        }
        const QDir folder(path);
        const QStringList files = ListFolder(path, wanted).files;
        // An empty folder, or one with no wanted file, adds a problem line but does not stop the
        // other drops.
        if (files.isEmpty())
            dropped.problems << QStringLiteral("%1 holds no file this program can send")
                                    .arg(QDir::cleanPath(path));
        for (const QString& name : files)
            dropped.paths.push_back(QDir::cleanPath(folder.filePath(name)).toStdString());
    }
    return dropped;
}

FileDrop::FileDrop(DownloadEngine& engine, const CShellTreeCtrl& tree, const AvPanel& av,
                   WindowServices& window)
    : m_engine(engine), m_tree(tree), m_av(av), m_window(window) {}

bool FileDrop::Carries(const QMimeData* mime) {
    return mime && mime->hasUrls();
}

void FileDrop::Drop(const QList<QUrl>& urls) {
    // Checked before anything is collected, so a refused drop reads no folder.
    if (m_engine.busy()) {
        m_window.QueueMessageBox(QStringLiteral("A download is on its way: the dropped files "
                                                "were not sent. Drop them again once it has "
                                                "ended."));
        return;
    }
    // The Video mode's tree and buttons are for AV recordings, which a batch does not send.
    if (m_av.VideoMode()) {
        m_window.QueueMessageBox(QStringLiteral("Files dropped in the Video mode are not sent: "
                                                "choose \"MP3/Photo/Firmware\" first."));
        return;
    }
    const DroppedFiles dropped = CollectDroppedFiles(
        urls, [this](const QString& name) { return m_tree.IsWantedFile(name); });
    // Problems are reported even when other paths are sent; the message is queued, not shown here.
    if (!dropped.problems.isEmpty())
        m_window.QueueMessageBox(dropped.problems.join(QLatin1Char('\n')));
    if (dropped.paths.empty())
        return;
    m_engine.pressDownload(dropped.paths);
    // Called after the batch has started.
    m_window.UpdateData(false);
}

} // namespace revazavu
