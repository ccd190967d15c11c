#pragma once
// One download job on a thread of its own: the preparation (a picture's conversion, a
// checksum over a whole clip, the header) and the start of the streaming worker. The front
// end's thread only starts it and later sees that it finished; nothing long runs there.

#include "jobs/DownloaderState.h"
#include "link/LinkInterrupt.h"

#include <atomic>
#include <thread>

namespace revazavu {

enum class JobType { Mp3, Program, Database, Background, Photo, Mpeg, Demo, Dvd };

// The job that sends one file of `kind` (KIND_MP3, KIND_FIRMWARE, ...); pictures go as a
// background or into an album as `background` says.
JobType JobTypeForKind(int kind, bool background);
// True for the jobs a press of "STOP" may end after their file (songs and pictures).
bool IsStoppableJob(JobType type);

// Runs the job on `state`; true when the streaming worker was started.
bool RunJob(JobType type, JobState& state);

class JobThread {
public:
    // Starts the job on its own copy of `inputs`.
    JobThread(JobType type, const JobInputs& inputs, DownloadContext& context,
              WorkerParams& downloadSlot);
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    // Asks the job to stop and waits for its thread.
    ~JobThread();

    JobType type() const { return m_type; }
    // True once the thread has done its work; then started() says whether the streaming
    // worker runs (false: the job refused, and has told the user why).
    bool finished() const { return m_finished; }
    bool started() const { return m_started; }
    // The job refused because another program was sending to the settop.
    bool settopHeldElsewhere() const { return m_settopHeldElsewhere; }
    // A converter is ended at once; the job then ends without a word.
    void requestStop() { m_thread.request_stop(); }

private:
    const JobType m_type;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_settopHeldElsewhere{false};
    // A stop ends the header's wait on a settop that stopped answering; declared before the
    // thread, so it outlives it.
    LinkInterrupt m_interrupt;
    std::jthread m_thread;
};

} // namespace revazavu
