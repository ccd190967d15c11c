// The Video-mode panel's copies: recordings from the settop into a local folder (upload),
// local ".kvf" files back to the settop (download), cancelling them, and the manager's
// reports, which arrive on its worker thread and are handled on the window's.

#include "app/AvPanel.h"

#include "app/ControlIds.h"
#include "browser/CShellTreeCtrl.h"
#include "engine/TransferHistory.h"
#include "widgets/CTextProgressCtrl.h"

#include <QMetaObject>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace revazavu {
namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void AvPanel::OnAvUpload() {
    UploadNextAvFile(false);
}

void AvPanel::OnAvDownload() {
    DownloadNextAvFile(false);
}

void AvPanel::OnAvCancel() {
    if (!VideoMode())
        return;
    // Outside the stream step neither cancel acts: the step finishes and the copy goes on.
    if (m_state == AV_UPLOAD)
        m_mgr.CancelUpload();
    else if (m_state == AV_DOWNLOAD)
        m_mgr.CancelDownload();
}

bool AvPanel::SettopReady() {
    bool busy = false;
    if (!m_mgr.IsSettopBusy(&busy)) {
        m_window.MessageBox(QStringLiteral("Can't access settop."));
        return false;
    }
    if (busy) {
        m_window.MessageBox(QStringLiteral("Settop is busy."));
        return false;
    }
    return true;
}

void AvPanel::Refuse(const QString& message) {
    if (!message.isEmpty())
        m_window.MessageBox(message);
    SetAvState(AV_IDLE);
    LayoutAvPanel();
}

void AvPanel::SetProgress(int percent, const QString& text) {
    auto* bar = m_controls.controlAs<CTextProgressCtrl>(IDC_DOWNLOAD_PROGRESS);
    bar->SetPos(percent);
    if (text.isNull())
        return;
    if (m_setBarText)
        m_setBarText(text);
    else
        bar->SetWindowText(text);
}

std::optional<TransferEstimate> AvPanel::CopyFigures() {
    if (!VideoMode() || (m_state != AV_UPLOAD && m_state != AV_DOWNLOAD))
        return std::nullopt;
    const CUsbMgrCtrl::StreamBytes bytes = m_mgr.StreamProgress();
    if (bytes.total == 0)
        return std::nullopt;
    if (bytes.total != m_copyRateTotal) {
        m_copyRate.start(bytes.total);
        m_copyRateTotal = bytes.total;
    }
    m_copyRate.feed(std::chrono::steady_clock::now() - m_epoch, std::min(bytes.done, bytes.total));
    return m_copyRate.figures();
}

void AvPanel::UploadNextAvFile(bool continuing) {
    if (!VideoMode() || m_state != AV_IDLE || m_stopping || !SettopReady())
        return;
    SetAvState(AV_UPLOAD);
    LayoutAvPanel();

    // The focused tree item is the destination folder; a recording file or no path is none.
    const std::string directory = m_tree.CurrentPath().toStdString();
    if (directory.empty() || IsKvfName(directory)) {
        Refuse(QStringLiteral("Please select directory."));
        return;
    }
    auto* list = m_controls.controlAs<QTreeWidget>(IDC_AV_LIST);
    std::vector<int> selected;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->isSelected())
            selected.push_back(row);
    }
    if (!continuing) {
        m_uploadDone = 0;
        m_uploadTotal = int(selected.size());
        if (m_uploadTotal == 0) {
            Refuse(QStringLiteral("No AV files were selected."));
            return;
        }
    }
    if (m_uploadDone >= int(selected.size())) {
        Refuse({}); // the selection shrank under the running copy
        return;
    }
    const int index = selected[size_t(m_uploadDone)];
    ++m_uploadDone;

    // An existing file is never replaced; the recordings after it are not copied either.
    const std::string destination = AvDestinationPath(directory, index);
    BeginCopy(destination, true, index + 1);
    std::error_code error;
    if (std::filesystem::exists(destination, error)) {
        RecordCopy(TransferResult::Refused, QStringLiteral("Same file name already exists."));
        Refuse(QStringLiteral("Same file name already exists."));
        return;
    }
    if (!m_mgr.UploadAvFile(index, destination)) {
        RecordCopy(TransferResult::Failed,
                   QStringLiteral("Can't upload AV file No. %1.").arg(index + 1));
        Refuse(QStringLiteral("Can't upload AV file No. %1.").arg(index + 1));
        return;
    }
    SetProgress(0, QStringLiteral("AVF No. %1 Uploading").arg(index + 1));
}

