#pragma once
// One worker slot: what a job hands its thread, and the thread itself.

#include "jobs/DownloaderUi.h"
#include "jobs/LinkMonitor.h"
#include "jobs/SettopSession.h"
#include "link/LinkInterrupt.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace revazavu {

// What the window shares with the workers: its user-interface port and the song and picture
// counts of the chosen target, which the streaming worker checks and raises.
struct DownloadContext {
    DownloaderUi* ui = nullptr;
    LinkMonitor monitor;
    std::atomic<uint16_t> curSongs{0};
    std::atomic<uint16_t> curPhotos{0};
};

struct WorkerParams {
    // A stop request clears `running` and wakes a wait for an acknowledgement at once.
    std::jthread thread;
    DownloadContext* owner = nullptr;
    // 1 while the thread works; clear it to ask the thread to stop.
    std::atomic<uint8_t> running{0};
    // Download slot: bytes in the data stream. Reader slot: bytes per read (8).
    uint32_t length = 0;
    // Download slot: the 512-byte prefix block on entry (kinds with a prefix); the worker
    // releases it when it ends. Reader slot: unused.
    std::vector<uint8_t> buffer;
    std::string firstPath;
    std::string secondPath = " "; // " " when the stream has no second file
    std::array<char, 20> deviceName{};
    std::array<char, 20> pipeName{};
    uint32_t dataRequestCode = 0;
    // Download slot: the settop the job sent its header to; the worker finds one itself when
    // it is not valid.
    SettopSession session;
    // Set when the owner stopped the thread (closing): it ends without a word.
    std::atomic<bool> stopRequested{false};
    // Set by the thread as its very last step, so a starter knows it may join it.
    std::atomic<bool> threadEnded{true};
    // Installed by the thread: a stop ends its wait on a settop that stopped answering.
    LinkInterrupt interrupt;

    WorkerParams() = default;
    WorkerParams(const WorkerParams&) = delete;
    WorkerParams& operator=(const WorkerParams&) = delete;
    ~WorkerParams();

    // Asks the thread to stop and waits until it has ended.
    void stopAndJoin();
};

} // namespace revazavu
