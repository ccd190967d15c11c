// An MPEG clip. The header announces the clip plus the 50,688-byte thumbnail the converter
// makes of its first picture, so the stream is exactly that: "input2.ppm", then the clip, no prefix
// block in front (one would make the stream 512 bytes longer than announced). The checksum
// runs over the whole stream, in 65,536-byte slices counted from its first byte.

#include "jobs/Checksum.h"
#include "jobs/ClipThumbnail.h"
#include "jobs/DownloadJobs.h"
#include "jobs/JobSupport.h"
#include "jobs/LinkMonitor.h"
#include "jobs/NameRules.h"
#include "jobs/StreamSource.h"

namespace revazavu {
namespace {

using namespace jobsupport;

// The slice checksum of the two files as one stream.
std::optional<uint32_t> StreamChecksum(JobState& state, const std::string& first,
                                       const std::string& second, uint64_t length) {
    StreamSource source({}, first, second);
    if (!source.open()) {
        Ui(state).showMessage("Can't open " + first + " !!!");
        return std::nullopt;
    }
    std::vector<uint8_t> slice(SLICE_SIZE);
    uint32_t sum = 0;
    std::string failed;
    for (uint64_t done = 0; done < length; done += slice.size()) {
        slice.resize(static_cast<size_t>(std::min<uint64_t>(SLICE_SIZE, length - done)));
        if (source.fill(slice, failed) != StreamSource::Fill::Ok) {
            Ui(state).showMessage("Can't read " + failed);
            return std::nullopt;
        }
        sum += Crc32(slice.data(), slice.size());
    }
    return sum;
}

} // namespace

bool MpegDownload(JobState& state) {
    const std::string clip = state.selPath;
    const std::string thumbnail = state.tempDir + "/input2.ppm";
    auto clipLength = OpenForLength(state, clip);
    if (!clipLength)
        return false;
    // The clip's own first picture, not what the last picture conversion left behind.
    if (!MakeClipThumbnail(state, clip) || !CheckThumbnail(state, thumbnail))
        return false;
    auto length = StreamLength(state, clip, *clipLength, THUMBNAIL_LENGTH);
    if (!length)
        return false;
    auto checksum = StreamChecksum(state, thumbnail, clip, *length);
    if (!checksum)
        return false;

    DownloadHeader header;
    header.setFileName(BaseName(clip));
    header.totalLength = *length;
    header.tagImage = state.tagImage;
    header.typeCode = {5, 1, 1, 0};
    header.width = 128;
    header.height = 96;
    header.checksum = *checksum;
    if (!SendHeader(state, header))
        return false;
    ResetProgress(state, "Mpeg Downloading");
    return StartWorker(state, JOB_PICTURE, *length, {}, thumbnail, clip);
}

} // namespace revazavu
