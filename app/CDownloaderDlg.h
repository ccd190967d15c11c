#pragma once
// The program's only main window: every control of the program and, as members, the state
// that the status panel, the selection panel and the download jobs share. The controls come
// from the template tables (ControlTemplate.h) and are found by their ids; texts live in members
// and reach the controls in one step (UpdateData(false)) and come back in one step
// (UpdateData(true)).
//
// The window is the front end of the download engine (EngineHost): it copies its controls
// into the engine's inputs, hands the Download and job buttons to the engine, and shows what
// the engine, the jobs, the streaming worker and the settop event reader report. Those calls
// may come from any thread; a call from another thread is queued onto the window's own thread
// and never waits for the user.

#include "app/ControlIds.h"
#include "engine/DownloadEngine.h"
#include "jobs/WorkerParams.h"
#include "media/MediaUi.h"
#include "media/PreviewPicture.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QSize>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>

class QRect;

namespace revazavu {

class CMp3File;
struct Id3v1Tag;
class CPathLabel;
class CShellTreeCtrl;
class CTextProgressCtrl;

// The texts and check states of the endpoint test panel, bound to its controls.
struct TestPanelTexts {
    QString printSize = QStringLiteral("5120"); // 1002
    QString scanSize = QStringLiteral("5120");  // 1005
    QString loopSize = QStringLiteral("5120");  // 1016
    QString repeat = QStringLiteral("-1");      // 1017
    std::array<QString, 8> figures;             // 1006..1013
    QString keyPressed;                         // 1018
    QString passed, failed, compared;           // 1025..1027
    std::array<bool, 4> leds{};                 // D1..D4, 1019..1022
};

class CDownloaderDlg : public QDialog, public EngineHost, public MediaUi {
    Q_OBJECT
public:
    static constexpr int STATUS_TIMER = 1;
    static constexpr int STATUS_PERIOD_MS = 500;
    // Sizes of the template in dialog units: the whole window, and where the lower region
    // begins (the divider's top).
    static constexpr int TEMPLATE_WIDTH = 351;
    static constexpr int TEMPLATE_HEIGHT = 620;

    // Creates every control, sets the members' defaults and initialises the window: timer 1
    // runs and the settop event reader is started. The window is collapsed and not yet shown.
    explicit CDownloaderDlg(QWidget* parent = nullptr);
    ~CDownloaderDlg() override;

    // ---- Controls
    QWidget* control(int id) const { return m_controls.value(id, nullptr); }
    template <typename T> T* controlAs(int id) const { return qobject_cast<T*>(control(id)); }
    QList<int> controlIds() const { return m_controls.keys(); }
    CShellTreeCtrl* tree() const;
    CTextProgressCtrl* progressBar(int id) const;
    // Enables or disables a control as the window's logic wants it. On screen a control is
    // enabled only while it also lies inside the window (the collapsed window disables the
    // lower region without forgetting what the logic wants).
    void EnableControl(int id, bool enable);
    bool ControlWanted(int id) const { return m_wanted.value(id, false); }
    void ShowControl(int id, bool show);
    void SetControlText(int id, const QString& text);
    QString ControlText(int id) const;

    // ---- Members and controls
    // true: controls into members (fails, after the box "Please enter no more than %1
    // characters.", at the first tag field that is too long); false: members into controls.
    bool UpdateData(bool saveAndValidate = true);

    // ---- Regions
    void LayoutRegions(bool expanded);
    QSize FullSize() const { return m_fullSize; }
    QSize CollapsedSize() const { return m_collapsedSize; }

    // ---- The download engine behind the Download and job buttons
    DownloadEngine& engine() { return m_engine; }

    // ---- Status panel and timer
    void OnTimer(int id);
    void OnRefresh();
    // The status block into the members; the byte count of the reply (0 on failure).
    uint32_t ReadSettopStatus();
    uint32_t NotifyDownloadDone();
    // Counter rule; `fromTarget` also takes the two counts of the selected target first.
    void UpdateCounter(bool fromTarget);
    void UpdateDiskDisplay();
    void OnTargetChange();
    void OnModeChange();
    QTimer& statusTimer() { return m_timer; }

    // ---- Selection panel and tag editor
    void OnTreeSelChanged(const QString& path);
    void SetTagPanel(bool photo);
    void OnTagSave();
    void OnTagRemove();
    void OnBackgroundMode();
    void OnAlbumMode();

    // ---- AV panel (mode and layout; its operations come with the AV manager)
    void SetAvMode(int mode);
    void SetAvState(int state);
    void LayoutAvPanel();
    void ReadAvDiskInfo();
    void ReloadAvList();
    void OnAvTreeSelect(const QString& path);
    int AvFileCount() const;

    // ---- Download jobs (filled by the download jobs)
    void OnMp3Download();
    void OnProgramDown();
    void OnDatabaseDown();
    void OnBackgroundDown();
    void OnMpegDownload();
    void OnPhotoDown();
    void OnDemoDown();
    void OnDvdDown();
    void OnDownload();
    // The selected files of the folder tree, in its visible order.
    std::vector<std::string> SelectedPaths() const;

