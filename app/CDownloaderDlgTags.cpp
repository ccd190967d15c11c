// The tag editor's two buttons: write the edited ID3v1 tag into the selected MP3 file, or cut
// its tag. Neither asks or reports success; a file that cannot be written says so itself.

#include "app/CDownloaderDlg.h"

#include "media/GenreTable.h"
#include "media/Mp3File.h"

#include <QComboBox>

#include <cstring>

namespace revazavu {

void CDownloaderDlg::OnTagRemove() {
    CMp3File mp3(m_state.selPath, this);
    if (mp3.m_bRead) {
        mp3.RemoveTag();
        m_state.title.clear();
        m_state.artist.clear();
        m_state.album.clear();
        m_state.year.clear();
        m_state.comment.clear();
        controlAs<QComboBox>(IDC_GENRE)->setCurrentIndex(-1);
    }
    m_state.tagImage = {};
    UpdateData(false);
}

void CDownloaderDlg::OnTagSave() {
    CMp3File mp3(m_state.selPath, this);
    UpdateData(true);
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
        if (mp3.WriteTag())
            std::memcpy(m_state.tagImage.data(), tag.bytes().data(), m_state.tagImage.size());
    }
    UpdateData(false);
}

} // namespace revazavu
