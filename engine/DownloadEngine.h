#pragma once
// The download engine: what the Download button and the job buttons do, with no window. It
// owns the state the jobs work from, the link monitor the threads share, the settop event
// reader, the job that runs and the batch that the Download button started. A front end (the
// window, the command line) implements EngineHost, copies its controls into state(), calls the
// engine on its own thread and calls tick() from its status timer.
//
// A batch is every selected file in turn: each is described once (DescribeFile), checked
// against the settop's limits, and sent by the job of its kind on a thread of its own. A file
// that cannot be sent is named in a message and the batch goes on; a failed transfer, a full
// list or a full disk ends it. A single job runs once and never continues a batch.

#include "engine/EngineHost.h"
#include "engine/MessageCatcher.h"
#include "engine/StatusReader.h"
#include "engine/TransferHistory.h"
#include "engine/TransferMeter.h"
#include "jobs/DownloaderState.h"
#include "jobs/FileDescription.h"
#include "jobs/JobThread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace revazavu {

class DownloadEngine {
public:
    // The pause between two files of a batch, which gives the settop time to file the last.
    static constexpr std::chrono::milliseconds PAUSE_BETWEEN_FILES{200};
    // A press of Download this soon after the press that started a batch is the second half
    // of a double-click, not "STOP". The window passes its platform's interval.
    static constexpr std::chrono::milliseconds DEFAULT_DOUBLE_CLICK{400};

    explicit DownloadEngine(EngineHost& host);
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;
    // Stops whatever runs and waits for it.
    ~DownloadEngine();

    DownloaderState& state() { return m_state; }
    const DownloaderState& state() const { return m_state; }
    LinkMonitor& monitor() { return m_state.context.monitor; }

    // The settop event reader, for the life of the engine (or until shutdown()).
    void startEventReader();

    // REQ_STATUS into the inputs (a short reply keeps the last full values); the byte count.
    // Waits for the settop (at most the link's reply limit): not for a window's thread.
    uint32_t readSettopStatus();
    // The same without waiting for the settop: the read runs on a thread of its own, and
    // `post` (called on that thread) must run the step it is given on the front end's thread;
    // the step takes the reply into the inputs and returns its byte count. False when a read
    // is still under way.
    using StatusStep = std::function<uint32_t()>;
    bool requestSettopStatus(std::function<void(StatusStep)> post);
    // A status read asked for has not been taken in yet (its step not run, or dropped).
    bool statusReadPending() const { return m_statusPending; }
    // REQ_REFRESH: the settop files what it received; the byte count. Waits like the above;
    // a batch asks for it off the front end's thread.
    uint32_t notifyDownloadDone();

    // A batch or a single job is under way, or the settop is being asked for its counts
    // after one.
    bool busy() const { return m_mode != Mode::Idle; }
    bool batchRunning() const { return m_mode == Mode::Batch; }
    // The running job is a song or a picture: a press of Download is "STOP".
    bool stoppable() const;

    // The Download button: starts a batch of `selection` (in order), or is "STOP" while a
    // song or picture of a batch is on its way. While a single job or a test on the download
    // slot runs, the press is refused with a message and nothing is sent.
    void pressDownload(const std::vector<std::string>& selection);
    void setDoubleClickInterval(std::chrono::milliseconds interval) { m_doubleClick = interval; }
    // A job button on the selected file (state().selPath): runs that job once. Refused with a
    // message, before anything is sent, while a batch, a job or a test on the download slot
    // runs: a second header would make the settop drop the file on its way.
    bool startSingleJob(JobType type);

    // The status tick's end-of-job step: a job that ended is acted on exactly once.
    void tick();

    // Percent, speed and time left of the transfer on its way, for the front end to show
    // beside its bar a few times a second; nothing while no worker sends.
    std::optional<TransferEstimate> transferFigures() { return m_meter.sample(monitor().transfer); }
    // What became of every file asked for this session; each entry is in the history log too.
    TransferHistory& history() { return m_history; }

    // Closing with a transfer under way, before shutdown() and on the front end's thread: the
    // file on its way and the files the batch had not taken up go into the history as not
    // arrived, the reason starting with `why` ("The window was closed").
    void abandon(const std::string& why);
    // Closing: every job and worker stops without a word and is waited for; the reader too.
    // After it the engine calls its host no more. Any thread.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

private:
    // Ending: the batch or job is over, its closing status read is under way.
    enum class Mode { Idle, Batch, Single, Ending };
    // SettopBusy: refused because another program sends to the settop; the batch ends there,
    // as every later file would be refused too.
    enum class FileEnd { Sent, Refused, SettopBusy, Failed };

    void takeUpNextFile();
    // The file step once the settop's status is in: described, checked, its job started.
    void takeUpFile();
    bool checkLimits(const FileDescription& file);
    void startJob(JobType type, const FileDescription* file);
    void fileEnded(FileEnd end);
    void endBatch();
    void finishBatch();
    // A press in the moment between a batch's last file and its end (the settop filing what
    // arrived) is carried out at the end, not refused; one at most. False when not ending.
    bool deferWhileEnding(std::function<void()> press);
    // The status read (and REQ_REFRESH when `then` says so) a batch's step waits for, off the
    // front end's thread; `next` runs on the front end's thread once the reply is taken in,
    // unless the batch has moved on or the engine was shut down meanwhile.
    void readForBatch(StatusReader::Then then, std::function<void()> next);
    void continueAfterPause();
    bool refuseWhileBusy(const std::string& what);
    // A status reply into the inputs, then the host's statusRead(); its byte count.
    uint32_t takeSettopStatus(std::span<const uint8_t> reply);
    // Every report, the jobs' and the engine's own, passes the catcher on its way to the host.
    DownloaderUi& ui() { return m_reports; }

    // The history's side (DownloadHistory.cpp): the file taken up, and what became of it,
    // with the last message shown as its reason.
    // `type` names the target (none for a file of no known kind); without `size` the file's
    // size on disk is taken.
    void beginEntry(const std::string& path, std::optional<JobType> type,
                    std::optional<uint64_t> size);
    // Without `reason` the last message shown is the reason.
    void record(TransferResult result, const std::string& reason = {});
    // The files a batch that ended early never took up; without `reason` the batch's own.
    void recordUntaken(const std::string& reason = {});

    EngineHost& m_host;
    MessageCatcher m_reports{m_host};
    TransferHistory m_history{HistoryLog(HistoryLog::DefaultPath())};
    TransferMeter m_meter;
    HistoryEntry m_current;
    DownloaderState m_state;
    std::unique_ptr<JobThread> m_job;
    Mode m_mode = Mode::Idle;
    std::vector<std::string> m_batch;
    std::function<void()> m_afterEnding;
    size_t m_nextFile = 0;
    BatchSummary m_summary;
    bool m_stopRequested = false;
    bool m_limitRefused = false;
    std::chrono::milliseconds m_doubleClick = DEFAULT_DOUBLE_CLICK;
    std::optional<std::chrono::steady_clock::time_point> m_batchStartedAt;
    // A stale pause step of an earlier batch must not take up a file of a newer one.
    unsigned m_batchGeneration = 0;
    std::atomic<bool> m_shutDown{false};
    std::atomic<int> m_statusPending{0};
    StatusReader m_statusReader{m_host};
    // The batch's own reads: a status tick's read under way never holds up a file.
    StatusReader m_batchReader{m_reports};
};

} // namespace revazavu
