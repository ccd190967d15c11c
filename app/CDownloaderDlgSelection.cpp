// The selection panel: what the window learns from the file selected in the folder tree, and
// the two forms of the tag panel.

#include "app/CDownloaderDlg.h"

#include "browser/CLastDirSetting.h"
#include "browser/CShellTreeCtrl.h"
#include "jobs/FileClassifier.h"
#include "media/GenreTable.h"
#include "media/Mp3File.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <cstring>

namespace revazavu {
namespace {

// A tag field: up to its first zero byte, at most its width.
QString TagText(const char* field, size_t width) {
    // Turns a selection in the folder tree into panel state. OnTreeSelChanged runs its tests in
    // order: MP3, then firmware, then picture, then MPEG or DVD. A later match overrides the kind
    // set by an earlier one. Each recognised kind stores its folder as the last directory and
    // enables Refresh and Download. SetTagPanel switches the tag group between its MP3 form
    // (m_nTagMode 2) and its photo form (1). The background and album modes fill the target
    // selector with eight entries. Tag texts are kept in m_state as Latin-1 bytes.
    return QString::fromLatin1(field, qsizetype(strnlen(field, width)));
}

} // namespace

void CDownloaderDlg::StoreLastDir(const QString& dir) {
    // Called on every recognised selection, so the setting follows the last such file.
    CLastDirSetting::Write(dir);
}

void CDownloaderDlg::SetTagTexts(const QString& title, const QString& artist, const QString& album,
                                 const QString& year, const QString& comment) {
    // Converted to Latin-1, one byte per character as in the ID3v1 fields; characters outside
    // Latin-1 do not survive.
    m_state.title = title.toLatin1().toStdString();
    m_state.artist = artist.toLatin1().toStdString();
    m_state.album = album.toLatin1().toStdString();
    m_state.year = year.toLatin1().toStdString();
    m_state.comment = comment.toLatin1().toStdString();
}

void CDownloaderDlg::TakeUpSongTag(int tagKind, const Id3v1Tag& tag) {
    auto* genre = controlAs<QComboBox>(IDC_GENRE);
    if (tagKind == TAG_ID3V1) {
        // The whole raw tag is copied, so downloads send the tag exactly as the file holds it.
        std::memcpy(m_state.tagImage.data(), tag.bytes().data(), m_state.tagImage.size());
        // Widths follow the ID3v1 fields. For example, a title with no zero byte in its 30 bytes
        // reads as all 30 characters.
        SetTagTexts(TagText(tag.title, 30), TagText(tag.artist, 30), TagText(tag.album, 30),
                    TagText(tag.year, 4), TagText(tag.comment, 30));
        genre->setCurrentIndex(GenreComboIndex(tag.genre));
    } else {
        // Without an ID3v1 tag, the image is zeroed, the texts are cleared and the genre selector
        // shows no row.
        m_state.tagImage = {};
        SetTagTexts({}, {}, {}, {}, {});
        genre->setCurrentIndex(-1);
    }
}

void CDownloaderDlg::ClearSongPanel() {
    for (int id : {IDC_TAG_SAVE, IDC_TAG_REMOVE, IDC_MP3_PLAY})
        EnableControl(id, false);
    for (QString& line : m_strInfo)
        line.clear();
    SetTagTexts({}, {}, {}, {}, {});
}

void CDownloaderDlg::OnTreeSelChanged(const QString& path) {
    m_state.selPath = path.toStdString();
    // Constructing CMp3File reads the file; m_bRead says whether it was read as an MP3.
    CMp3File mp3(m_state.selPath, this);
    SetControlText(IDC_PATH, path);
    // Reset first, so a file that matches no test ends as KIND_NONE.
    m_state.fileKind = KIND_NONE;
    // A file straight under the root gives an empty folder, which stands for the root.
    const std::string_view name = m_state.selPath;
    const QString dir = QString::fromStdString(std::string(FolderOf(name)));

    if (mp3.m_bRead) {
        SetTagPanel(false);
        EnableControl(IDC_MP3_PLAY, false);
        EnableControl(IDC_REFRESH, true);
        StoreLastDir(dir);
        m_state.fileKind = KIND_MP3;
        m_state.selDir = dir.toStdString();
        // The song count of the current favourite against 500, padded to four places, for example
        // "   12 / 500".
        m_strCounter = QString::asprintf(" %4d / 500", int(m_state.context.curSongs));
        m_strInfo[0] = QStringLiteral("Size : %1 bytes").arg(mp3.m_nFileLength);
        // For example, 185 seconds shows as "3 min 5 seconds".
        m_strInfo[1] = QStringLiteral("Time : %1 min %2 seconds")
                           .arg(mp3.m_nSeconds / 60)
                           .arg(mp3.m_nSeconds % 60);
        m_strInfo[2] = QStringLiteral("Bitrate : %1 BPS").arg(mp3.m_nBitrate);
        m_strInfo[3] = QStringLiteral("Sampling Rate : %1 Hz").arg(mp3.m_nSampleRate);
        m_state.selSeconds = mp3.m_nSeconds;
        TakeUpSongTag(mp3.m_nTagKind, mp3.m_tag);
    } else {
        ClearSongPanel();
    }

    if (IsFirmwareCandidate(name)) {
        SetTagPanel(false);
        StoreLastDir(dir);
        QFile file(path);
        // An unreadable file returns here, skipping the picture, MPEG, AV and UpdateData steps.
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Zeroed first, so a file shorter than the header leaves zeros in the remaining bytes of
        // the signature check.
        m_state.fwHeader = {};
        file.read(reinterpret_cast<char*>(m_state.fwHeader.data()),
                  qint64(m_state.fwHeader.size()));
        if (HasFirmwareSignature(m_state.fwHeader)) {
            m_state.fileKind = KIND_FIRMWARE;
            EnableControl(IDC_REFRESH, true);
            EnableControl(IDC_DOWNLOAD, true);
        }
        // Done for every firmware candidate, whether or not its signature matched.
        for (int id : {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_YEAR, IDC_GENRE, IDC_COMMENT,
                       IDC_TAG_SAVE, IDC_TAG_REMOVE})
            EnableControl(id, false);
    } else {
        // No header from an earlier selection remains.
        m_state.fwHeader = {};
    }

    if (IsPictureName(name)) {
        StoreLastDir(dir);
        // A picture that fails to load returns here, skipping the later steps.
        if (!m_preview.LoadFile(m_state.selPath))
            return;
        m_state.fileKind = KIND_PICTURE;
        EnableControl(IDC_REFRESH, true);
        EnableControl(IDC_DOWNLOAD, true);
        m_state.previewZoom = CPreviewPicture::FitFactor(m_preview.GetSize());
        SetTagPanel(true);
        // Photos are counted without a limit shown.
        m_strCounter = QString::asprintf(" %4d ", int(m_state.context.curPhotos));
        if (m_nAvMode == 1)
            UpdateCounter(false);
    }

    if (IsMpegName(name) || IsDvdName(name)) {
        StoreLastDir(dir);
        // A name matching both tests counts as MPEG.
        m_state.fileKind = IsMpegName(name) ? KIND_MPEG : KIND_DVD;
        EnableControl(IDC_REFRESH, true);
        EnableControl(IDC_DOWNLOAD, true);
        update();
    }

    // In AV mode, while the AV state is 0 or 1, the selection also goes to the AV panel.
    if (m_nAvMode == 1 && (m_nAvState == 0 || m_nAvState == 1))
        OnAvTreeSelect(path);
    UpdateData(false);
    update(); // the preview area follows the new selection
}

void CDownloaderDlg::SetTagPanel(bool photo) {
    // UpdateCounter counts photos when m_nTagMode is 1 and songs otherwise.
    m_nTagMode = photo ? 1 : 2;
    ShowControl(IDC_MP3_GROUP, true);
    // The MP3 group stays visible in both forms and is enabled only in the MP3 form.
    EnableControl(IDC_MP3_GROUP, !photo);
    ShowControl(IDC_LOGO, !photo);
    EnableControl(IDC_PHOTO_GROUP, photo);
    ShowControl(IDC_PADDING, photo);
    ShowControl(IDC_CROPPING, photo);
    ShowControl(IDC_TARGET, true);
    ShowControl(IDC_TARGET_CAPTION, true);
    SetControlText(IDC_TAG_GROUP, photo ? QStringLiteral("Photo Tag") : QStringLiteral("MP3 Tag"));
    // Only the MP3 form sets this caption; the photo form leaves the current caption as it is.
    if (!photo)
        SetControlText(IDC_ARTIST_CAPTION, QStringLiteral("Artist"));
    ShowControl(IDC_ARTIST, true);
    for (int id : {IDC_YEAR, IDC_YEAR_CAPTION, IDC_GENRE, IDC_GENRE_CAPTION, IDC_COMMENT,
                   IDC_COMMENT_CAPTION})
        ShowControl(id, !photo);
    EnableControl(IDC_TAG_SAVE, !photo);
    EnableControl(IDC_TAG_REMOVE, !photo);
    // Re-enables the fields a firmware selection disabled, in both forms.
    for (int id : {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_YEAR, IDC_COMMENT, IDC_GENRE})
        EnableControl(id, true);
    update();
}

void CDownloaderDlg::OnBackgroundMode() {
    SetControlText(IDC_TARGET_CAPTION, QStringLiteral("Index"));
    auto* target = controlAs<QComboBox>(IDC_TARGET);
    // Cleared first, so changing mode replaces the entries rather than appending to them. The
    // entries are 1 to 8, and the first is selected.
    target->clear();
    for (int i = 1; i <= 8; ++i)
        target->addItem(QString::number(i));
    target->setCurrentIndex(0);
}

void CDownloaderDlg::OnAlbumMode() {
    SetControlText(IDC_TARGET_CAPTION, QStringLiteral("FAV"));
    auto* target = controlAs<QComboBox>(IDC_TARGET);
    target->clear();
    // Eight entries, "FAV 1" to "FAV 8", with the first selected.
    for (int i = 1; i <= 8; ++i)
        target->addItem(QStringLiteral("FAV %1").arg(i));
    target->setCurrentIndex(0);
}

} // namespace revazavu
