// A song into one of the eight favourite lists.

#include "jobs/DownloadJobs.h"
#include "jobs/JobSupport.h"
#include "jobs/LinkMonitor.h"
#include "jobs/NameRules.h"

#include <algorithm>

namespace revazavu {
namespace {

using namespace jobsupport;

// Prefix block: 0 tag image (128) | 128 play time, seconds, big-endian | 132 zero (380).
std::vector<uint8_t> SongPrefix(const TagImage& tag, uint32_t seconds) {
    std::vector<uint8_t> prefix(HEADER_SIZE, 0);
    std::copy(tag.begin(), tag.end(), prefix.begin());
    prefix[128] = static_cast<uint8_t>(seconds >> 24);
    prefix[129] = static_cast<uint8_t>(seconds >> 16);
    prefix[130] = static_cast<uint8_t>(seconds >> 8);
    prefix[131] = static_cast<uint8_t>(seconds);
    return prefix;
}

} // namespace

bool Mp3Job(JobState& state) {
    // The tag image and the play time come with the inputs, from the one analysis of the
    // file (TakeUpDescription); the song is not parsed again here.
    const std::string path = state.selPath;

    auto fileLength = OpenForLength(state, path);
    if (!fileLength)
        return false;
    auto length = StreamLength(state, path, *fileLength, HEADER_SIZE);
    if (!length)
        return false;

    DownloadHeader header;
    header.setFileName(Mp3DisplayName(BaseName(path)));
    header.totalLength = *length;
    header.duration = static_cast<uint32_t>(state.selSeconds);
    header.tagImage = state.tagImage;
    header.listIndex = ListIndex(state);
    header.typeCode = {1, 1, 1, 1};
    header.width = 0xFFFF;
    header.height = 0xFFFF;

    if (RefuseWhenFull(state, *length))
        return false;
    ResetProgress(state, "Mp3 Downloading");
    if (!SendHeader(state, header))
        return false;
    return StartWorker(state, JOB_MP3, *length, SongPrefix(state.tagImage, header.duration), path);
}

} // namespace revazavu
