#include "app/AvPanel.h"

#include "app/ControlIds.h"
#include "app/SelectionPanel.h"
#include "browser/CShellTreeCtrl.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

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

AvPanel::AvPanel(ControlRegistry& controls, CShellTreeCtrl& tree, const SelectionPanel& selection)
    : m_controls(controls), m_tree(tree), m_selection(selection) {}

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
        m_controls.EnableControl(IDC_TARGET, true);
        m_controls.EnableControl(IDC_TREE, true);
        m_controls.EnableControl(IDC_DOWNLOAD, m_state != AV_ABSENT);
        m_controls.SetControlText(IDC_ARTIST_CAPTION, QStringLiteral("Artist"));
        m_controls.SetControlText(IDC_ALBUM_CAPTION, QStringLiteral("Album"));
    }
    // The controls only: the next read-back takes the emptied fields, unless the members are
    // copied back first (as the status tick does).
    for (int id : kRecordingFields)
        m_controls.SetControlText(id, QString());
}

// The AV operations come with the AV manager; until then the panel has nothing to show.
void AvPanel::ReadAvDiskInfo() {}
void AvPanel::ReloadAvList() {}
void AvPanel::OnAvTreeSelect(const QString&) {}

int AvPanel::AvFileCount() const {
    return 0;
}

} // namespace revazavu
