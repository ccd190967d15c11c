#pragma once
// Steps the download jobs share.

#include "jobs/DownloadHeader.h"
#include "jobs/DownloaderState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace revazavu::jobsupport {

DownloaderUi& Ui(JobState& state);

// The file's length, or empty after the box "Can't open <path> !!!".
std::optional<uint64_t> OpenForLength(JobState& state, const std::string& path);

// Opens the converter's thumbnail: true when it is there and exactly 50,688 bytes (the
// header counts it so; any other size would shift every byte the settop reads after it),
// else false after a box that names the file.
bool CheckThumbnail(JobState& state, const std::string& path);

// The stream length the header announces, or empty after a box that names the file.
std::optional<uint32_t> StreamLength(JobState& state, const std::string& path, uint64_t fileLength,
                                     uint32_t extra);

// The settop's free space in bytes; 64-bit, so no free-space figure wraps.
inline uint64_t FreeBytes(const JobState& state) {
    return uint64_t(state.freeMB) << 20;
}
// Shows "HDD Full : %d  MB!" and returns true when `needed` bytes do not fit.
bool RefuseWhenFull(JobState& state, uint64_t needed);

// The target selector's index as the header carries it (no selection: 0xFFFFFFFF).
inline uint32_t ListIndex(const JobState& state) {
    return static_cast<uint32_t>(state.targetIndex);
}

// BuildHeaderBlock and REQ_HEADER on the job's settop (found here unless the job has one);
// false after a box that names the file and why the header did not go out.
bool SendHeader(JobState& state, const DownloadHeader& header);

void ResetProgress(JobState& state, const std::string& text);

// Fills the download slot and starts the streaming worker, unless it still runs.
bool StartWorker(JobState& state, uint8_t kind, uint32_t length, std::vector<uint8_t> prefix,
                 const std::string& first, const std::string& second = " ");

// The slice checksum of a file, or empty after a box that names the file.
std::optional<uint32_t> FileChecksum(JobState& state, const std::string& path);

// Local date of the file's last change as (year << 16) + (month << 8) + day; 0 if unknown.
uint32_t FileDate(const std::string& path);

} // namespace revazavu::jobsupport
