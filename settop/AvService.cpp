/*
 * Answers the settop's AV requests for the simulator. The list and upload requests set up one
 * AvPacketSender, which the host reads on a bulk-in pipe. A download sets up one AvPacketReceiver
 * that takes the stream, then the file-header, then the capmt section on a bulk-out pipe, and the
 * folder is committed once the capmt is complete. Each transfer belongs to the first connection
 * that opens or uses a pipe after its request. Every public method takes m_mutex, and the private
 * helpers run under it. Unplugging drops both transfers.
 */
#include "settop/AvService.h"

#include "link/SettopRequests.h"

#include <filesystem>
#include <vector>

namespace revazavu::sim {

AvService::AvService(SimulatorDisk& disk, const FaultSwitch& faults)
    : m_disk(disk), m_faults(faults), m_store(disk.root()) {
    // Hidden folders left by downloads that were interrupted in an earlier run are deleted before
    // any request is served.
    m_store.removeIncoming();
}

bool AvService::handles(uint32_t requestCode) {
    return requestCode >= REQ_AV_LIST && requestCode <= REQ_DOWNLOAD_STREAM;
}

bool AvService::request(uint32_t code, std::span<const uint8_t> payload, std::string* reason) {
    std::lock_guard lock(m_mutex);
    if (!m_plugged) {
        *reason = "unplugged";
        return false;
    }
    switch (code) {
    case REQ_AV_LIST: {
        // Settling first means a download whose capmt is complete shows in the list. Any other
        // download still under way is deleted.
        settleIncoming();
        std::vector<uint8_t> bytes;
        std::vector<AvRecording> recordings = m_store.list();
        for (uint32_t i = 0; i < recordings.size(); ++i) {
            auto record = AvRecordings::record(recordings[i], i);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        // A new sender replaces any transfer out that was under way.
        m_out = std::make_unique<AvPacketSender>(std::move(bytes));
        m_outStep = {true, std::nullopt};
        return true;
    }
    case REQ_UPLOAD_HEADER:
        return startUpload(AvSection::Header, payload, reason);
    case REQ_UPLOAD_CAPMT:
        return startUpload(AvSection::Capmt, payload, reason);
    case REQ_UPLOAD_STREAM:
        return startUpload(AvSection::Stream, payload, reason);
    case REQ_CANCEL_UPLOAD:
        // Only a stream upload that has not been served whole can be cancelled.
        if (!m_out || !m_out->stream() || m_out->finished()) {
            *reason = "no stream upload to cancel";
            return false;
        }
        m_out->cancel();
        return true;
    case REQ_DOWNLOAD_STREAM:
        return startDownload(AvSection::Stream, reason);
    case REQ_DOWNLOAD_HEADER:
        return startDownload(AvSection::Header, reason);
    case REQ_DOWNLOAD_CAPMT:
        return startDownload(AvSection::Capmt, reason);
    default:
        *reason = "not an AV request";
        return false;
    }
}

bool AvService::startUpload(AvSection section, std::span<const uint8_t> payload,
                            std::string* reason) {
    settleIncoming();
    if (payload.size() != 2) {
        *reason = "an upload request carries a 2-byte AV index";
        return false;
    }
    // The index is big-endian, so {0x00, 0x03} names the fourth recording in number order.
    const uint32_t index = uint32_t(payload[0]) << 8 | payload[1];
    std::vector<AvRecording> recordings = m_store.list();
    if (index >= recordings.size()) {
        *reason = "no AV file " + std::to_string(index);
        return false;
    }
    auto sender = std::make_unique<AvPacketSender>(
        AvRecordings::sectionPath(recordings[index].folder, section), section == AvSection::Stream);
    if (!sender->ok()) {
        *reason = "cannot read AV file " + std::to_string(index);
        return false;
    }
    m_out = std::move(sender);
    m_outStep = {true, std::nullopt};
    return true;
}

bool AvService::startDownload(AvSection section, std::string* reason) {
    if (section == AvSection::Stream) {
        // A new stream download deletes whatever earlier download was under way.
        dropIncoming();
        std::optional<std::filesystem::path> folder = m_store.startIncoming(reason);
        if (!folder)
            return false;
        m_in = std::make_unique<AvPacketReceiver>(*folder);
    } else {
        // The step before must be complete: the stream before the file header, the file
        // header before the capmt.
        const AvSection before =
            section == AvSection::Header ? AvSection::Stream : AvSection::Header;
        // A header or capmt section sent as an empty last packet has no packets, but its pipe
        // close may not have been seen yet. pipeClosed settles it, and it spoils the recording if
        // partial packet bytes arrived.
        if (m_in && m_in->section() == before && !m_in->sectionDone() && !m_in->hasPackets())
            m_in->pipeClosed(); // an empty section whose pipe has not been seen closing yet
        if (!m_in || m_in->spoiled() || m_in->section() != before || !m_in->sectionDone()) {
            dropIncoming();
            *reason = "no complete section before this one";
            return false;
        }
    }
    m_inStep = {true, std::nullopt};
    // The disk's free space when the section starts limits that section's payload.
    if (!m_in->startSection(section, m_disk.freeBytes(), reason)) {
        dropIncoming();
        return false;
    }
    return true;
}

void AvService::settleIncoming() {
    if (!m_in)
        return;
    // The capmt may be empty and never see its pipe close, so it is settled here in the same way.
    if (m_in->section() == AvSection::Capmt && !m_in->sectionDone() && !m_in->hasPackets())
        m_in->pipeClosed();
    if (m_in->section() == AvSection::Capmt && m_in->sectionDone() && !m_in->spoiled()) {
        std::string ignored;
        if (m_store.commit(m_in->folder(), &ignored))
            m_in.reset();
    }
    dropIncoming();
}

void AvService::dropIncoming() {
    if (m_in) {
        std::error_code ignored;
        std::filesystem::remove_all(m_in->folder(), ignored);
        m_in.reset();
    }
    // The pipe binding is cleared even when no download is held.
    m_inStep = {};
}

void AvService::bulkInOpened(uint64_t connection) {
    std::lock_guard lock(m_mutex);
    if (m_out && m_outStep.awaitingPipe) {
        m_outStep.awaitingPipe = false;
        m_outStep.pipe = connection;
    }
}

void AvService::bulkInClosed(uint64_t connection) {
    std::lock_guard lock(m_mutex);
    // Closing the bound pipe ends the transfer out, whether or not it was finished.
    if (m_out && m_outStep.pipe == connection) {
        m_out.reset();
        m_outStep = {};
    }
}

bool AvService::readPacket(uint64_t connection, std::span<uint8_t> out, uint32_t* count,
                           bool* pullCable, std::string* reason) {
    std::lock_guard lock(m_mutex);
    *count = 0;
    if (m_out && m_outStep.awaitingPipe) { // a carrier that does not report its opens
        m_outStep.awaitingPipe = false;
        m_outStep.pipe = connection;
    }
    if (!m_plugged || !m_out || m_outStep.pipe != connection) {
        *reason = "no AV transfer under way";
        return false;
    }
    return m_out->read(out, m_faults.get(), count, pullCable, reason);
}

bool AvService::busy() const {
    std::lock_guard lock(m_mutex);
    return m_out != nullptr || m_in != nullptr;
}

void AvService::bulkOutOpened(uint64_t connection) {
    std::lock_guard lock(m_mutex);
    if (m_in && m_inStep.awaitingPipe) {
        m_inStep.awaitingPipe = false;
        m_inStep.pipe = connection;
    }
}

void AvService::bulkOutClosed(uint64_t connection) {
    std::lock_guard lock(m_mutex);
    // Closings of other connections are ignored.
    if (!m_in || m_inStep.pipe != connection)
        return;
    m_in->pipeClosed();
    if (m_in->spoiled())
        dropIncoming();
    else if (m_in->section() == AvSection::Capmt)
        settleIncoming();
}

bool AvService::takesWrite(uint64_t connection) const {
    std::lock_guard lock(m_mutex);
    // While no pipe is bound yet, a write on any connection is taken.
    return m_in && (m_inStep.pipe == connection || m_inStep.awaitingPipe);
}

PipeWriteResult AvService::write(uint64_t connection, std::span<const uint8_t> data) {
    std::lock_guard lock(m_mutex);
    PipeWriteResult result;
    if (m_in && m_inStep.awaitingPipe) {
        m_inStep.awaitingPipe = false;
        m_inStep.pipe = connection;
    }
    if (!m_plugged || !m_in || m_inStep.pipe != connection) {
        result.reason = "no AV section is being received";
        return result;
    }
    result = m_in->write(data, m_faults.get());
    // A spoiled recording is deleted at once, and a completed capmt commits the recording.
    if (m_in->spoiled())
        dropIncoming();
    else if (m_in->sectionDone() && m_in->section() == AvSection::Capmt)
        settleIncoming();
    return result;
}

void AvService::setPlugged(bool plugged) {
    std::lock_guard lock(m_mutex);
    m_plugged = plugged;
    // Unplugging deletes any partial download folder as well.
    if (!plugged) {
        m_out.reset();
        m_outStep = {};
        dropIncoming();
    }
}

} // namespace revazavu::sim
