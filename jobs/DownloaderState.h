#pragma once
// The main window's members that the download jobs read and write. The window owns one,
// copies its controls into it before a job runs ("update data"), and shows what changed
// afterwards. Plain values: only the user-interface thread touches them; what the workers
// share lives in DownloadContext and the atomics of SharedState.h.

#include "jobs/DownloadHeader.h"
#include "jobs/WorkerParams.h"

#include <array>
#include <cstdint>
#include <string>

namespace revazavu {

struct DownloaderState {
    std::string selPath;                   // m_strSelPath: full path of the selected file
    std::string selDir;                    // m_strSelDir: folder of the last selected song
    int fileKind = 0;                      // m_nFileKind: 0 none, 1 MP3, 2 firmware, 4 picture,
                                           //   5 MPEG clip, 8 DVD data
    int selSeconds = 0;                    // m_nSelSeconds: play time of the selected song
    TagImage tagImage{};                   // m_tagImage
    std::array<uint8_t, 32> fwHeader{};    // m_fwHeader: first 32 bytes of a selected ".bin"
    uint32_t totalMB = 0;                  // m_nTotalMB
    uint32_t freeMB = 0;                   // m_nFreeMB
    std::array<uint16_t, 8> favSongs{};    // m_wFavSongs
    std::array<uint16_t, 8> albumPhotos{}; // m_wAlbumPhotos
    std::array<char, 32> model{};          // m_szModel
    std::string tempDir;                   // m_strTempDir: the converter's work directory
    double previewZoom = 0;                // m_dPreviewZoom

    // Controls the jobs read, as last copied from the window.
    int targetIndex = 0;            // target selector 1060; -1 when nothing is selected
    bool paddingChecked = false;    // "Padding" 1056 (else cropping)
    bool backgroundChecked = false; // "Background" 1064 (else photo album)
    std::string title, artist, album, year, comment; // tag editor texts
    int genreRow = -1;                               // genre box row, -1 for no selection

    // Dispatcher state.
    int queueIndex = 0; // m_nQueueIndex: 0 new batch, n >= 1 files taken, -1 stop requested

    // Shared with the workers: the user-interface port and the target's counts.
    DownloadContext context;
    // The download slot (also used by the print test) and the reader's slot.
    WorkerParams downloadSlot;
    WorkerParams readerSlot;
};

} // namespace revazavu
