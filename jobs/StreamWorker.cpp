#include "jobs/StreamWorker.h"

#include "jobs/ChunkDescriptor.h"
#include "jobs/LinkMonitor.h"
#include "jobs/SettopSession.h"
#include "jobs/StreamSource.h"
#include "link/SettopDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace revazavu {
namespace {

// Releases the job's buffer and marks the thread as ended, whatever path the worker leaves by.
struct WorkerExit {
    WorkerParams& params;
    ~WorkerExit() {
        params.running = 0;
        params.owner->monitor.transfer.end();
        std::vector<uint8_t>().swap(params.buffer);
        params.threadEnded = true;
    }
};

std::string FillFailureText(StreamSource::Fill fill, const std::string& path) {
    switch (fill) {
    case StreamSource::Fill::EndedEarly:
        return path + " ended before all its data was sent (the file changed on disk)";
    case StreamSource::Fill::ReadFailed:
        return "Can't read " + path;
    default:
        return "Can't open " + path;
    }
}

class Worker {
public:
    explicit Worker(WorkerParams& p)
        : m_p(p), m_ui(*p.owner->ui), m_monitor(p.owner->monitor),
          m_kind(m_monitor.jobKind.load()) {}

    uint32_t run();

private:
    // Opens the settop's pipe and the files and sends the stream; true when all of it went.
    bool openAndSend(bool& limited);
    // Step of the chunk loop; false ends the loop.
    bool sendChunk(SettopHandle& device, SettopHandle& pipe, StreamSource& source,
                   std::vector<uint8_t>& chunkBuffer);
    void setReason(const std::string& reason) {
        if (m_reason.empty())
            m_reason = reason;
    }
    bool limitReached() const;
    // The settop went away or stopped answering: the reason is set, the loop must end.
    bool lostSettop(const IoResult& r) {
        if (r.error == LinkError::NoDevice)
            setReason(UnpluggedReason(m_p.firstPath));
        else if (r.error == LinkError::Timeout)
            setReason(SilentReason(m_p.firstPath));
        else
            return false;
        return true;
    }
    // A settop that refuses a chunk or a write has usually said why on "PIPE00" a moment
    // before; give the reader that moment, so the user sees the settop's reason.
    void awaitSettopReason();

