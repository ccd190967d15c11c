// Demo data and DVD data: sent as they are, under an empty name.

#include "jobs/DownloadJobs.h"
#include "jobs/JobSupport.h"
#include "jobs/LinkMonitor.h"

namespace revazavu {
namespace {

using namespace jobsupport;

// Measures the selected file, sends a header for it, then starts the streaming worker with no
// prefix block and no second file. Any failed step returns false before the worker starts.
bool PlainJob(JobState& state, uint8_t kind, const char* progressText) {
    const std::string path = state.selPath;
    auto fileLength = OpenForLength(state, path);
    if (!fileLength)
        return false;
    auto length = StreamLength(state, path, *fileLength, 0);
    if (!length)
        return false;
    DownloadHeader header;
    header.totalLength = *length;
    header.tagImage = state.tagImage;
    // Only a DVD job carries a checksum and a target address. A demo job sets neither.
    if (kind == JOB_DVD) {
        auto checksum = FileChecksum(state, path);
        if (!checksum)
            return false;
        header.typeCode = {8, 2, 2, 0};
        header.targetAddress = BACKGROUND_ADDRESS;
        header.checksum = *checksum;
    } else {
        header.typeCode = {7, 1, 1, 0};
    }
    if (!SendHeader(state, header))
        return false;
    ResetProgress(state, progressText);
    return StartWorker(state, kind, *length, {}, path);
}

} // namespace

bool DemoJob(JobState& state) {
    return PlainJob(state, JOB_DEMO, "Demo Downloading");
}

bool DvdJob(JobState& state) {
    return PlainJob(state, JOB_DVD, "DVD Downloading");
}

} // namespace revazavu
