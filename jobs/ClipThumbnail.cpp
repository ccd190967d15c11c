#include "jobs/ClipThumbnail.h"

#include "jobs/Converter.h"
#include "jobs/JobSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace revazavu {
namespace {

using Clock = std::chrono::steady_clock;

// What the converter said last on its error output: the line that names the clip.
std::string LastLineOf(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t nl = text.rfind('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

enum class Outcome { Done, Failed, TimedOut };

// Runs the converter to its end or the time limit, gathering its error output.
Outcome RunToEnd(std::vector<std::string> args, std::string& errors) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return Outcome::Failed;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(errPipe[0]);
        errors = "Can't Execute BMP2MPG.EXE File";
        return Outcome::Failed;
    }

    const auto deadline = Clock::now() + CONVERTER_TIME_LIMIT;
    bool reading = true;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() > deadline) {
            // Left running, it would write its thumbnail under a later job's feet.
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(errPipe[0]);
            return Outcome::TimedOut;
        }
        pollfd p{errPipe[0], POLLIN, 0};
        if (reading && ::poll(&p, 1, 20) > 0) {
            char buf[512];
            const ssize_t n = ::read(errPipe[0], buf, sizeof(buf));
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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::Done : Outcome::Failed;
}

} // namespace

bool MakeClipThumbnail(DownloaderState& state, const std::string& clip) {
    DownloaderUi& ui = jobsupport::Ui(state);
    const std::string program = ResolveConverter();
    if (program.empty()) {
        ui.showMessage("Can't Execute BMP2MPG.EXE File");
        return false;
    }
    std::string errors;
    switch (RunToEnd({program, "--clip-thumbnail", clip, state.tempDir}, errors)) {
    case Outcome::Done:
        return true;
    case Outcome::TimedOut:
        ui.showMessage("Timeout !!!");
        return false;
    case Outcome::Failed:
        break;
    }
    const std::string reason = LastLineOf(errors);
    ui.showMessage(reason.empty() ? "Can't convert " + clip : reason);
    return false;
}

} // namespace revazavu
