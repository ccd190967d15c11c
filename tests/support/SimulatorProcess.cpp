/*
 * Starts the simulator program as a forked child and lets a test freeze, thaw or kill it with
 * signals. The constructor forks and execs, waitUntilServing polls for the socket file, and stop,
 * resume and kill signal the child and then wait on it. They share the child's pid. Once the child
 * is reaped the pid is set to -1, and from then on every call does nothing or returns false. The
 * destructor calls kill, so a live child is killed and reaped when the object goes.
 */
#include "SimulatorProcess.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace revazavu::test {

SimulatorProcess::SimulatorProcess(const std::string& program, const std::string& socketPath,
                                   const std::string& diskDir,
                                   const std::vector<std::string>& extra)
    : m_socket(socketPath) {
    // argv[0] is the program path itself, and the `extra` options always come after --disk.
    std::vector<std::string> args = {program, "--socket", socketPath, "--disk", diskDir};
    args.insert(args.end(), extra.begin(), extra.end());
    // The char pointers point into `args`, which lives until this constructor returns. Both are
    // built before fork, so the child only calls prctl, getppid, execve and _exit.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // execve needs a null pointer to end the argument list.
    argv.push_back(nullptr);
    // Taken before fork, so the child can compare it with its own parent after arming the death
    // signal.
    const pid_t parent = ::getpid();
    // If fork fails it returns -1, and every other method skips a non-positive pid.
    m_pid = ::fork();
    if (m_pid == 0) {
        // A test that dies (a sanitizer's abort) must not leave its settop behind: a stopped
        // one would hold the test's output open, and the test runner would wait for it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl ran, no death signal was armed. The child has then been
        // reparented, so getppid differs, and it exits instead of running on.
        if (::getppid() != parent)
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
}

SimulatorProcess::~SimulatorProcess() {
    kill();
}

bool SimulatorProcess::waitUntilServing(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Only the socket file's existence is checked. The error_code form keeps exists() from
    // throwing.
    while (m_pid > 0 && std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (std::filesystem::exists(m_socket, ec))
            return true;
        // Polls every 20 ms, so the default 10000 ms allows about 500 checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool SimulatorProcess::stop() {
    if (m_pid <= 0)
        return false;
    ::kill(m_pid, SIGSTOP);
    // The signal lands a moment later: a request sent before then would still be served.
    int status = 0;
    // WUNTRACED makes waitpid also report a stop, so true means the child is really stopped. The
    // loop ends if waitpid fails.
    while (::waitpid(m_pid, &status, WUNTRACED) == m_pid) {
        if (WIFSTOPPED(status))
            return true;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            // For example, exit(1) gives "exited with 1" and a segfault gives "killed by signal
            // 11".
            m_ended = WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                        : "killed by signal " + std::to_string(WTERMSIG(status));
            m_pid = -1;
            return false;
        }
    }
    return false;
}

void SimulatorProcess::resume() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGCONT);
    // With WCONTINUED, waitpid blocks until the child reports that it continued.
    int status = 0;
    ::waitpid(m_pid, &status, WCONTINUED);
}

void SimulatorProcess::kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    // This blocks until the killed child is reaped. Setting the pid to -1 afterwards makes a
    // second kill, such as the destructor's, do nothing.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

} // namespace revazavu::test
