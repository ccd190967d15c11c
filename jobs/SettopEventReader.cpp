#include "jobs/SettopEventReader.h"

#include "jobs/LinkMonitor.h"
#include "link/SettopDevice.h"

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace revazavu {
namespace {

// Without a watcher's nudge (LinkWake) the settop is looked for once a second.
constexpr auto kReopenDelay = std::chrono::milliseconds(1000);
// Short reads, so a stop is seen within a quarter of a second; a read that times out with
// nothing is the settop having nothing to say, not a reason to reopen the pipe.
constexpr PipeTimeouts kReaderTimeouts{250, 250, 2000};

void ActOnMessage(const uint8_t* message, LinkMonitor& monitor, DownloaderUi& ui) {
    // Offset 0: a 32-bit value the program does not use; offset 4: the code.
    switch (message[4]) {
    case MSG_ACK:
        monitor.ack.raise();
        break;
    case MSG_ERROR:
        // State and reason first, so a worker woken by the flag sees them at once.
        monitor.downloadErrorText.set("Mp3 Download Error");
        monitor.linkState = ST_FAILED;
        monitor.ack.raise();
        break;
    case MSG_ERROR_SECOND:
        ui.showMessage("Mp3 Download Error1");
        break;
    case MSG_BUSY:
        monitor.downloadErrorText.set("Set-Top BUSY");
        monitor.setLinkStateUnlessEnded(ST_BUSY);
        monitor.ack.raise();
        break;
    default:
        break;
    }
}

} // namespace

void SettopEventReader(WorkerParams& params) {
    // The starter has set the running flag: setting it here would undo a stop that came
    // before the thread got going.
    std::vector<uint8_t> buffer(params.length + 16);
    const std::string_view pipeName(params.pipeName.data(),
                                    strnlen(params.pipeName.data(), params.pipeName.size()));
    DownloaderUi& ui = *params.owner->ui;
    LinkMonitor& monitor = params.owner->monitor;
    // A stop ends an open or a read that waits on a settop that stopped answering.
    ScopedLinkInterrupt interruptible(params.interrupt);
    // The first look happens at once, so a window shows its settop without a second's delay.
    bool first = true;
    while (params.running) {
        // The pause before each open, cut short when the reader is asked to stop or a
        // watcher has seen the settop come or go.
        if (!first)
            monitor.wake.pause(kReopenDelay, params.running);
        first = false;
        if (!params.running)
            break;
        SettopHandle pipe = OpenSettopPipe(pipeName);
        if (!pipe) {
            const std::string problem = SettopOpenFailureText(pipe.openError(), pipe.path());
            monitor.linkProblem.set(problem.empty() ? " " : problem);
            monitor.setLinkStateUnlessEnded(ST_NOT_CONNECTED);
            monitor.linkConfirm = 0;
            monitor.wake.reported(false);
            continue;
        }
        pipe.setTimeouts(kReaderTimeouts);
        SettopHandle device = OpenSettopDevice();
        monitor.linkProblem.set(" ");
        monitor.ack.markPresent();
        monitor.setLinkStateUnlessEnded(ST_CONNECTED);
        monitor.wake.reported(true);
        while (params.running) {
            IoResult r = pipe.read({buffer.data(), params.length});
            if (!r.ok && r.error != LinkError::Timeout) {
                // A worker waiting for an acknowledgement hears of an unplug at once.
                if (r.error == LinkError::NoDevice)
                    monitor.ack.markVanished();
                pipe.resetPipe();
                break;
            }
            if (r.error == LinkError::Timeout && r.count == 0)
                continue;
            if (r.count < SETTOP_MESSAGE_SIZE)
                break;
            if (monitor.jobKind != JOB_NONE)
                ActOnMessage(buffer.data(), monitor, ui);
        }
    }
    params.running = 0;
    params.threadEnded = true;
}

void StartSettopEventReader(WorkerParams& params, DownloadContext& owner) {
    params.owner = &owner;
    params.length = SETTOP_MESSAGE_SIZE;
    params.pipeName = {};
    std::memcpy(params.pipeName.data(), "PIPE00", 6);
    params.deviceName = {};
    std::memcpy(params.deviceName.data(), "D12TEST-0", 9);
    params.running = 1;
    params.threadEnded = false;
    params.interrupt.rearm();
    params.thread = std::jthread([&params] { SettopEventReader(params); });
}

} // namespace revazavu
