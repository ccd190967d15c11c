#pragma once
// Ending another thread's wait on the link at once. A thread that must stop promptly (the
// event reader, the streaming worker, a status read when the window closes) installs its
// interrupt for as long as it runs; every wait of the socket transport on that thread then
// also watches the interrupt, so a settop that stopped answering never holds up a stop.

#include <atomic>

namespace revazavu {

class LinkInterrupt {
public:
    LinkInterrupt();
    ~LinkInterrupt();
    LinkInterrupt(const LinkInterrupt&) = delete;
    LinkInterrupt& operator=(const LinkInterrupt&) = delete;

    // Ends the waits of the thread that installed it, and every later one until rearm().
    void trigger();
    // Ready for the next run of the thread that owns it.
    void rearm();
    bool triggered() const { return m_triggered; }
    // Readable while triggered; -1 when no descriptor could be made (waits then poll the flag).
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::atomic<bool> m_triggered{false};
};

// Installs `interrupt` for the link waits of the calling thread while it lives.
class ScopedLinkInterrupt {
public:
    explicit ScopedLinkInterrupt(const LinkInterrupt& interrupt);
    ~ScopedLinkInterrupt();
    ScopedLinkInterrupt(const ScopedLinkInterrupt&) = delete;
    ScopedLinkInterrupt& operator=(const ScopedLinkInterrupt&) = delete;

private:
    const LinkInterrupt* m_previous;
};

// The interrupt installed on the calling thread, or null.
const LinkInterrupt* ThisThreadsLinkInterrupt();

} // namespace revazavu