    // ---- Window commands
    void OnExpand();
    bool IsExpanded() const { return m_bExpanded != 0; }
    // Exit, Escape and the close box: ends the window at once, or after the running workers
    // have stopped (they are waited for on a closing thread; the window stays responsive).
    void OnCancel();
    void OnSysCommand(int id);
    // Restores the window if minimised and brings it and its open pop-up to the front.
    void BringToFront();

    // ---- Message boxes: the program's title, a warning icon and one OK button.
    int MessageBox(const QString& text);
    // The same without waiting: the box comes once the boxes before it are closed, so a
    // batch never stops for the user and boxes never pile on each other.
    void QueueMessageBox(const QString& text);

    // ---- DownloaderUi and MediaUi (any thread)
    void setStatusText(const std::string& text) override;
    void refreshDisplay() override;
    void setProgress(int position) override;
    void setProgressText(const std::string& text) override;
    void showMessage(const std::string& text) override;
    void setDownloadCaption(const std::string& caption) override;
    void setDownloadEnabled(bool enabled) override;
    void setTreeEnabled(bool enabled) override;

    // ---- EngineHost (the window's thread)
    void runAfter(std::chrono::milliseconds delay, std::function<void()> step) override;
    bool collectInputs() override;
    void batchStarted() override;
    void fileTakenUp(const FileDescription& file) override;
    void statusRead() override;
    void batchEnded(const BatchSummary& summary) override;

    // ---- Members (the window's shared state)
    QIcon m_hIcon;
    int m_bExpanded = 0;
    CPathLabel* m_pathLabel = nullptr; // draws control 1043
    QString m_strStatus;               // 1048
    QString m_strCounter;              // 1080
    std::array<QString, 4> m_strInfo;  // 1035..1038
    // The engine owns the state the jobs work from: m_strSelPath, m_strSelDir, m_nFileKind,
    // m_nSelSeconds, m_tagImage, m_fwHeader, m_nTotalMB, m_nFreeMB, m_wFavSongs,
    // m_wAlbumPhotos, m_szModel, m_strTempDir, m_dPreviewZoom, the tag texts, the download and
    // reader slots; m_wCurSongs and m_wCurPhotos are the atomics of m_state.context.
    DownloadEngine m_engine{*this};
    DownloaderState& m_state = m_engine.state();
    int m_nTagMode = 2; // 1 photo tag panel, 2 MP3 tag panel
    int m_nAvMode = 0;  // 0 MP3/Photo/Firmware, 1 Video
    int m_nAvState = 0; // 0 not connected, 1 idle, 2 list, 3 upload, 4 download
    int m_nUploadDone = 0, m_nUploadTotal = 0;
    int m_nDownloadDone = 0, m_nDownloadTotal = 0;
    std::array<uint32_t, 4> m_avDiskInfo{};
    std::array<uint8_t, 88> m_avHeader{};
    CPreviewPicture m_preview;
    // The test panel's worker slots (the print test shares m_state.downloadSlot).
    WorkerParams m_scanSlot;
    WorkerParams m_loopbackSlot;
    TestPanelTexts m_testTexts;

signals:
    // Emitted for every message box, just before it is shown.
    void messageShown(const QString& text);
    // Emitted when another start of the program asked this window to come forward.
    void broughtToFront();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void CreateControls();
    void SetTextLimits();
    void FillTemplateItems();
    void ConnectControls();
    void OnInitDialog();
    void CentreWindow();
    QRect PreviewRect() const;
    void RunOnUiThread(std::function<void()> action);
    void SetTagTexts(const QString& title, const QString& artist, const QString& album,
                     const QString& year, const QString& comment);
    void StoreLastDir(const QString& dir);

    // The song's ID3v1 tag into the tag image, the editor's texts and the genre box; all
    // emptied when the song has none.
    void TakeUpSongTag(int tagKind, const Id3v1Tag& tag);
    // A file that is no song: tag buttons off, information lines and tag texts empty (the tag
    // image stays).
    void ClearSongPanel();
    void RunSingleJob(JobType type);
    void ShowNextQueuedMessage();
    // Shows the song facts the batch's analysis found, as the Download button always did.
    void ShowSongFacts(const FileDescription& file);

    std::deque<QString> m_queuedMessages;
    bool m_queuedMessageOpen = false;
    // Exit was pressed: nothing more is shown, the workers are being stopped.
    std::atomic<bool> m_closing{false};
    QHash<int, QWidget*> m_controls;
    QHash<int, bool> m_wanted;
    QSize m_fullSize;
    QSize m_collapsedSize;
    QTimer m_timer;
    std::thread m_closingThread;
    bool m_bLimitMessageOpen = false;
};

// The window's caption and the title of its message boxes.
inline constexpr const char* APP_TITLE = "REVAZAVU USB Downloader";

} // namespace revazavu
