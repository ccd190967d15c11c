// The job buttons of the lower region and the Download button, handed to the download engine,
// and the window as the engine's front end: what a batch shows while it runs and when it ends.

#include "app/CDownloaderDlg.h"

#include "browser/CShellTreeCtrl.h"
#include "jobs/FileClassifier.h"
#include "jobs/FileDescription.h"
#include "media/Mp3File.h"

#include <QTimer>

namespace revazavu {

// Forwards the job buttons and the Download button to m_engine, then copies the window's members
// back into its controls. It also answers the engine's callbacks while a batch runs. batchStarted
// disables Refresh, and batchEnded enables it again. fileTakenUp shows each file as the batch
// reaches it, using the same per-kind panel set-up as a selection in the folder tree. statusRead
// shows the settop's disk and counter. Timed steps asked for through runAfter are dropped once the
// window is closing.
void CDownloaderDlg::RunSingleJob(JobType type) {
    if (m_closing)
        return;
    m_engine.startSingleJob(type);
    UpdateData(false);
}

void CDownloaderDlg::OnMp3Download() {
    RunSingleJob(JobType::Mp3);
}

void CDownloaderDlg::OnProgramDown() {
    RunSingleJob(JobType::Program);
}

void CDownloaderDlg::OnDatabaseDown() {
    RunSingleJob(JobType::Database);
}

void CDownloaderDlg::OnBackgroundDown() {
    RunSingleJob(JobType::Background);
}

void CDownloaderDlg::OnMpegDownload() {
    RunSingleJob(JobType::Mpeg);
}

void CDownloaderDlg::OnPhotoDown() {
    RunSingleJob(JobType::Photo);
}

void CDownloaderDlg::OnDemoDown() {
    RunSingleJob(JobType::Demo);
}

void CDownloaderDlg::OnDvdDown() {
    RunSingleJob(JobType::Dvd);
}

void CDownloaderDlg::OnDownload() {
    if (m_closing)
        return;
    // Download sends the paths selected in the folder tree. An empty selection gives an empty
    // vector, and the engine decides what that means.
    m_engine.pressDownload(SelectedPaths());
    UpdateData(false);
}

std::vector<std::string> CDownloaderDlg::SelectedPaths() const {
    std::vector<std::string> paths;
    CShellTreeCtrl* folderTree = tree();
    // Walks the tree's selection from the first selected item through each next one, until the
    // tree returns null.
    for (QTreeWidgetItem* item = folderTree->GetFirstSelectedItem(); item;
         item = folderTree->GetNextSelectedItem(item))
        paths.push_back(folderTree->GetItemPath(item).toStdString());
    return paths;
}

// ---- EngineHost

void CDownloaderDlg::runAfter(std::chrono::milliseconds delay, std::function<void()> step) {
    // A step whose delay ends after Exit was pressed never runs, so no engine step touches a
    // closing window.
    QTimer::singleShot(delay, this, [this, step = std::move(step)] {
        if (!m_closing)
            step();
    });
}

bool CDownloaderDlg::collectInputs() {
    // UpdateData(true) copies the controls into the members; its result tells the engine whether
    // the inputs could be taken.
    return UpdateData(true);
}

void CDownloaderDlg::batchStarted() {
    EnableControl(IDC_REFRESH, false);
}

void CDownloaderDlg::fileTakenUp(const FileDescription& file) {
    const QString path = QString::fromStdString(file.path);
    SetControlText(IDC_PATH, path);
    const QString dir = QString::fromStdString(std::string(FolderOf(file.path)));
    // A file that cannot be sent is recorded as no kind, so painting and sending treat it as
    // nothing selected.
    m_state.fileKind = file.sendable() ? file.kind : KIND_NONE;
    m_state.fwHeader = file.fwHeader;

    // Branches on file.kind rather than the stored kind, so an MP3 that cannot be sent still shows
    // its facts.
    if (file.kind == KIND_MP3) {
        SetTagPanel(false);
        StoreLastDir(dir);
        m_state.selDir = dir.toStdString();
        EnableControl(IDC_TAG_SAVE, true);
        EnableControl(IDC_TAG_REMOVE, true);
        EnableControl(IDC_MP3_PLAY, false);
        ShowSongFacts(file);
    } else if (file.kind == KIND_PICTURE) {
        // The texts typed for the photo stay: the job sends them with the picture.
        SetTagPanel(true);
        StoreLastDir(dir);
        if (m_preview.LoadFile(file.path))
            m_state.previewZoom = CPreviewPicture::FitFactor(m_preview.GetSize());
    } else {
        // Other kinds clear the song panel. Only a recognised kind stores its folder, and firmware
        // switches the tag panel to its MP3 form.
        ClearSongPanel();
        if (file.kind != KIND_NONE) {
            StoreLastDir(dir);
            if (file.kind == KIND_FIRMWARE)
                SetTagPanel(false);
        }
    }
    m_state.selPath = file.path;
    UpdateData(false);
    update();
}

void CDownloaderDlg::ShowSongFacts(const FileDescription& file) {
    const Mp3Facts& mp3 = *file.mp3;
    m_strInfo[0] = QStringLiteral("Size : %1 bytes").arg(file.length);
    // Shows whole seconds, whereas a tree selection shows minutes and seconds.
    m_strInfo[1] = QStringLiteral("Length : %1 seconds").arg(mp3.seconds);
    m_strInfo[2] = QStringLiteral("Bitrate : %1 BPS").arg(mp3.bitrate);
    m_strInfo[3] = QStringLiteral("Sampling Rate : %1 Hz").arg(mp3.sampleRate);
    m_state.selSeconds = mp3.seconds;
    TakeUpSongTag(mp3.tagKind, mp3.tag);
}

void CDownloaderDlg::statusRead() {
    // The disk display and the target's counter are set before the members are copied to the
    // controls.
    UpdateDiskDisplay();
    UpdateCounter(true);
    UpdateData(false);
}

void CDownloaderDlg::batchEnded(const BatchSummary& summary) {
    EnableControl(IDC_REFRESH, true);
    // Takes the status text the batch left in the control, so the copy that follows writes it back
    // rather than an older one.
    m_strStatus = ControlText(IDC_STATUS);
    UpdateData(false);
    // Each file that was not sent had its own box; the end says how many were.
    if (summary.sent > 0)
        QueueMessageBox(QString::fromStdString(summary.completionText()));
}

} // namespace revazavu
