#pragma once
// The simulator as a process of its own, for tests that stop it (SIGSTOP) as a hung settop
// would be, or kill it. Killed and reaped when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace revazavu::test {

class SimulatorProcess {
public:
    // Runs `program` serving `socketPath` with its disk in `diskDir`, plus `extra` options.
    SimulatorProcess(const std::string& program, const std::string& socketPath,
                     const std::string& diskDir, const std::vector<std::string>& extra = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // True once the socket file is there (within `ms`).
    bool waitUntilServing(int ms = 10000) const;
    // SIGSTOP: the settop hangs, its connections stay open. False when the process had ended
    // already (what ended it is in ended()).
    [[nodiscard]] bool stop();
    void resume(); // SIGCONT
    void kill();   // SIGKILL and reap: the settop's process ends
    pid_t pid() const { return m_pid; }
    // How the process ended before it could be stopped: "exited with 1", "killed by signal 11".
    const std::string& ended() const { return m_ended; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
    std::string m_ended;
};

} // namespace revazavu::test
