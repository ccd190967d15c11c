/*
 * Runs one AV operation at a time on a worker jthread and serves short control requests and list
 * getters to the calling thread. Start claims the operation flag under the operation lock, hands
 * over the arguments and launches the worker. The worker claims the settop, runs the list, upload
 * or download, clears the flag and reports the end through the callback. Each control request
 * opens the device afresh under the device lock. The callback is copied out under its own lock,
 * and only the first failure since a start is kept.
 */
#include "avlink/UsbMgrCtrl.h"

#include "avlink/AvLogLines.h"
#include "avlink/ByteOrder.h"
#include "link/SettopClaim.h"
#include "link/SettopDevice.h"
#include "link/SettopRequests.h"

#include <optional>
#include <system_error>

namespace revazavu {
namespace {

constexpr size_t CHUNK_BUFFER_SIZE = 65536;
constexpr size_t DISK_INFO_SIZE = 16;

// Only these three values start anything; any other kind leaves the operation at None and is
// refused.
enum class StartKind { List = 2, Upload = 3, Download = 4 };

// Joins a finished or finishing worker, unless it is the calling thread itself.
void JoinUnlessSelf(std::jthread& thread) {
    // Joining the current thread would throw std::system_error, so a worker that reaches this from
    // its own callback is left alone.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

} // namespace

CUsbMgrCtrl::CUsbMgrCtrl() : m_chunkBuffer(CHUNK_BUFFER_SIZE) {}

CUsbMgrCtrl::~CUsbMgrCtrl() {
    // The cancel flag and the interrupt make a worker blocked on the link return, so that the
    // joins below can finish.
    m_cancelDownload = true;
    m_interrupt.trigger();
    for (std::jthread* t : {&m_worker, &m_retired}) {
        // After a detach the thread is no longer joinable, so JoinUnlessSelf skips it and the
        // jthread's destructor does not try to join it either.
        if (t->joinable() && t->get_id() == std::this_thread::get_id())
            t->detach(); // destroyed from its own callback: the thread ends on its own
        JoinUnlessSelf(*t);
    }
}

void CUsbMgrCtrl::ReverseBytes(void* bytes, int n) {
    revazavu::ReverseBytes(bytes, n);
}

SettopHandle CUsbMgrCtrl::OpenLink(std::string_view pipeName) {
    return pipeName.empty() ? OpenSettopDevice() : OpenSettopPipe(pipeName);
}

int64_t CUsbMgrCtrl::ControlRequest(uint32_t ioctl, uint32_t code, std::span<uint8_t> payload,
                                    int deviceLine, int requestLine) {
    // The lock keeps concurrent requests from sharing m_device, which is opened for this request
    // and closed right after it.
    std::lock_guard lock(m_deviceLock);
    m_device = OpenLink({});
    if (!m_device) {
        m_log.error(deviceLine);
        return -1;
    }
    const TransferRequest block =
        MakeTransferRequest(code, static_cast<uint32_t>(payload.size()), payload.data());
    IoResult r = m_device.control(ioctl, block, payload.empty() ? nullptr : payload.data());
    m_device.close();
    if (!r.ok) {
        m_log.error(requestLine);
        return -1;
    }
    return r.count;
}

void CUsbMgrCtrl::SetCallback(AvCallback callback) {
    std::lock_guard lock(m_callbackLock);
    m_callback = std::move(callback);
}

void CUsbMgrCtrl::Report(AvEvent kind, int value) {
    AvCallback callback;
    {
        std::lock_guard lock(m_callbackLock);
        // The callback is copied and then called without the lock, so a callback that calls
        // SetCallback cannot deadlock, and a replacement cannot destroy the function while it
        // runs.
        callback = m_callback;
    }
    if (callback)
        callback(kind, value);
}

void CUsbMgrCtrl::Fail(const std::string& what, const std::string& file) {
    std::lock_guard lock(m_failureLock);
    // Only the first failure since the last start is kept; later calls change nothing until Start
    // clears it.
    if (!m_failure.empty())
        return;
    // "Can't write /rec/2.kvf"; a whole sentence keeps its words: "... exists. (/rec/2.kvf)"
    if (file.empty())
        m_failure = what;
    else if (what.ends_with('.'))
        m_failure = what + " (" + file + ")";
    else
        m_failure = what + " " + file;
}

std::string CUsbMgrCtrl::LastFailure() const {
    std::lock_guard lock(m_failureLock);
    return m_failure;
}

bool CUsbMgrCtrl::IsSettopBusy(bool* busyOut) {
    // A running operation owns the link, so both short requests refuse without touching the
    // device.
    if (m_operation != 0 || busyOut == nullptr)
        return false;
    uint8_t busy = 0;
    int64_t n = ControlRequest(IOCTL_SETTOP_READ, REQ_BUSY, {&busy, 1}, avline::BUSY_DEVICE,
                               avline::BUSY_REQUEST);
    if (n < 0)
        return false;
    if (n != 1) {
        m_log.error(avline::BUSY_REPLY);
        return false;
    }
    *busyOut = busy != 0;
    return true;
}

bool CUsbMgrCtrl::ReadDiskInfo(std::array<uint32_t, 4>* out) {
    if (m_operation != 0 || out == nullptr)
        return false;
    std::array<uint8_t, DISK_INFO_SIZE> reply{};
    int64_t n = ControlRequest(IOCTL_SETTOP_READ, REQ_DISK_INFO, reply, avline::DISK_DEVICE,
                               avline::DISK_REQUEST);
    if (n < 0)
        return false;
    if (n != int64_t(DISK_INFO_SIZE)) {
        m_log.error(avline::DISK_REPLY);
        return false;
    }
    for (size_t i = 0; i < out->size(); ++i)
        (*out)[i] = GetBigEndian<uint32_t>(reply.data() + 4 * i);
    return true;
}

int CUsbMgrCtrl::GetAvFileCount() const {
    if (Operation() == AvOperation::List)
        return 0;
    std::lock_guard lock(m_listLock);
    return static_cast<int>(m_avList.size());
}

std::vector<AvListRecord> CUsbMgrCtrl::AvFileList() const {
    if (Operation() == AvOperation::List)
        return {};
    std::lock_guard lock(m_listLock);
    return m_avList;
}

bool CUsbMgrCtrl::GetAvFileName(int index, std::string* out) const {
    // The index is checked against a copy, so a list that arrives meanwhile cannot change the
    // vector between the check and the read.
    std::vector<AvListRecord> list = AvFileList();
    if (out == nullptr || index < 0 || size_t(index) >= list.size())
        return false;
    *out = list[size_t(index)].Title();
    return true;
}

bool CUsbMgrCtrl::GetAvFileDuration(int index, uint32_t* out) const {
    std::vector<AvListRecord> list = AvFileList();
    if (out == nullptr || index < 0 || size_t(index) >= list.size())
        return false;
    *out = list[size_t(index)].durationSeconds;
    return true;
}

bool CUsbMgrCtrl::GetAvFileSizeKb(int index, uint32_t* out) const {
    std::vector<AvListRecord> list = AvFileList();
    if (out == nullptr || index < 0 || size_t(index) >= list.size())
        return false;
    *out = list[size_t(index)].SizeKb();
    return true;
}

bool CUsbMgrCtrl::StartOperation(int kind) {
    return Start(kind, {});
}

bool CUsbMgrCtrl::Start(int kind, const std::function<void()>& takeArguments) {
    AvOperation op = AvOperation::None;
    // An unknown kind is caught below, and only when no operation is running, so a busy manager
    // refuses it without logging.
    switch (StartKind(kind)) {
    case StartKind::List:
        op = AvOperation::List;
        break;
    case StartKind::Upload:
        op = AvOperation::Upload;
        break;
    case StartKind::Download:
        op = AvOperation::Download;
        break;
    }
    std::jthread previous;
    std::jthread retired;
    {
        std::lock_guard lock(m_operationLock);
        if (m_operation != 0)
            return false;
        if (op == AvOperation::None) {
            m_log.error(avline::START_UNLOCK);
            return false;
        }
        // The flag is set before the worker exists, so a second Start, and the short requests,
        // refuse from this point on.
        m_operation = int(op);
        // Arguments are taken only once the start is certain, so a refused start never
        // changes what a running operation reads.
        if (takeArguments)
            takeArguments();
        {
            std::lock_guard failure(m_failureLock);
            m_failure.clear();
        }
        m_streamTotal = 0;
        m_streamDone = 0;
        previous = std::move(m_worker);
        // When Start is called from the old worker's own callback, that worker cannot be joined
        // here. It is parked in m_retired, and whatever thread was parked there before is joined
        // instead.
        if (previous.joinable() && previous.get_id() == std::this_thread::get_id()) {
            retired = std::move(m_retired);
            m_retired = std::move(previous);
        }
        try {
            m_worker = std::jthread([this, op] {
                ScopedLinkInterrupt interruptible(m_interrupt);
                RunOperation(op);
            });
        } catch (const std::system_error&) {
            m_log.error(avline::START_UNLOCK);
            m_operation = 0;
            return false;
        }
    }
    // The joins run outside the lock because a finishing worker's callback may call Start, which
    // takes that lock.
    JoinUnlessSelf(previous);
    JoinUnlessSelf(retired);
    return true;
}

void CUsbMgrCtrl::RunOperation(AvOperation op) {
    // Another program's stream would spoil the packets, and they its file: one at a time.
    // With no settop found the operation fails on its own, saying so.
    std::optional<SettopClaim> claim;
    std::string holder;
    bool heldElsewhere = false;
    if (const SettopHandle device = OpenLink({}); device) {
        claim = SettopClaim::Take(device.path(), &holder);
        // A claim is attempted only when a device opens; heldElsewhere is set only when the device
        // is present but another holder has it.
        heldElsewhere = !claim;
    }
    bool ok = false;
    if (heldElsewhere) {
        Fail(holder + " is sending to the settop; wait for it to end", "");
        // Set to None, the operation skips the switch, ok stays false and the end is reported as
        // Failed.
        op = AvOperation::None;
    }
    switch (op) {
    case AvOperation::List:
        ok = RunList();
        break;
    case AvOperation::Upload:
        ok = RunUpload();
        break;
    case AvOperation::Download:
        ok = RunDownload();
        break;
    case AvOperation::None:
        break;
    }
    m_streamTotal = 0;
    m_streamDone = 0;
    // The counters and the flag are cleared before Report, so the callback sees no operation
    // running and can start the next one.
    m_operation = 0;
    Report(ok ? AvEvent::Finished : AvEvent::Failed, 0);
    // op was set to None when the settop was held elsewhere, so this line is printed only for a
    // download that actually ran.
    if (op == AvOperation::Download)
        m_log.print("end - download av file to settop\n");
}

bool CUsbMgrCtrl::ReadAvFileList() {
    return Start(int(StartKind::List), {});
}

bool CUsbMgrCtrl::UploadAvFile(int index, const std::string& destinationPath) {
    std::vector<AvListRecord> list = AvFileList();
    if (index < 0 || size_t(index) >= list.size() || destinationPath.empty())
        return false;
    // The lambda captures by reference, which is sound because Start runs it before it returns;
    // the record is copied from the snapshot taken above.
    return Start(int(StartKind::Upload), [&] {
        m_destinationPath = destinationPath;
        m_uploadIndex = index;
        m_uploadRecord = list[size_t(index)];
        m_uploadCancelled = false;
    });
}

bool CUsbMgrCtrl::DownloadAvFile(const std::string& sourcePath) {
    if (sourcePath.empty())
        return false;
    return Start(int(StartKind::Download), [&] {
        m_sourcePath = sourcePath;
        m_cancelDownload = false;
    });
}

bool CUsbMgrCtrl::CancelUpload() {
    if (Operation() != AvOperation::Upload || Phase() != AvPhase::UploadStream)
        return false;
    // The flag is set before the request, and the result says only whether the request reached the
    // device.
    m_uploadCancelled = true;
    return ControlRequest(IOCTL_SETTOP_REQUEST, REQ_CANCEL_UPLOAD, {}, avline::CANCEL_UPLOAD_DEVICE,
                          avline::CANCEL_UPLOAD_REQUEST) >= 0;
}

bool CUsbMgrCtrl::CancelDownload() {
    if (Operation() == AvOperation::Download && Phase() == AvPhase::DownloadStream)
        m_cancelDownload = true;
    return false;
}

} // namespace revazavu
