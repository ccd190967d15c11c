// Construction, initialisation and closing of the main window, the wiring between its panels,
// and the one step that copies every panel's texts into the controls or back.

#include "app/CDownloaderDlg.h"

#include "app/AccessibleNames.h"
#include "app/AppResources.h"
#include "app/ControlFactory.h"
#include "app/ControlTemplate.h"
#include "app/DialogUnits.h"
#include "browser/CShellTreeCtrl.h"
#include "jobs/Checksum.h"
#include "jobs/StopWorkersAndClose.h"
#include "jobs/WorkDirectory.h"
#include "media/GenreTable.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>

namespace revazavu {

CDownloaderDlg::CDownloaderDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    // A caption with system menu and minimise box, no maximise box, fixed frame; with no
    // parent it is an application window of its own in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    LoadAppResources();
    m_icon = QIcon(QStringLiteral(":/revazavu/revazavu.png"));

    CreateControls();
    NameControls(m_controls);
    m_av =
        std::make_unique<AvPanel>(m_controls, *tree(), m_selection, m_engine.state(), *this,
                                  [this](const QString& text) { m_status->SetStatusText(text); });
    m_status = std::make_unique<StatusPanel>(m_controls, m_engine, m_selection, *m_av, *this);
    m_jobs = std::make_unique<JobButtons>(m_controls, m_engine, *tree(), *this);
    // A Video-mode copy and a download never run at once: whichever streams has the bar.
    m_figures = std::make_unique<ProgressFigures>(*progressBar(IDC_DOWNLOAD_PROGRESS), [this] {
        if (auto copy = m_av->CopyFigures())
            return copy;
        return m_engine.transferFigures();
    });
    m_av->SetBarText([this](const QString& text) { m_figures->SetJobText(text); });
    m_av->SetHistory(&m_engine.history());
    m_engine.history().setListener([this](const HistoryEntry& entry) {
        if (m_historyDialog)
            m_historyDialog->Add(entry);
    });
    // The status line's text gives way to the next tick's; what failed stays in the history.
    control(IDC_STATUS)
        ->setToolTip(
            QStringLiteral("What happened to each file: History... in the window's menu (Ctrl+H)"));
    m_drop = std::make_unique<FileDrop>(m_engine, *tree(), *m_av, *this);
    m_selection.SetTextLimits();
    FillTemplateItems();
    ConnectControls();
    AcceptFileDrops();
    OnInitDialog();
}

CDownloaderDlg::~CDownloaderDlg() {
    m_timer.stop();
    // The workers report through this object: they must be gone before it is, and nothing
    // they still say may reach the user.
    m_closing = true;
    if (m_closingThread.joinable())
        m_closingThread.join();
    // A window deleted without Exit: Exit has recorded the transfer and shut the engine down.
    m_engine.abandon("The window was closed");
    m_tests.StopAll();
    m_engine.shutdown();
}

void CDownloaderDlg::CreateControls() {
    const DialogUnits units(font());
    QButtonGroup* radios = nullptr;
    for (const auto table : {UpperRegionControls(), LowerRegionControls(), TestPanelControls()}) {
        for (const ControlTemplate& entry : table) {
            QWidget* widget = CreateControl(entry, units, this);
            m_controls.add(entry.id, widget);
            if (entry.kind == ControlKind::Radio) {
                if (!radios || (entry.flags & FlagGroupStart))
                    radios = new QButtonGroup(this);
                radios->addButton(static_cast<QRadioButton*>(widget));
            }
        }
    }
    m_fullSize = units.toPixels(QSize(TEMPLATE_WIDTH, TEMPLATE_HEIGHT));
    m_collapsedSize = QSize(m_fullSize.width(), control(IDC_DIVIDER)->geometry().top());
}

// The items the template gives its lists.
void CDownloaderDlg::FillTemplateItems() {
    auto* target = controlAs<QComboBox>(IDC_TARGET);
    for (int i = 1; i <= 8; ++i)
        target->addItem(QStringLiteral("FAV %1").arg(i));
    auto* genre = controlAs<QComboBox>(IDC_GENRE);
    for (const char* name : GenreNames())
        genre->addItem(QString::fromLatin1(name));
    genre->setCurrentIndex(-1);
}

