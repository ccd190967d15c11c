/*
 * Runs revazavu-cli as a child process through posix_spawn. Its standard output goes to one pipe,
 * and its standard error goes to a second pipe or to a pseudo-terminal. The constructor starts the
 * child. finish reads both streams until each one closes, can send a signal once a condition
 * holds, and then reaps the child to get its exit status. The destructor kills and reaps any child
 * that finish did not reap. RunCli is the constructor followed by finish with no signal.
 */
#include "CliRun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is passed to the child as it is, so the variables the tests set in this process reach
// the CLI.
extern char** environ;

namespace revazavu::test {

namespace {
// Longer than any command of the tests takes, even under a sanitizer.
constexpr auto RUN_LIMIT = std::chrono::seconds(120);
} // namespace

// Each early return leaves m_pid at -1, and finish then returns a result whose exitCode is -1.
CliProcess::CliProcess(const std::vector<std::string>& args, bool terminal) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    if (terminal) {
        // The master side of the pseudo-terminal is the end this process reads. The slave side,
        // opened by name below, becomes the child's standard error, so the child sees a terminal
        // there.
        err[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (err[0] < 0 || ::grantpt(err[0]) != 0 || ::unlockpt(err[0]) != 0)
            return;
        char name[128];
        if (::ptsname_r(err[0], name, sizeof name) != 0)
            return;
        err[1] = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The originals carry O_CLOEXEC, but the copies made on descriptors 1 and 2 do not, so only
    // these two reach the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The test runner may block signals in its threads; the child starts with none blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The mask above is applied only when this flag is set.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    std::string program = REVAZAVU_CLI_PATH;
    argv.push_back(program.data());
    // argv needs char* that can be written, so the arguments are copied into strings this function
    // owns, which live until the spawn.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), &actions, &attr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends are closed in this process just above; otherwise reads would never see the
    // end of the stream after the child exits.
    m_out = out[0];
    m_err = err[0];
}

// A child that is still running when this object is destroyed, because finish was never called or
// ran out of time, is killed and reaped, so no process is left behind.
CliProcess::~CliProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        ::close(m_out);
    if (m_err >= 0)
        ::close(m_err);
}

CliResult CliProcess::finish(const std::function<bool()>& ready, int signal) {
    CliResult result;
    if (m_pid <= 0)
        return result;
    const auto until = std::chrono::steady_clock::now() + RUN_LIMIT;
    // Signal 0 means no signal is sent, so the code treats the process as already signalled.
    bool signalled = signal == 0;
    std::chrono::steady_clock::time_point signalledAt{};
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // The loop ends when both streams have closed, or after RUN_LIMIT (120 seconds).
    while (open > 0 && std::chrono::steady_clock::now() < until) {
        // With no ready function, the signal goes out on the first pass.
        if (!signalled && (!ready || ready())) {
            ::kill(m_pid, signal);
            signalled = true;
            signalledAt = std::chrono::steady_clock::now();
        }
        // The 10 ms timeout brings the loop back to check ready often, even while the child prints
        // nothing.
        if (::poll(fds, 2, 10) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is included so that a closed stream with no data left is still read, and the
            // read of 0 or EIO marks it closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else { // end of a pipe, or EIO once a terminal's other side has closed
                // A negative descriptor makes poll skip this entry from then on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // The child is reaped only after both streams have ended. After a timeout it is left to the
    // destructor, and exitCode stays -1.
    if (open == 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
        m_pid = -1;
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        // afterSignal is measured from the kill to the reaping; it is meaningful only when a
        // signal was sent.
        if (signal)
            result.afterSignal = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - signalledAt);
    }
    return result;
}

CliResult RunCli(const std::vector<std::string>& args) {
    CliProcess process(args);
    return process.finish();
}

} // namespace revazavu::test
