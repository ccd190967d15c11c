#pragma once
// The program's only main window. It creates every control from the template tables
// (ControlTemplate.h) into one registry, and composes the panels that own the rest: the
// selection panel and tag editor, the status panel, the job buttons, the Video-mode panel and
// the endpoint test panel. Texts live in the panels and reach the controls in one step
// (UpdateData(false)) and come back in one step (UpdateData(true)).
//
// The window is the front end of the download engine (EngineHost): the engine owns the inputs
// the jobs read, and tells the window what the jobs, the streaming worker and the settop event
// reader report. Those calls may come from any thread; a call from another thread is queued
// onto the window's own thread and never waits for the user.

#include "app/AvPanel.h"
#include "app/ControlIds.h"
#include "app/ControlRegistry.h"
#include "app/FileDrop.h"
#include "app/HistoryDialog.h"
#include "app/JobButtons.h"
#include "app/LinkWatcher.h"
#include "app/ProgressFigures.h"
#include "app/SelectionPanel.h"
#include "app/StatusPanel.h"
#include "app/TestPanel.h"
#include "app/WindowServices.h"
#include "engine/DownloadEngine.h"
#include "media/MediaUi.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace revazavu {

class CShellTreeCtrl;
class CTextProgressCtrl;

class CDownloaderDlg : public QDialog, public EngineHost, public MediaUi, public WindowServices {
    Q_OBJECT
public:
    static constexpr int STATUS_TIMER = 1;
    static constexpr int STATUS_PERIOD_MS = 500;
    // Sizes of the template in dialog units.
    static constexpr int TEMPLATE_WIDTH = 351;
    static constexpr int TEMPLATE_HEIGHT = 620;

    // Creates every control and panel and initialises the window: timer 1 runs and the settop
    // event reader is started. The window is collapsed and not yet shown.
    explicit CDownloaderDlg(QWidget* parent = nullptr);
    ~CDownloaderDlg() override;

    // ---- Controls
    QWidget* control(int id) const { return m_controls.control(id); }
    template <typename T> T* controlAs(int id) const { return m_controls.controlAs<T>(id); }
    QList<int> controlIds() const { return m_controls.ids(); }
    CShellTreeCtrl* tree() const;
    CTextProgressCtrl* progressBar(int id) const;
    // On screen a control is enabled only while it also lies inside the window (the collapsed
    // window disables the lower region without forgetting what the logic wants).
    void EnableControl(int id, bool enable) { m_controls.EnableControl(id, enable); }
    bool ControlWanted(int id) const { return m_controls.ControlWanted(id); }
    void ShowControl(int id, bool show) { m_controls.ShowControl(id, show); }
    void SetControlText(int id, const QString& text) { m_controls.SetControlText(id, text); }
    QString ControlText(int id) const { return m_controls.ControlText(id); }

    // ---- The engine and the panels
    DownloadEngine& engine() { return m_engine; }
    SelectionPanel& selection() { return m_selection; }
    AvPanel& av() { return *m_av; }
    StatusPanel& status() { return *m_status; }
    JobButtons& jobs() { return *m_jobs; }
    TestPanel& tests() { return m_tests; }
    ProgressFigures& figures() { return *m_figures; }
    // The transfer history, open or not yet made.
    HistoryDialog* historyDialog() const { return m_historyDialog; }
    LinkWatcher& linkWatcher() { return *m_linkWatcher; }

    // ---- WindowServices
    bool UpdateData(bool saveAndValidate = true) override;
    int MessageBox(const QString& text) override;
    void QueueMessageBox(const QString& text) override;
    void Repaint() override { update(); }
    bool TransferRunning() const override;
    void RunOnUiThread(std::function<void()> action) override;

    // ---- Regions
    void LayoutRegions(bool expanded);
    QSize FullSize() const { return m_fullSize; }
    QSize CollapsedSize() const { return m_collapsedSize; }
    void OnExpand();
    bool IsExpanded() const { return m_expanded; }

    // ---- What the window wires between its panels
    void OnTimer(int id);
    QTimer& statusTimer() { return m_timer; }
    void OnTreeSelChanged(const QString& path);
    void OnModeChange();
    // Exit, Escape and the close box: ends the window at once, or after the running workers
    // have stopped (a transfer stops without a word; the window stays responsive meanwhile).
    void OnCancel();
    void OnSysCommand(int id);
    // "History..." in the context menu and Ctrl+H: the transfer history, beside the window.
    void OnHistory();
    // Restores the window if minimised and brings it and its open pop-up to the front.
    void BringToFront();
    // The settop event reader reported the settop arrived or left: while the status timer
    // runs, its tick comes now instead of up to 500 ms later.
    void OnLinkReported();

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
    bool collectInputs() override { return UpdateData(true); }
    void batchStarted() override { m_jobs->BatchStarted(); }
    void fileTakenUp(const FileDescription& file) override;
    void statusRead() override { m_status->StatusRead(); }
    void batchEnded(const BatchSummary& summary) override { m_jobs->BatchEnded(summary); }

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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void CreateControls();
    void FillTemplateItems();
    void ConnectControls();
    void OnInitDialog();
    void CentreWindow();
    void ShowNextQueuedMessage();
    void AcceptFileDrops();

    QIcon m_icon;
    ControlRegistry m_controls{*this};
    // The engine owns the inputs the jobs read (the selected file, the settop's figures, the
    // tag texts, the target) and the threads; it must outlive nothing that reports to it.
    DownloadEngine m_engine{*this};
    SelectionPanel m_selection{m_controls, m_engine.state(), *this, *this};
    // Made once the folder tree exists.
    std::unique_ptr<AvPanel> m_av;
    std::unique_ptr<StatusPanel> m_status;
    std::unique_ptr<JobButtons> m_jobs;
    TestPanel m_tests{m_controls, *this, m_engine.state().downloadSlot};
    std::unique_ptr<ProgressFigures> m_figures;
    QPointer<HistoryDialog> m_historyDialog;
    std::unique_ptr<FileDrop> m_drop;
    // After the engine: it stops listening to the engine's event reader before the engine goes.
    std::unique_ptr<LinkWatcher> m_linkWatcher;

    bool m_expanded = false;
    QSize m_fullSize;
    QSize m_collapsedSize;
    QTimer m_timer;
    std::thread m_closingThread;
    std::deque<QString> m_queuedMessages;
    bool m_queuedMessageOpen = false;
    // Exit was pressed: nothing more is shown, the workers are being stopped.
    std::atomic<bool> m_closing{false};
};

// The window's caption and the title of its message boxes.
inline constexpr const char* APP_TITLE = "REVAZAVU USB Downloader";

} // namespace revazavu
