// Download: a local ".kvf" file back to the settop, stream section first, then the
// file-header and capmt sections, each with its own request and pipe.

#include "avlink/AvLogLines.h"
#include "avlink/UsbMgrCtrl.h"
#include "link/SettopRequests.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace revazavu {

// One row of RunDownload's table: the phase shown while the step runs, the request that announces
// it, the name used in log lines, and the fixed line numbers logged at each point where the step
// can fail.
struct CUsbMgrCtrl::DownloadStep {
    AvPhase phase;
    uint32_t request;
    const char* name;
    const avline::DownloadStepLines& lines;
};

bool CUsbMgrCtrl::RunDownload() {
    // The stream goes first, then file header and capmt. Each step reopens the source and decodes
    // its header again, so only m_sourcePath carries over between steps.
    static const DownloadStep steps[] = {
        {AvPhase::DownloadStream, REQ_DOWNLOAD_STREAM, "stream", avline::DOWNLOAD_STREAM_STEP},
        {AvPhase::DownloadHeader, REQ_DOWNLOAD_HEADER, "file header", avline::DOWNLOAD_HEADER_STEP},
        {AvPhase::DownloadCapmt, REQ_DOWNLOAD_CAPMT, "capmt", avline::DOWNLOAD_CAPMT_STEP},
    };
    m_log.print("begin - download av file to settop\n");
    m_log.print("source file name : %s\n", m_sourcePath.c_str());
    for (const DownloadStep& step : steps) {
        // The first failing step ends the download and the later steps never run; its operation
        // line is logged after whatever the step itself reported.
        if (!RunDownloadStep(step)) {
            m_log.error(step.lines.operation);
            return false;
        }
    }
    return true;
}

bool CUsbMgrCtrl::RunDownloadStep(const DownloadStep& step) {
    const std::string& path = m_sourcePath;
    m_phase = int(step.phase);
    m_log.print("%s download\n", step.name);
    m_log.print("source : %s\n", path.c_str());
    // Each early exit logs its line, reports the message with the path and puts m_phase back to 0.
    const auto fail = [&](int line, const std::string& what) {
        m_log.error(line);
        Fail(what, path);
        m_phase = 0;
        return false;
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return fail(step.lines.openFile, "Can't open");
    std::setvbuf(file.get(), nullptr, _IONBF, 0); // reads are whole 64 KB chunks

    std::array<uint8_t, KVF_HEADER_SIZE> bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return fail(step.lines.headerRead, "Can't read the header of");
    // A file too short for the header, or lacking the marker, ends the step before any request
    // reaches the settop.
    std::optional<KvfHeader> header = DecodeKvfHeader(bytes);
    if (!header)
        return fail(step.lines.marker, "Not an AV recording file:");
    m_downloadHeader = *header;

    // Offset and length default to the file-header section; the capmt and stream phases swap in
    // their own section.
    uint64_t offset = m_downloadHeader.FileHeaderOffset();
    uint64_t length = m_downloadHeader.fileHeaderLength;
    if (step.phase == AvPhase::DownloadCapmt) {
        offset = m_downloadHeader.CapmtOffset();
        length = m_downloadHeader.capmtLength;
    } else if (step.phase == AvPhase::DownloadStream) {
        offset = m_downloadHeader.StreamOffset();
        length = m_downloadHeader.streamLength;
    }
    // ControlRequest is given the step's device and request lines itself, so no line is logged
    // here; the pipe is opened only after the settop took the request.
    if (ControlRequest(IOCTL_SETTOP_REQUEST, step.request, {}, step.lines.device,
                       step.lines.request) < 0) {
        Fail("The settop did not take the download request for", path);
        m_phase = 0;
        return false;
    }
    SettopHandle pipe = OpenLink(PIPE_BULK_OUT);
    if (!pipe)
        return fail(step.lines.pipe, "Can't open the settop's pipe for");
    pipe.setTimeouts(AV_PIPE_TIMEOUTS);
    m_packets.writePipe() = std::move(pipe);
    // 64-bit positions: a section may lie beyond 2 GiB.
    bool ok = fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
    if (!ok) {
        m_log.error(step.lines.read);
        Fail("Can't read", path);
    } else {
        ok = SendSection(file.get(), step, length);
    }
    // The pipe is closed on every path past this point, success or not.
    m_packets.writePipe().close();
    m_phase = 0;
    return ok;
}

bool CUsbMgrCtrl::SendSection(std::FILE* file, const DownloadStep& step, uint64_t length) {
    const std::string& path = m_sourcePath;
    // Only the stream section has progress, totals and cancel; header and capmt are sent without
    // them, and a zero-length section sends nothing and succeeds.
    const bool stream = step.phase == AvPhase::DownloadStream;
    m_packets.ResetSendNumber();
    uint64_t sent = 0;
    if (stream) {
        m_streamDone = 0;
        m_streamTotal = length;
    }
    while (sent < length) {
        // exchange clears the request as it reads it, so one request cancels one download.
        if (stream && m_cancelDownload.exchange(false)) {
            m_log.print("Cancel download\n");
            m_packets.SendAbortPacket();
            Fail("Download cancelled:", path);
            return false;
        }
        // With a 65,536-byte buffer, 100,000 bytes left go out as 65,536 then 34,464.
        const size_t chunk =
            static_cast<size_t>(std::min<uint64_t>(m_chunkBuffer.size(), length - sent));
        const size_t got = std::fread(m_chunkBuffer.data(), 1, chunk, file);
        if (got != chunk) {
            if (step.phase != AvPhase::DownloadHeader)
                m_log.print("%d %d\n", int(got), int(chunk));
            m_log.error(step.lines.read);
            if (stream)
                m_packets.SendAbortPacket();
            Fail("The recording ends early in", path);
            return false;
        }
        sent += chunk;
        // The third argument is false only for the last chunk, when sent reaches length.
        if (!m_packets.SendData(m_chunkBuffer.data(), int64_t(chunk), sent < length)) {
            m_log.error(step.lines.send);
            if (stream)
                m_packets.SendAbortPacket();
            Fail("The settop stopped taking the recording from", path);
            return false;
        }
        if (stream) {
            m_streamDone = sent;
            // A 4,000,000-byte stream with 1,000,000 sent reports 25.
            Report(AvEvent::Progress, int(std::min<uint64_t>(sent * 100 / length, 100)));
        }
    }
    return true;
}

} // namespace revazavu
