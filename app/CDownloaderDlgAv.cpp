// The right-hand panel's two modes: the picture and tag area (MP3/Photo/Firmware) or the
// list of the settop's AV recordings (Video), and which of its controls the AV state allows.

#include "app/CDownloaderDlg.h"

#include "browser/CShellTreeCtrl.h"

#include <QLineEdit>

namespace revazavu {
namespace {

static constexpr std::array<int, 5> kAvControls = {IDC_AV_LIST, IDC_AV_REFRESH, IDC_AV_DOWNLOAD,
                                                   IDC_AV_UPLOAD, IDC_AV_CANCEL};
// What Video mode hides: the picture, the Photo and MP3 groups, the information lines, the tag
// buttons and the tag fields a recording does not have.
static constexpr std::array<int, 18> kMediaOnlyControls = {
    IDC_PICTURE_FRAME,   IDC_LOGO,          IDC_MP3_GROUP,     IDC_PHOTO_GROUP,
    IDC_PADDING,         IDC_CROPPING,      IDC_INFO_SIZE,     IDC_INFO_LENGTH,
    IDC_INFO_BITRATE,    IDC_INFO_SAMPLING, IDC_TAG_REMOVE,    IDC_TAG_SAVE,
    IDC_YEAR_CAPTION,    IDC_YEAR,          IDC_GENRE_CAPTION, IDC_GENRE,
    IDC_COMMENT_CAPTION, IDC_COMMENT};
static constexpr std::array<int, 6> kSongOnlyFields = {
    IDC_YEAR_CAPTION, IDC_YEAR, IDC_GENRE_CAPTION, IDC_GENRE, IDC_COMMENT_CAPTION, IDC_COMMENT};
static constexpr std::array<int, 3> kRecordingFields = {IDC_TITLE, IDC_ARTIST, IDC_ALBUM};

} // namespace

void CDownloaderDlg::SetAvMode(int mode) {
    m_nAvMode = mode;
    tree()->SetFileMode(mode);
}

void CDownloaderDlg::SetAvState(int state) {
    m_nAvState = state;
}

void CDownloaderDlg::LayoutAvPanel() {
    const bool video = m_nAvMode == 1;
    for (int id : kAvControls)
        ShowControl(id, video);
    for (int id : kMediaOnlyControls)
        ShowControl(id, !video);
    for (int id : kRecordingFields) {
        ShowControl(id, true);
        controlAs<QLineEdit>(id)->setReadOnly(video);
    }
    if (video) {
        ShowControl(IDC_ARTIST_CAPTION, true);
        ShowControl(IDC_ALBUM_CAPTION, true);
        EnableControl(IDC_TARGET, false);
        EnableControl(IDC_DOWNLOAD, false);
        SetControlText(IDC_TAG_GROUP, QStringLiteral("AV File"));
        SetControlText(IDC_ARTIST_CAPTION, QStringLiteral("Time"));
        SetControlText(IDC_ALBUM_CAPTION, QStringLiteral("Size"));
        const bool idleOrAbsent = m_nAvState <= 1;
        for (int id : {IDCANCEL, IDC_MODE, IDC_TREE})
            EnableControl(id, idleOrAbsent);
        for (int id : {IDC_AV_LIST, IDC_AV_REFRESH, IDC_AV_DOWNLOAD, IDC_AV_UPLOAD})
            EnableControl(id, m_nAvState == 1);
        EnableControl(IDC_AV_CANCEL, m_nAvState == 3 || m_nAvState == 4);
    } else {
        // What the tag panel's form hides stays hidden, so that a status tick does not bring
        // back the fitting options of a song or the year of a photo.
        const bool photo = m_nTagMode == 1;
        ShowControl(IDC_LOGO, !photo);
        ShowControl(IDC_PADDING, photo);
        ShowControl(IDC_CROPPING, photo);
        for (int id : kSongOnlyFields)
            ShowControl(id, !photo);
        EnableControl(IDC_TARGET, true);
        EnableControl(IDC_TREE, true);
        EnableControl(IDC_DOWNLOAD, m_nAvState != 0);
        SetControlText(IDC_ARTIST_CAPTION, QStringLiteral("Artist"));
        SetControlText(IDC_ALBUM_CAPTION, QStringLiteral("Album"));
    }
    // The controls only: the next read-back takes the emptied fields, unless the members are
    // copied back first (as the status tick does).
    for (int id : kRecordingFields)
        SetControlText(id, QString());
}

// The AV operations come with the AV manager; until then the panel has nothing to show.
void CDownloaderDlg::ReadAvDiskInfo() {}

void CDownloaderDlg::ReloadAvList() {}

void CDownloaderDlg::OnAvTreeSelect(const QString&) {}

int CDownloaderDlg::AvFileCount() const {
    return 0;
}

} // namespace revazavu
