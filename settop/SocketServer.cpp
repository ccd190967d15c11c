/*
 * Runs one accept thread that polls three descriptors: the listening socket, the read end of the
 * wake pipe that cut writes to, and the eventfd that each connection thread signals as it ends.
 * Each accepted descriptor gets a Client record in m_clients, added under m_mutex, and a thread
 * that calls m_serve. Finished records are joined and their descriptors closed by the reaper,
 * never by the connection thread. cut marks the server as cut, removes its own socket file and
 * shuts every live connection. join waits for the accept thread, which joins all remaining
 * clients, and then closes the pipe and the eventfd.
 */
#include "settop/SocketServer.h"

#include "settop/VerboseLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace revazavu::sim {
namespace {

inline constexpr int BACKLOG = 64;

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Fails when the path plus its terminating NUL would not fit in sun_path; the memcpy copies that
// NUL as well.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when some process accepts connections on the socket file at `path`.
bool SomeoneServes(const sockaddr_un& address) {
    // Any connect failure counts as nobody serving, and the caller then unlinks the file as stale.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    bool serves =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return serves;
}

} // namespace

SocketServer::SocketServer(Serve serve, ServerLimits limits)
    : m_serve(std::move(serve)), m_limits(std::move(limits)) {}

SocketServer::~SocketServer() {
    join();
}

bool SocketServer::listen(const std::string& path, std::string* error) {
    const auto fail = [&](const std::string& message, int fd = -1) {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = message;
        return false;
    };
    // While the accept thread lives, a second listen is refused; after join the thread is no
    // longer joinable, so the server may listen again.
    if (m_acceptThread.joinable())
        return fail("the settop already listens on " + m_path);

    sockaddr_un address;
    if (!FillAddress(path, address))
        return fail("socket path too long: " + path);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(path + " exists and is not a socket");
        if (SomeoneServes(address))
            return fail("another settop already serves " + path);
        ::unlink(path.c_str());
    }

    // Bound under a hidden name and renamed when it listens, so whoever finds the socket
    // file can connect at once.
    std::filesystem::path final(path);
    // The staging name sits in the same folder, so the rename stays within one file system. For
    // "/tmp/s.sock" under process 4242 it is "/tmp/.s.sock.4242.new".
    std::string staging = (final.parent_path() / ("." + final.filename().string() + "." +
                                                  std::to_string(::getpid()) + ".new"))
                              .string();
    sockaddr_un stagingAddress;
    if (!FillAddress(staging, stagingAddress))
        return fail("socket path too long: " + path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(SystemError("cannot create a socket for", path));
    ::unlink(staging.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&stagingAddress), sizeof stagingAddress) != 0)
        return fail(SystemError("cannot create the socket", path), fd);
    // The chmod comes before the rename, so the socket is owner-only from the moment it has its
    // final name. The stat afterwards records the identity that cut compares against.
    if (::chmod(staging.c_str(), 0600) != 0 || ::listen(fd, BACKLOG) != 0 ||
        ::rename(staging.c_str(), path.c_str()) != 0 || ::stat(path.c_str(), &st) != 0) {
        std::string message = SystemError("cannot listen on", path);
        ::unlink(staging.c_str());
        return fail(message, fd);
    }
    // If the pipe or the eventfd cannot be made, the socket file that was already renamed into
    // place is removed again.
    if (::pipe2(m_wake, O_CLOEXEC) != 0 ||
        (m_finished = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        std::string message = SystemError("cannot listen on", path);
        ::unlink(path.c_str());
        return fail(message, fd);
    }

    // The state is set under the lock because cut may run on another thread. m_cut going false is
    // what lets serveClient accept; the accept thread owns listenFd and closes it.
    std::lock_guard lock(m_mutex);
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_cut = false;
    m_acceptThread = std::thread(&SocketServer::acceptLoop, this, fd);
    return true;
}

void SocketServer::acceptLoop(int listenFd) {
    std::chrono::milliseconds backoff{0};
    for (;;) {
        pollfd fds[3] = {{listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}, {m_finished, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The wake pipe wins over everything else in the same round: once cut has written to it,
        // no pending connection is accepted.
        if (fds[1].revents)
            break;
        if (fds[2].revents)
            reapFinished();
        if (fds[0].revents & (POLLERR | POLLNVAL))
            break;
        if ((fds[0].revents & POLLIN) && !acceptOne(listenFd, backoff))
            break;
    }
    ::close(listenFd);

    std::list<std::unique_ptr<Client>> clients;
    {
        std::lock_guard lock(m_mutex);
        clients.swap(m_clients);
    }
    // Outside the lock: a connection may be cutting the cable itself right now.
    for (auto& c : clients) {
        // Joining before closing keeps the descriptor number from being reused while its thread
        // might still use it.
        c->thread.join();
        ::close(c->fd);
    }
}

bool SocketServer::acceptOne(int listenFd, std::chrono::milliseconds& backoff) {
    using namespace std::chrono_literals;
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // These errors pass, so the loop goes back to poll at once.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
            return true;
        // A listening descriptor that is gone or invalid ends the accept loop.
        if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK)
            return false;
        // Out of descriptors or memory: the connection waits in the backlog while whatever
        // ends meanwhile is reaped, and accepting is tried again, never given up.
        if (backoff == 0ms)
            log(std::string("cannot accept a connection (") + std::strerror(errno) +
                "): trying again");
        // The backoff doubles from 10 ms up to a 1 s ceiling: 10, 20, 40 and so on to 640 ms, then
        // 1000 ms for every later failure. A successful accept resets it to 0.
        backoff = std::min<std::chrono::milliseconds>(backoff == 0ms ? 10ms : backoff * 2, 1s);
        reapFinished();
        return pause(backoff);
    }
    backoff = 0ms;
    serveClient(fd);
    std::lock_guard lock(m_mutex);
    // If cut has run meanwhile, possibly from a connection thread, the loop ends without waiting
    // for another poll.
    return !m_cut;
}

