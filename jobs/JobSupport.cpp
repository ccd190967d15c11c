/*
 * Gathers the checks and steps that the download jobs repeat. Each failing check shows a message
 * box through the job's UI and returns false or an empty optional, so a job can stop at its first
 * refusal. A job measures its file with OpenForLength and derives the announced length with
 * StreamLength. It refuses when FreeBytes cannot hold that length, then sends the header with
 * SendHeader. Last, StartWorker moves the settop session that SendHeader found into the download
 * slot, together with the prefix and the paths.
 */
#include "jobs/JobSupport.h"

#include "jobs/Checksum.h"
#include "jobs/ControlRequests.h"
#include "jobs/DownloadJobs.h"
#include "jobs/LinkMonitor.h"
#include "jobs/StreamWorker.h"
#include "link/SettopHandle.h"
#include "link/SettopRequests.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu::jobsupport {

DownloaderUi& Ui(JobState& state) {
    return *state.context.ui;
}

std::optional<uint64_t> OpenForLength(JobState& state, const std::string& path) {
    // Opened for reading, as the worker will; a folder or a file without read permission is
    // refused here rather than in the middle of a batch.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // fstat on the open descriptor measures the very file that was opened, and S_ISREG refuses
    // folders, devices and pipes as well as missing files.
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Only the length is needed, so the descriptor is closed whether or not the checks passed.
    if (fd >= 0)
        ::close(fd);
    if (!ok) {
        Ui(state).showMessage("Can't open " + path + " !!!");
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

bool CheckThumbnail(JobState& state, const std::string& path) {
    auto length = OpenForLength(state, path);
    if (!length)
        return false;
    if (*length != THUMBNAIL_LENGTH) {
        Ui(state).showMessage(path + " is not a 176 x 144 thumbnail of 50,688 bytes");
        return false;
    }
    return true;
}

std::optional<uint32_t> StreamLength(JobState& state, const std::string& path, uint64_t fileLength,
                                     uint32_t extra) {
    std::string error;
    auto length = CheckedStreamLength(path, fileLength, extra, &error);
    if (!length)
        Ui(state).showMessage(error);
    return length;
}

bool RefuseWhenFull(JobState& state, uint64_t needed) {
    // The test is strict, so an exact fit is refused: with freeMB 1, FreeBytes is 1,048,576 and a
    // stream of 1,048,576 bytes counts as full.
    if (FreeBytes(state) > needed)
        return false;
    char text[64];
    std::snprintf(text, sizeof(text), "HDD Full : %u  MB!", state.freeMB);
    Ui(state).showMessage(text);
    return true;
}

bool SendHeader(JobState& state, const DownloadHeader& header) {
    // A session already held by the job is reused; only a job without one looks for a settop.
    if (!state.session)
        state.session = SettopSession::Find();
    if (!state.session) {
        Ui(state).setStatusText("Open device handle failed!");
        Ui(state).showMessage("Can't send " + state.selPath + " : no settop is connected");
        return false;
    }
    // A header from here while another program streams would make the settop drop its file.
    if (std::string holder; !state.session.claim(&holder)) {
        // JobThread copies this flag once the job ends, so the caller can tell this refusal from
        // the others.
        state.settopHeldElsewhere = true;
        Ui(state).setStatusText("The settop is busy");
        Ui(state).showMessage("Can't send " + state.selPath + " : " + holder +
                              " is sending to the settop; wait for it to end");
        return false;
    }
    HeaderBlock block;
    BuildHeaderBlock(header, block);
    const IoResult sent =
        RequestTransferOn(state.session.device(), REQ_HEADER, HEADER_SIZE, block.data());
    // A request that reports success but moved no bytes is treated as a failure.
    if (sent.ok && sent.count != 0)
        return true;
    Ui(state).setStatusText("Requesting data transfer failed!");
    // An unplugged or silent settop gets its own reason naming the file; any other error is
    // reported as a refused header.
    if (sent.error == LinkError::NoDevice)
        Ui(state).showMessage("Can't send " + state.selPath + " : " +
                              UnpluggedReason(state.selPath));
    else if (sent.error == LinkError::Timeout)
        Ui(state).showMessage("Can't send " + state.selPath + " : " + SilentReason(state.selPath));
    else
        Ui(state).showMessage("Can't send " + state.selPath +
                              " : the settop refused its download header");
    return false;
}

void ResetProgress(JobState& state, const std::string& text) {
    Ui(state).setProgress(0);
    Ui(state).setProgressText(text);
}

bool StartWorker(JobState& state, uint8_t kind, uint32_t length, std::vector<uint8_t> prefix,
                 const std::string& first, const std::string& second) {
    WorkerParams& slot = state.downloadSlot;
    // A job told to stop while it prepared (the window is closing) sends nothing.
    if (state.stop.stop_requested() || slot.running || !slot.threadEnded)
        return false;
    // The kind is published before the worker starts, so the monitor's readers see this job's kind
    // from the worker's first byte.
    state.context.monitor.jobKind = kind;
    slot.owner = &state.context;
    slot.length = length;
    slot.buffer = std::move(prefix);
    slot.firstPath = first;
    slot.secondPath = second;
    slot.dataRequestCode = REQ_DATA;
    // After this move the job no longer holds the session; on success the worker owns it and its
    // claim on the settop.
    slot.session = std::move(state.session);
    if (StartStreamWorker(slot))
        return true;
    slot.session = {}; // its claim on the settop ends with the job
    return false;
}

std::optional<uint32_t> FileChecksum(JobState& state, const std::string& path) {
    std::string error;
    auto sum = SliceChecksumOfFile(path, &error);
    if (!sum)
        Ui(state).showMessage(error);
    return sum;
}

uint32_t FileDate(const std::string& path) {
    struct stat st {};
    // Both a missing file and a time that cannot be converted give 0, the header's value for an
    // unknown date.
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    std::tm local{};
    if (!::localtime_r(&st.st_mtime, &local))
        return 0;
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections; the year takes the upper
    // 16 bits, the month bits 8 to 15 and the day the low 8.
    return (uint32_t(local.tm_year + 1900) << 16) + (uint32_t(local.tm_mon + 1) << 8) +
           uint32_t(local.tm_mday);
}

} // namespace revazavu::jobsupport