void AvPanel::DownloadNextAvFile(bool continuing) {
    if (!VideoMode() || m_state != AV_IDLE || m_stopping || !SettopReady())
        return;
    SetAvState(AV_DOWNLOAD);
    LayoutAvPanel();

    if (!continuing) {
        m_downloadDone = 0;
        m_downloadPaths = m_tree.SelectedPaths();
        m_downloadTotal = int(m_downloadPaths.size());
    }
    if (m_downloadTotal == 0 || m_downloadDone >= m_downloadTotal) {
        Refuse(QStringLiteral("No AV files were selected."));
        return;
    }
    const QString path = m_downloadPaths[m_downloadDone];
    ++m_downloadDone;
    const std::string source = path.toStdString();
    if (!IsKvfName(source)) {
        Refuse(QStringLiteral("Please select AV file."));
        return;
    }
    ShowAvFileInfo(path);
    BeginCopy(source, false, 0);

    // A file without a readable header counts as empty here; the copy itself then fails at
    // its first step and says so.
    const KvfHeader header = ReadKvfHeader(source).value_or(KvfHeader{});
    if (!AvRecordingFits(header, m_diskInfo[1], m_mgr.GetAvFileCount())) {
        RecordCopy(TransferResult::Refused, QStringLiteral("HDD is full."));
        Refuse(QStringLiteral("HDD is full."));
        return;
    }
    if (!m_mgr.DownloadAvFile(source)) {
        RecordCopy(TransferResult::Failed, QStringLiteral("Can't download AV file"));
        Refuse(QStringLiteral("Can't download AV file"));
        return;
    }
    SetProgress(0, QStringLiteral("AVF Downloading"));
}

// ---- The manager's reports

void AvPanel::AvTransferCallback(AvEvent kind, int value) {
    if (m_stopping)
        return;
    if (kind != AvEvent::Progress) {
        QMetaObject::invokeMethod(
            &m_context, [this, kind] { OnTransferEnded(kind); }, Qt::QueuedConnection);
        return;
    }
    // Many reports a second would flood the window's queue: only the latest counts, at most
    // one is waiting, and they go at most every PROGRESS_INTERVAL_MS (the end always goes).
    m_latestPercent = value;
    const int64_t now = NowMs();
    if (value < 100 && now - m_lastProgressMs.load() < PROGRESS_INTERVAL_MS)
        return;
    m_lastProgressMs = now;
    if (m_progressQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_context, [this] { OnProgress(); }, Qt::QueuedConnection);
}

void AvPanel::OnProgress() {
    m_progressQueued = false;
    if (VideoMode() && (m_state == AV_UPLOAD || m_state == AV_DOWNLOAD))
        SetProgress(std::clamp(m_latestPercent.load(), 0, 100), QString());
}

void AvPanel::OnTransferEnded(AvEvent kind) {
    if (!VideoMode() || m_stopping)
        return;
    if (m_state == AV_LIST) {
        FillAvList();
        LayoutAvPanel();
        return;
    }
    if (m_state != AV_UPLOAD && m_state != AV_DOWNLOAD) {
        // The settop went away under the copy: its bar is cleared, nothing follows.
        SetProgress(0, QStringLiteral(" "));
        return;
    }
    const bool upload = m_state == AV_UPLOAD;
    const bool failed = kind == AvEvent::Failed;
    SetProgress(100, QString());
    SetAvState(AV_IDLE);
    SetProgress(0, QStringLiteral(" "));

    // The box's text is fixed; what failed, and on which file, goes to the status line.
    if (failed && m_statusLine)
        m_statusLine(QString::fromStdString(m_mgr.LastFailure()));
    RecordCopy(failed ? TransferResult::Failed : TransferResult::Sent,
               QString::fromStdString(m_mgr.LastFailure()));

    const bool more = upload ? m_uploadDone < m_uploadTotal : m_downloadDone < m_downloadTotal;
    const QString failure =
        upload ? QStringLiteral("Upload Fail.") : QStringLiteral("Download Fail.");
    if (more) {
        // A failed recording does not stop the ones after it.
        if (failed)
            m_window.MessageBox(failure);
        if (upload)
            UploadNextAvFile(true);
        else
            DownloadNextAvFile(true);
        return;
    }
    if (failed)
        m_window.MessageBox(failure);
    else
        m_window.MessageBox(upload ? QStringLiteral("Upload Complete.")
                                   : QStringLiteral("Download Complete."));
    LayoutAvPanel();
    if (!upload) {
        // The settop's free space and list changed with the new recording.
        ReadAvDiskInfo();
        ReloadAvList();
    }
}

void AvPanel::BeginCopy(const std::string& path, bool upload, int number) {
    m_copyPath = path;
    m_copyTarget = upload ? "PC, from recording No. " + std::to_string(number) : "Recordings";
}

void AvPanel::RecordCopy(TransferResult result, const QString& reason) {
    if (!m_history)
        return;
    std::string why;
    if (result != TransferResult::Sent)
        why = reason.isEmpty() ? "The copy failed" : reason.toStdString();
    m_history->add(FileEntry(m_copyPath, m_copyTarget, result, why));
}

void AvPanel::StopAndWait() {
    m_stopping = true;
    bool uploadCancelled = false;
    while (Busy()) {
        // Each cancel acts only in its stream step; before it, the step runs to its end.
        if (!uploadCancelled && m_mgr.Phase() == AvPhase::UploadStream)
            uploadCancelled = m_mgr.CancelUpload();
        else if (m_mgr.Phase() == AvPhase::DownloadStream)
            m_mgr.CancelDownload();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace revazavu
