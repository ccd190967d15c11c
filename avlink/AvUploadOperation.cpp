// Upload: one recording from the settop into a new local ".kvf" file, in three steps
// (file-header, capmt and stream section), each with its own request and pipe.

#include "avlink/AvLogLines.h"
#include "avlink/ByteOrder.h"
#include "avlink/UsbMgrCtrl.h"
#include "link/SettopRequests.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace revazavu {
namespace {

// The bytes gathered before one write; ReceiveSection flushes early enough that a full payload
// always fits.
constexpr size_t GATHER_SIZE = 65536;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Writes at the current position and flushes at once, so each piece reaches the file before the
// next packet is taken.
bool WriteAt(std::FILE* file, const uint8_t* data, size_t size) {
    return std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
}

// Going back to the end afterwards lets the section writes that follow keep appending instead of
// overwriting the start.
bool RewriteHeader(std::FILE* file, const KvfHeader& header) {
    const auto bytes = EncodeKvfHeader(header);
    return fseeko(file, 0, SEEK_SET) == 0 && WriteAt(file, bytes.data(), bytes.size()) &&
           fseeko(file, 0, SEEK_END) == 0;
}

} // namespace

struct CUsbMgrCtrl::UploadStep {
    AvPhase phase;
    uint32_t request;
    const char* name;
    const avline::UploadStepLines& lines;
    // The KvfHeader field that this step's received byte count is stored into.
    uint64_t KvfHeader::*length;
};

bool CUsbMgrCtrl::RunUpload() {
    static const UploadStep steps[] = {
        {AvPhase::UploadHeader, REQ_UPLOAD_HEADER, "file header", avline::UPLOAD_HEADER_STEP,
         &KvfHeader::fileHeaderLength},
        {AvPhase::UploadCapmt, REQ_UPLOAD_CAPMT, "capmt", avline::UPLOAD_CAPMT_STEP,
         &KvfHeader::capmtLength},
        {AvPhase::UploadStream, REQ_UPLOAD_STREAM, "stream", avline::UPLOAD_STREAM_STEP,
         &KvfHeader::streamLength},
    };
    // Header and created flag start fresh for each upload, so lengths and the clean-up decision
    // never come from an earlier one.
    m_uploadHeader = KvfHeader{};
    m_createdDestination = false;
    bool ok = true;
    for (const UploadStep& step : steps) {
        if (!RunUploadStep(step)) {
            m_log.error(step.lines.operation);
            ok = false;
            break;
        }
    }
    // A cancelled copy is an incomplete one, however the settop ended the section.
    if (ok && m_uploadCancelled) {
        Fail("Upload cancelled:", m_destinationPath);
        ok = false;
    }
    // Only a file this upload created is removed: an existing one is never touched.
    if (!ok && m_createdDestination)
        std::remove(m_destinationPath.c_str());
    return ok;
}

bool CUsbMgrCtrl::RunUploadStep(const UploadStep& step) {
    const std::string& path = m_destinationPath;
    m_phase = int(step.phase);
    m_log.print("%s upload\n", step.name);
    m_log.print("destination : %s\n", path.c_str());
    const bool first = step.phase == AvPhase::UploadHeader;
    // "x": the destination is created here or not at all, never replaced.
    File file(std::fopen(path.c_str(), first ? "wbx" : "r+b"), &std::fclose);
    if (!file) {
        m_log.error(step.lines.openFile);
        // errno is read right after fopen. EEXIST on the first step means the name is taken; any
        // other cause is reported with its strerror text.
        if (first && errno == EEXIST)
            Fail("Same file name already exists.", path);
        else
            Fail(first ? "Can't create" : "Can't write",
                 path + " (" + std::string(std::strerror(errno)) + ")");
        m_phase = 0;
        return false;
    }
    // Writes are 64 KB pieces already: each goes out in one call, not through a small buffer.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    // The first step writes a header with the record's title, duration and size and every length
    // still 0, which reserves the header bytes at the start. Later steps open the file and seek to
    // its end instead.
    if (first) {
        m_createdDestination = true;
        const AvListRecord& record = m_uploadRecord;
        m_uploadHeader.title = record.title;
        m_uploadHeader.durationSeconds = record.durationSeconds;
        m_uploadHeader.sizeKb = record.SizeKb();
        if (!RewriteHeader(file.get(), m_uploadHeader)) {
            m_log.error(step.lines.header);
            Fail("Can't write the header of", path);
            m_phase = 0;
            return false;
        }
    } else if (fseeko(file.get(), 0, SEEK_END) != 0) {
        m_log.error(step.lines.openFile);
        Fail("Can't write", path);
        m_phase = 0;
        return false;
    }

    bool ok = false;
    uint8_t index[2];
    // The index goes out as two big-endian bytes, so index 5 is sent as 00 05. Values above 65,535
    // keep only their low 16 bits.
    PutBigEndian<uint16_t>(index, static_cast<uint16_t>(m_uploadIndex));
    if (ControlRequest(IOCTL_SETTOP_REQUEST, step.request, index, step.lines.device,
                       step.lines.request) < 0) {
        Fail("The settop did not take the upload request for", path);
    } else if (SettopHandle pipe = OpenLink(PIPE_BULK_IN); !pipe) {
        m_log.error(step.lines.pipe);
        Fail("Can't open the settop's pipe for", path);
    } else {
        pipe.setTimeouts(AV_PIPE_TIMEOUTS);
        m_packets.readPipe() = std::move(pipe);
        ok = ReceiveSection(file.get(), step);
        m_packets.readPipe().close();
    }
    // Closing explicitly lets a failed close be reported. It only changes the outcome of a step
    // that had succeeded, so the first message stands.
    if (std::fclose(file.release()) != 0 && ok) {
        Fail("Can't write", path);
        ok = false;
    }
    m_phase = 0;
    return ok;
}

