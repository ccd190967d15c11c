#pragma once
// The values the download jobs work from, and the state that owns the shared parts.
//
// JobInputs are plain values: the window (or another front end) copies its controls into them
// on its own thread, and each job takes its own copy to the thread that prepares it, so no
// two threads ever share one of them. What the threads do share lives in DownloadContext.

#include "jobs/DownloadHeader.h"
#include "jobs/SettopSession.h"
#include "jobs/WorkerParams.h"

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>

namespace revazavu {

struct JobInputs {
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
    std::string tempDirProblem;            // why tempDir is empty (names the folder)
    double previewZoom = 0;                // m_dPreviewZoom

    // Controls the jobs read, as last copied from the window.
    int targetIndex = 0;            // target selector 1060; -1 when nothing is selected
    bool paddingChecked = false;    // "Padding" 1056 (else cropping)
    bool backgroundChecked = false; // "Background" 1064 (else photo album)
    std::string title, artist, album, year, comment; // tag editor texts
    int genreRow = -1;                               // genre box row, -1 for no selection
};

// The front end's state: its inputs, the context the threads share, and the worker slots.
struct DownloaderState : JobInputs {
    // Shared with the workers: the user-interface port, the link monitor, the target's counts.
    DownloadContext context;
    // The download slot (also used by the print test) and the reader's slot.
    WorkerParams downloadSlot;
    WorkerParams readerSlot;
};

// One job as the thread that prepares it sees it: its own copy of the inputs, the shared
// context and download slot, the settop found for it, and the request to stop.
struct JobState : JobInputs {
    JobState(const JobInputs& inputs, DownloadContext& sharedContext, WorkerParams& slot,
             std::stop_token stopToken = {})
        : JobInputs(inputs), context(sharedContext), downloadSlot(slot), stop(stopToken) {}

    DownloadContext& context;
    WorkerParams& downloadSlot;
    // Found when the header goes out, handed to the streaming worker with the stream.
    SettopSession session;
    std::stop_token stop;
    // Another program was sending to the settop, so the job sent nothing.
    bool settopHeldElsewhere = false;
};

// A job on the state's own inputs and slots (the single-job path of tests and tools).
inline JobState JobOf(DownloaderState& state) {
    return JobState(state, state.context, state.downloadSlot);
}

} // namespace revazavu
