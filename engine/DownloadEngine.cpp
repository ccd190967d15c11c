#include "engine/DownloadEngine.h"

#include "jobs/ControlRequests.h"
#include "jobs/SettopEventReader.h"
#include "jobs/SettopStatus.h"
#include "jobs/StreamWorker.h"
#include "link/SettopRequests.h"

#include <array>
#include <utility>

namespace revazavu {

std::string BatchSummary::completionText() const {
    if (sent == total)
        return "Download Completed";
    return "Download Completed: " + std::to_string(sent) + " of " + std::to_string(total) +
           " files sent";
}

DownloadEngine::DownloadEngine(EngineHost& host) : m_host(host) {
    m_state.context.ui = &m_reports;
}

DownloadEngine::~DownloadEngine() {
    shutdown();
}

void DownloadEngine::startEventReader() {
    if (!m_shutDown)
        StartSettopEventReader(m_state.readerSlot, m_state.context);
}

void DownloadEngine::shutdown() {
    m_shutDown = true;
    if (m_job)
        m_job->requestStop();
    // The job's thread starts the worker by assigning the slot's thread: it is joined before
    // the slot is touched here, or the two threads race on the slot.
    m_job.reset();
    m_state.downloadSlot.stopAndJoin();
    m_state.readerSlot.stopAndJoin();
    m_statusReader.stop();
    m_batchReader.stop();
}

uint32_t DownloadEngine::readSettopStatus() {
    std::array<uint8_t, STATUS_BLOCK_SIZE> block{};
    const uint32_t count = ReadRequest(ui(), REQ_STATUS, uint32_t(block.size()), block.data());
    return takeSettopStatus(std::span(block.data(), count));
}

bool DownloadEngine::requestSettopStatus(std::function<void(StatusStep)> post) {
    if (m_shutDown)
        return false;
    ++m_statusPending;
    const bool started =
        m_statusReader.request([this, post = std::move(post)](const StatusReader::Reply& r) {
            post([this, r] {
                --m_statusPending;
                // A reply that arrives after closing began is not shown.
                return m_shutDown ? 0u : takeSettopStatus(std::span(r.block.data(), r.count));
            });
        });
    if (!started)
        --m_statusPending;
    return started;
}

uint32_t DownloadEngine::takeSettopStatus(std::span<const uint8_t> reply) {
    const auto count = static_cast<uint32_t>(reply.size());
    // A short reply leaves the values of the last full one.
    if (const auto status = DecodeSettopStatus(reply)) {
        m_state.totalMB = status->totalMB;
        m_state.freeMB = status->freeMB;
        m_state.favSongs = status->favSongs;
        m_state.albumPhotos = status->albumPhotos;
        m_state.model = status->model;
    }
    m_host.statusRead();
    return count;
}

uint32_t DownloadEngine::notifyDownloadDone() {
    std::array<uint8_t, STATUS_BLOCK_SIZE> scratch{};
    return ReadRequest(ui(), REQ_REFRESH, uint32_t(scratch.size()), scratch.data());
}

bool DownloadEngine::stoppable() const {
    return m_mode == Mode::Batch && m_job && IsStoppableJob(m_job->type());
}

void DownloadEngine::pressDownload(const std::vector<std::string>& selection) {
    if (m_shutDown)
        return;
    tick(); // a job that ended since the last status tick does not hold up the press
    // The second half of the double-click that started a batch: neither "STOP" nor, when the
    // batch ended at once (a refused file), a second batch.
    if (m_batchStartedAt && std::chrono::steady_clock::now() - *m_batchStartedAt < m_doubleClick)
        return;
    if (deferWhileEnding([this, selection] { pressDownload(selection); }))
        return;
    if (m_mode == Mode::Batch) {
        // In the pause between two files the button still says "STOP" from the file before:
        // it stops there too.
        if (stoppable() || !m_job) {
            // "STOP": the file on its way finishes, then the batch ends.
            m_stopRequested = true;
            ui().setDownloadCaption("Download");
            ui().setStatusText("Stopping after the file on its way");
        }
        return;
    }
    if (refuseWhileBusy(selection.size() == 1 ? selection.front()
                        : selection.empty()
                            ? std::string("anything")
                            : "the " + std::to_string(selection.size()) + " selected files"))
        return;
    if (!m_host.collectInputs())
        return;
    if (selection.empty()) {
        ui().showMessage("Select the files to send in the folder tree");
        return;
    }
    m_mode = Mode::Batch;
    ++m_batchGeneration;
    m_batch = selection;
    m_nextFile = 0;
    m_summary = BatchSummary{};
    m_summary.total = int(m_batch.size());
    m_stopRequested = false;
    m_limitRefused = false;
    m_host.batchStarted();
    takeUpNextFile();
    // Measured once the press is handled: the second click of a double-click may have waited
    // in the queue while the first was handled.
    m_batchStartedAt = std::chrono::steady_clock::now();
}

bool DownloadEngine::refuseWhileBusy(const std::string& what) {
    const WorkerParams& slot = m_state.downloadSlot;
    if (!busy() && !slot.running && slot.threadEnded)
        return false;
    std::string reason;
    if (stoppable())
        reason = "a download is running; wait for it to end or press STOP";
    else if (busy())
        reason = "a download is running; wait for it to end";
    else
        reason = "a test is sending on the link; stop it first"; // the print test's worker
    ui().showMessage("Can't send " + what + " : " + reason);
    return true;
}

void DownloadEngine::takeUpNextFile() {
    if (m_shutDown || m_mode != Mode::Batch)
        return;
    if (m_stopRequested || m_nextFile >= m_batch.size()) {
        m_summary.stopped = m_stopRequested;
        endBatch();
        return;
    }
    // Until the next file is on its way the button stops the batch, as in the pause: a settop
    // slow to give its status must not leave a batch that nobody can stop.
    ui().setDownloadCaption("STOP");
    ui().setDownloadEnabled(true);
    ui().setTreeEnabled(false);
    ui().setStatusText("Download");
    // The limits are checked against the settop's counts and free space as they are now.
    readForBatch(StatusReader::Then::Nothing, [this] { takeUpFile(); });
}

void DownloadEngine::readForBatch(StatusReader::Then then, std::function<void()> next) {
    const unsigned generation = m_batchGeneration;
    auto deliver = [this, generation, next](const StatusReader::Reply& reply) {
        m_host.runAfter(std::chrono::milliseconds(0), [this, generation, next, reply] {
            if (m_shutDown || generation != m_batchGeneration)
                return;
            takeSettopStatus(std::span(reply.block.data(), reply.count));
            next();
        });
    };
    // Only a shut-down engine refuses: the batch's reads follow one another.
    if (!m_batchReader.request(std::move(deliver), then) && !m_shutDown)
        next();
}

void DownloadEngine::takeUpFile() {
    // "STOP" pressed while the status was read: this file was never taken up.
    if (m_stopRequested) {
        m_summary.stopped = true;
        endBatch();
        return;
    }
    ui().setDownloadEnabled(false);
    ui().setDownloadCaption("Download");
    m_host.collectInputs();

    const FileDescription file = DescribeFile(m_batch[m_nextFile++]);
    const JobType type = JobTypeForKind(file.kind, m_state.backgroundChecked);
    beginEntry(file.path, file.kind == KIND_NONE ? std::nullopt : std::optional(type), file.length);
    m_host.fileTakenUp(file);
    if (!file.sendable()) {
        ui().setStatusText(file.problem);
        ui().showMessage(file.problem);
        record(TransferResult::Refused);
        continueAfterPause();
        return;
    }
    if (!checkLimits(file)) {
        m_limitRefused = true;
        record(TransferResult::Refused);
        endBatch();
        return;
    }
    ui().setDownloadEnabled(IsStoppableJob(type));
    if (IsStoppableJob(type))
        ui().setDownloadCaption("STOP");
    monitor().linkState = ST_STARTING;
    startJob(type, &file);
}

bool DownloadEngine::checkLimits(const FileDescription& file) {
    const uint64_t freeBytes = uint64_t(m_state.freeMB) << 20;
    const char* refusal = nullptr;
    if (file.kind == KIND_MP3) {
        if (m_state.context.curSongs + 1u > MAX_FILES_PER_TARGET)
            refusal = " MP3 file number is full";
        else if (file.length > freeBytes)
            refusal = " MP3 file is full";
        else if (m_state.targetIndex < 0)
            refusal = " Choose the favourite list to send to";
    } else if (file.kind == KIND_PICTURE) {
        if (m_state.context.curPhotos + 1u > MAX_FILES_PER_TARGET)
            refusal = " Photo Album Data is full";
        else if (file.length > freeBytes)
            refusal = " Photo Album file is full";
        else if (m_state.targetIndex < 0)
            refusal = " Choose the album or background slot to send to";
    }
    if (!refusal)
        return true;
    ui().showMessage(refusal);
    return false;
}

void DownloadEngine::startJob(JobType type, const FileDescription* file) {
    JobInputs inputs = m_state;
    if (file)
        TakeUpDescription(inputs, *file);
    m_job = std::make_unique<JobThread>(type, inputs, m_state.context, m_state.downloadSlot);
}

bool DownloadEngine::startSingleJob(JobType type) {
    if (m_shutDown)
        return false;
    tick();
    if (deferWhileEnding([this, type] { startSingleJob(type); }))
        return true;
    if (refuseWhileBusy(m_state.selPath.empty() ? std::string("the selected file")
                                                : m_state.selPath))
        return false;
    if (!m_host.collectInputs())
        return false;
    // A song's tag and play time come from its own analysis, as the job always took them.
    std::optional<FileDescription> song;
    beginEntry(m_state.selPath, type, std::nullopt);
    if (type == JobType::Mp3) {
        song = DescribeFile(m_state.selPath);
        if (song->kind != KIND_MP3) {
            ui().showMessage(song->problem.empty() ? m_state.selPath + " is not an MP3 song"
                                                   : song->problem);
            record(TransferResult::Refused);
            return false;
        }
    }
    m_mode = Mode::Single;
    m_summary = BatchSummary{};
    m_summary.total = 1;
    m_summary.single = true;
    ui().setDownloadEnabled(false);
    ui().setTreeEnabled(false);
    startJob(type, song ? &*song : nullptr);
    return true;
}

void DownloadEngine::tick() {
    if (m_shutDown)
        return;
    if (m_job && !m_job->finished())
        return; // still preparing: converting, summing, sending the header
    if (m_job && !m_job->started()) {
        const bool elsewhere = m_job->settopHeldElsewhere();
        m_job.reset();
        // A job that refused never left ST_STARTING for an end state.
        int32_t starting = ST_STARTING;
        monitor().linkState.compare_exchange_strong(starting, ST_IDLE);
        // It may have named its transfer on the bar already ("Mp3 Downloading").
        ui().setProgress(0);
        ui().setProgressText(" ");
        fileEnded(elsewhere ? FileEnd::SettopBusy : FileEnd::Refused);
        return;
    }
    // The reader may report the settop's error while the worker is still on its way; the
    // file has ended only once the worker has.
    if (!m_state.downloadSlot.threadEnded)
        return;
    const int32_t link = monitor().linkState.load();
    if ((link != ST_DONE && link != ST_FAILED) || !monitor().consumeEndState(link))
        return;
    monitor().jobKind = JOB_NONE;
    const bool ours = m_job != nullptr;
    m_job.reset();
    if (ours && m_mode != Mode::Idle)
        fileEnded(link == ST_DONE ? FileEnd::Sent : FileEnd::Failed);
}

void DownloadEngine::fileEnded(FileEnd end) {
    record(end == FileEnd::Sent     ? TransferResult::Sent
           : end == FileEnd::Failed ? TransferResult::Failed
                                    : TransferResult::Refused);
    if (end == FileEnd::Sent)
        ++m_summary.sent;
    if (end == FileEnd::Failed)
        m_summary.failed = true;
    if (m_mode == Mode::Single || end == FileEnd::Failed || end == FileEnd::SettopBusy ||
        m_stopRequested) {
        m_summary.stopped = m_stopRequested;
        endBatch();
        return;
    }
    continueAfterPause();
}

void DownloadEngine::continueAfterPause() {
    const unsigned generation = m_batchGeneration;
    m_host.runAfter(PAUSE_BETWEEN_FILES, [this, generation] {
        if (generation == m_batchGeneration)
            takeUpNextFile();
    });
}

void DownloadEngine::endBatch() {
    recordUntaken();
    // A pause step of this batch still queued takes up nothing now.
    ++m_batchGeneration;
    ui().setDownloadCaption("Download");
    if (m_summary.sent == 0) {
        // Nothing reached the settop, so its counts are as they were, and a settop that has
        // gone would only replace the reason on the status line.
        finishBatch();
        return;
    }
    // The next header waits until the settop has filed what arrived: the counts after the
    // batch, then REQ_REFRESH (after a failure, as always, no refresh).
    m_mode = Mode::Ending;
    ui().setDownloadEnabled(false);
    readForBatch(m_summary.failed ? StatusReader::Then::Nothing
                                  : StatusReader::Then::NotifyDownloadDone,
                 [this] { finishBatch(); });
}

void DownloadEngine::finishBatch() {
    m_mode = Mode::Idle;
    ui().setDownloadEnabled(true);
    ui().setTreeEnabled(true);
    if (m_summary.failed)
        ui().setStatusText("Download Failed");
    else if (m_summary.sent > 0)
        ui().setStatusText("Download Complete");
    // With nothing sent the status line keeps the last reason given.
    m_host.batchEnded(m_summary);
    if (auto press = std::exchange(m_afterEnding, {}))
        press();
}

bool DownloadEngine::deferWhileEnding(std::function<void()> press) {
    if (m_mode != Mode::Ending || m_afterEnding)
        return false;
    m_afterEnding = std::move(press);
    return true;
}

} // namespace revazavu
