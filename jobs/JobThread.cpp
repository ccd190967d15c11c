/*
 * Maps a file kind to a job type, runs the matching job function, and hosts one job on a
 * std::jthread whose outcome the front end polls. The thread builds its own JobState from a copy
 * of the inputs and runs the job. It stores started and settopHeldElsewhere before finished, and
 * all three are sequentially consistent atomics, so a reader that sees finished also sees the
 * other two. A stop request triggers the link interrupt, which cuts short a wait on the settop.
 */
#include "jobs/JobThread.h"

#include "jobs/DownloadJobs.h"
#include "jobs/FileClassifier.h"

namespace revazavu {

JobType JobTypeForKind(int kind, bool background) {
    switch (kind) {
    case KIND_FIRMWARE:
        return JobType::Program;
    case KIND_PICTURE:
        return background ? JobType::Background : JobType::Photo;
    case KIND_MPEG:
        return JobType::Mpeg;
    case KIND_DVD:
        return JobType::Dvd;
    // Every kind not listed above, KIND_MP3 among them, runs the song job.
    default:
        return JobType::Mp3;
    }
}

bool IsStoppableJob(JobType type) {
    return type == JobType::Mp3 || type == JobType::Photo || type == JobType::Background;
}

bool RunJob(JobType type, JobState& state) {
    switch (type) {
    case JobType::Mp3:
        return Mp3Job(state);
    case JobType::Program:
        return ProgramJob(state);
    case JobType::Database:
        return DatabaseJob(state);
    case JobType::Background:
        return BackgroundDownload(state);
    case JobType::Photo:
        return PhotoDownload(state);
    case JobType::Mpeg:
        return MpegDownload(state);
    case JobType::Demo:
        return DemoJob(state);
    case JobType::Dvd:
        return DvdJob(state);
    }
    // Reached only for a value outside the enumerators.
    return false;
}

JobThread::JobThread(JobType type, const JobInputs& inputs, DownloadContext& context,
                     WorkerParams& downloadSlot)
    : m_type(type) {
    // The inputs are captured by value, so the job keeps its own copy; the context and the slot
    // are references and must outlive the thread.
    m_thread = std::jthread([this, inputs, &context, &downloadSlot](std::stop_token stop) {
        ScopedLinkInterrupt interruptible(m_interrupt);
        // This callback is destroyed before the interrupt scope ends, so a late stop cannot
        // trigger an interrupt that is no longer installed.
        std::stop_callback onStop(stop, [this] { m_interrupt.trigger(); });
        JobState state(inputs, context, downloadSlot, stop);
        m_started = RunJob(m_type, state);
        m_settopHeldElsewhere = state.settopHeldElsewhere;
        // Stored last, so a reader that sees finished true also sees the final values of the other
        // two flags.
        m_finished = true;
    });
}

JobThread::~JobThread() {
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace revazavu