void SocketServer::serveClient(int fd) {
    std::unique_lock lock(m_mutex);
    // Reaping first means finished connections never take a slot from the limit below.
    reapFinishedLocked();
    if (m_cut) {
        ::close(fd);
        return;
    }
    // Refused connections use up an id too, so log numbers stay unique across served and refused
    // connections.
    const uint64_t id = m_nextId++;
    size_t open = 0;
    for (const auto& c : m_clients)
        open += c->done ? 0 : 1;
    if (open >= m_limits.maxConnections) {
        lock.unlock();
        return refuse(fd, id,
                      std::to_string(open) + " connections open, the most the settop serves");
    }
    // The limit is split into seconds and microseconds: 30000 gives {30, 0} and 1500 gives {1,
    // 500000}. The send time-out makes a blocked send to a client that stops reading return after
    // the limit.
    if (m_limits.idleLimitMs) {
        const timeval limit{static_cast<time_t>(m_limits.idleLimitMs / 1000),
                            static_cast<suseconds_t>(m_limits.idleLimitMs % 1000 * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    // The record is in the list before its thread starts, so nothing can fail between the
    // thread running and the server knowing it.
    try {
        m_clients.push_back(std::make_unique<Client>());
    } catch (const std::exception&) {
        lock.unlock();
        return refuse(fd, id, "out of memory");
    }
    Client* c = m_clients.back().get();
    c->fd = fd;
    try {
        // The lambda keeps a raw Client pointer. The record stays valid because it is erased only
        // after this thread has been joined, either by the reaper or by the accept loop as it
        // ends.
        c->thread = std::thread([this, c, id] {
            // Whatever one connection runs out of ends that connection only.
            bool failed = false;
            try {
                m_serve(c->fd, id);
            } catch (...) {
                failed = true;
            }
            // The client sees the end at once; the descriptor itself is closed by the reaper,
            // so a cut can never shut a number that was reused meanwhile.
            ::shutdown(c->fd, SHUT_RDWR);
            if (failed) {
                try {
                    log("#" + std::to_string(id) + " closed: out of memory");
                } catch (...) {
                }
            }
            // done is set before the eventfd write, so a reaper woken by that write finds the
            // record done.
            c->done = true;
            const uint64_t one = 1;
            while (::write(m_finished, &one, sizeof one) < 0 && errno == EINTR) {
            }
        });
    } catch (const std::exception& e) {
        // Without a thread the record is dropped again, and refuse closes the descriptor.
        m_clients.pop_back();
        lock.unlock();
        refuse(fd, id, std::string("no thread to serve it (") + e.what() + ")");
    }
}

void SocketServer::refuse(int fd, uint64_t id, const std::string& why) {
    // MSG_DONTWAIT keeps a client that does not read from blocking the accept thread.
    if (!m_limits.refusal.empty())
        ::send(fd, m_limits.refusal.data(), m_limits.refusal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
    try {
        log("#" + std::to_string(id) + " refused: " + why);
    } catch (...) {
    }
}

bool SocketServer::pause(std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_finished, POLLIN, 0}};
    // A time-out or a poll error both return true, so the caller tries to accept again.
    if (::poll(fds, 2, static_cast<int>(timeout.count())) > 0) {
        if (fds[0].revents)
            return false;
        reapFinished();
    }
    return true;
}

void SocketServer::reapFinished() {
    uint64_t count = 0;
    // One read of the non-blocking eventfd resets its counter, acknowledging any number of
    // finished connections. When nothing is pending, the read fails with EAGAIN and the reap still
    // runs.
    while (::read(m_finished, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(m_mutex);
    reapFinishedLocked();
}

void SocketServer::log(const std::string& line) const {
    if (m_limits.verbose)
        VerboseLine(line);
}

void SocketServer::reapFinishedLocked() {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        // done is set near the end of the thread, so this join waits only for its last eventfd
        // write.
        if ((*it)->done) {
            (*it)->thread.join();
            ::close((*it)->fd);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

void SocketServer::cut() {
    std::lock_guard lock(m_mutex);
    // m_cut starts true, so cutting a server that never listened, or one already cut, does
    // nothing.
    if (m_cut)
        return;
    m_cut = true;
    // The socket file goes first: whoever sees a connection end finds no settop to reopen.
    struct stat st;
    // The device and inode check keeps a cut from unlinking a socket file that another server has
    // since put at the same path.
    if (::stat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
    char wake = 1;
    while (::write(m_wake[1], &wake, 1) < 0 && errno == EINTR) {
    }
    for (auto& c : m_clients)
        if (!c->done)
            ::shutdown(c->fd, SHUT_RDWR);
}

void SocketServer::join() {
    cut();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::lock_guard lock(m_mutex);
    // Marking them -1 lets a later listen create fresh ones and makes a second join, such as the
    // destructor's, skip them.
    for (int* fd : {&m_wake[0], &m_wake[1], &m_finished}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Records already done but not yet reaped are not counted.
size_t SocketServer::openConnections() const {
    std::lock_guard lock(m_mutex);
    size_t open = 0;
    for (const auto& c : m_clients)
        if (!c->done)
            ++open;
    return open;
}

} // namespace revazavu::sim