    WorkerParams& m_p;
    DownloaderUi& m_ui;
    LinkMonitor& m_monitor;
    const uint8_t m_kind;
    uint32_t m_sent = 0;
    std::string m_reason; // why the worker stopped, when the settop gave no reason of its own
};

bool Worker::limitReached() const {
    if (m_kind == JOB_MP3)
        return m_p.owner->curSongs + 1u > MAX_FILES_PER_TARGET;
    if (m_kind == JOB_PICTURE)
        return m_p.owner->curPhotos + 1u > MAX_FILES_PER_TARGET;
    return false;
}

void Worker::awaitSettopReason() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (m_monitor.linkState != ST_FAILED && m_monitor.linkState != ST_BUSY &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool Worker::sendChunk(SettopHandle& device, SettopHandle& pipe, StreamSource& source,
                       std::vector<uint8_t>& chunkBuffer) {
    const uint32_t chunk = std::min(m_p.length - m_sent, MAX_CHUNK);

    // The chunk is read before it is announced, so a file that fails to read leaves the
    // settop without a chunk it was promised.
    std::string failedPath;
    StreamSource::Fill fill = source.fill({chunkBuffer.data(), chunk}, failedPath);
    if (fill == StreamSource::Fill::SecondFileMissing) {
        m_ui.setStatusText("Can't Open 2nd File in Thread!!");
        setReason("Can't Open 2nd File in Thread!! (" + failedPath + ")");
        return false;
    }
    if (fill != StreamSource::Fill::Ok) {
        std::string text = FillFailureText(fill, failedPath);
        m_ui.setStatusText(text);
        setReason(text);
        return false;
    }

    const auto descriptor = ChunkDescriptor{static_cast<uint16_t>(chunk)}.bytes();
    IoResult announced = device.control(
        IOCTL_SETTOP_REQUEST,
        MakeTransferRequest(m_p.dataRequestCode, descriptor.size(), descriptor.data()),
        const_cast<uint8_t*>(descriptor.data()));
    if (lostSettop(announced))
        return false;
    if (!announced.ok || announced.count == 0) {
        awaitSettopReason();
        m_ui.setStatusText("Requesting data transfer on PIPE03 failed!");
        setReason("Requesting data transfer on PIPE03 failed! (" + m_p.firstPath + ")");
        return false;
    }

    IoResult written = pipe.write({chunkBuffer.data(), chunk});
    if (lostSettop(written))
        return false;
    // One failure, one box: the reason goes into the message that ends the job.
    if (written.ok && written.count == 0) {
        setReason("USB Write fail!!!! (" + m_p.firstPath + ")");
        m_p.running = 0;
    }
    // A partial write would put every later byte in the wrong place on the settop.
    if (!written.ok || written.count > chunk || (written.count != 0 && written.count < chunk)) {
        pipe.resetPipe();
        awaitSettopReason();
        m_ui.setStatusText("Writing PIPE03 failed!");
        setReason("Writing PIPE03 failed! (" + m_p.firstPath + ")");
        return false;
    }
    m_sent += written.count;
    m_monitor.transfer.done = m_sent;

    if (IsAcknowledgedKind(m_kind) && (m_sent % ACK_INTERVAL == 0 || m_sent == m_p.length)) {
        if (!m_monitor.ack.wait(m_p.running) && m_p.running) {
            // An unplug or a settop that ended is said as such, not as a late time-out.
            if (m_monitor.ack.vanished)
                setReason(UnpluggedReason(m_p.firstPath));
            else
                m_monitor.downloadErrorText.set("Ack Time out!");
            m_p.running = 0;
        }
        m_monitor.ack.ackFlag = 0;
        m_monitor.ack.ackWaitCount = 0;
    }

    const int32_t state = m_monitor.linkState;
    if (state == ST_FAILED)
        return false;
    if (state == ST_BUSY)
        m_p.running = 0;

    m_ui.setStatusText("Writing...");
    m_ui.setProgress(static_cast<int>(uint64_t(m_sent) * 100 / m_p.length));
    return m_sent < m_p.length && m_p.running;
}

uint32_t Worker::run() {
    WorkerExit exit{m_p};
    m_monitor.transfer.begin(m_p.length);
    bool limited = false;
    if (openAndSend(limited) && !limited && m_sent >= m_p.length) {
        m_ui.setProgress(0);
        m_ui.setProgressText(" ");
        m_monitor.linkState = ST_DONE;
        return m_sent;
    }
    m_ui.setProgress(0);
    m_ui.setProgressText(" ");
    std::string reason = m_monitor.downloadErrorText.take();
    if (reason == " " && !m_reason.empty())
        reason = m_reason;
    // Asked to stop (the window is closing): nobody is left to read a box.
    m_monitor.linkState = ST_FAILED;
    if (m_p.stopRequested)
        return m_sent;
    m_ui.showMessage("File Downloading Error : " + reason);
    m_ui.setDownloadCaption("Download");
    return m_sent;
}

bool Worker::openAndSend(bool& limited) {
    SettopSession session = std::move(m_p.session);
    if (!session)
        session = SettopSession::Find();
    // A worker that cannot start ends the job as failed, so a batch never waits for it.
    SettopHandle pipe = session.openPipe(PIPE_BULK_OUT);
    if (!pipe) {
        m_ui.setStatusText("Open driver failed! Can't write to PIPE03.");
        setReason("Open driver failed! Can't write to PIPE03. (" + m_p.firstPath + ")");
        return false;
    }
    SettopHandle& device = session.device();
    std::vector<uint8_t> prefix;
    if (HasPrefixBlock(m_kind))
        prefix = std::move(m_p.buffer);
    StreamSource source(std::move(prefix), m_p.firstPath, m_p.secondPath);
    if (!source.open()) {
        m_ui.setStatusText("Can't Open File in Thread!!");
        setReason("Can't Open File in Thread!! (" + m_p.firstPath + ")");
        return false;
    }

    limited = limitReached();
    if (limited) {
        m_monitor.downloadErrorText.set("Max File Number is 500!");
        return false;
    }
    std::vector<uint8_t> chunkBuffer(MAX_CHUNK);
    while (m_p.length > 0 && sendChunk(device, pipe, source, chunkBuffer)) {
    }
    // Only a song or picture that arrived whole is counted.
    if (m_monitor.linkState == ST_FAILED || m_sent < m_p.length)
        return false;
    if (m_kind == JOB_MP3)
        ++m_p.owner->curSongs;
    else if (m_kind == JOB_PICTURE)
        ++m_p.owner->curPhotos;
    return true;
}

} // namespace

uint32_t StreamWorker(WorkerParams& params) {
    return Worker(params).run();
}

bool StartStreamWorker(WorkerParams& params) {
    if (params.running || !params.threadEnded)
        return false;
    if (params.thread.joinable())
        params.thread.join();
    LinkMonitor& monitor = params.owner->monitor;
    params.running = 1;
    params.stopRequested = false;
    params.threadEnded = false;
    // A reason or an acknowledgement the settop gave after the previous job ended must not
    // count for this one.
    monitor.downloadErrorText.set(" ");
    monitor.ack.reset();
    params.interrupt.rearm();
    params.thread = std::jthread([&params](std::stop_token stop) {
        LinkMonitor& monitor = params.owner->monitor;
        ScopedLinkInterrupt interruptible(params.interrupt);
        // A stop must not wait out an acknowledgement's four seconds.
        std::stop_callback onStop(stop, [&] {
            params.stopRequested = true;
            params.running = 0;
            params.interrupt.trigger();
            monitor.ack.wake();
        });
        StreamWorker(params);
    });
    return true;
}

} // namespace revazavu
