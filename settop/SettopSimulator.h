#pragma once
// A settop box in software: it serves the socket protocol that the program's socket
// transport speaks, keeps what it receives on a disk folder of its own, and can be told to
// misbehave. Used in-process by tests and wrapped by the program `revazavu-settop-sim`.
//
// Start, stop and replug belong to one controlling thread and must not be called from a
// request being served; unplug, the faults and the inspection calls may come from anywhere
// while the settop runs.

#include "settop/DownloadReceiver.h"
#include "settop/MessageQueue.h"
#include "settop/SimulatorConfig.h"
#include "settop/SimulatorDisk.h"
#include "settop/SimulatorFaults.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace revazavu {

class SettopSimulator {
public:
    explicit SettopSimulator(SimulatorConfig config = {});
    ~SettopSimulator();
    SettopSimulator(const SettopSimulator&) = delete;
    SettopSimulator& operator=(const SettopSimulator&) = delete;

    // Prepares the disk and starts listening; false with the reason (naming the file) when
    // the disk folder or the socket cannot be set up. Starting again after stop() begins
    // with empty logs.
    bool start(std::string* error = nullptr);
    // Unplugs and waits until every connection has ended.
    void stop();
    // As a pulled cable: every connection is closed, the socket file removed, a transfer
    // under way abandoned and waiting messages lost.
    void unplug();
    // Listens again on the same socket path after unplug().
    bool replug(std::string* error = nullptr);

    bool running() const { return m_running; }
    bool plugged() const { return m_plugged; }
    // The paths in use (defaults resolved once started).
    const std::string& socketPath() const { return m_config.socketPath; }
    const std::string& diskDirectory() const { return m_config.diskDir; }

    // Called with false after every unplug and with true after every replug, on the thread
    // that pulled or plugged the cable; set it before start(). A test that reaches the
    // settop through another path (a virtual USB port) waits there until that path agrees.
    void setCableObserver(std::function<void(bool plugged)> observer);

    void setFaults(const SimulatorFaults& faults);
    SimulatorFaults faults() const;

    // Inspection. Paths are relative to the disk folder ("fav1/song.mp3").
    std::vector<sim::StoredFile> storedFiles() const;
    // The stored file's sidecar: its 512-byte header block, then its prefix block if any.
    std::optional<std::vector<uint8_t>> storedMetadata(const std::string& relativePath) const;
    uint32_t freeMb() const;
    std::array<uint16_t, 8> songCounts() const;
    std::array<uint16_t, 8> pictureCounts() const;
    // Every REQ_HEADER received, accepted or not, oldest first.
    std::vector<sim::HeaderLogEntry> receivedHeaders() const;
    // Every transfer that ended, stored or abandoned, oldest first.
    std::vector<sim::TransferRecord> transfers() const;
    // Every message put on "PIPE00", in order.
    std::vector<sim::SettopMessage> sentMessages() const;
    bool transferActive() const;
    // The LED state "PIPE01" last received: bit 0 is D1 .. bit 3 is D4.
    uint8_t leds() const;
    // How many IOCTL_RESET_PIPE the settop was asked for, on any pipe.
    uint32_t pipeResets() const;
    size_t openConnections() const;

private:
    struct Parts;

    SimulatorConfig m_config;
    sim::FaultSwitch m_faults;
    std::mutex m_lifecycle;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_plugged{false};
    std::unique_ptr<Parts> m_parts;
    std::function<void(bool)> m_cableObserver;
};

} // namespace revazavu
