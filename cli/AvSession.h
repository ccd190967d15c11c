#pragma once
// One AV manager for a command: its diagnostics kept off standard output, its callback turned
// into an end the command waits for, the progress line, and Ctrl-C turned into the
// operation's own cancel (so an upload leaves no partial file on the computer, and a download
// stops on the settop within a chunk).

#include "avlink/UsbMgrCtrl.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace revazavu::cli {

enum class AvOutcome { Finished, Failed, Interrupted };

class AvSession {
public:
    AvSession(Interrupt& interrupt, bool verbose, bool quiet);

    CUsbMgrCtrl& manager() { return m_manager; }
    // Asks the busy question as the Video-mode panel does; false after saying why (also in
    // `why`).
    bool settopReady(std::string* why = nullptr);
    // Ctrl-C came: no further operation is started.
    bool interrupted();
    // Starts an operation with `start` (false: it could not start) and waits for its end;
    // on Ctrl-C calls `cancel` until the operation gives up (Interrupted, unless it
    // had already finished whole). `length` feeds the progress line.
    AvOutcome run(const std::function<bool()>& start, const std::function<bool()>& cancel,
                  uint64_t length);

private:
    void onEvent(AvEvent kind, int value);

    Interrupt& m_interrupt;
    ProgressLine m_progress;
    std::mutex m_lock;
    std::optional<AvEvent> m_end;
    // Last, so it goes first: its worker is joined while the callback's members still live.
    CUsbMgrCtrl m_manager;
};

} // namespace revazavu::cli
