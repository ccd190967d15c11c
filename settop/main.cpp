// revazavu-settop-sim: runs one simulated settop until SIGINT or SIGTERM.

#include "settop/SettopSimulator.h"
#include "settop/SimulatorOptions.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <vector>

// Parses the options, blocks the control signals, starts the simulator and then handles signals on
// this thread. It exits with 2 on bad options, 1 when the start fails, and 0 after SIGINT or
// SIGTERM.
int main(int argc, char** argv) {
    using namespace revazavu;
    const char* program = argc > 0 ? argv[0] : "revazavu-settop-sim";
    SimulatorOptions options;
    std::string error;
    // argv + (argc > 0) skips the program name only when there is one.
    if (!ParseSimulatorOptions(std::vector<std::string>(argv + (argc > 0), argv + argc), &options,
                               &error)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, error.c_str(), program);
        return 2;
    }
    if (options.help) {
        std::fputs(SimulatorUsage(program).c_str(), stdout);
        return 0;
    }

    // Blocked before any thread starts, so only the sigwait below ever sees them.
    sigset_t signals;
    sigemptyset(&signals);
    // SIGPIPE is in the blocked set too, so a write to a vanished peer never ends the process; the
    // loop ignores it.
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SimulatorConfig config = options.config;
    // The demo flag is copied into the config because the simulator's constructor receives only
    // the config.
    config.demoRecordings = options.demoRecordings;
    SettopSimulator settop(config);
    settop.setFaults(options.faults);
    if (!settop.start(&error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    std::printf("settop ready on %s (disk %s)\n", settop.socketPath().c_str(),
                settop.diskDirectory().c_str());
    std::fflush(stdout);

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            continue;
        // SIGUSR1 and SIGUSR2 unplug and replug without ending the program; a failed replug is
        // reported and the loop keeps waiting.
        if (received == SIGUSR1) {
            settop.unplug();
        } else if (received == SIGUSR2) {
            if (!settop.replug(&error))
                std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        } else if (received != SIGPIPE) {
            break;
        }
    }
    settop.stop();
    return 0;
}
