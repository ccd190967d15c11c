#include "app/JobButtons.h"

#include "app/ControlIds.h"
#include "browser/CShellTreeCtrl.h"
#include "engine/DownloadEngine.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace revazavu {

JobButtons::JobButtons(ControlRegistry& controls, DownloadEngine& engine, CShellTreeCtrl& tree,
                       WindowServices& window)
    : m_controls(controls), m_engine(engine), m_tree(tree), m_window(window) {}

void JobButtons::RunSingleJob(JobType type) {
    m_engine.startSingleJob(type);
    m_window.UpdateData(false);
}

void JobButtons::OnDownload() {
    // Read at each press: the desktop's setting may change while the window is open.
    m_engine.setDoubleClickInterval(
        std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    m_engine.pressDownload(SelectedPaths());
    m_window.UpdateData(false);
}

std::vector<std::string> JobButtons::SelectedPaths() const {
    std::vector<std::string> paths;
    for (QTreeWidgetItem* item = m_tree.GetFirstSelectedItem(); item;
         item = m_tree.GetNextSelectedItem(item))
        paths.push_back(m_tree.GetItemPath(item).toStdString());
    return paths;
}

void JobButtons::BatchStarted() {
    m_controls.EnableControl(IDC_REFRESH, false);
}

void JobButtons::BatchEnded(const BatchSummary& summary) {
    m_controls.EnableControl(IDC_REFRESH, true);
    m_window.UpdateData(false);
    // Each file that was not sent had its own box; the end says how many were.
    if (summary.sent > 0)
        m_window.QueueMessageBox(QString::fromStdString(summary.completionText()));
}

} // namespace revazavu
