// The connection monitor and status panel: the 500 ms tick over the shared link state, the
// settop status block, the counter and the disk display, and the target and mode selectors.

#include "app/CDownloaderDlg.h"

#include "browser/CShellTreeCtrl.h"
#include "jobs/ControlRequests.h"
#include "jobs/LinkMonitor.h"
#include "jobs/SettopStatus.h"
#include "link/SettopRequests.h"
#include "widgets/CTextProgressCtrl.h"

#include <QComboBox>

#include <array>

namespace revazavu {
namespace {

constexpr int kSongLimit = 500;
constexpr int kAvFileLimit = 2000;

// "%d MB / %d %% Remain" for a disk of `totalMB` with `freeMB` free; no share of an empty
// disk. 64-bit, so no disk size wraps the percentage.
QString RemainText(uint32_t freeMB, uint32_t totalMB) {
    const uint64_t share = totalMB ? uint64_t(freeMB) * 100 / totalMB : 0;
    return QStringLiteral("%1 MB / %2 % Remain").arg(freeMB).arg(share);
}

// Index of the target selector's text among its items; -1 when a typed text matches none.
int SelectedTarget(const QComboBox* target) {
    return target->findText(target->currentText(), Qt::MatchExactly);
}

} // namespace

void CDownloaderDlg::OnTimer(int id) {
    if (id != STATUS_TIMER || m_closing)
        return;
    UpdateData(true);
    // The end-of-job step: a job that ended is acted on once, by the engine; only a running
    // batch goes on with its next file.
    m_engine.tick();

    LinkMonitor& monitor = m_state.context.monitor;
    int32_t state = monitor.linkState.load();
    bool confirmStep = true;
    switch (state) {
    case ST_NOT_CONNECTED:
        m_strStatus = QStringLiteral("STB Not Connected");
        m_nAvState = 0;
        LayoutAvPanel();
        break;
    case ST_CONNECTED:
        m_strStatus = QStringLiteral("STB Connected");
        UpdateData(false);
        if (m_nAvMode == 1 && m_nAvState == 0) {
            m_nAvState = 1;
            LayoutAvPanel();
            ReadAvDiskInfo();
            ReloadAvList();
        } else {
            m_nAvState = 1;
            LayoutAvPanel();
        }
        break;
    case ST_DONE:
    case ST_FAILED:
        // Left for the engine's next tick: its worker has not quite ended yet.
        confirmStep = false;
        break;
    default: // idle, job starting, settop busy: nothing to show here
        monitor.linkState.compare_exchange_strong(state, ST_IDLE);
        confirmStep = false;
        break;
    }

    if (confirmStep) {
        int32_t confirm = monitor.linkConfirm.load();
        if (monitor.linkState.load() == ST_CONNECTED && confirm < 2)
            monitor.linkConfirm.compare_exchange_strong(confirm, confirm + 1);
    }

    // A connection counts once it has been seen on two ticks; only then is the status read
    // and may the user refresh or download.
    const int32_t confirm = monitor.linkConfirm.load();
    int32_t link = monitor.linkState.load();
    if (confirm == 2 && link == ST_CONNECTED) {
        monitor.linkConfirm = 3;
        OnRefresh();
        EnableControl(IDC_REFRESH, true);
        EnableControl(IDC_DOWNLOAD, true);
        monitor.linkState.compare_exchange_strong(link, ST_IDLE);
    } else if (confirm < 2 || (confirm == 2 && link != ST_CONNECTED) ||
               (confirm > 2 && link == ST_NOT_CONNECTED)) {
        for (int control : {IDC_MP3_PLAY, IDC_REFRESH, IDC_DOWNLOAD})
            EnableControl(control, false);
        progressBar(IDC_FREE_SPACE)->SetPos(0);
        progressBar(IDC_FREE_SPACE)->SetWindowText(QStringLiteral(" "));
        if (link == ST_NOT_CONNECTED)
            monitor.linkConfirm = 0;
    }

    UpdateCounter(false);
    UpdateData(false);
}

void CDownloaderDlg::OnRefresh() {
    if (ReadSettopStatus() != 0)
        UpdateData(false);
}

uint32_t CDownloaderDlg::ReadSettopStatus() {
    // The engine reads the block into the inputs and calls statusRead() to show it.
    return m_engine.readSettopStatus();
}

uint32_t CDownloaderDlg::NotifyDownloadDone() {
    const uint32_t count = m_engine.notifyDownloadDone();
    UpdateData(false);
    return count;
}

void CDownloaderDlg::UpdateCounter(bool fromTarget) {
    if (fromTarget) {
        const int target = SelectedTarget(controlAs<QComboBox>(IDC_TARGET));
        if (target >= 0 && target < int(m_state.favSongs.size())) {
            m_state.context.curSongs = m_state.favSongs[size_t(target)];
            m_state.context.curPhotos = m_state.albumPhotos[size_t(target)];
        }
    }
    const int count = m_nTagMode == 1 ? m_state.context.curPhotos : m_state.context.curSongs;
    m_strCounter = QString::asprintf(" %4d / %d", count, kSongLimit);
    if (m_nAvMode == 1) {
        m_strCounter = QString::asprintf(" %4d / %d", AvFileCount(), kAvFileLimit);
        CTextProgressCtrl* bar = progressBar(IDC_FREE_SPACE);
        bar->SetRange(0, 100);
        bar->SetShowText(true);
        bar->SetWindowText(m_avDiskInfo[0] ? RemainText(m_avDiskInfo[1], m_avDiskInfo[0])
                                           : RemainText(0, 0));
    }
}

void CDownloaderDlg::UpdateDiskDisplay() {
    const uint32_t total = m_state.totalMB;
    const uint32_t free = m_state.freeMB;
    CTextProgressCtrl* bar = progressBar(IDC_FREE_SPACE);
    // The used share; a settop that reports more free than total space shows none used.
    const uint64_t used = total > free ? total - free : 0;
    bar->SetPos(total ? int(used * 100 / total) : 0);
    bar->SetWindowText(RemainText(free, total));
}

void CDownloaderDlg::OnTargetChange() {
    UpdateCounter(true);
    UpdateData(false);
}

void CDownloaderDlg::OnModeChange() {
    const auto* mode = controlAs<QComboBox>(IDC_MODE);
    SetAvMode(mode->currentData().toInt());
    tree()->RebuildRoots();
    m_preview.Release();
    SetTagPanel(false);
    if (m_nAvMode == 1) {
        ReadAvDiskInfo();
        ReloadAvList();
    } else {
        UpdateDiskDisplay();
        UpdateData(false);
    }
    LayoutAvPanel();
}

} // namespace revazavu
