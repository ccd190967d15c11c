#include "jobs/Converter.h"

#include "jobs/JobSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace revazavu {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kProgramName = "bmp2mpg";

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsExecutable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The converter's last line on its error output, which names the file and the reason.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    size_t nl = text.rfind('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

} // namespace

std::string BuildConverterCommandLine(const std::string& picture, const std::string& workDir,
                                      bool padding) {
    return "BMP2MPG.EXE " + Quoted(picture) + " " + Quoted(workDir + "/output.mpg") + "  " +
           (padding ? "0" : "1") + " " + Quoted(workDir);
}

std::string ResolveConverter() {
    if (const char* forced = std::getenv("REVAZAVU_BMP2MPG"); forced && *forced)
        return IsExecutable(forced) ? forced : std::string();
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && IsExecutable(self.parent_path() / kProgramName))
        return (self.parent_path() / kProgramName).string();
    if (const char* path = std::getenv("PATH")) {
        std::string_view dirs(path);
        while (!dirs.empty()) {
            size_t colon = dirs.find(':');
            std::string dir(dirs.substr(0, colon));
            if (!dir.empty() && IsExecutable(fs::path(dir) / kProgramName))
                return (fs::path(dir) / kProgramName).string();
            dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        }
    }
    return {};
}

bool RunConverter(JobState& state, const std::string& picture) {
    DownloaderUi& ui = jobsupport::Ui(state);
    const std::string program = ResolveConverter();
    const std::string workDir = state.tempDir;
    const std::string output = workDir + "/output.mpg";
    const std::string fit = state.paddingChecked ? "0" : "1";
    // The same words as the command line, handed over without a shell.
    std::vector<std::string> args = {program, picture, output, fit, workDir};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int errPipe[2];
    if (program.empty() || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ui.showMessage("Can't Execute BMP2MPG.EXE File");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(errPipe[0]);
        ui.showMessage("Can't Execute BMP2MPG.EXE File");
        return false;
    }

    std::string errors;
    const auto deadline = Clock::now() + CONVERTER_TIME_LIMIT;
    int status = 0;
    bool ended = false;
    bool pipeOpen = true;
    while (!ended) {
        if (state.stop.stop_requested()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(errPipe[0]);
            return false;
        }
        if (Clock::now() > deadline) {
            // A converter past its limit would write its outputs under a later job's feet.
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(errPipe[0]);
            ui.showMessage("Timeout !!!");
            return false;
        }
        if (pipeOpen) {
            pollfd p{errPipe[0], POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[512];
                ssize_t n = ::read(errPipe[0], buf, sizeof(buf));
                if (n > 0 && errors.size() < 4096)
                    errors.append(buf, static_cast<size_t>(n));
                else if (n == 0)
                    pipeOpen = false;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    ::close(errPipe[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::string reason = LastLine(errors);
    ui.showMessage(reason.empty() ? "Can't convert " + picture : reason);
    return false;
}

} // namespace revazavu
