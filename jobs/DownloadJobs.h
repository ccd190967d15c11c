#pragma once
// One job per kind of file. Each works on its own copy of the inputs (the front end has copied
// its controls into them first), sends the download header and starts the streaming worker.
// The engine runs them on a thread of their own, since a conversion or a checksum may take
// seconds. True when the worker was started; on false the job has told the user why.

#include "jobs/DownloaderState.h"

#include <functional>
#include <string>

namespace revazavu {

inline constexpr uint32_t DATABASE_LENGTH = 278656;
inline constexpr uint32_t THUMBNAIL_LENGTH = 50688;         // "input2.ppm": 176 x 144 x 2
inline constexpr uint32_t PHOTO_EXTRA_LENGTH = 512 + 50688; // information block + thumbnail
inline constexpr uint32_t BACKGROUND_ADDRESS = 0xA0400000;

bool Mp3Job(JobState& state);
bool ProgramJob(JobState& state);
bool DatabaseJob(JobState& state);
bool DemoJob(JobState& state);
bool DvdJob(JobState& state);

// Both run the picture converter first, so they belong on a thread of their own.
bool BackgroundDownload(JobState& state);
bool PhotoDownload(JobState& state);
bool MpegDownload(JobState& state);

} // namespace revazavu
