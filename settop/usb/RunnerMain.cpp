// revazavu-settop-usb: runs a command with a settop present on a (virtual) USB port.
//   revazavu-settop-usb [SIMULATOR OPTIONS] -- COMMAND...   its own simulator behind the port
//   revazavu-settop-usb --bridge SOCKET -- COMMAND...       the simulator that listens on
//       SOCKET (started and stopped by the command itself, which finds the path in
//       REVAZAVU_USB_SETTOP_SOCKET) behind the port
// The command runs under libumockdev-preload and sees the settop only through libusb.
// SIGUSR1 unplugs the runner's own simulator, SIGUSR2 plugs it in again.

#include "settop/SettopSimulator.h"
#include "settop/SimulatorOptions.h"
#include "settop/usb/VirtualUsbSettop.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace revazavu;

struct RunnerOptions {
    std::string bridgeSocket;
    bool external = false;    // the command serves the settop on the runner's private socket
    std::string requestsFile; // where the names of the usbfs requests seen go at the end
    usbsim::VirtualUsbOptions usb;
    std::vector<std::string> simulatorArgs;
    std::vector<std::string> command;
};

const char* const USAGE =
    "Usage: %s [SIMULATOR OPTIONS] [--bridge SOCKET | --external] [--usb-id VVVV:PPPP]\n"
    "          [--interrupt-packet N] [--release-delay MS] [--requests FILE]\n"
    "          -- COMMAND [ARG...]\n"
    "Runs COMMAND with a settop on a virtual USB port (umockdev). The settop is this\n"
    "program's own simulator; with --bridge the one listening on SOCKET; with --external\n"
    "the one COMMAND itself starts on the socket named in $REVAZAVU_USB_SETTOP_SOCKET.\n"
    "SIGUSR1 unplugs the own simulator, SIGUSR2 plugs it in again.\n";

bool ParseRunnerOptions(int argc, char** argv, RunnerOptions* out, std::string* error) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        const bool hasValue = i + 1 < argc;
        if (arg == "--external") {
            out->external = true;
        } else if (arg == "--bridge" && hasValue) {
            out->bridgeSocket = argv[++i];
        } else if (arg == "--requests" && hasValue) {
            out->requestsFile = argv[++i];
        } else if (arg == "--usb-id" && hasValue) {
            unsigned v = 0, p = 0;
            if (std::sscanf(argv[++i], "%4x:%4x", &v, &p) != 2) {
                *error = "--usb-id wants VVVV:PPPP in hex";
                return false;
            }
            out->usb.vendorId = static_cast<uint16_t>(v);
            out->usb.productId = static_cast<uint16_t>(p);
        } else if (arg == "--release-delay" && hasValue) {
            out->usb.releaseDelayMs = static_cast<unsigned>(std::max(0, std::atoi(argv[++i])));
        } else if (arg == "--interrupt-packet" && hasValue) {
            int n = std::atoi(argv[++i]);
            if (n < 8 || n > 1024) {
                *error = "--interrupt-packet wants 8 to 1024";
                return false;
            }
            out->usb.interruptPacket = static_cast<uint16_t>(n);
        } else {
            out->simulatorArgs.push_back(arg);
        }
    }
    out->command.assign(argv + i, argv + argc);
    if (out->command.empty()) {
        *error = "no command given after --";
        return false;
    }
    return true;
}

void PrependEnv(const char* name, const std::string& value, char separator) {
    const char* old = std::getenv(name);
    std::string text = value;
    if (old && *old)
        text += separator + std::string(old);
    setenv(name, text.c_str(), 1);
}

pid_t Spawn(const std::vector<std::string>& command, const sigset_t& blocked) {
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    std::vector<char*> args;
    for (const std::string& a : command)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "revazavu-settop-usb: cannot run %s\n", args[0]);
    _exit(127);
}

// umockdev announces device arrivals and removals only from a process under its preload,
// so the runner puts itself there first; the command inherits it.
void RunUnderPreload(char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::string(preload).find(usbsim::UmockdevPreload()) != std::string::npos)
        return;
    PrependEnv("LD_PRELOAD", usbsim::UmockdevPreload(), ':');
    // A sanitized program must not insist on its runtime coming before the preload.
    PrependEnv("ASAN_OPTIONS", "verify_asan_link_order=0", ':');
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "revazavu-settop-usb: cannot restart under %s\n",
                 usbsim::UmockdevPreload());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "revazavu-settop-usb";
    RunUnderPreload(argv);
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf(USAGE, program);
        std::fputs(SimulatorUsage(program).c_str(), stdout);
        return 0;
    }
    RunnerOptions options;
    SimulatorOptions simulator;
    std::string error;
    if (!ParseRunnerOptions(argc, argv, &options, &error) ||
        (options.bridgeSocket.empty() && !options.external &&
         !ParseSimulatorOptions(options.simulatorArgs, &simulator, &error))) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, error.c_str(), program);
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGCHLD, SIGPIPE})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The runner's own simulator listens where no program looks for simulators, so the
    // command can reach it over USB only.
    std::unique_ptr<SettopSimulator> settop;
    std::string privateDir;
    std::string socketPath = options.bridgeSocket;
    if (socketPath.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "revazavu-usb-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: cannot create a private folder in %s\n", program,
                         std::filesystem::temp_directory_path().c_str());
            return 1;
        }
        privateDir = pattern;
        socketPath = privateDir + "/usb-settop.sock";
    }
    if (options.bridgeSocket.empty() && !options.external) {
        simulator.config.socketPath = socketPath;
        settop = std::make_unique<SettopSimulator>(simulator.config);
        settop->setFaults(simulator.faults);
        if (!settop->start(&error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        }
        std::printf("settop on USB (%04x:%04x), disk %s\n", options.usb.vendorId,
                    options.usb.productId, settop->diskDirectory().c_str());
        std::fflush(stdout);
    }

    usbsim::VirtualUsbSettop usb(socketPath, options.usb);
    if (!usb.start(&error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    setenv("REVAZAVU_USB_SETTOP_SOCKET", socketPath.c_str(), 1);

    pid_t child = Spawn(options.command, signals);
    int status = 0;
    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            continue;
        if (received == SIGCHLD) {
            if (waitpid(child, &status, WNOHANG) == child)
                break;
        } else if (received == SIGUSR1 && settop) {
            settop->unplug();
        } else if (received == SIGUSR2 && settop) {
            if (!settop->replug(&error))
                std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        } else if (received == SIGINT || received == SIGTERM) {
            kill(child, received);
        }
    }
    if (!options.requestsFile.empty()) {
        std::ofstream out(options.requestsFile);
        for (const std::string& name : usb.requestsSeen())
            out << name << '\n';
    }
    if (settop)
        settop->stop();
    if (!privateDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(privateDir, ec);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
