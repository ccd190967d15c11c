/*
 * Keeps the window's file panel in step with DownloaderState. A tree selection (OnTreeSelChanged)
 * or a described file (ShowFile) sets the state's path, kind and firmware header, the tag texts
 * and the four info lines, and SetTagPanel switches the tag group between its song and photo
 * forms. UpdateData carries the tag texts between state and edits in either direction, refusing
 * texts longer than their fields. The tag buttons rewrite the file's ID3v1 tag and the image kept
 * in the state, and PreviewRect and PaintPreview draw the loaded picture in its frame.
 */
#include "app/SelectionPanel.h"

#include "app/CTextLimitValidator.h"
#include "app/ControlIds.h"
#include "browser/CLastDirSetting.h"
#include "jobs/DownloaderState.h"
#include "jobs/FileClassifier.h"
#include "jobs/FileDescription.h"
#include "media/GenreTable.h"
#include "media/Mp3File.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

#include <cstring>

namespace revazavu {
namespace {

// Himetric units are hundredths of a millimetre, 2540 to the inch: a picture 5080 wide is 2
// inches.
constexpr double kHimetricPerInch = 2540.0;
// The preview is drawn at its physical size times its fit factor times this.
constexpr double kPreviewEnlargement = 1.4;
constexpr int kFrameMargin = 6; // pixels between the frame's border and the picture

// A tag field: up to its first zero byte, at most its width.
QString TagText(const char* field, size_t width) {
    // strnlen stops at the width, so a field filled to its end with no zero byte reads as all its
    // bytes and nothing past them.
    return QString::fromLatin1(field, qsizetype(strnlen(field, width)));
}

// Tag texts are 8-bit, as ID3v1 and the settop keep them.
QString FromLatin1(const std::string& text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Ties a control to its length limit and to the state member its text goes to, so SetTextLimits
// and UpdateData walk one table.
struct TagField {
    int id;
    int maxChars;
    std::string DownloaderState::*text;
};
// In the order the texts are read back: a field after a too-long one keeps its old value.
constexpr std::array<TagField, 5> kTagFields = {{
    {IDC_TITLE, 30, &DownloaderState::title},
    {IDC_ARTIST, 30, &DownloaderState::artist},
    {IDC_ALBUM, 30, &DownloaderState::album},
    {IDC_YEAR, 4, &DownloaderState::year},
    {IDC_COMMENT, 30, &DownloaderState::comment},
}};
constexpr std::array<int, 4> kInfoLines = {IDC_INFO_SIZE, IDC_INFO_LENGTH, IDC_INFO_BITRATE,
                                           IDC_INFO_SAMPLING};

void StoreLastDir(const std::string& path) {
    // A file straight under the root gives an empty folder, which stands for the root.
    CLastDirSetting::Write(QString::fromStdString(std::string(FolderOf(path))));
}

} // namespace

SelectionPanel::SelectionPanel(ControlRegistry& controls, DownloaderState& state,
                               WindowServices& window, MediaUi& media)
    : m_controls(controls), m_state(state), m_window(window), m_media(media) {}

void SelectionPanel::SetTextLimits() {
    // Each tag edit gets a validator with its field's limit, parented to the edit so it goes with
    // it.
    for (const TagField& field : kTagFields)
        if (auto* edit = m_controls.controlAs<QLineEdit>(field.id))
            edit->setValidator(new CTextLimitValidator(field.maxChars, field.id == IDC_YEAR, edit));
}

bool SelectionPanel::UpdateData(bool saveAndValidate) {
    // Towards the controls: tag texts from the state, info lines from m_info; this direction
    // cannot fail.
    if (!saveAndValidate) {
        for (const TagField& field : kTagFields)
            m_controls.SetControlText(field.id, FromLatin1(m_state.*field.text));
        for (size_t i = 0; i < kInfoLines.size(); ++i)
            m_controls.SetControlText(kInfoLines[i], m_info[i]);
        return true;
    }
    const auto* genre = m_controls.controlAs<QComboBox>(IDC_GENRE);
    // findText gives -1 when the text matches no genre exactly.
    m_state.genreRow = genre->findText(genre->currentText(), Qt::MatchExactly);
    for (const TagField& field : kTagFields) {
        const QString text = m_controls.ControlText(field.id);
        // toLatin1 turns characters beyond Latin-1 into '?', giving the 8-bit text the tag holds;
        // a too-long text is stored whole before it is refused.
        m_state.*field.text = text.toLatin1().toStdString();
        if (text.size() <= field.maxChars)
            continue;
        // The status tick reads back every 500 ms: one box at a time, not a pile of them.
        if (!m_limitMessageOpen) {
            // The flag is held while the modal box is open: a read-back arriving meanwhile returns
            // false without a second box.
            m_limitMessageOpen = true;
            m_window.MessageBox(
                QStringLiteral("Please enter no more than %1 characters.").arg(field.maxChars));
            m_limitMessageOpen = false;
            if (QWidget* edit = m_controls.control(field.id))
                edit->setFocus();
        }
        return false;
    }
    return true;
}

void SelectionPanel::SetTagTexts(const QString& title, const QString& artist, const QString& album,
                                 const QString& year, const QString& comment) {
    m_state.title = title.toLatin1().toStdString();
    m_state.artist = artist.toLatin1().toStdString();
    m_state.album = album.toLatin1().toStdString();
    m_state.year = year.toLatin1().toStdString();
    m_state.comment = comment.toLatin1().toStdString();
}

void SelectionPanel::TakeUpSongTag(int tagKind, const Id3v1Tag& tag) {
    auto* genre = m_controls.controlAs<QComboBox>(IDC_GENRE);
    if (tagKind == TAG_ID3V1) {
        // Only an ID3v1 tag is taken up: its raw bytes become the image downloads send (tagImage's
        // size sets how many), its fields the texts. Any other kind clears image and texts and
        // selects no genre (-1).
        std::memcpy(m_state.tagImage.data(), tag.bytes().data(), m_state.tagImage.size());
        SetTagTexts(TagText(tag.title, 30), TagText(tag.artist, 30), TagText(tag.album, 30),
                    TagText(tag.year, 4), TagText(tag.comment, 30));
        genre->setCurrentIndex(GenreComboIndex(tag.genre));
    } else {
        m_state.tagImage = {};
        SetTagTexts({}, {}, {}, {}, {});
        genre->setCurrentIndex(-1);
    }
}

void SelectionPanel::ClearSongPanel() {
    // Disables save, remove and play, empties the info lines and the tag texts; the genre and the
    // tag image are left as they are.
    for (int id : {IDC_TAG_SAVE, IDC_TAG_REMOVE, IDC_MP3_PLAY})
        m_controls.EnableControl(id, false);
    for (QString& line : m_info)
        line.clear();
    SetTagTexts({}, {}, {}, {}, {});
}

void SelectionPanel::OnTreeSelChanged(const QString& path) {
    // The kinds are tested one after another, not as alternatives: a later test can overwrite the
    // fileKind and panel an earlier one set.
    m_state.selPath = path.toStdString();
    CMp3File mp3(m_state.selPath, &m_media);
    m_controls.SetControlText(IDC_PATH, path);
    // Starting at none means a file no test accepts does not keep the previous file's kind.
    m_state.fileKind = KIND_NONE;
    const std::string_view name = m_state.selPath;
    const QString dir = QString::fromStdString(std::string(FolderOf(name)));

    if (mp3.m_bRead) {
        SetTagPanel(false);
        // Play stays disabled and Refresh enabled for a song; Download is not enabled in this
        // branch.
        m_controls.EnableControl(IDC_MP3_PLAY, false);
        m_controls.EnableControl(IDC_REFRESH, true);
        StoreLastDir(m_state.selPath);
        m_state.fileKind = KIND_MP3;
        m_state.selDir = dir.toStdString();
        m_info[0] = QStringLiteral("Size : %1 bytes").arg(mp3.m_nFileLength);
        // Seconds split into minutes and the rest: 125 gives "2 min 5 seconds".
        m_info[1] = QStringLiteral("Time : %1 min %2 seconds")
                        .arg(mp3.m_nSeconds / 60)
                        .arg(mp3.m_nSeconds % 60);
        m_info[2] = QStringLiteral("Bitrate : %1 BPS").arg(mp3.m_nBitrate);
        m_info[3] = QStringLiteral("Sampling Rate : %1 Hz").arg(mp3.m_nSampleRate);
        m_state.selSeconds = mp3.m_nSeconds;
        TakeUpSongTag(mp3.m_nTagKind, mp3.m_tag);
    } else {
        ClearSongPanel();
    }

    if (IsFirmwareCandidate(name)) {
        SetTagPanel(false);
        StoreLastDir(m_state.selPath);
        QFile file(path);
        // A candidate that cannot be opened ends the handler here, before the picture and MPEG
        // tests.
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Zeroed first, so a file shorter than the header leaves zero bytes after what was read.
        m_state.fwHeader = {};
        file.read(reinterpret_cast<char*>(m_state.fwHeader.data()),
                  qint64(m_state.fwHeader.size()));
        // Only a header with the signature makes the file firmware and enables Download; the tag
        // edits are disabled either way.
        if (HasFirmwareSignature(m_state.fwHeader)) {
            m_state.fileKind = KIND_FIRMWARE;
            m_controls.EnableControl(IDC_REFRESH, true);
            m_controls.EnableControl(IDC_DOWNLOAD, true);
        }
        for (int id : {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_YEAR, IDC_GENRE, IDC_COMMENT,
                       IDC_TAG_SAVE, IDC_TAG_REMOVE})
            m_controls.EnableControl(id, false);
    } else {
        m_state.fwHeader = {};
    }

    if (IsPictureName(name)) {
        StoreLastDir(m_state.selPath);
        // A picture that does not load returns with the kind left as earlier tests set it, and the
        // MPEG test is skipped.
        if (!m_preview.LoadFile(m_state.selPath))
            return;
        m_state.fileKind = KIND_PICTURE;
        m_controls.EnableControl(IDC_REFRESH, true);
        m_controls.EnableControl(IDC_DOWNLOAD, true);
        // The fit factor of the picture's size is kept in the state; PreviewRect scales by it.
        m_state.previewZoom = CPreviewPicture::FitFactor(m_preview.GetSize());
        SetTagPanel(true);
    }

    if (IsMpegName(name) || IsDvdName(name)) {
        StoreLastDir(m_state.selPath);
        // A name that counts as MPEG takes KIND_MPEG even when it also counts as DVD.
        m_state.fileKind = IsMpegName(name) ? KIND_MPEG : KIND_DVD;
        m_controls.EnableControl(IDC_REFRESH, true);
        m_controls.EnableControl(IDC_DOWNLOAD, true);
    }
}

void SelectionPanel::ShowFile(const FileDescription& file) {
    m_controls.SetControlText(IDC_PATH, QString::fromStdString(file.path));
    // A file that is not sendable is still shown, but with kind none.
    m_state.fileKind = file.sendable() ? file.kind : KIND_NONE;
    m_state.fwHeader = file.fwHeader;
    if (file.kind == KIND_MP3) {
        SetTagPanel(false);
        StoreLastDir(file.path);
        m_state.selDir = std::string(FolderOf(file.path));
        m_controls.EnableControl(IDC_TAG_SAVE, true);
        m_controls.EnableControl(IDC_TAG_REMOVE, true);
        m_controls.EnableControl(IDC_MP3_PLAY, false);
        const Mp3Facts& mp3 = *file.mp3;
        // The length line here gives seconds alone, where OnTreeSelChanged splits minutes and
        // seconds.
        m_info[0] = QStringLiteral("Size : %1 bytes").arg(file.length);
        m_info[1] = QStringLiteral("Length : %1 seconds").arg(mp3.seconds);
        m_info[2] = QStringLiteral("Bitrate : %1 BPS").arg(mp3.bitrate);
        m_info[3] = QStringLiteral("Sampling Rate : %1 Hz").arg(mp3.sampleRate);
        m_state.selSeconds = mp3.seconds;
        TakeUpSongTag(mp3.tagKind, mp3.tag);
    } else if (file.kind == KIND_PICTURE) {
        // The texts typed for the photo stay: the job sends them with the picture.
        SetTagPanel(true);
        StoreLastDir(file.path);
        if (m_preview.LoadFile(file.path))
            m_state.previewZoom = CPreviewPicture::FitFactor(m_preview.GetSize());
    } else {
        ClearSongPanel();
        // Other kinds clear the song panel; any kind but none records its folder, and firmware
        // switches the tag group to its song form.
        if (file.kind != KIND_NONE)
            StoreLastDir(file.path);
        if (file.kind == KIND_FIRMWARE)
            SetTagPanel(false);
    }
    m_state.selPath = file.path;
}

void SelectionPanel::SetTagPanel(bool photo) {
    // Both forms show the group, target and artist; the photo form hides year, genre, comment and
    // their captions and enables the photo group, the song form the MP3 group and logo.
    m_tagMode = photo ? PHOTO_TAG_MODE : SONG_TAG_MODE;
    m_controls.ShowControl(IDC_MP3_GROUP, true);
    m_controls.EnableControl(IDC_MP3_GROUP, !photo);
    m_controls.ShowControl(IDC_LOGO, !photo);
    m_controls.EnableControl(IDC_PHOTO_GROUP, photo);
    m_controls.ShowControl(IDC_PADDING, photo);
    m_controls.ShowControl(IDC_CROPPING, photo);
    m_controls.ShowControl(IDC_TARGET, true);
    m_controls.ShowControl(IDC_TARGET_CAPTION, true);
    m_controls.SetControlText(IDC_TAG_GROUP,
                              photo ? QStringLiteral("Photo Tag") : QStringLiteral("MP3 Tag"));
    if (!photo)
        m_controls.SetControlText(IDC_ARTIST_CAPTION, QStringLiteral("Artist"));
    m_controls.ShowControl(IDC_ARTIST, true);
    for (int id : {IDC_YEAR, IDC_YEAR_CAPTION, IDC_GENRE, IDC_GENRE_CAPTION, IDC_COMMENT,
                   IDC_COMMENT_CAPTION})
        m_controls.ShowControl(id, !photo);
    m_controls.EnableControl(IDC_TAG_SAVE, !photo);
    m_controls.EnableControl(IDC_TAG_REMOVE, !photo);
    // Every tag edit is enabled here, so a caller that wants them off disables them after the
    // call, as the firmware branch does.
    for (int id : {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_YEAR, IDC_COMMENT, IDC_GENRE})
        m_controls.EnableControl(id, true);
    m_window.Repaint();
}

void SelectionPanel::OnBackgroundMode() {
    m_controls.SetControlText(IDC_TARGET_CAPTION, QStringLiteral("Index"));
    auto* target = m_controls.controlAs<QComboBox>(IDC_TARGET);
    target->clear();
    // Eight targets either way: Index 1 to 8 for backgrounds, FAV 1 to FAV 8 for albums, the first
    // selected.
    for (int i = 1; i <= 8; ++i)
        target->addItem(QString::number(i));
    target->setCurrentIndex(0);
}

void SelectionPanel::OnAlbumMode() {
    m_controls.SetControlText(IDC_TARGET_CAPTION, QStringLiteral("FAV"));
    auto* target = m_controls.controlAs<QComboBox>(IDC_TARGET);
    target->clear();
    for (int i = 1; i <= 8; ++i)
        target->addItem(QStringLiteral("FAV %1").arg(i));
    target->setCurrentIndex(0);
}

// Neither asks or reports success; a file that cannot be written says so itself.
void SelectionPanel::OnTagRemove() {
    CMp3File mp3(m_state.selPath, &m_media);
    // A refused cut leaves the tag in the file: the editor and the image a download sends
    // keep showing it.
    if (mp3.m_bRead && mp3.RemoveTag() != 0)
        return;
    // A file that did not read as MP3 only loses the kept image; the texts and genre stay.
    if (mp3.m_bRead) {
        SetTagTexts({}, {}, {}, {}, {});
        m_controls.controlAs<QComboBox>(IDC_GENRE)->setCurrentIndex(-1);
    }
    m_state.tagImage = {};
    m_window.UpdateData(false);
}

void SelectionPanel::OnTagSave() {
    CMp3File mp3(m_state.selPath, &m_media);
    // The edits are read into the state first, so the tag written holds what is typed now.
    m_window.UpdateData(true);
    // One tag only: the old one goes first. When it cannot be cut, nothing is appended (the
    // file would end in two tags); the file has said what failed.
    if (mp3.m_bRead && mp3.RemoveTag() == 0) {
        Id3v1Tag& tag = mp3.m_tag;
        tag.clear();
        SetTagField(tag.album, m_state.album);
        SetTagField(tag.artist, m_state.artist);
        SetTagField(tag.comment, m_state.comment);
        SetTagField(tag.title, m_state.title);
        SetTagField(tag.year, m_state.year);
        tag.genre = GenreByteFromCombo(m_state.genreRow);
        // The image the downloads send is what the file now holds.
        m_state.tagImage = {};
        // A failed write leaves the image empty, as the file now has no tag.
        if (mp3.WriteTag())
            std::memcpy(m_state.tagImage.data(), tag.bytes().data(), m_state.tagImage.size());
    }
    m_window.UpdateData(false);
}

// Inside the picture frame, centred. The picture keeps the size the fit factor gives it; only
// on a screen too small for that is it shrunk to fit the frame.
QRect SelectionPanel::PreviewRect(const QWidget& window) const {
    const QWidget* frame = m_controls.control(IDC_PICTURE_FRAME);
    const QSize himetric = m_preview.GetSize();
    // No frame or no picture size gives an empty rect, which PaintPreview skips as invalid.
    if (!frame || himetric.isEmpty())
        return QRect();
    const QRect area =
        frame->geometry().adjusted(kFrameMargin, kFrameMargin + window.fontMetrics().height() / 2,
                                   -kFrameMargin, -kFrameMargin);
    const double scale = m_state.previewZoom * kPreviewEnlargement;
    // Himetric to pixels: 10160 x 7620 is 4 x 3 inches; at 96 dpi with zoom 0.5 and 1.4 that is
    // 268.8 x 201.6 pixels.
    QSizeF size(himetric.width() / kHimetricPerInch * window.logicalDpiX() * scale,
                himetric.height() / kHimetricPerInch * window.logicalDpiY() * scale);
    // Scaled only when too big for the area, keeping its shape; a small picture is never enlarged
    // to fill it.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    // At least one pixel each way, so the rect stays valid for PaintPreview.
    const QSize pixels = size.toSize().expandedTo(QSize(1, 1));
    return QRect(area.center().x() - pixels.width() / 2, area.center().y() - pixels.height() / 2,
                 pixels.width(), pixels.height());
}

void SelectionPanel::PaintPreview(QPainter& painter, const QWidget& window,
                                  const QRect& dirty) const {
    // Nothing is drawn unless the kind is picture and a picture is loaded, and then only when its
    // rect meets the dirty area.
    if (m_state.fileKind != KIND_PICTURE || !m_preview.isLoaded())
        return;
    const QRect target = PreviewRect(window);
    if (target.isValid() && target.intersects(dirty))
        m_preview.Draw(painter, target.x(), target.y(), target.width(), target.height());
}

} // namespace revazavu
