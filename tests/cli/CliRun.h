#pragma once
// revazavu-cli as a child process: its arguments, its exit status and what it wrote to
// standard output and standard error, kept apart. The child inherits this process's
// environment (REVAZAVU_SETTOP_DIR of the test).

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace revazavu::test {

struct CliResult {
    int exitCode = -1; // -1 when it did not exit by itself (killed or timed out)
    std::string out;
    std::string err;
    std::chrono::milliseconds afterSignal{0}; // from the signal to the exit
};

class CliProcess {
public:
    // With `terminal`, standard error is a pseudo-terminal, as when a person runs it.
    explicit CliProcess(const std::vector<std::string>& args, bool terminal = false);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Sends `signal` once `ready` holds (polled while the output is read), then waits.
    CliResult finish(const std::function<bool()>& ready = {}, int signal = 0);

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

// Runs the program to its end.
CliResult RunCli(const std::vector<std::string>& args);

} // namespace revazavu::test
