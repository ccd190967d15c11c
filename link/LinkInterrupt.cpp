/*
 * Wakes link waits through an interrupt installed per thread. trigger sets a flag and makes an
 * eventfd readable, and rearm clears both. Scoped installs nest, each restoring the one it
 * replaced.
 */
#include "link/LinkInterrupt.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace revazavu {
namespace {

// Per thread, so one thread's stop never ends another thread's transfer.
thread_local const LinkInterrupt* t_installed = nullptr;

} // namespace

LinkInterrupt::LinkInterrupt() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LinkInterrupt::~LinkInterrupt() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void LinkInterrupt::trigger() {
    m_triggered = true;
    if (m_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
    }
}

void LinkInterrupt::rearm() {
    m_triggered = false;
    if (m_fd >= 0) {
        uint64_t value = 0;
        // The descriptor is nonblocking, so rearming an untriggered interrupt returns at once; one
        // read takes the eventfd's whole count back to zero.
        [[maybe_unused]] ssize_t n = ::read(m_fd, &value, sizeof value);
    }
}

ScopedLinkInterrupt::ScopedLinkInterrupt(const LinkInterrupt& interrupt) : m_previous(t_installed) {
    t_installed = &interrupt;
}

ScopedLinkInterrupt::~ScopedLinkInterrupt() {
    t_installed = m_previous;
}

const LinkInterrupt* ThisThreadsLinkInterrupt() {
    return t_installed;
}

} // namespace revazavu
