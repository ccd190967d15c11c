#include "cli/AvSession.h"

#include "cli/Commands.h"

namespace revazavu::cli {

namespace {
constexpr int POLL_MS = 20;
} // namespace

AvSession::AvSession(Interrupt& interrupt, bool verbose, bool quiet) : m_interrupt(interrupt) {
    // Standard output carries only what a script reads.
    m_manager.Log().setSink(verbose ? AvLog::Sink::StandardError : AvLog::Sink::Silent);
    m_manager.SetCallback([this](AvEvent kind, int value) { onEvent(kind, value); });
    m_progress.enable(quiet);
}

bool AvSession::interrupted() {
    return m_interrupt.requested();
}

bool AvSession::settopReady(std::string* why) {
    bool busy = false;
    const char* refusal = !m_manager.IsSettopBusy(&busy) ? "Can't access settop."
                          : busy                         ? "Settop is busy."
                                                         : nullptr;
    if (!refusal)
        return true;
    Fail(EXIT_FAILED, refusal);
    if (why)
        *why = refusal;
    return false;
}

void AvSession::onEvent(AvEvent kind, int value) {
    if (kind == AvEvent::Progress) {
        m_progress.set(value);
        return;
    }
    std::lock_guard lock(m_lock);
    m_end = kind;
}

AvOutcome AvSession::run(const std::function<bool()>& start, const std::function<bool()>& cancel,
                         uint64_t length) {
    {
        std::lock_guard lock(m_lock);
        m_end.reset();
    }
    m_progress.start(length);
    if (!start())
        return AvOutcome::Failed;
    bool interrupted = false;
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            if (m_end)
                break;
        }
        if (m_interrupt.wait(POLL_MS)) {
            // Only the stream step can be cancelled; before it, keep asking until it is.
            interrupted = true;
            cancel();
        }
        m_progress.draw();
    }
    m_progress.clear();
    std::lock_guard lock(m_lock);
    // A cancel that came too late leaves a whole transfer: it is done, and says so.
    if (*m_end == AvEvent::Finished)
        return AvOutcome::Finished;
    return interrupted ? AvOutcome::Interrupted : AvOutcome::Failed;
}

} // namespace revazavu::cli