void CDownloaderDlg::ConnectControls() {
    // The buttons that start one thing each, and what they start. "Data (HDD)" and
    // "Data (Flash)" have no action.
    const std::pair<int, std::function<void()>> commands[] = {
        {IDC_DOWNLOAD, [this] { m_jobs->OnDownload(); }},
        {IDC_MP3_DOWNLOAD, [this] { m_jobs->OnMp3Download(); }},
        {IDC_PROGRAM_DOWN, [this] { m_jobs->OnProgramDown(); }},
        {IDC_DATABASE_DOWN, [this] { m_jobs->OnDatabaseDown(); }},
        {IDC_BACKGROUND_DOWN, [this] { m_jobs->OnBackgroundDown(); }},
        {IDC_MPEG_DOWNLOAD, [this] { m_jobs->OnMpegDownload(); }},
        {IDC_PHOTO_DOWN, [this] { m_jobs->OnPhotoDown(); }},
        {IDC_DEMO_DOWN, [this] { m_jobs->OnDemoDown(); }},
        {IDC_DVD_DOWN, [this] { m_jobs->OnDvdDown(); }},
        {IDC_EXPAND, [this] { OnExpand(); }},
        {IDCANCEL, [this] { OnCancel(); }},
        {IDC_TAG_REMOVE, [this] { m_selection.OnTagRemove(); }},
        {IDC_TAG_SAVE, [this] { m_selection.OnTagSave(); }},
        {IDC_BACKGROUND, [this] { m_selection.OnBackgroundMode(); }},
        {IDC_PHOTO_ALBUM, [this] { m_selection.OnAlbumMode(); }},
        {IDC_REFRESH, [this] { m_status->OnRefresh(); }},
        {IDC_AV_REFRESH, [this] { m_av->OnAvRefresh(); }},
        {IDC_AV_UPLOAD, [this] { m_av->OnAvUpload(); }},
        {IDC_AV_DOWNLOAD, [this] { m_av->OnAvDownload(); }},
        {IDC_AV_CANCEL, [this] { m_av->OnAvCancel(); }},
        {IDC_PRINT_START, [this] { m_tests.OnPrintStart(); }},
        {IDC_PRINT_STOP, [this] { m_tests.OnPrintStop(); }},
        {IDC_SCAN_START, [this] { m_tests.OnScanStart(); }},
        {IDC_SCAN_STOP, [this] { m_tests.OnScanStop(); }},
        {IDC_LOOP_START, [this] { m_tests.OnLoopStart(); }},
        {IDC_LOOP_STOP, [this] { m_tests.OnLoopStop(); }},
        {IDC_LED_D1, [this] { m_tests.OnLedClicked(); }},
        {IDC_LED_D1 + 1, [this] { m_tests.OnLedClicked(); }},
        {IDC_LED_D1 + 2, [this] { m_tests.OnLedClicked(); }},
        {IDC_LED_D1 + 3, [this] { m_tests.OnLedClicked(); }},
    };
    for (const auto& [id, action] : commands) {
        // Once Exit is pressed no button starts anything.
        connect(controlAs<QAbstractButton>(id), &QAbstractButton::clicked, this, [this, action] {
            if (!m_closing)
                action();
        });
    }
    // A single click has no handling of its own; a new focus and a double click both run
    // the selection steps.
    connect(tree(), &CShellTreeCtrl::currentPathChanged, this, &CDownloaderDlg::OnTreeSelChanged);
    connect(tree(), &CShellTreeCtrl::currentPathActivated, this, &CDownloaderDlg::OnTreeSelChanged);
    // Only the user's choice counts as a selection change; the program refilling a list
    // does not update the counter.
    connect(controlAs<QComboBox>(IDC_TARGET), &QComboBox::activated, this,
            [this] { m_status->OnTargetChange(); });
    connect(controlAs<QComboBox>(IDC_MODE), &QComboBox::activated, this,
            &CDownloaderDlg::OnModeChange);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(STATUS_TIMER); });
}

bool CDownloaderDlg::TransferRunning() const {
    return m_engine.busy();
}

void CDownloaderDlg::OnInitDialog() {
    UpdateData(false);
    setWindowIcon(m_icon);
    LayoutRegions(m_expanded);

    DownloaderState& state = m_engine.state();
    state.favSongs = {};
    state.albumPhotos = {};
    state.context.curSongs = 0;
    state.context.curPhotos = 0;

    for (int id : {IDC_DOWNLOAD_PROGRESS, IDC_FREE_SPACE}) {
        CTextProgressCtrl* bar = progressBar(id);
        bar->SetRange(0, 100);
        bar->SetShowText(true);
        bar->SetWindowText(QStringLiteral(" "));
    }
    for (int id : {IDC_TAG_SAVE, IDC_TAG_REMOVE, IDC_MP3_PLAY, IDC_REFRESH, IDC_DOWNLOAD})
        EnableControl(id, false);

    controlAs<QRadioButton>(IDC_PHOTO_ALBUM)->setChecked(true);
    controlAs<QRadioButton>(IDC_CROPPING)->setChecked(true);
    controlAs<QComboBox>(IDC_TARGET)->setCurrentIndex(0);
    m_selection.SetTagPanel(false);
    m_tests.Initialise();
    m_av->Initialise();

    m_timer.start(STATUS_PERIOD_MS);
    m_linkWatcher = std::make_unique<LinkWatcher>(m_engine.monitor(), [this] { OnLinkReported(); });
    m_engine.startEventReader();
    state.tempDir = ResolveTempDir(&state.tempDirProblem);
    SharedCrcTable();
    tree()->setFocus();
}

