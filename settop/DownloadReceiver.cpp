/*
 * Receives one downloaded stream at a time into an incoming file. header() checks the decoded
 * block against the fault switches, the disk and the list limits, then opens the file.
 * announceChunk() sets how many bytes the next writes may carry. write() sends those bytes to the
 * file, keeps the prefix block or the leading model bytes aside and feeds the checksum. When a
 * chunk completes, chunkDone() queues messages or fires faults, and at the last byte finish()
 * verifies and stores the file. Each public method takes m_mutex, and the private helpers run
 * under it. Every early end goes through abandon(), which closes and removes the file, records the
 * reason and clears m_transfer.
 */
#include "settop/DownloadReceiver.h"

#include "settop/StreamChecksum.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace revazavu::sim {
namespace {

// Chunks are at most MAX_CHUNK_BYTES, so a 1 MiB stdio buffer gathers many of them before each
// write to the file.
inline constexpr size_t FILE_BUFFER_BYTES = 1 << 20;
// The logs are for inspection; a long-running settop keeps the newest entries.
inline constexpr size_t MAX_LOG_ENTRIES = 4096;

// Bounded comparison of two NUL-padded texts, as the sender compares model names.
bool SameText(const uint8_t* a, const uint8_t* b, size_t n) {
    // Stops at the first difference or at a shared NUL, so bytes after the terminator are not
    // compared; for example, "AB\0x" and "AB\0y" count as equal.
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

// Only these kinds have their listIndex checked against LIST_COUNT in header().
bool NamesAList(ContentKind kind) {
    return kind == ContentKind::Song || kind == ContentKind::Photo ||
           kind == ContentKind::Background;
}

template <typename T> void AppendCapped(std::vector<T>& log, T entry) {
    // When full, the oldest half is dropped in one erase, so the shifting cost is paid once per
    // 2048 appends rather than on each one.
    if (log.size() == MAX_LOG_ENTRIES)
        log.erase(log.begin(), log.begin() + MAX_LOG_ENTRIES / 2);
    log.push_back(std::move(entry));
}

} // namespace

// Per-stream state that exists only between an accepted header and the transfer's end.
struct DownloadReceiver::Transfer {
    ReceivedHeader header;
    ClientId client = 0;
    ContentKind kind = ContentKind::Song;
    std::string incomingPath;
    std::FILE* file = nullptr;
    std::vector<char> fileBuffer;
    uint64_t received = 0;
    uint32_t announced = 0; // bytes of the current chunk still to come
    // The pipe that carried the first data; data from any other pipe later abandons the transfer.
    std::optional<uint64_t> pipe;
    // For prefix kinds, the first HEADER_BLOCK_SIZE stream bytes are kept here instead of in the
    // file; finish appends them to the sidecar.
    std::array<uint8_t, HEADER_BLOCK_SIZE> prefix{};
    std::array<uint8_t, MODEL_FIELD_SIZE> leading{}; // first stream bytes, for the model check
    StreamChecksum checksum;
    bool errorSent = false;

