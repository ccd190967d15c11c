// Construction, initialisation and closing of the main window, and its control registry.

#include "app/CDownloaderDlg.h"

#include "app/AppResources.h"
#include "app/ControlFactory.h"
#include "app/ControlTemplate.h"
#include "app/DialogUnits.h"
#include "browser/CShellTreeCtrl.h"
#include "jobs/Checksum.h"
#include "jobs/SettopEventReader.h"
#include "jobs/StopWorkersAndClose.h"
#include "jobs/WorkDirectory.h"
#include "media/GenreTable.h"
#include "widgets/CPathLabel.h"
#include "widgets/CTextProgressCtrl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>

namespace revazavu {

namespace {

// Columns of the AV list: caption and width in pixels.
struct AvColumn {
    const char* caption;
    int width;
};
static constexpr std::array<AvColumn, 4> kAvColumns = {{
    {"No.", 35},
    {"Title", 185},
    {"Time", 60},
    {"Size", 60},
}};

// The buttons that start one thing each, and what they start.
struct ButtonCommand {
    int id;
    void (CDownloaderDlg::*handler)();
};
static constexpr std::array<ButtonCommand, 18> kButtonCommands = {{
    {IDC_DOWNLOAD, &CDownloaderDlg::OnDownload},
    {IDC_MP3_DOWNLOAD, &CDownloaderDlg::OnMp3Download},
    {IDC_PROGRAM_DOWN, &CDownloaderDlg::OnProgramDown},
    {IDC_DATABASE_DOWN, &CDownloaderDlg::OnDatabaseDown},
    {IDC_BACKGROUND_DOWN, &CDownloaderDlg::OnBackgroundDown},
    {IDC_MPEG_DOWNLOAD, &CDownloaderDlg::OnMpegDownload},
    {IDC_PHOTO_DOWN, &CDownloaderDlg::OnPhotoDown},
    {IDC_DEMO_DOWN, &CDownloaderDlg::OnDemoDown},
    {IDC_DVD_DOWN, &CDownloaderDlg::OnDvdDown},
    {IDC_EXPAND, &CDownloaderDlg::OnExpand},
    {IDCANCEL, &CDownloaderDlg::OnCancel},
    {IDC_TAG_REMOVE, &CDownloaderDlg::OnTagRemove},
    {IDC_TAG_SAVE, &CDownloaderDlg::OnTagSave},
    {IDC_BACKGROUND, &CDownloaderDlg::OnBackgroundMode},
    {IDC_PHOTO_ALBUM, &CDownloaderDlg::OnAlbumMode},
    {IDC_REFRESH, &CDownloaderDlg::OnRefresh},
    // "Data (HDD)" and "Data (Flash)" have no action.
    {IDC_DATA_HDD, nullptr},
    {IDC_DATA_FLASH, nullptr},
}};

// The test panel's Stop buttons: nothing runs at start.
static constexpr std::array<int, 3> kStopButtons = {IDC_PRINT_STOP, IDC_SCAN_STOP, IDC_LOOP_STOP};

} // namespace

CDownloaderDlg::CDownloaderDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    // A caption with system menu and minimise box, no maximise box, fixed frame; with no
    // parent it is an application window of its own in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    LoadAppResources();
    m_hIcon = QIcon(QStringLiteral(":/revazavu/revazavu.png"));

    CreateControls();
    SetTextLimits();
    FillTemplateItems();
    ConnectControls();
    OnInitDialog();
}

CDownloaderDlg::~CDownloaderDlg() {
    m_timer.stop();
    // The workers report through this object: they must be gone before it is, and nothing
    // they still say may reach the user.
    m_closing = true;
    if (m_closingThread.joinable())
        m_closingThread.join();
    for (WorkerParams* slot : {&m_loopbackSlot, &m_scanSlot})
        slot->stopAndJoin();
    m_engine.shutdown();
}