CShellTreeCtrl* CDownloaderDlg::tree() const {
    return controlAs<CShellTreeCtrl>(IDC_TREE);
}

CTextProgressCtrl* CDownloaderDlg::progressBar(int id) const {
    return controlAs<CTextProgressCtrl>(id);
}

bool CDownloaderDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        m_selection.UpdateData(false);
        m_status->UpdateData(false);
        m_tests.UpdateData(false);
        return true;
    }
    // The choices the jobs read. A typed target that matches no item selects none.
    DownloaderState& state = m_engine.state();
    const auto* target = controlAs<QComboBox>(IDC_TARGET);
    state.targetIndex = target->findText(target->currentText(), Qt::MatchExactly);
    state.paddingChecked = controlAs<QRadioButton>(IDC_PADDING)->isChecked();
    state.backgroundChecked = controlAs<QRadioButton>(IDC_BACKGROUND)->isChecked();
    m_tests.UpdateData(true);
    if (!m_selection.UpdateData(true))
        return false;
    m_status->UpdateData(true);
    return true;
}

// ---- Wiring between the panels

void CDownloaderDlg::OnTimer(int id) {
    if (id != STATUS_TIMER || m_closing)
        return;
    UpdateData(true);
    // The end-of-job step: a job that ended is acted on once, by the engine; only a running
    // batch goes on with its next file.
    m_engine.tick();
    m_status->OnTick();
    UpdateData(false);
}

void CDownloaderDlg::OnLinkReported() {
    // A test that steps the ticks itself stops the timer; so does closing.
    if (m_closing || !m_timer.isActive())
        return;
    // The next regular tick comes a full period after this one, so a new connection is still
    // confirmed on a second tick half a second later.
    m_timer.start(STATUS_PERIOD_MS);
    OnTimer(STATUS_TIMER);
}

void CDownloaderDlg::OnTreeSelChanged(const QString& path) {
    m_selection.OnTreeSelChanged(path);
    m_status->ShowSelectionCount(m_engine.state().fileKind);
    if (m_av->VideoMode() && m_av->State() <= AvPanel::AV_IDLE)
        m_av->OnAvTreeSelect(path);
    UpdateData(false);
    update(); // the preview area follows the new selection
}

void CDownloaderDlg::fileTakenUp(const FileDescription& file) {
    m_selection.ShowFile(file);
    UpdateData(false);
    update();
}

void CDownloaderDlg::OnModeChange() {
    const auto* mode = controlAs<QComboBox>(IDC_MODE);
    m_av->SetAvMode(mode->currentData().toInt());
    tree()->RebuildRoots();
    m_selection.ReleasePreview();
    m_selection.SetTagPanel(false);
    if (m_av->VideoMode()) {
        m_av->ReadAvDiskInfo();
        m_av->ReloadAvList();
    } else {
        m_status->UpdateDiskDisplay();
        UpdateData(false);
    }
    m_av->LayoutAvPanel();
}

void CDownloaderDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_av->VideoMode()) {
        QPainter painter(this);
        m_selection.PaintPreview(painter, *this, event->rect());
    }
    // The counter follows the stored counts; the texts reach the controls with the next copy.
    m_status->UpdateCounter(false);
}

// ---- Keyboard and closing

void CDownloaderDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier) {
        OnExpand();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_H && event->modifiers() == Qt::ControlModifier) {
        OnHistory();
        event->accept();
        return;
    }
    // Enter is the dialog's OK command, which this window ignores.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Escape comes back as reject()
}

void CDownloaderDlg::accept() {}

void CDownloaderDlg::reject() {
    OnCancel();
}

void CDownloaderDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    // In Video mode the close box waits until the panel is idle; Exit still closes.
    if (m_av->VideoMode() && m_av->State() != AvPanel::AV_IDLE)
        return;
    OnCancel();
}

void CDownloaderDlg::OnCancel() {
    if (m_closing)
        return; // already closing
    if (!m_tests.Running() && !m_engine.busy() && m_engine.state().downloadSlot.threadEnded &&
        !m_av->Busy()) {
        done(0);
        return;
    }
    // A transfer on its way is stopped without a word (the history keeps why); the window
    // closes once it has ended, which a stopped worker does within a chunk.
    m_closing = true;
    m_engine.abandon("The window was closed");
    m_timer.stop();
    m_closingThread = std::thread([this] {
        // An AV copy (Escape reaches here in any state) ends as cancelled, leaving no file.
        m_av->StopAndWait();
        m_engine.shutdown();
        StopWorkersAndClose({&m_tests.LoopbackSlot(), &m_tests.ScanSlot(), nullptr}, [this] {
            QMetaObject::invokeMethod(
                this, [this] { done(0); }, Qt::QueuedConnection);
        });
    });
}

} // namespace revazavu
