#pragma once
// The connection monitor and status panel: the status line, the counter of the chosen target,
// the free-space bar, and the 500 ms tick that follows the settop coming and going.

#include "app/ControlRegistry.h"
#include "app/WindowServices.h"

#include <QString>

#include <cstdint>

namespace revazavu {

class AvPanel;
class DownloadEngine;
class SelectionPanel;

class StatusPanel {
public:
    StatusPanel(ControlRegistry& controls, DownloadEngine& engine, const SelectionPanel& selection,
                AvPanel& av, WindowServices& window);

    // The tick after the engine's end-of-job step: connected or not, confirmed on the second
    // tick (then the status is asked for and sending allowed), the counter.
    void OnTick();
    // Asks for the status block without waiting: the reply is shown when it comes (the
    // window's thread never waits on the settop). Dropped while a request is under way.
    void OnRefresh();
    // A status reply (its byte count) was taken into the engine's inputs.
    void StatusReplied(uint32_t count);
    // The status block into the engine's inputs, waiting for it; the byte count of the reply
    // (0 on failure).
    uint32_t ReadSettopStatus();
    uint32_t NotifyDownloadDone();
    // The block was read: the disk bar and the counter follow.
    void StatusRead();
    // Counter rule; `fromTarget` also takes the two counts of the selected target first.
    void UpdateCounter(bool fromTarget);
    void UpdateDiskDisplay();
    // The counter as a selection in the tree leaves it: a song's list " %4d / 500", a
    // picture's album " %4d "; other files leave it alone.
    void ShowSelectionCount(int fileKind);
    void OnTargetChange();

    QString StatusText() const { return m_status; }
    void SetStatusText(const QString& text);
    QString CounterText() const { return m_counter; }

    void UpdateData(bool saveAndValidate);

private:
    ControlRegistry& m_controls;
    DownloadEngine& m_engine;
    const SelectionPanel& m_selection;
    AvPanel& m_av;
    WindowServices& m_window;
    QString m_status;  // 1048
    QString m_counter; // 1080
    // The connection is confirmed: Refresh and Download wait for the first status reply.
    bool m_sendingWaitsForStatus = false;
};

} // namespace revazavu
