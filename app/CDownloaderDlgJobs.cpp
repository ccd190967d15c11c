// The job buttons of the lower region, and the dispatcher behind the Download button: it
// sends every file selected in the folder tree, one after the other, each by the job of its
// kind. The timer calls it again after each file that arrived.

#include "app/CDownloaderDlg.h"

#include "browser/CShellTreeCtrl.h"
#include "jobs/DownloadJobs.h"
#include "jobs/FileClassifier.h"
#include "jobs/LinkMonitor.h"
#include "jobs/StreamWorker.h"
#include "media/Mp3File.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace revazavu {
namespace {

// The pause between two files of a batch, which gives the settop time to file the last one.
constexpr int kPauseBetweenFilesMs = 200;

// Keeps the window painting while the picture converter runs; clicks wait until it is done.
void PaintWhileWaiting() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool CDownloaderDlg::RunSingleJob(const std::function<bool()>& job) {
    if (!UpdateData(true))
        return false;
    const bool started = job();
    UpdateData(false);
    return started;
}

void CDownloaderDlg::OnMp3Download() {
    RunSingleJob([this] { return Mp3Job(m_state); });
}

void CDownloaderDlg::OnProgramDown() {
    RunSingleJob([this] { return ProgramJob(m_state); });
}

void CDownloaderDlg::OnDatabaseDown() {
    RunSingleJob([this] { return DatabaseJob(m_state); });
}

void CDownloaderDlg::OnBackgroundDown() {
    RunSingleJob([this] { return BackgroundDownload(m_state, PaintWhileWaiting); });
}

void CDownloaderDlg::OnMpegDownload() {
    RunSingleJob([this] { return MpegDownload(m_state); });
}

void CDownloaderDlg::OnPhotoDown() {
    RunSingleJob([this] { return PhotoDownload(m_state, PaintWhileWaiting); });
}

void CDownloaderDlg::OnDemoDown() {
    RunSingleJob([this] { return DemoJob(m_state); });
}

void CDownloaderDlg::OnDvdDown() {
    RunSingleJob([this] { return DvdJob(m_state); });
}

void CDownloaderDlg::OnDownload() {
    if (UpdateData(true))
        DispatchNextFile(false);
}

void CDownloaderDlg::CompleteBatch() {
    m_state.queueIndex = 0;
    EnableControl(IDC_DOWNLOAD, true);
    SetControlText(IDC_DOWNLOAD, QStringLiteral("Download"));
    EnableControl(IDC_TREE, true);
    OnRefresh();
    NotifyDownloadDone();
    MessageBox(QStringLiteral("Download Completed"));
}

int CDownloaderDlg::EndDispatch(int result) {
    EnableControl(IDC_TREE, true);
    EnableControl(IDC_DOWNLOAD, true);
    return result;
}

int CDownloaderDlg::RefuseBatch(const QString& text) {
    MessageBox(text);
    m_state.queueIndex = 0;
    SetControlText(IDC_DOWNLOAD, QStringLiteral("Download"));
    return EndDispatch(0);
}

int CDownloaderDlg::DispatchNextFile(bool fromTimer) {
    if (m_dispatchPending)
        return 1; // the next file is already on its way
    EnableControl(IDC_DOWNLOAD, false);
    SetControlText(IDC_DOWNLOAD, QStringLiteral("Download"));
    EnableControl(IDC_REFRESH, false);
    EnableControl(IDC_TREE, false);
    m_strStatus = QStringLiteral("Download");
    SetControlText(IDC_STATUS, m_strStatus);

    CShellTreeCtrl* folderTree = tree();
    QTreeWidgetItem* item = nullptr;
    if (m_state.queueIndex == 0)
        item = folderTree->GetFirstSelectedItem();
    else if (QTreeWidgetItem* last = folderTree->itemFromIndex(m_queueItem))
        item = folderTree->GetNextSelectedItem(last); // gone with a rebuilt tree: batch ends
    m_queueItem =
        item ? QPersistentModelIndex(folderTree->indexFromItem(item)) : QPersistentModelIndex();

    // A press while a song or picture is on its way is "STOP": this file ends the batch.
    if (m_state.context.monitor.jobKind == JOB_MP3 ||
        m_state.context.monitor.jobKind == JOB_PICTURE) {
        m_state.queueIndex = -1;
        return EndDispatch(0);
    }
    if (!item || m_state.queueIndex == -1) {
        m_state.queueIndex = 0;
        SetControlText(IDC_DOWNLOAD, QStringLiteral("Download"));
        m_strStatus = QStringLiteral("Download Complete");
        SetControlText(IDC_STATUS, m_strStatus);
        return EndDispatch(0);
    }

    OnRefresh();
    if (m_state.queueIndex == 0)
        return TakeUpQueuedFile(folderTree->GetItemPath(item));
    // The pause runs on a timer, so the window stays responsive through it.
    m_dispatchPending = true;
    const QString path = folderTree->GetItemPath(item);
    QTimer::singleShot(kPauseBetweenFilesMs, this, [this, path, fromTimer] {
        m_dispatchPending = false;
        // Called from the timer, nothing left to send finishes the batch as the timer would.
        if (TakeUpQueuedFile(path) == 0 && fromTimer)
            CompleteBatch();
    });
    return 1;
}

int CDownloaderDlg::TakeUpQueuedFile(const QString& path) {
    m_state.selPath = path.toStdString();
    SetControlText(IDC_PATH, path);

    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_state.selPath, ec))
        return EndDispatch(0);
    const uint64_t length = std::filesystem::file_size(m_state.selPath, ec);
    QFile probe(path);
    if (ec || !probe.open(QIODevice::ReadOnly))
        return EndDispatch(0);
    probe.close();
    if (length == 0) {
        MessageBox(QStringLiteral(" download file size is zero"));
        return EndDispatch(0);
    }

    const QString dir = QString::fromStdString(std::string(FolderOf(m_state.selPath)));
    CMp3File mp3(m_state.selPath, this);
    ++m_state.queueIndex;
    m_state.fileKind = KIND_NONE;

    if (mp3.m_bRead) {
        SetTagPanel(false);
        StoreLastDir(dir);
        m_state.fileKind = KIND_MP3;
        EnableControl(IDC_TAG_SAVE, true);
        EnableControl(IDC_TAG_REMOVE, true);
        EnableControl(IDC_MP3_PLAY, false);
        EnableControl(IDC_REFRESH, true);
        EnableControl(IDC_DOWNLOAD, true);
        m_state.selDir = dir.toStdString();
        m_strInfo[0] = QStringLiteral("Size : %1 bytes").arg(length);
        m_strInfo[1] = QStringLiteral("Length : %1 seconds").arg(mp3.m_nSeconds);
        m_strInfo[2] = QStringLiteral("Bitrate : %1 BPS").arg(mp3.m_nBitrate);
        m_strInfo[3] = QStringLiteral("Sampling Rate : %1 Hz").arg(mp3.m_nSampleRate);
        m_state.selSeconds = mp3.m_nSeconds;
        TakeUpSongTag(mp3);
        UpdateData(false);
    } else {
        ClearSongPanel();
    }

    if (IsFirmwareCandidate(m_state.selPath)) {
        StoreLastDir(dir);
        m_state.fwHeader = {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return EndDispatch(0);
        file.read(reinterpret_cast<char*>(m_state.fwHeader.data()),
                  qint64(m_state.fwHeader.size()));
        if (HasFirmwareSignature(m_state.fwHeader)) {
            m_state.fileKind = KIND_FIRMWARE;
            EnableControl(IDC_REFRESH, true);
            SetTagPanel(false);
        }
    } else {
        m_state.fwHeader = {};
    }

    if (IsPictureName(m_state.selPath)) {
        SetTagPanel(true);
        StoreLastDir(dir);
        if (!m_preview.LoadFile(m_state.selPath))
            return EndDispatch(0);
        m_state.fileKind = KIND_PICTURE;
        EnableControl(IDC_REFRESH, true);
        EnableControl(IDC_DOWNLOAD, true);
        m_state.previewZoom = CPreviewPicture::FitFactor(m_preview.GetSize());
    }
    if (IsMpegName(m_state.selPath) || IsDvdName(m_state.selPath)) {
        StoreLastDir(dir);
        m_state.fileKind = IsMpegName(m_state.selPath) ? KIND_MPEG : KIND_DVD;
        EnableControl(IDC_REFRESH, true);
        EnableControl(IDC_DOWNLOAD, true);
        update();
    }

    const uint64_t freeBytes = uint64_t(m_state.freeMB) << 20;
    bool started = true;
    switch (m_state.fileKind) {
    case KIND_MP3:
        if (m_state.context.curSongs + 1u > MAX_FILES_PER_TARGET)
            return RefuseBatch(QStringLiteral(" MP3 file number is full"));
        if (length > freeBytes)
            return RefuseBatch(QStringLiteral(" MP3 file is full"));
        if (m_state.targetIndex < 0)
            return RefuseBatch(QStringLiteral(" Choose the favourite list to send to"));
        EnableControl(IDC_DOWNLOAD, true);
        SetControlText(IDC_DOWNLOAD, QStringLiteral("STOP"));
        m_state.context.monitor.linkState = ST_STARTING;
        started = Mp3Job(m_state);
        break;
    case KIND_FIRMWARE:
        m_state.context.monitor.linkState = ST_STARTING;
        started = ProgramJob(m_state);
        break;
    case KIND_PICTURE:
        if (m_state.context.curPhotos + 1u > MAX_FILES_PER_TARGET)
            return RefuseBatch(QStringLiteral(" Photo Album Data is full"));
        if (length > freeBytes)
            return RefuseBatch(QStringLiteral(" Photo Album file is full"));
        if (m_state.targetIndex < 0)
            return RefuseBatch(QStringLiteral(" Choose the album or background slot to send to"));
        EnableControl(IDC_DOWNLOAD, true);
        SetControlText(IDC_DOWNLOAD, QStringLiteral("STOP"));
        m_state.context.monitor.linkState = ST_STARTING;
        started = m_state.backgroundChecked ? BackgroundDownload(m_state, PaintWhileWaiting)
                                            : PhotoDownload(m_state, PaintWhileWaiting);
        break;
    case KIND_MPEG:
        m_state.context.monitor.linkState = ST_STARTING;
        started = MpegDownload(m_state);
        break;
    case KIND_DVD:
        m_state.context.monitor.linkState = ST_STARTING;
        started = DvdJob(m_state);
        break;
    default:
        EnableControl(IDC_REFRESH, true);
        EnableControl(IDC_DOWNLOAD, true);
        m_state.context.monitor.linkState = ST_IDLE;
        break;
    }
    // A job that refused (its box said why) leaves the batch at this file. A song or picture
    // left the button as "STOP", which goes on with the next file; the other jobs had it
    // disabled, which would leave nothing to press.
    if (!started && m_state.fileKind != KIND_MP3 && m_state.fileKind != KIND_PICTURE)
        EnableControl(IDC_DOWNLOAD, true);
    UpdateData(false);
    return 1;
}

} // namespace revazavu
