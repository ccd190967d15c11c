#pragma once
// One job per kind of file. Each runs on the user-interface thread on the window's members
// (the window has copied its controls into `state` first), sends the download header and
// starts the streaming worker. True when the worker was started; on false the job has told
// the user why where there was something to tell.

#include "jobs/DownloaderState.h"

#include <functional>
#include <string>

namespace revazavu {

inline constexpr uint32_t DATABASE_LENGTH = 278656;
inline constexpr uint32_t THUMBNAIL_LENGTH = 50688;         // "input2.ppm": 176 x 144 x 2
inline constexpr uint32_t PHOTO_EXTRA_LENGTH = 512 + 50688; // information block + thumbnail
inline constexpr uint32_t BACKGROUND_ADDRESS = 0xA0400000;

bool Mp3Job(DownloaderState& state);
bool ProgramJob(DownloaderState& state);
bool DatabaseJob(DownloaderState& state);
bool DemoJob(DownloaderState& state);
bool DvdJob(DownloaderState& state);

// Called every few milliseconds while the picture converter runs, so the window can keep
// painting; may be empty.
using WaitPump = std::function<void()>;

bool BackgroundDownload(DownloaderState& state, const WaitPump& pump = {});
bool PhotoDownload(DownloaderState& state, const WaitPump& pump = {});
bool MpegDownload(DownloaderState& state);

} // namespace revazavu
