#pragma once
// Ctrl-C (and SIGTERM) as a file descriptor to poll: the signals are blocked in every thread
// and read from a signalfd, so no work happens in a handler and a command's loop notices the
// request between two steps. Make it before any thread starts: threads inherit the mask.

#include "media/UniqueFd.h"

namespace revazavu::cli {

class Interrupt {
public:
    Interrupt();
    // Waits up to `timeoutMs` for a signal; true once one has come (and from then on).
    bool wait(int timeoutMs);
    bool requested() { return wait(0); }

private:
    UniqueFd m_fd;
    bool m_requested = false;
};

} // namespace revazavu::cli