bool CUsbMgrCtrl::ReceiveSection(std::FILE* file, const UploadStep& step) {
    const std::string& path = m_destinationPath;
    const bool stream = step.phase == AvPhase::UploadStream;
    const uint32_t kb = m_uploadRecord.SizeKb();
    std::vector<uint8_t> gather(GATHER_SIZE);
    size_t gathered = 0;
    uint64_t flushed = 0;
    if (stream) {
        // The list's size, in KiB: near enough the stream's for speed and time left.
        m_streamDone = 0;
        // The progress numbers below also come from kb; a progress value is reported only when a
        // full gather is flushed.
        m_streamTotal = uint64_t(kb) * 1024;
    }
    auto packet = std::make_unique<SettopPacket>();
    m_packets.ResetReceiveNumber();
    for (;;) {
        if (!m_packets.ReceivePacket(*packet)) {
            m_log.error(step.lines.receive);
            Fail("The settop stopped sending the recording into", path);
            return false;
        }
        const uint16_t size = packet->Size();
        // Here the type is checked before the size, so a packet wrong in both is logged at the
        // type line.
        if (packet->type != PACKET_DATA) {
            m_log.print("packet type=%d, packet_number=%d, prev_packet_number=%d, "
                        "is_last_packet=%d, size=%d\n",
                        packet->type, packet->Number(), m_packets.receiveNumber(), packet->isLast,
                        size);
            m_log.error(step.lines.type);
            Fail("The settop sent a packet of an unknown type for", path);
            return false;
        }
        if (size > PACKET_PAYLOAD) {
            m_log.error(step.lines.size);
            Fail("The settop sent a malformed packet for", path);
            return false;
        }
        // This never overruns gather: after each packet that is not last, a flush runs whenever
        // one more full payload would not fit, so gathered + PACKET_PAYLOAD <= GATHER_SIZE holds
        // at every copy.
        std::memcpy(gather.data() + gathered, packet->payload, size);
        gathered += size;
        if (packet->isLast) {
            if (!WriteAt(file, gather.data(), gathered)) {
                m_log.error(step.lines.finalWrite);
                Fail("Can't write", path);
                return false;
            }
            // The step's length is everything it wrote: 131,072 flushed plus 700 gathered gives
            // 131,772. totalLength sums all three lengths, with later steps still 0, and the
            // rewrite records each finished step in the file.
            m_uploadHeader.*step.length = flushed + gathered;
            m_uploadHeader.totalLength = m_uploadHeader.fileHeaderLength +
                                         m_uploadHeader.capmtLength + m_uploadHeader.streamLength;
            if (!RewriteHeader(file, m_uploadHeader)) {
                m_log.error(step.lines.headerRewrite);
                Fail("Can't write the header of", path);
                return false;
            }
            return true;
        }
        if (gathered + PACKET_PAYLOAD > GATHER_SIZE) {
            if (!WriteAt(file, gather.data(), gathered)) {
                m_log.error(step.lines.flushWrite);
                Fail("Can't write", path);
                return false;
            }
            flushed += gathered;
            gathered = 0;
            if (stream) {
                m_streamDone = flushed;
                Report(AvEvent::Progress,
                       kb == 0 ? 100 : int(std::min<uint64_t>(flushed / 10 / kb, 100)));
            }
        }
    }
}

} // namespace revazavu
