#include "app/StatusPanel.h"

#include "app/AvPanel.h"
#include "app/ControlIds.h"
#include "app/SelectionPanel.h"
#include "engine/DownloadEngine.h"
#include "jobs/FileClassifier.h"
#include "widgets/CTextProgressCtrl.h"

#include <QComboBox>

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

StatusPanel::StatusPanel(ControlRegistry& controls, DownloadEngine& engine,
                         const SelectionPanel& selection, AvPanel& av, WindowServices& window)
    : m_controls(controls), m_engine(engine), m_selection(selection), m_av(av), m_window(window) {}

void StatusPanel::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_status = m_controls.ControlText(IDC_STATUS);
        m_counter = m_controls.ControlText(IDC_COUNTER);
        return;
    }
    m_controls.SetControlText(IDC_STATUS, m_status);
    m_controls.SetControlText(IDC_COUNTER, m_counter);
}

void StatusPanel::SetStatusText(const QString& text) {
    m_status = text;
    m_controls.SetControlText(IDC_STATUS, text);
}

void StatusPanel::OnTick() {
    LinkMonitor& monitor = m_engine.monitor();
    int32_t state = monitor.linkState.load();
    bool confirmStep = true;
    switch (state) {
    case ST_NOT_CONNECTED: {
        // A settop that is there but may not be opened is not "not connected": say why.
        const std::string problem = monitor.linkProblem.get();
        m_status =
            problem == " " ? QStringLiteral("STB Not Connected") : QString::fromStdString(problem);
        m_av.SetAvState(AvPanel::AV_ABSENT);
        m_av.LayoutAvPanel();
        break;
    }
    case ST_CONNECTED: {
        m_status = QStringLiteral("STB Connected");
        m_window.UpdateData(false);
        const bool arrived = m_av.State() == AvPanel::AV_ABSENT;
        const bool arrivedInVideoMode = m_av.VideoMode() && arrived;
        // Only an arrival makes the panel idle: a copy running when the reader re-opens its
        // pipe keeps its Cancel button and its locked list.
        if (arrived)
            m_av.SetAvState(AvPanel::AV_IDLE);
        m_av.LayoutAvPanel();
        if (arrivedInVideoMode) {
            m_av.ReadAvDiskInfo();
            m_av.ReloadAvList();
        }
        break;
    }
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
        // Sending is allowed once the status is in: the jobs check the disk's free space and
        // the model. Until then the buttons the connected layout enabled wait.
        m_sendingWaitsForStatus = true;
        m_controls.EnableControl(IDC_REFRESH, false);
        m_controls.EnableControl(IDC_DOWNLOAD, false);
        OnRefresh();
        monitor.linkState.compare_exchange_strong(link, ST_IDLE);
    } else if (confirm < 2 || (confirm == 2 && link != ST_CONNECTED) ||
               (confirm > 2 && link == ST_NOT_CONNECTED)) {
        for (int control : {IDC_MP3_PLAY, IDC_REFRESH, IDC_DOWNLOAD})
            m_controls.EnableControl(control, false);
        auto* bar = m_controls.controlAs<CTextProgressCtrl>(IDC_FREE_SPACE);
        bar->SetPos(0);
        bar->SetWindowText(QStringLiteral(" "));
        m_sendingWaitsForStatus = false;
        if (link == ST_NOT_CONNECTED)
            monitor.linkConfirm = 0;
    }
    UpdateCounter(false);
}

void StatusPanel::OnRefresh() {
    // A request while one is under way is dropped: that one's reply serves both.
    m_engine.requestSettopStatus([this](DownloadEngine::StatusStep take) {
        m_window.RunOnUiThread([this, take = std::move(take)] { StatusReplied(take()); });
    });
}

void StatusPanel::StatusReplied(uint32_t count) {
    if (m_sendingWaitsForStatus && m_engine.monitor().linkConfirm == 3) {
        m_sendingWaitsForStatus = false;
        m_controls.EnableControl(IDC_REFRESH, true);
        m_controls.EnableControl(IDC_DOWNLOAD, true);
    }
    if (count != 0)
        m_window.UpdateData(false);
}

uint32_t StatusPanel::ReadSettopStatus() {
    // The engine reads the block into its inputs and calls back StatusRead() to show it.
    return m_engine.readSettopStatus();
}

uint32_t StatusPanel::NotifyDownloadDone() {
    const uint32_t count = m_engine.notifyDownloadDone();
    m_window.UpdateData(false);
    return count;
}

void StatusPanel::StatusRead() {
    UpdateDiskDisplay();
    UpdateCounter(true);
    m_window.UpdateData(false);
}

void StatusPanel::UpdateCounter(bool fromTarget) {
    DownloaderState& state = m_engine.state();
    if (fromTarget) {
        const int target = SelectedTarget(m_controls.controlAs<QComboBox>(IDC_TARGET));
        if (target >= 0 && target < int(state.favSongs.size())) {
            state.context.curSongs = state.favSongs[size_t(target)];
            state.context.curPhotos = state.albumPhotos[size_t(target)];
        }
    }
    const int count = m_selection.PhotoMode() ? state.context.curPhotos : state.context.curSongs;
    m_counter = QString::asprintf(" %4d / %d", count, kSongLimit);
    if (m_av.VideoMode()) {
        m_counter = QString::asprintf(" %4d / %d", m_av.AvFileCount(), kAvFileLimit);
        auto* bar = m_controls.controlAs<CTextProgressCtrl>(IDC_FREE_SPACE);
        bar->SetRange(0, 100);
        bar->SetShowText(true);
        const auto& disk = m_av.DiskInfo();
        bar->SetWindowText(disk[0] ? RemainText(disk[1], disk[0]) : RemainText(0, 0));
    }
}

void StatusPanel::ShowSelectionCount(int fileKind) {
    const DownloaderState& state = m_engine.state();
    if (fileKind == KIND_MP3) {
        m_counter = QString::asprintf(" %4d / %d", int(state.context.curSongs), kSongLimit);
    } else if (fileKind == KIND_PICTURE) {
        m_counter = QString::asprintf(" %4d ", int(state.context.curPhotos));
        if (m_av.VideoMode())
            UpdateCounter(false);
    }
}

void StatusPanel::UpdateDiskDisplay() {
    const DownloaderState& state = m_engine.state();
    auto* bar = m_controls.controlAs<CTextProgressCtrl>(IDC_FREE_SPACE);
    // The used share; a settop that reports more free than total space shows none used.
    const uint64_t used = state.totalMB > state.freeMB ? state.totalMB - state.freeMB : 0;
    bar->SetPos(state.totalMB ? int(used * 100 / state.totalMB) : 0);
    bar->SetWindowText(RemainText(state.freeMB, state.totalMB));
}

void StatusPanel::OnTargetChange() {
    UpdateCounter(true);
    m_window.UpdateData(false);
}

} // namespace revazavu
