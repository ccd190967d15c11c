/*
 * Blocks SIGINT and SIGTERM for the calling thread and reads them from a signalfd, which wait()
 * polls and latches into m_requested. Without a descriptor, wait only sleeps out its timeout.
 */
#include "cli/Interrupt.h"

#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace revazavu::cli {

Interrupt::Interrupt() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_fd.reset(signalfd(-1, &set, SFD_CLOEXEC));
}

bool Interrupt::wait(int timeoutMs) {
    // Once latched, or when the signalfd could not be made, nothing is polled again.
    if (m_requested || !m_fd) {
        if (!m_requested && timeoutMs > 0)
            ::usleep(useconds_t(timeoutMs) * 1000);
        return m_requested;
    }
    pollfd watched{m_fd.get(), POLLIN, 0};
    if (::poll(&watched, 1, timeoutMs) > 0 && (watched.revents & POLLIN)) {
        signalfd_siginfo info;
        if (::read(m_fd.get(), &info, sizeof info) == sizeof info)
            m_requested = true;
    }
    return m_requested;
}

} // namespace revazavu::cli
