/*
 * Runs the converter as a child process and reports how it ended. RunConverterProgram spawns it
 * without a shell, with its error output on a pipe and its standard output discarded. It gathers
 * that output while polling for exit, and kills the child at the deadline or on a stop request.
 * ReportConverterRun then maps the outcome to the user's message.
 */
#include "jobs/ConverterProcess.h"

#include "jobs/Converter.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace revazavu {
namespace {

using Clock = std::chrono::steady_clock;

// Trailing newlines and carriage returns are dropped first, so "x\nno such file\r\n" yields "no
// such file".
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t nl = text.rfind('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

} // namespace

ConverterRun RunConverterProgram(std::vector<std::string> args, const std::stop_token& stop) {
    ConverterRun run;
    // An empty program name, a pipe failure and a failed spawn all return the default outcome,
    // NotStarted.
    if (args.empty() || args[0].empty())
        return run;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int errPipe[2];
    // The read end is close-on-exec, so the child does not hold it; the dup2 copy on stderr does
    // not carry that flag.
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    // With the parent's write end closed, the read end reaches end-of-file once the child exits.
    if (rc != 0) {
        ::close(errPipe[0]);
        return run;
    }

    std::string errors;
    const auto deadline = Clock::now() + CONVERTER_TIME_LIMIT;
    bool reading = true;
    int status = 0;
    // Each pass waits up to 20 ms in poll, or sleeps 20 ms once end-of-file has been seen, so
    // exit, stop and the deadline are checked about every 20 ms.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        const bool stopped = stop.stop_requested();
        if (stopped || Clock::now() > deadline) {
            // Left running, it would write its outputs under a later job's feet.
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(errPipe[0]);
            run.outcome =
                stopped ? ConverterRun::Outcome::Stopped : ConverterRun::Outcome::TimedOut;
            return run;
        }
        pollfd p{errPipe[0], POLLIN, 0};
        if (reading && ::poll(&p, 1, 20) > 0) {
            char buf[512];
            const ssize_t n = ::read(errPipe[0], buf, sizeof(buf));
            // Chunks are kept only while the text is under 4096 bytes, so it can pass that by at
            // most one chunk. Later output is still read and dropped, which keeps the pipe
            // drained.
            if (n > 0 && errors.size() < 4096)
                errors.append(buf, static_cast<size_t>(n));
            reading = n != 0;
        } else if (!reading) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    char buf[512];
    for (ssize_t n; (n = ::read(errPipe[0], buf, sizeof(buf))) > 0 && errors.size() < 4096;)
        errors.append(buf, static_cast<size_t>(n));
    ::close(errPipe[0]);
    // A nonzero exit status or death by a signal counts as Failed.
    run.outcome = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ConverterRun::Outcome::Done
                                                                : ConverterRun::Outcome::Failed;
    run.lastErrorLine = LastLine(errors);
    return run;
}

bool ReportConverterRun(DownloaderUi& ui, const ConverterRun& run, const std::string& file) {
    switch (run.outcome) {
    case ConverterRun::Outcome::Done:
        return true;
    case ConverterRun::Outcome::Stopped:
        return false;
    case ConverterRun::Outcome::NotStarted:
        ui.showMessage("Can't Execute BMP2MPG.EXE File");
        return false;
    case ConverterRun::Outcome::TimedOut:
        ui.showMessage("Timeout !!!");
        return false;
    case ConverterRun::Outcome::Failed:
        break;
    }
    // The converter names the picture, or the work folder when that is what it refused: the
    // user is told of both.
    if (run.lastErrorLine.empty())
        ui.showMessage("Can't convert " + file);
    else if (run.lastErrorLine.find(file) == std::string::npos)
        ui.showMessage("Can't convert " + file + " : " + run.lastErrorLine);
    else
        ui.showMessage(run.lastErrorLine);
    return false;
}

} // namespace revazavu
