#pragma once
// The selection panel: what the window knows of the selected file (the four information
// lines, the picture preview) and the tag editor in its two forms (a song's ID3v1 tag, a
// photo's title, artist and album), with its Save and Remove buttons. The texts live in the
// engine's inputs, so a job sends what the user typed.

#include "app/ControlRegistry.h"
#include "app/WindowServices.h"
#include "media/MediaUi.h"
#include "media/PreviewPicture.h"

#include <QRect>
#include <QString>

#include <array>

class QPainter;
class QWidget;

namespace revazavu {

struct DownloaderState;
struct FileDescription;
struct Id3v1Tag;

class SelectionPanel {
public:
    static constexpr int PHOTO_TAG_MODE = 1;
    static constexpr int SONG_TAG_MODE = 2;

    // `media` hears what the song files say when they cannot be read or written.
    SelectionPanel(ControlRegistry& controls, DownloaderState& state, WindowServices& window,
                   MediaUi& media);

    // The tag fields' typing limits.
    void SetTextLimits();

    // A file selected in the folder tree: analysed, shown, remembered as "Last Dir".
    void OnTreeSelChanged(const QString& path);
    // A file a batch took up, as the engine described it: shown the same way, without a second
    // analysis; the texts typed for a photo stay.
    void ShowFile(const FileDescription& file);

    void SetTagPanel(bool photo);
    int TagMode() const { return m_tagMode; }
    bool PhotoMode() const { return m_tagMode == PHOTO_TAG_MODE; }
    void OnTagSave();
    void OnTagRemove();
    void OnBackgroundMode();
    void OnAlbumMode();

    const CPreviewPicture& Preview() const { return m_preview; }
    void ReleasePreview() { m_preview.Release(); }
    // Draws the preview of a selected picture inside the picture frame of `window`.
    void PaintPreview(QPainter& painter, const QWidget& window, const QRect& dirty) const;

    // The tag texts and the information lines between members and controls; false after the
    // box about the first tag field that is too long.
    bool UpdateData(bool saveAndValidate);

private:
    void TakeUpSongTag(int tagKind, const Id3v1Tag& tag);
    void ClearSongPanel();
    void SetTagTexts(const QString& title, const QString& artist, const QString& album,
                     const QString& year, const QString& comment);
    QRect PreviewRect(const QWidget& window) const;

    ControlRegistry& m_controls;
    DownloaderState& m_state;
    WindowServices& m_window;
    MediaUi& m_media;
    CPreviewPicture m_preview;
    std::array<QString, 4> m_info; // 1035..1038
    int m_tagMode = SONG_TAG_MODE;
    bool m_limitMessageOpen = false;
};

} // namespace revazavu