void CDownloaderDlg::CreateControls() {
    const DialogUnits units(font());
    QButtonGroup* radios = nullptr;
    for (const auto table : {UpperRegionControls(), LowerRegionControls(), TestPanelControls()}) {
        for (const ControlTemplate& entry : table) {
            QWidget* widget = CreateControl(entry, units, this);
            m_controls.insert(entry.id, widget);
            m_wanted.insert(entry.id, true);
            if (entry.kind == ControlKind::Radio) {
                if (!radios || (entry.flags & FlagGroupStart))
                    radios = new QButtonGroup(this);
                radios->addButton(static_cast<QRadioButton*>(widget));
            }
        }
    }
    m_fullSize = units.toPixels(QSize(TEMPLATE_WIDTH, TEMPLATE_HEIGHT));
    m_collapsedSize = QSize(m_fullSize.width(), control(IDC_DIVIDER)->geometry().top());
    m_pathLabel = controlAs<CPathLabel>(IDC_PATH);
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
    for (const ButtonCommand& command : kButtonCommands) {
        auto* button = controlAs<QAbstractButton>(command.id);
        if (button && command.handler)
            connect(button, &QAbstractButton::clicked, this, command.handler);
    }
    // A single click has no handling of its own; a new focus and a double click both run
    // the selection steps.
    connect(tree(), &CShellTreeCtrl::currentPathChanged, this, &CDownloaderDlg::OnTreeSelChanged);
    connect(tree(), &CShellTreeCtrl::currentPathActivated, this, &CDownloaderDlg::OnTreeSelChanged);
    // Only the user's choice counts as a selection change; the program refilling a list
    // does not update the counter.
    connect(controlAs<QComboBox>(IDC_TARGET), &QComboBox::activated, this,
            &CDownloaderDlg::OnTargetChange);
    connect(controlAs<QComboBox>(IDC_MODE), &QComboBox::activated, this,
            &CDownloaderDlg::OnModeChange);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(STATUS_TIMER); });
}

void CDownloaderDlg::OnInitDialog() {
    UpdateData(false);
    setWindowIcon(m_hIcon);
    LayoutRegions(m_bExpanded != 0);

    m_state.favSongs = {};
    m_state.albumPhotos = {};
    m_state.context.curSongs = 0;
    m_state.context.curPhotos = 0;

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
    SetTagPanel(false);

    for (int id : kStopButtons)
        EnableControl(id, false);
    m_nUploadDone = m_nUploadTotal = m_nDownloadDone = m_nDownloadTotal = 0;
    m_avDiskInfo = {};
    SetAvMode(0);
    SetAvState(0);

    auto* list = controlAs<QTreeWidget>(IDC_AV_LIST);
    QStringList captions;
    for (const AvColumn& column : kAvColumns)
        captions << QString::fromLatin1(column.caption);
    list->setHeaderLabels(captions);
    for (int i = 0; i < int(kAvColumns.size()); ++i) {
        list->setColumnWidth(i, kAvColumns[i].width);
        list->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }

    auto* mode = controlAs<QComboBox>(IDC_MODE);
    mode->addItem(QStringLiteral("MP3/Photo/Firmware"), 0);
    mode->addItem(QStringLiteral("Video"), 1);
    mode->setCurrentIndex(0);
    LayoutAvPanel();

    m_timer.start(STATUS_PERIOD_MS);
    m_engine.startEventReader();
    m_state.tempDir = ResolveTempDir();
    SharedCrcTable();
    tree()->setFocus();
}

CShellTreeCtrl* CDownloaderDlg::tree() const {
    return controlAs<CShellTreeCtrl>(IDC_TREE);
}

CTextProgressCtrl* CDownloaderDlg::progressBar(int id) const {
    return controlAs<CTextProgressCtrl>(id);
}

void CDownloaderDlg::EnableControl(int id, bool enable) {
    QWidget* widget = control(id);
    if (!widget)
        return;
    m_wanted.insert(id, enable);
    widget->setEnabled(enable && rect().intersects(widget->geometry()));
}

void CDownloaderDlg::ShowControl(int id, bool show) {
    if (QWidget* widget = control(id))
        widget->setVisible(show);
}

// ---- Keyboard and closing

void CDownloaderDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier) {
        OnExpand();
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
    if (m_nAvMode == 1 && m_nAvState != 1)
        return;
    OnCancel();
}

void CDownloaderDlg::OnCancel() {
    if (m_closing)
        return; // already closing
    bool testRunning = false;
    for (const WorkerParams* slot : {&m_loopbackSlot, &m_scanSlot})
        testRunning = testRunning || slot->running || !slot->threadEnded;
    if (!testRunning && !m_engine.busy() && m_state.downloadSlot.threadEnded) {
        done(0);
        return;
    }
    // A transfer on its way is stopped without a word; the window closes once it has ended,
    // which a stopped worker does within a chunk.
    m_closing = true;
    m_timer.stop();
    m_closingThread = std::thread([this] {
        m_engine.shutdown();
        StopWorkersAndClose({&m_loopbackSlot, &m_scanSlot, nullptr}, [this] {
            QMetaObject::invokeMethod(
                this, [this] { done(0); }, Qt::QueuedConnection);
        });
    });
}

} // namespace revazavu
