#pragma once
// Files and folders dropped on the window from a file manager: they become a batch of the
// Download button exactly as if they had been selected in the folder tree, in the order they
// were dropped. A folder gives the files the tree would show in it (one level deep, sorted by
// name). Nothing dropped is kept for later: a drop while a download runs is refused.

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

class QMimeData;

namespace revazavu {

class AvPanel;
class CShellTreeCtrl;
class DownloadEngine;
class WindowServices;

struct DroppedFiles {
    std::vector<std::string> paths; // what the batch sends, in order
    QStringList problems;           // one line for each thing dropped that gives nothing to send
};

// Local files as they are (the batch then names what it cannot send, as for a selection);
// a local folder gives the files `wanted` accepts in it; anything that is not a local file is
// a problem.
DroppedFiles CollectDroppedFiles(const QList<QUrl>& urls,
                                 const std::function<bool(const QString&)>& wanted);

class FileDrop {
public:
    FileDrop(DownloadEngine& engine, const CShellTreeCtrl& tree, const AvPanel& av,
             WindowServices& window);

    // A drag the window takes: it carries files or links. Refusals are told once dropped.
    static bool Carries(const QMimeData* mime);
    // Sends what was dropped, or says in a message box why not.
    void Drop(const QList<QUrl>& urls);

private:
    DownloadEngine& m_engine;
    const CShellTreeCtrl& m_tree;
    const AvPanel& m_av;
    WindowServices& m_window;
};

} // namespace revazavu