    // abandon and finish close the file and null the pointer first, so this only closes a file
    // still open.
    ~Transfer() {
        if (file)
            std::fclose(file);
    }
};

DownloadReceiver::DownloadReceiver(SimulatorDisk& disk, MessageQueue& messages,
                                   const FaultSwitch& faults, const ModelField& model)
    : m_disk(disk), m_messages(messages), m_faults(faults), m_model(model) {}

DownloadReceiver::~DownloadReceiver() {
    std::lock_guard lock(m_mutex);
    abandon("settop stopped");
}

bool DownloadReceiver::header(std::span<const uint8_t> block, ClientId client,
                              std::string* reason) {
    std::lock_guard lock(m_mutex);
    // Abandoned before any check, so even a refused header ends the transfer before it.
    abandon("a new header arrived");
    // Messages still waiting belonged to the transfer that just ended.
    m_messages.clear();

    HeaderLogEntry entry;
    std::optional<ReceivedHeader> decoded = ReceivedHeader::decode(block);
    if (decoded)
        entry.header = *decoded;
    const ReceivedHeader& h = entry.header;
    // Copied once, so every check in this call sees the same set of switches.
    const SimulatorFaults faults = m_faults.get();
    std::optional<ContentKind> kind = h.kind();

    // The first failing check in this order gives the reason; for example, an unplugged settop
    // reports "unplugged" even when the header-refusal fault is also set.
    if (!decoded)
        entry.reason = "header block of " + std::to_string(block.size()) + " bytes";
    else if (!m_plugged)
        entry.reason = "unplugged";
    else if (faults.refuseHeader)
        entry.reason = "header refused (fault)";
    else if (!kind)
        entry.reason = "unknown content type " + std::to_string(h.typeCode[0]);
    else if (!h.nameTerminated)
        entry.reason = "file name without terminator";
    else if (h.totalLength == 0)
        entry.reason = "empty stream";
    else if (HasPrefixBlock(*kind) && h.totalLength < HEADER_BLOCK_SIZE)
        entry.reason = "stream shorter than its prefix block";
    else if (*kind == ContentKind::Database && h.totalLength != DATABASE_BYTES)
        entry.reason = "database of " + std::to_string(h.totalLength) + " bytes";
    else if (NamesAList(*kind) && h.listIndex >= LIST_COUNT)
        entry.reason = "no list " + std::to_string(h.listIndex);
    else if (m_disk.entries(*kind, h.listIndex) >= MAX_LIST_ENTRIES)
        entry.reason = "list full";
    else if (h.totalLength > m_disk.freeBytes())
        entry.reason = "disk full";

    // A file is opened only when every check passed; if it cannot be created, the header is
    // refused and no transfer exists.
    if (entry.reason.empty()) {
        auto t = std::make_unique<Transfer>();
        t->header = h;
        t->client = client;
        t->kind = *kind;
        t->incomingPath = m_disk.incomingPath(t->kind, h.listIndex);
        t->file = std::fopen(t->incomingPath.c_str(), "wb");
        if (!t->file) {
            entry.reason = "cannot create " + t->incomingPath + ": " + std::strerror(errno);
        } else {
            t->fileBuffer.resize(FILE_BUFFER_BYTES);
            // The buffer belongs to the same Transfer, and ~Transfer closes the file in its body
            // before its members, this buffer among them, are destroyed.
            std::setvbuf(t->file, t->fileBuffer.data(), _IOFBF, t->fileBuffer.size());
            m_transfer = std::move(t);
            entry.accepted = true;
        }
    }
    if (reason)
        *reason = entry.reason;
    bool accepted = entry.accepted;
    AppendCapped(m_headerLog, std::move(entry));
    return accepted;
}

bool DownloadReceiver::announceChunk(std::span<const uint8_t> descriptor, ClientId client,
                                     std::string* reason) {
    std::lock_guard lock(m_mutex);
    std::string why;
    Transfer* t = m_transfer.get();
    if (t && t->client != client) {
        // Not the sender's: it neither feeds nor spoils the transfer.
        if (reason)
            *reason = "chunk from another client";
        return false;
    }
    // The count is little-endian in bytes 3 and 4; for example, the descriptor {0,0,0,0x00,0x10,0}
    // announces 0x1000 = 4096 bytes.
    uint32_t count =
        descriptor.size() == 6 ? uint32_t(descriptor[3]) | uint32_t(descriptor[4]) << 8 : 0;
    if (!m_plugged)
        why = "unplugged";
    else if (!t)
        why = "no transfer under way";
    else if (m_faults.get().refuseData)
        why = "data request refused (fault)";
    else if (descriptor.size() != 6)
        why = "chunk descriptor of " + std::to_string(descriptor.size()) + " bytes";
    else if (descriptor[0] || descriptor[1] || descriptor[2] || descriptor[5])
        why = "chunk descriptor with stray bytes";
    else if (count == 0 || count > MAX_CHUNK_BYTES)
        why = "chunk of " + std::to_string(count) + " bytes";
    else if (t->announced != 0)
        why = "chunk announced before the last one arrived";
    else if (count > t->header.totalLength - t->received)
        why = "chunk beyond the announced length";
    // Each count is capped by the bytes still missing and each write by the count, so received
    // never passes totalLength.
    if (why.empty()) {
        t->announced = count;
        return true;
    }
    if (reason)
        *reason = why;
    // A refused announcement ends the transfer on the sender's side too.
    if (t)
        abandon(why);
    return false;
}

PipeWriteResult DownloadReceiver::write(uint64_t pipe, ClientId client,
                                        std::span<const uint8_t> data) {
    std::lock_guard lock(m_mutex);
    PipeWriteResult result;
    const SimulatorFaults faults = m_faults.get();
    Transfer* t = m_transfer.get();
    // Another client's data returns without abandon, so it cannot spoil the sender's transfer.
    if (t && t->client != client) {
        result.reason = "data from another client";
        return result;
    }
    if (!m_plugged)
        result.reason = "unplugged";
    else if (faults.pipeWriteFails)
        result.reason = "pipe write failed (fault)";
    else if (!t)
        result.reason = "no transfer under way";
    else if (t->pipe && *t->pipe != pipe)
        result.reason = "data from a second pipe";
    else if (data.size() > t->announced)
        result.reason = "more data than announced";
    // Every refusal here except another client's data abandons the transfer under way.
    if (!result.reason.empty()) {
        if (t)
            abandon(result.reason);
        return result;
    }
    // The first accepted write binds the transfer to this pipe; pipeClosed on it then abandons the
    // transfer.
    t->pipe = pipe;
    if (data.empty()) {
        result.ok = true;
        return result;
    }

    std::span<const uint8_t> rest = data;
    // For example, with received 0 and a 4096-byte write, the first HEADER_BLOCK_SIZE bytes go to
    // prefix and only the rest reach the file.
    if (HasPrefixBlock(t->kind) && t->received < HEADER_BLOCK_SIZE) {
        size_t n = std::min<size_t>(rest.size(), HEADER_BLOCK_SIZE - t->received);
        std::copy_n(rest.begin(), n, t->prefix.begin() + t->received);
        rest = rest.subspan(n);
    } else if (t->received < MODEL_FIELD_SIZE) {
        size_t n = std::min<size_t>(rest.size(), MODEL_FIELD_SIZE - t->received);
        std::copy_n(rest.begin(), n, t->leading.begin() + t->received);
    }
    // The checksum covers the whole write, prefix bytes included.
    if (IsChecksummed(t->kind))
        t->checksum.add(data);
    if (!rest.empty() && std::fwrite(rest.data(), 1, rest.size(), t->file) != rest.size()) {
        result.reason = "cannot write " + t->incomingPath + ": " + std::strerror(errno);
        abandon(result.reason);
        return result;
    }
    // The counters advance only after the file write succeeded.
    t->received += data.size();
    t->announced -= static_cast<uint32_t>(data.size());
    result.ok = true;
    result.written = static_cast<uint32_t>(data.size());
    if (t->announced == 0)
        chunkDone(faults, result);
    return result;
}

void DownloadReceiver::chunkDone(const SimulatorFaults& faults, PipeWriteResult& result) {
    Transfer& t = *m_transfer;
    const uint64_t received = t.received;
    const bool acked = IsAcknowledged(t.kind);
    const uint32_t value = static_cast<uint32_t>(received);
    // The error fault fires once per transfer, at the first finished chunk whose running total
    // reaches errorAfterBytes; codes outside MSG_ERROR..MSG_BUSY are ignored. With
    // MSG_ERROR_SECOND the message is queued but the transfer goes on.
    if (faults.errorCode >= MSG_ERROR && faults.errorCode <= MSG_BUSY && !t.errorSent &&
        received >= faults.errorAfterBytes) {
        t.errorSent = true;
        m_messages.push(value, faults.errorCode);
        if (faults.errorCode != MSG_ERROR_SECOND) {
            abandon(faults.errorCode == MSG_BUSY ? "settop busy (fault)" : "settop error (fault)");
            return;
        }
    }
    // Checked before the end test, so a stream whose last chunk reaches the threshold is not
    // stored here.
    if (faults.unplugAfterBytes && received >= *faults.unplugAfterBytes) {
        result.pullCable = true;
        return;
    }
    // The last chunk goes to finish, which sends the final message; for example, a 131072-byte
    // stream gets an ack at 65536 and only finish's message at 131072.
    if (received == t.header.totalLength) {
        finish(faults);
        return;
    }
    // An ack is queued only when the running total is an exact multiple of ACK_INTERVAL, for
    // example after every 16th chunk of 4096 bytes.
    if (acked && !faults.noAck && received % ACK_INTERVAL == 0)
        m_messages.push(value, MSG_ACK, faults.ackDelayMs);
}

void DownloadReceiver::finish(const SimulatorFaults& faults) {
    Transfer& t = *m_transfer;
    const uint32_t value = static_cast<uint32_t>(t.received);
    const bool acked = IsAcknowledged(t.kind);
    std::string failure;
    // Closing first flushes the stdio buffer, so a late write failure shows up as a failed fclose;
    // the first failing check in the list below wins.
    int closed = std::fclose(t.file);
    t.file = nullptr;
    if (closed != 0)
        failure = "cannot write " + t.incomingPath + ": " + std::strerror(errno);
    else if (IsChecksummed(t.kind) && t.checksum.value() != t.header.checksum)
        failure = "checksum mismatch";
    else if (t.kind == ContentKind::Program &&
             !SameText(t.leading.data() + 1, m_model.data(), MAX_MODEL_LENGTH))
        failure = "firmware of another model";
    else if (t.kind == ContentKind::Database &&
             !SameText(t.leading.data(), m_model.data(), MODEL_FIELD_SIZE))
        failure = "database of another model";

    std::optional<std::string> stored;
    if (failure.empty()) {
        // The sidecar is the raw header block followed, for prefix kinds, by the prefix block held
        // back from the file.
        std::vector<uint8_t> sidecar(t.header.block.begin(), t.header.block.end());
        if (HasPrefixBlock(t.kind))
            sidecar.insert(sidecar.end(), t.prefix.begin(), t.prefix.end());
        stored = m_disk.store(t.incomingPath, t.kind, t.header.listIndex, t.header.fileName,
                              sidecar, &failure);
    }
    // A failed check or store abandons the transfer and deletes the incoming file; acknowledged
    // kinds also get MSG_ERROR carrying the byte count.
    if (!stored) {
        abandon(failure);
        if (acked)
            m_messages.push(value, MSG_ERROR);
        return;
    }
    // The transfer is recorded as stored before the final ack is queued, and it is cleared only
    // after that.
    record({t.header, t.received, true, *stored, {}});
    if (acked && !faults.noAck)
        m_messages.push(value, MSG_ACK, faults.ackDelayMs);
    m_transfer.reset();
}

void DownloadReceiver::abandon(const std::string& reason) {
    // Does nothing when there is no transfer, so callers need not check; it runs under m_mutex.
    if (!m_transfer)
        return;
    Transfer& t = *m_transfer;
    if (t.file) {
        std::fclose(t.file);
        t.file = nullptr;
    }
    // The incoming file is removed even when nothing was written to it; the result of remove is
    // not checked.
    std::remove(t.incomingPath.c_str());
    record({t.header, t.received, false, {}, reason});
    m_transfer.reset();
}

void DownloadReceiver::record(TransferRecord entry) {
    AppendCapped(m_transfers, std::move(entry));
}

void DownloadReceiver::pipeClosed(uint64_t pipe) {
    std::lock_guard lock(m_mutex);
    // A transfer that has had no data yet has no pipe, so closing any pipe leaves it alone.
    if (m_transfer && m_transfer->pipe == pipe)
        abandon("data pipe closed before the end");
}

bool DownloadReceiver::ownedBy(ClientId client) const {
    std::lock_guard lock(m_mutex);
    return m_transfer && m_transfer->client == client;
}

void DownloadReceiver::clientLeft(ClientId client) {
    std::lock_guard lock(m_mutex);
    if (m_transfer && m_transfer->client == client)
        abandon("the sender left before the end");
}

void DownloadReceiver::setPlugged(bool plugged) {
    std::lock_guard lock(m_mutex);
    // The transfer is abandoned before m_plugged changes; plugging in again starts nothing.
    if (!plugged)
        abandon("unplugged");
    m_plugged = plugged;
}

bool DownloadReceiver::active() const {
    std::lock_guard lock(m_mutex);
    return m_transfer != nullptr;
}

// Returns a copy taken under the lock, so the caller can read it while transfers go on.
std::vector<HeaderLogEntry> DownloadReceiver::headerLog() const {
    std::lock_guard lock(m_mutex);
    return m_headerLog;
}

std::vector<TransferRecord> DownloadReceiver::transfers() const {
    std::lock_guard lock(m_mutex);
    return m_transfers;
}

} // namespace revazavu::sim
