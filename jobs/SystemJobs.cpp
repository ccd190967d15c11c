// Firmware and the settop database: both guarded by the settop's model.

#include "jobs/DownloadJobs.h"
#include "jobs/JobSupport.h"
#include "jobs/LinkMonitor.h"
#include "jobs/NameRules.h"

#include <cstring>

namespace revazavu {
namespace {

using namespace jobsupport;

// Bounded comparison that stops at the first difference or at a zero present in both.
bool SameModel(const uint8_t* fileModel, const std::array<char, 32>& settopModel, size_t n) {
    return std::strncmp(reinterpret_cast<const char*>(fileModel), settopModel.data(), n) == 0;
}

void RefuseWith(JobState& state, const std::string& text) {
    Ui(state).showMessage(text);
    Ui(state).setStatusText(text);
    Ui(state).refreshDisplay();
}

DownloadHeader SystemHeader(const std::string& path, uint32_t length, const TagImage& tag,
                            std::array<uint8_t, 4> type) {
    DownloadHeader header;
    header.setFileName(BaseName(path));
    header.totalLength = length;
    header.tagImage = tag;
    header.typeCode = type;
    header.width = 0xFFFF;
    header.height = 0xFFFF;
    return header;
}

} // namespace

bool ProgramJob(JobState& state) {
    const std::string path = state.selPath;
    auto fileLength = OpenForLength(state, path);
    if (!fileLength)
        return false;
    auto length = StreamLength(state, path, *fileLength, 0);
    if (!length)
        return false;
    DownloadHeader header = SystemHeader(path, *length, state.tagImage, {2, 2, 1, 0});
    // The model name sits at byte 1 of a firmware image, at most 30 characters.
    if (!SameModel(state.fwHeader.data() + 1, state.model, 30)) {
        RefuseWith(state, "Model Mismatch");
        return false;
    }
    if (!SendHeader(state, header))
        return false;
    ResetProgress(state, "Program Downloading");
    return StartWorker(state, JOB_PROGRAM, *length, {}, path);
}

bool DatabaseJob(JobState& state) {
    const std::string path = state.selPath;
    auto fileLength = OpenForLength(state, path);
    if (!fileLength)
        return false;
    if (!SameModel(state.fwHeader.data(), state.model, 32)) {
        RefuseWith(state, "Model Mismatch");
        return false;
    }
    if (*fileLength != DATABASE_LENGTH) {
        RefuseWith(state, "Currupted Database File");
        return false;
    }
    // Read one slice at a time rather than holding the whole file.
    auto checksum = FileChecksum(state, path);
    if (!checksum)
        return false;
    DownloadHeader header = SystemHeader(path, DATABASE_LENGTH, state.tagImage, {3, 2, 1, 0});
    header.checksum = *checksum;
    if (!SendHeader(state, header))
        return false;
    ResetProgress(state, "Database Downloading");
    return StartWorker(state, JOB_DATABASE, DATABASE_LENGTH, {}, path);
}

} // namespace revazavu
