#pragma once
// The settop's end of the cable: a Unix stream socket that accepts connections and serves
// each on a thread of its own. Cutting it is pulling the cable: every connection is shut,
// the socket file disappears and nothing new is accepted.
//
// No client can take it down: connections beyond the limit are refused at once, a connection
// that sends nothing for the idle limit ends, finished connections are reaped as they end
// (not when the next one comes), running out of descriptors backs off and retries, and a
// connection whose thread or memory cannot be had is closed while the others go on.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace revazavu::sim {

struct ServerLimits {
    size_t maxConnections = 64;
    uint32_t idleLimitMs = 30000; // 0: no limit
    // A refused connection is sent these bytes (without waiting) before it is closed.
    std::vector<uint8_t> refusal;
    bool verbose = false; // refusals and failures as lines on the standard output
};

class SocketServer {
public:
    // Runs on the connection's thread; the server closes the descriptor afterwards.
    using Serve = std::function<void(int fd, uint64_t id)>;

    explicit SocketServer(Serve serve, ServerLimits limits = {});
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
    // False when the accept loop is to end.
    bool acceptOne(int listenFd, std::chrono::milliseconds& backoff);
    void serveClient(int fd);
    void refuse(int fd, uint64_t id, const std::string& why);
    // Waits for the stop or a finished connection, at most `timeout`; false on stop.
    bool pause(std::chrono::milliseconds timeout);
    void reapFinished();
    void reapFinishedLocked();
    void log(const std::string& line) const;

    Serve m_serve;
    const ServerLimits m_limits;
    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<Client>> m_clients;
    std::thread m_acceptThread;
    int m_wake[2] = {-1, -1}; // written once to stop the accept loop
    int m_finished = -1;      // an eventfd each connection signals as it ends
    bool m_cut = true;
    std::string m_path;
    dev_t m_device = 0; // identity of our socket file, so a cut never removes another's
    ino_t m_inode = 0;
    uint64_t m_nextId = 1;
};

} // namespace revazavu::sim
