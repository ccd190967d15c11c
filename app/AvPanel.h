#pragma once
// The right-hand panel's Video mode: the list of the settop's AV recordings with its Refresh,
// Download, Upload and Cancel buttons, which controls each AV state allows, and the copies of
// recordings between the settop and local ".kvf" files.
//
// The panel owns the AV manager. The manager reports on its own worker thread; the panel
// queues every report onto the window's thread (progress merged to a few updates a second),
// so the worker never waits for the user and the controls are touched by one thread only.

#include "app/ControlRegistry.h"
#include "app/WindowServices.h"
#include "avlink/UsbMgrCtrl.h"
#include "jobs/TransferRate.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace revazavu {

class CShellTreeCtrl;
class SelectionPanel;
class TransferHistory;
enum class TransferResult;
struct DownloaderState;

class AvPanel {
public:
    static constexpr int MEDIA_MODE = 0;
    static constexpr int VIDEO_MODE = 1;
    enum : int { AV_ABSENT = 0, AV_IDLE = 1, AV_LIST = 2, AV_UPLOAD = 3, AV_DOWNLOAD = 4 };
    // Progress reports reach the bar at most this often.
    static constexpr int PROGRESS_INTERVAL_MS = 200;

    // Shows what made a copy fail, naming the file, in the window's status line.
    using StatusLine = std::function<void(const QString& text)>;

    // `state` holds the tag texts that the recording fields show.
    AvPanel(ControlRegistry& controls, CShellTreeCtrl& tree, const SelectionPanel& selection,
            DownloaderState& state, WindowServices& window, StatusLine statusLine = {});
    ~AvPanel();
    AvPanel(const AvPanel&) = delete;
    AvPanel& operator=(const AvPanel&) = delete;

    // The columns of the list and the mode selector's two entries.
    void Initialise();

    void SetAvMode(int mode);
    void SetAvState(int state);
    int Mode() const { return m_mode; }
    int State() const { return m_state; }
    bool VideoMode() const { return m_mode == VIDEO_MODE; }
    void LayoutAvPanel();

    // ---- Buttons and the folder tree
    void OnAvRefresh();
    void OnAvUpload();
    void OnAvDownload();
    void OnAvCancel();
    void OnAvTreeSelect(const QString& path);

    void ReadAvDiskInfo();
    void ReloadAvList();
    void FillAvList();
    void UploadNextAvFile(bool continuing);
    void DownloadNextAvFile(bool continuing);
    void ShowAvFileInfo(const QString& path);

    // The manager's callback: any thread; queues the report to the window's thread.
    void AvTransferCallback(AvEvent kind, int value);

    // Recordings in the list as last read.
    int AvFileCount() const { return m_fileCount; }
    // Capacity and free space of the AV disk in MB (words 0 and 1).
    const std::array<uint32_t, 4>& DiskInfo() const { return m_diskInfo; }
    std::array<uint32_t, 4>& DiskInfo() { return m_diskInfo; }
    CUsbMgrCtrl& Manager() { return m_mgr; }
    // Where each copy's end goes besides its box: the window's transfer history.
    void SetHistory(TransferHistory* history) { m_history = history; }
    // Where the bar's text goes: the window's figures, which add speed and time left.
    void SetBarText(std::function<void(const QString&)> setText) {
        m_setBarText = std::move(setText);
    }
    // Percent, speed and time left of the copy on its way; nothing while none streams.
    std::optional<TransferEstimate> CopyFigures();

    // True while a list or a transfer runs on the manager.
    bool Busy() const { return m_mgr.Operation() != AvOperation::None; }
    // For closing, from any thread: no further transfer is started, the running one is
    // cancelled as soon as its step allows, and the call returns once it has ended.
    void StopAndWait();

private:
    // The reports, on the window's thread.
    void OnTransferEnded(AvEvent kind);
    void OnProgress();
    // Back to idle with the layout redone, after `message` when there is one.
    void Refuse(const QString& message);
    // The busy question before every operation; false after its message.
    bool SettopReady();
    void SetProgress(int percent, const QString& text);
    // The copy that starts, and what became of it, for the history.
    void BeginCopy(const std::string& path, bool upload, int number);
    void RecordCopy(TransferResult result, const QString& reason);

    ControlRegistry& m_controls;
    CShellTreeCtrl& m_tree;
    const SelectionPanel& m_selection;
    DownloaderState& m_texts;
    WindowServices& m_window;
    StatusLine m_statusLine;
    TransferHistory* m_history = nullptr;
    std::function<void(const QString&)> m_setBarText;
    TransferRate m_copyRate;
    uint64_t m_copyRateTotal = 0; // the length m_copyRate measures; 0 before a copy streams
    const std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();
    std::string m_copyPath;
    std::string m_copyTarget;
    int m_mode = MEDIA_MODE;
    int m_state = AV_ABSENT;
    int m_uploadDone = 0, m_uploadTotal = 0;
    int m_downloadDone = 0, m_downloadTotal = 0;
    // The tree paths a download takes, in the tree's order, taken when it starts (the tree
    // may change under a running download; its items may not outlive that).
    QStringList m_downloadPaths;
    int m_fileCount = 0;
    std::array<uint32_t, 4> m_diskInfo{};

    // Reports are queued onto this object; it goes after the manager, whose worker is joined
    // first, and drops what is still queued.
    QObject m_context;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_latestPercent{0};
    std::atomic<bool> m_progressQueued{false};
    std::atomic<int64_t> m_lastProgressMs{0};
    CUsbMgrCtrl m_mgr;
};

} // namespace revazavu
