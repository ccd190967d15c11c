#pragma once
// The settop's AV recordings: the list, copies to local ".kvf" files (upload, settop to PC)
// and back (download, PC to settop), over 8,192-byte packets on the bulk pipes. One
// operation at a time runs on a worker thread of the manager; its end and its progress reach
// one callback, called on that worker thread (a window queues it to its own thread).
// The short requests and the getters are for the calling thread.

#include "avlink/AvListRecord.h"
#include "avlink/AvLog.h"
#include "avlink/KvfFile.h"
#include "avlink/PacketLink.h"
#include "link/LinkInterrupt.h"
#include "link/SettopHandle.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace revazavu {

// Pipe reads and writes of a transfer give up after this long without progress.
inline constexpr PipeTimeouts AV_PIPE_TIMEOUTS = {0, 20000, 20000};

enum class AvEvent {
    Finished = 0, // the operation succeeded
    Failed = 1,   // the operation failed; LastFailure() says what and on which file
    Progress = 2, // value = percent 0..100 of the stream step
};

// value is the percent for Progress, else 0.
using AvCallback = std::function<void(AvEvent kind, int value)>;

enum class AvOperation : int { None = 0, List = 3, Upload = 4, Download = 5 };

// Steps of a transfer (the `phase`): 0 between steps.
enum class AvPhase : int {
    None = 0,
    UploadHeader = 1,
    UploadCapmt = 2,
    UploadStream = 3,
    DownloadHeader = 4,
    DownloadCapmt = 5,
    DownloadStream = 6,
};

class CUsbMgrCtrl {
public:
    CUsbMgrCtrl();
    virtual ~CUsbMgrCtrl();
    CUsbMgrCtrl(const CUsbMgrCtrl&) = delete;
    CUsbMgrCtrl& operator=(const CUsbMgrCtrl&) = delete;

    // Diagnostic lines and packet traces (standard output unless told otherwise).
    AvLog& Log() { return m_log; }

    void SetCallback(AvCallback callback);

    // Short requests; both refuse at once while an operation runs.
    bool IsSettopBusy(bool* busyOut);
    // Four words, converted to host order: [0] capacity MB, [1] free MB, [2], [3] unused.
    bool ReadDiskInfo(std::array<uint32_t, 4>* out);

    // The list cache; nothing while the list is being read.
    int GetAvFileCount() const;
    bool GetAvFileName(int index, std::string* out) const; // at most 30 characters
    bool GetAvFileDuration(int index, uint32_t* out) const;
    bool GetAvFileSizeKb(int index, uint32_t* out) const;
    // A copy of the whole cache (empty while the list is being read).
    std::vector<AvListRecord> AvFileList() const;

    // Starters: false when the operation cannot start (another runs, bad argument).
    bool ReadAvFileList();
    // Copies recording `index` into a new file at `destinationPath`; an existing file is
    // never replaced, and a failed or cancelled copy leaves no file behind.
    bool UploadAvFile(int index, const std::string& destinationPath);
    bool DownloadAvFile(const std::string& sourcePath);
    // Only during the stream step of an upload; the upload then ends as failed.
    bool CancelUpload();
    // Only during the stream step of a download: stops it within one 64 KB chunk. Always
    // false, as the outcome reaches the callback.
    bool CancelDownload();

    AvOperation Operation() const { return AvOperation(m_operation.load()); }
    AvPhase Phase() const { return AvPhase(m_phase.load()); }
    // What made the last operation fail, naming the file ("" after a success).
    std::string LastFailure() const;
    // The recording's stream section while a copy moves it: bytes moved and its length, for
    // speed and time left beside the bar (whole percents are megabytes apart). Zeros when no
    // copy streams.
    struct StreamBytes {
        uint64_t done = 0;
        uint64_t total = 0;
    };
    StreamBytes StreamProgress() const { return {m_streamDone, m_streamTotal}; }

    bool StartOperation(int kind);

    // Packet primitives of the worker, on the pipes of the step under way.
    static void ReverseBytes(void* bytes, int n);
    void ResetReceiveNumber() { m_packets.ResetReceiveNumber(); }
    void ResetSendNumber() { m_packets.ResetSendNumber(); }
    bool ReceivePacket(SettopPacket& packet) { return m_packets.ReceivePacket(packet); }
    bool SendPacket(SettopPacket& packet) { return m_packets.SendPacket(packet); }
    bool SendAbortPacket() { return m_packets.SendAbortPacket(); }
    bool SendData(const uint8_t* data, int64_t length, bool moreFollows) {
        return m_packets.SendData(data, length, moreFollows);
    }

private:
    struct UploadStep;
    struct DownloadStep;

    // The one place that reaches the settop: "" opens the device, else that pipe.
    SettopHandle OpenLink(std::string_view pipeName);
    // One control request under the device lock; `payload` carries the data or takes the
    // reply of a read request. The count of bytes moved, or -1 when the device cannot be
    // opened or the request fails.
    int64_t ControlRequest(uint32_t ioctl, uint32_t code, std::span<uint8_t> payload,
                           int deviceLine, int requestLine);

    // Starts `kind` (2 list, 3 upload, 4 download); `takeArguments` runs under the operation
    // lock once the start is certain.
    bool Start(int kind, const std::function<void()>& takeArguments);
    void RunOperation(AvOperation op);
    bool RunList();
    bool RunUpload();
    bool RunUploadStep(const UploadStep& step);
    bool ReceiveSection(std::FILE* file, const UploadStep& step);
    bool RunDownload();
    bool RunDownloadStep(const DownloadStep& step);
    bool SendSection(std::FILE* file, const DownloadStep& step, uint64_t length);
    void Report(AvEvent kind, int value);
    void Fail(const std::string& what, const std::string& file);

    AvLog m_log;
    std::atomic<int> m_operation{0};
    std::atomic<int> m_phase{0};
    std::mutex m_operationLock;
    // Ends the worker's waits on the link when the manager goes, so that a settop that
    // stopped answering never holds up the window's closing.
    LinkInterrupt m_interrupt;
    std::jthread m_worker;
    std::jthread m_retired; // a worker that started its successor from its own callback
    SettopHandle m_device;  // only while a control request is in flight
    std::mutex m_deviceLock;
    PacketLink m_packets{m_log};

    mutable std::mutex m_listLock; // the cache, replaced whole when a list arrives
    std::vector<AvListRecord> m_avList;

    mutable std::mutex m_callbackLock;
    AvCallback m_callback;

    // Arguments and working state of the operation; written by the calling thread before
    // the worker starts, then only by the worker.
    std::string m_destinationPath;
    int m_uploadIndex = 0;
    AvListRecord m_uploadRecord;
    KvfHeader m_uploadHeader;
    bool m_createdDestination = false;
    std::string m_sourcePath;
    KvfHeader m_downloadHeader;
    std::vector<uint8_t> m_chunkBuffer;
    std::atomic<bool> m_cancelDownload{false};
    std::atomic<bool> m_uploadCancelled{false};
    std::atomic<uint64_t> m_streamDone{0};
    std::atomic<uint64_t> m_streamTotal{0};

    mutable std::mutex m_failureLock;
    std::string m_failure;
};

} // namespace revazavu
