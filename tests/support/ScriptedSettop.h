#pragma once
// A minimal settop on a Unix socket that follows the socket protocol with canned answers, so
// the link's lookup and transport can be tested against real connections.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace revazavu::test {

class ScriptedSettop {
public:
    struct Script {
        bool refuseOpens = false;
        std::vector<uint8_t> readReply; // what a control read returns (may be short)
        std::vector<uint8_t> pipeData;  // what a pipe read returns
    };

    ScriptedSettop(std::string socketPath, Script script);
    ~ScriptedSettop();
    // Closes every connection and removes the socket file, as a pulled cable.
    void unplug();

    struct Received {
        uint8_t op;
        uint32_t code;
        std::vector<uint8_t> payload;
    };
    std::vector<Received> received() const;
    std::vector<std::string> openedNames() const;

private:
    void acceptLoop();
    void serve(int fd);

    std::string m_path;
    Script m_script;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_clientThreads;
    std::vector<Received> m_received;
    std::vector<std::string> m_opened;
};

} // namespace revazavu::test
