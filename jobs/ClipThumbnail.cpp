/*
 * Checks the work folder, runs the converter on the clip and the work directory while passing
 * state.stop along, and leaves reporting and the result to ReportConverterRun.
 */
#include "jobs/ClipThumbnail.h"

#include "jobs/Converter.h"
#include "jobs/ConverterProcess.h"
#include "jobs/JobSupport.h"

namespace revazavu {

bool MakeClipThumbnail(JobState& state, const std::string& clip) {
    if (!HaveWorkFolder(state, clip))
        return false;
    DownloaderUi& ui = jobsupport::Ui(state);
    const ConverterRun run = RunConverterProgram(
        {ResolveConverter(), "--clip-thumbnail", clip, state.tempDir}, state.stop);
    return ReportConverterRun(ui, run, clip);
}

} // namespace revazavu
