#pragma once
// The settop's end of the cable: a Unix stream socket that accepts connections and serves
// each on a thread of its own. Cutting it is pulling the cable: every connection is shut,
// the socket file disappears and nothing new is accepted.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace revazavu::sim {

class SocketServer {
public:
    // Runs on the connection's thread; the server closes the descriptor afterwards.
    using Serve = std::function<void(int fd, uint64_t id)>;

    explicit SocketServer(Serve serve);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Creates the socket file at `path` (replacing a stale one nobody serves) and starts
    // accepting. The file appears only once connections can be accepted.
    bool listen(const std::string& path, std::string* error);
    // Pulls the cable. May be called from a connection's own thread.
    void cut();
    // Cuts and waits for every thread to end. Never from a connection's thread.
    void join();

    size_t openConnections() const;

private:
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop(int listenFd);
    void reapFinishedLocked();

    Serve m_serve;
    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<Client>> m_clients;
    std::thread m_acceptThread;
    int m_wake[2] = {-1, -1}; // written once to stop the accept loop
    bool m_cut = true;
    std::string m_path;
    dev_t m_device = 0; // identity of our socket file, so a cut never removes another's
    ino_t m_inode = 0;
    uint64_t m_nextId = 1;
};

} // namespace revazavu::sim
