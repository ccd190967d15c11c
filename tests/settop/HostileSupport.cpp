/*
 * Helpers for tests that probe the settop simulator. OpenWithin sends a raw open request on a
 * socket whose send and receive waits are capped. AnswersStatus keeps trying fresh connections
 * until a 128-byte status read succeeds or the deadline passes. ChildSettop forks and execs the
 * simulator with its own disk and settop directories under a root, optionally lowering one
 * resource limit in the child only. The child is killed and reaped on destruction; ready polls for
 * its socket file, and running reaps it without blocking.
 */
#include "HostileSupport.h"

#include "SimTestSupport.h"
#include "link/SocketWire.h"

#include <chrono>
#include <csignal>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace revazavu::simtest {

namespace fs = std::filesystem;

std::optional<uint8_t> OpenWithin(RawSettopClient& client, const std::string& socket,
                                  const std::string& name, int timeoutMs) {
    if (!client.connect(socket, timeoutMs))
        return std::nullopt;
    // Request layout: the open opcode, one byte of name length, then the name's bytes.
    std::vector<uint8_t> request(2 + name.size());
    request[0] = wire::OP_OPEN;
    request[1] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), request.begin() + 2);
    if (!client.sendRaw(request))
        return std::nullopt;
    auto reply = client.receiveRaw(1);
    if (!reply)
        return std::nullopt;
    // The reply is exactly one byte, returned raw so callers can compare it with wire::OPEN_OK or
    // inspect a refusal code.
    return (*reply)[0];
}

bool AnswersStatus(const std::string& socket, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        RawSettopClient device;
        // Each attempt opens the empty name on a new connection and accepts the status only when
        // its status byte is 1 and its count is the full 128.
        if (OpenWithin(device, socket, "", 1000) == wire::OPEN_OK) {
            auto status = device.controlRead(STATUS, 128);
            if (status && status->status == 1 && status->count == 128)
                return true;
        }
        // The do-while makes at least one attempt even when timeoutMs is 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

std::vector<uint8_t> SongHeader(uint32_t total) {
    HeaderFields h;
    h.name = "song.mp3";
    h.totalLength = total;
    h.type = {1, 1, 1, 1};
    return HeaderBlock(h);
}

ChildSettop::ChildSettop(const std::string& program, const fs::path& root, int resource,
                         rlim_t limit)
    : m_socket((root / "settop" / "box.sock").string()) {
    std::vector<std::string> args = {program, "--disk", (root / "disk").string()};
    std::vector<std::string> env;
    // The parent's environment is copied without any REVAZAVU_SETTOP_DIR entry, so the child sees
    // exactly one, pointing under root.
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("REVAZAVU_SETTOP_DIR="))
            env.push_back(*e);
    env.push_back("REVAZAVU_SETTOP_DIR=" + (root / "settop").string());
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Everything is prepared before the fork: the child only makes system calls.
    m_pid = ::fork();
    if (m_pid == 0) {
        // Runs only in the child, so the test process keeps its own limits; soft and hard limits
        // are both set to `limit`.
        if (resource >= 0) {
            const rlimit lowered{limit, limit};
            ::setrlimit(resource, &lowered);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

ChildSettop::~ChildSettop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool ChildSettop::ready() const {
    return m_pid > 0 && WaitUntil([&] { return fs::exists(m_socket); });
}

bool ChildSettop::running() {
    int status = 0;
    // WNOHANG returns m_pid only once the child has exited; it is then reaped, and m_pid becomes
    // -1 so the destructor never signals a pid that may have been reused.
    if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_pid = -1;
    return m_pid > 0;
}

} // namespace revazavu::simtest
