// Pictures, converted to MPEG stills: as a background, or into a photo album.

#include "jobs/Converter.h"
#include "jobs/DownloadJobs.h"
#include "jobs/JobSupport.h"
#include "jobs/LinkMonitor.h"
#include "jobs/NameRules.h"
#include "jobs/StreamWorker.h"

#include <algorithm>

namespace revazavu {
namespace {

using namespace jobsupport;

// Photo information block, 512 bytes:
//   0 zero (3) | 3 title (30) | 33 artist (30) | 63 album (30) | 93 zero (35)
//   128 1 | 129 0 | 130 width 176, u16 LE | 132 height 144, u16 LE | 134 zero (378)
std::vector<uint8_t> PhotoInformationBlock(const JobState& state) {
    // The block starts all zero, so the gaps stay zero and a short text is followed by zeros; a
    // text of 30 bytes or more fills its field with no zero after it.
    std::vector<uint8_t> block(HEADER_SIZE, 0);
    auto put = [&](size_t offset, const std::string& text) {
        std::copy_n(text.begin(), std::min<size_t>(text.size(), 30), block.begin() + offset);
    };
    put(3, state.title);
    put(33, state.artist);
    put(63, state.album);
    block[128] = 1;
    // 176 and 144 each fit in one byte, so writing the low byte and leaving the next one zero
    // stores them as little-endian u16.
    block[130] = 176;
    block[132] = 144;
    return block;
}

} // namespace

bool BackgroundDownload(JobState& state) {
    // The converter leaves output.mpg and input2.ppm in tempDir, and the paths below read them
    // from there.
    if (!RunConverter(state, state.selPath))
        return false;
    const std::string output = state.tempDir + "/output.mpg";
    auto fileLength = OpenForLength(state, output);
    if (!fileLength)
        return false;
    // An extra of 0 announces the still alone, and StartWorker below is given no prefix and a
    // single file.
    auto length = StreamLength(state, output, *fileLength, 0);
    if (!length)
        return false;
    auto checksum = FileChecksum(state, output);
    if (!checksum)
        return false;
    DownloadHeader header;
    // The settop is given the converter output's base name, not the name of the chosen picture.
    header.setFileName(BaseName(output));
    header.totalLength = *length;
    header.tagImage = state.tagImage;
    header.listIndex = ListIndex(state);
    header.typeCode = {4, 1, 2, 0};
    header.width = 0xFFFF;
    header.height = 0xFFFF;
    header.targetAddress = BACKGROUND_ADDRESS;
    header.checksum = *checksum;
    if (!SendHeader(state, header))
        return false;
    ResetProgress(state, "Background Downloading");
    return StartWorker(state, JOB_BACKGROUND, *length, {}, output);
}

bool PhotoDownload(JobState& state) {
    // The count is checked before the converter runs, so a full album costs no conversion.
    if (state.context.curPhotos + 1u > MAX_FILES_PER_TARGET) {
        Ui(state).showMessage(" Photo Data is full");
        return false;
    }
    if (!RunConverter(state, state.selPath))
        return false;
    const std::string still = state.tempDir + "/output.mpg";
    const std::string thumbnail = state.tempDir + "/input2.ppm";
    auto stillLength = OpenForLength(state, still);
    if (!stillLength)
        return false;
    if (!CheckThumbnail(state, thumbnail))
        return false;
    auto length = StreamLength(state, still, *stillLength, PHOTO_EXTRA_LENGTH);
    if (!length)
        return false;

    DownloadHeader header;
    header.setFileName(PhotoPictureName(BaseName(state.selPath)));
    header.totalLength = *length;
    // The date is that of the converted still, written by the converter, not of the chosen
    // picture.
    header.fileDate = FileDate(still);
    header.listIndex = ListIndex(state);
    header.typeCode = {6, 1, 1, 0};
    header.width = 176;
    header.height = 144;
    // Checked only now, because the length exists only after the conversion; a refusal here sends
    // no header.
    if (RefuseWhenFull(state, *length))
        return false;
    if (!SendHeader(state, header))
        return false;
    ResetProgress(state, "Photo Downloading");
    // The information block goes to the worker as the prefix, and the thumbnail and the still as
    // its first and second files.
    return StartWorker(state, JOB_PICTURE, *length, PhotoInformationBlock(state), thumbnail, still);
}

} // namespace revazavu
