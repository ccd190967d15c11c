#include "app/AvPanel.h"

#include "app/ControlIds.h"
#include "app/SelectionPanel.h"
#include "browser/CShellTreeCtrl.h"
#include "jobs/DownloaderState.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <string>

namespace revazavu {
namespace {

// Columns of the AV list: caption and width in pixels.
struct AvColumn {
    const char* caption;
    int width;
};
constexpr std::array<AvColumn, 4> kAvColumns = {{
    {"No.", 35},
    {"Title", 185},
    {"Time", 60},
    {"Size", 60},
}};

constexpr std::array<int, 5> kAvControls = {IDC_AV_LIST, IDC_AV_REFRESH, IDC_AV_DOWNLOAD,
                                            IDC_AV_UPLOAD, IDC_AV_CANCEL};
// What Video mode hides: the picture, the Photo and MP3 groups, the information lines, the tag
// buttons and the tag fields a recording does not have.
constexpr std::array<int, 18> kMediaOnlyControls = {
    IDC_PICTURE_FRAME,   IDC_LOGO,          IDC_MP3_GROUP,     IDC_PHOTO_GROUP,
    IDC_PADDING,         IDC_CROPPING,      IDC_INFO_SIZE,     IDC_INFO_LENGTH,
    IDC_INFO_BITRATE,    IDC_INFO_SAMPLING, IDC_TAG_REMOVE,    IDC_TAG_SAVE,
    IDC_YEAR_CAPTION,    IDC_YEAR,          IDC_GENRE_CAPTION, IDC_GENRE,
    IDC_COMMENT_CAPTION, IDC_COMMENT};
constexpr std::array<int, 6> kSongOnlyFields = {
    IDC_YEAR_CAPTION, IDC_YEAR, IDC_GENRE_CAPTION, IDC_GENRE, IDC_COMMENT_CAPTION, IDC_COMMENT};
constexpr std::array<int, 3> kRecordingFields = {IDC_TITLE, IDC_ARTIST, IDC_ALBUM};

} // namespace

AvPanel::AvPanel(ControlRegistry& controls, CShellTreeCtrl& tree, const SelectionPanel& selection,
                 DownloaderState& state, WindowServices& window, StatusLine statusLine)
    : m_controls(controls), m_tree(tree), m_selection(selection), m_texts(state), m_window(window),
      m_statusLine(std::move(statusLine)) {
    m_mgr.SetCallback([this](AvEvent kind, int value) { AvTransferCallback(kind, value); });
}

AvPanel::~AvPanel() {
    m_stopping = true;
    // The worker reports through this panel: it ends before anything else goes.
    m_mgr.SetCallback({});
}

void AvPanel::Initialise() {
    m_uploadDone = m_uploadTotal = m_downloadDone = m_downloadTotal = 0;
    m_diskInfo = {};
    SetAvMode(MEDIA_MODE);
    SetAvState(AV_ABSENT);
    auto* list = m_controls.controlAs<QTreeWidget>(IDC_AV_LIST);
    QStringList captions;
    for (const AvColumn& column : kAvColumns)
        captions << QString::fromLatin1(column.caption);
    list->setHeaderLabels(captions);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setRootIsDecorated(false);
    for (int i = 0; i < int(kAvColumns.size()); ++i) {
        list->setColumnWidth(i, kAvColumns[i].width);
        list->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }
    auto* mode = m_controls.controlAs<QComboBox>(IDC_MODE);
    mode->addItem(QStringLiteral("MP3/Photo/Firmware"), MEDIA_MODE);
    mode->addItem(QStringLiteral("Video"), VIDEO_MODE);
    mode->setCurrentIndex(0);
    LayoutAvPanel();
}

void AvPanel::SetAvMode(int mode) {
    m_mode = mode;
    m_tree.SetFileMode(mode);
}

void AvPanel::SetAvState(int state) {
    m_state = state;
}

void AvPanel::LayoutAvPanel() {
    const bool video = VideoMode();
    for (int id : kAvControls)
        m_controls.ShowControl(id, video);
    for (int id : kMediaOnlyControls)
        m_controls.ShowControl(id, !video);
    for (int id : kRecordingFields) {
        m_controls.ShowControl(id, true);
        m_controls.controlAs<QLineEdit>(id)->setReadOnly(video);
    }
    if (video) {
        m_controls.ShowControl(IDC_ARTIST_CAPTION, true);
        m_controls.ShowControl(IDC_ALBUM_CAPTION, true);
        m_controls.EnableControl(IDC_TARGET, false);
        m_controls.EnableControl(IDC_DOWNLOAD, false);
        m_controls.SetControlText(IDC_TAG_GROUP, QStringLiteral("AV File"));
        m_controls.SetControlText(IDC_ARTIST_CAPTION, QStringLiteral("Time"));
        m_controls.SetControlText(IDC_ALBUM_CAPTION, QStringLiteral("Size"));
        const bool idleOrAbsent = m_state <= AV_IDLE;
        for (int id : {IDCANCEL, IDC_MODE, IDC_TREE})
            m_controls.EnableControl(id, idleOrAbsent);
        for (int id : {IDC_AV_LIST, IDC_AV_REFRESH, IDC_AV_DOWNLOAD, IDC_AV_UPLOAD})
            m_controls.EnableControl(id, m_state == AV_IDLE);
        m_controls.EnableControl(IDC_AV_CANCEL, m_state == AV_UPLOAD || m_state == AV_DOWNLOAD);
    } else {
        // What the tag panel's form hides stays hidden, so that a status tick does not bring
        // back the fitting options of a song or the year of a photo.
        const bool photo = m_selection.PhotoMode();
        m_controls.ShowControl(IDC_LOGO, !photo);
        m_controls.ShowControl(IDC_PADDING, photo);
        m_controls.ShowControl(IDC_CROPPING, photo);
        for (int id : kSongOnlyFields)
            m_controls.ShowControl(id, !photo);
        // A connection report in the middle of a batch must not hand the tree back (the batch
        // holds its selection), nor take STOP away.
        const bool running = m_window.TransferRunning();
        m_controls.EnableControl(IDC_TARGET, true);
        m_controls.EnableControl(IDC_TREE, !running);
        m_controls.EnableControl(IDC_DOWNLOAD, running || m_state != AV_ABSENT);
        m_controls.SetControlText(IDC_ARTIST_CAPTION, QStringLiteral("Artist"));
        m_controls.SetControlText(IDC_ALBUM_CAPTION, QStringLiteral("Album"));
    }
    // The controls only: the next read-back takes the emptied fields, unless the members are
    // copied back first (as the status tick does).
    for (int id : kRecordingFields)
        m_controls.SetControlText(id, QString());
}

void AvPanel::OnAvRefresh() {
    ReadAvDiskInfo();
    ReloadAvList();
}

void AvPanel::ReadAvDiskInfo() {
    if (!VideoMode() || m_state != AV_IDLE)
        return;
    if (!m_mgr.ReadDiskInfo(&m_diskInfo))
        m_window.MessageBox(QStringLiteral("Can't access settop."));
}

void AvPanel::ReloadAvList() {
    if (!VideoMode() || m_state != AV_IDLE || !SettopReady())
        return;
    SetAvState(AV_LIST);
    LayoutAvPanel();
    if (!m_mgr.ReadAvFileList())
        Refuse(QStringLiteral("Can't read AV file list."));
    // FillAvList follows when the list has arrived, or failed to.
}

// Runs on every outcome of the list operation: a failed read shows the cached list again.
void AvPanel::FillAvList() {
    auto* list = m_controls.controlAs<QTreeWidget>(IDC_AV_LIST);
    list->clear();
    m_fileCount = 0;
    const int count = m_mgr.GetAvFileCount();
    for (int i = 0; i < count; ++i) {
        std::string title;
        uint32_t seconds = 0;
        uint32_t kb = 0;
        if (!m_mgr.GetAvFileName(i, &title) || !m_mgr.GetAvFileDuration(i, &seconds) ||
            !m_mgr.GetAvFileSizeKb(i, &kb)) {
            m_window.MessageBox(QStringLiteral("Can't read AV file list."));
            break;
        }
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(i + 1));
        item->setText(1, QString::fromLatin1(title.substr(0, AV_TITLE_LENGTH)));
        item->setText(2, QString::fromLatin1(FormatAvDuration(seconds)));
        item->setText(3, QString::fromLatin1(FormatAvSizeKb(kb)));
        m_fileCount = i + 1;
    }
    SetAvState(AV_IDLE);
    // The counter follows the new number of recordings.
    m_window.Repaint();
}

void AvPanel::OnAvTreeSelect(const QString& path) {
    if (VideoMode() && m_state <= AV_IDLE)
        ShowAvFileInfo(path);
}

void AvPanel::ShowAvFileInfo(const QString& path) {
    const std::string local = path.toStdString();
    if (!IsKvfName(local))
        return;
    m_controls.SetControlText(IDC_PATH, path);
    const std::optional<KvfHeader> header = ReadKvfHeader(local);
    if (!header)
        return;
    // Into the tag texts, so that the window's next copy into the controls keeps them.
    m_texts.title = header->Title();
    m_texts.artist = FormatAvDuration(header->durationSeconds);
    m_texts.album = std::to_string(header->sizeKb) + " KB";
    m_controls.SetControlText(IDC_TITLE, QString::fromLatin1(m_texts.title));
    m_controls.SetControlText(IDC_ARTIST, QString::fromLatin1(m_texts.artist));
    m_controls.SetControlText(IDC_ALBUM, QString::fromLatin1(m_texts.album));
}

} // namespace revazavu
