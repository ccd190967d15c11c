/*
 * Serves the settop's socket protocol with fixed answers. The constructor listens on the socket
 * and starts one thread that accepts connections. Each connection then gets its own thread running
 * serve(). serve() first reads an open request made of two bytes followed by a name, then answers
 * one-byte operations until the peer closes. Every request and opened name is stored under one
 * mutex before the reply is sent. unplug() shuts every socket down, which wakes blocked calls so
 * the threads end. The destructor joins the threads and only then closes the descriptors.
 */
#include "ScriptedSettop.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace revazavu::test {
namespace {

// Returns false on end of stream or error. Bytes read before that are lost, and the caller treats
// the message as absent.
bool ReadAll(int fd, void* p, size_t n) {
    auto* b = static_cast<uint8_t*>(p);
    while (n > 0) {
        ssize_t r = ::recv(fd, b, n, 0);
        if (r <= 0)
            return false;
        b += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Stops at the first failed send without reporting it, so a reply to a closed peer is dropped.
// MSG_NOSIGNAL keeps that from raising SIGPIPE.
void WriteAll(int fd, const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
        ssize_t r = ::send(fd, b, n, MSG_NOSIGNAL);
        if (r <= 0)
            return;
        b += r;
        n -= static_cast<size_t>(r);
    }
}

// Reads a little-endian word: the bytes {0x01, 0x02, 0, 0} give 0x0201, which is 513.
uint32_t Le32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Every reply starts with these five bytes: a status byte, then the count in little-endian order.
void ReplyHead(int fd, uint8_t status, uint32_t count) {
    uint8_t head[5] = {status, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                       uint8_t(count >> 24)};
    WriteAll(fd, head, sizeof(head));
}

} // namespace

ScriptedSettop::ScriptedSettop(std::string socketPath, Script script)
    : m_path(std::move(socketPath)), m_script(std::move(script)) {
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and at most sizeof - 1 bytes are copied, so the path always ends with a zero
    // byte, even when a long path is cut.
    std::strncpy(addr.sun_path, m_path.c_str(), sizeof(addr.sun_path) - 1);
    ::unlink(m_path.c_str());
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_listenFd, 16) != 0)
        throw std::runtime_error("cannot listen on " + m_path);
    // The thread starts only after listen has succeeded, so a constructor that throws leaves no
    // thread running.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

ScriptedSettop::~ScriptedSettop() {
    // Unplugging first makes the blocked accept and recv calls return, so the joins below can
    // finish.
    unplug();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (auto& t : m_clientThreads)
        t.join();
    // Descriptors are closed only after every serving thread has been joined, so no thread reads
    // from a closed or reused descriptor.
    for (int fd : m_clients)
        ::close(fd);
}

void ScriptedSettop::unplug() {
    // exchange makes a second call, such as the destructor's after a test's own unplug, do
    // nothing.
    if (m_stopping.exchange(true))
        return;
    ::shutdown(m_listenFd, SHUT_RDWR);
    ::unlink(m_path.c_str());
    // This takes the same lock acceptLoop holds while adding a client. A connection accepted
    // during unplug is therefore either in m_clients when the loop below shuts it down, or closed
    // by acceptLoop when it sees m_stopping.
    std::lock_guard lock(m_mutex);
    for (int fd : m_clients)
        ::shutdown(fd, SHUT_RDWR);
}

void ScriptedSettop::acceptLoop() {
    while (!m_stopping) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            break;
        }
        m_clients.push_back(fd);
        // Adding the descriptor and starting its thread under the lock keeps the two lists in step
        // for the destructor.
        m_clientThreads.emplace_back([this, fd] { serve(fd); });
    }
    ::close(m_listenFd);
}

void ScriptedSettop::serve(int fd) {
    uint8_t open[2];
    std::string name;
    if (ReadAll(fd, open, 2)) {
        // The second byte gives the name length, from 0 to 255. If the open request cannot be
        // read, the name stays empty and the read in the loop below fails as well.
        name.resize(open[1]);
        ReadAll(fd, name.data(), name.size());
        {
            std::lock_guard lock(m_mutex);
            m_opened.push_back(name);
        }
        // Replies 1 when opens are refused and 0 when they are accepted. After a refusal the
        // connection is shut down.
        uint8_t reply = m_script.refuseOpens ? 1 : 0;
        WriteAll(fd, &reply, 1);
        if (m_script.refuseOpens) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
    // Each request is recorded before it is answered, so a caller sees it once it has its reply.
    auto record = [this](Received r) {
        std::lock_guard lock(m_mutex);
        m_received.push_back(std::move(r));
    };
    uint8_t op;
    while (ReadAll(fd, &op, 1)) {
        uint8_t words[8];
        Received r{op, 0, {}};
        if (op == 'Q' && ReadAll(fd, words, 8)) {
            r.code = Le32(words);
            r.payload.resize(Le32(words + 4));
            ReadAll(fd, r.payload.data(), r.payload.size());
            // The count is computed before `r` is moved into the record. A connection opened with
            // an empty name answers with status 1 and the payload size; a named one answers with 0
            // and 0.
            const uint32_t count = name.empty() ? uint32_t(r.payload.size()) : 0;
            record(std::move(r));
            ReplyHead(fd, name.empty() ? 1 : 0, count);
        } else if (op == 'G' && ReadAll(fd, words, 8)) {
            r.code = Le32(words);
            record(std::move(r));
            // The reply is clipped both to the length asked for and to the scripted bytes. Asking
            // for 10 with a 4-byte readReply sends a count of 4 and those 4 bytes.
            uint32_t n = std::min<uint32_t>(Le32(words + 4), m_script.readReply.size());
            ReplyHead(fd, 1, n);
            WriteAll(fd, m_script.readReply.data(), n);
        } else if (op == 'W' && ReadAll(fd, words, 4)) {
            r.payload.resize(Le32(words));
            ReadAll(fd, r.payload.data(), r.payload.size());
            const uint32_t count = uint32_t(r.payload.size());
            record(std::move(r));
            ReplyHead(fd, 1, count);
        } else if (op == 'R' && ReadAll(fd, words, 8)) {
            record(std::move(r));
            uint32_t n = std::min<uint32_t>(Le32(words), m_script.pipeData.size());
            ReplyHead(fd, n ? 0 : 1, n);
            WriteAll(fd, m_script.pipeData.data(), n);
        } else if (op == 'Z') {
            record(std::move(r));
            uint8_t ok = 1;
            WriteAll(fd, &ok, 1);
        } else {
            break;
        }
    }
}

std::vector<ScriptedSettop::Received> ScriptedSettop::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::string> ScriptedSettop::openedNames() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

} // namespace revazavu::test
