#pragma once
// The command line of `revazavu-settop-sim`: settop set-up and the faults it shows.

#include "settop/SimulatorConfig.h"
#include "settop/SimulatorFaults.h"

#include <string>
#include <string_view>
#include <vector>

namespace revazavu {

struct SimulatorOptions {
    SimulatorConfig config;
    SimulatorFaults faults;
    bool help = false;
    bool demoRecordings = false; // give a disk without recordings a few to show
};

// `args` without the program name. Both "--name value" and "--name=value" work. False with
// a message naming the option when something does not fit.
bool ParseSimulatorOptions(const std::vector<std::string>& args, SimulatorOptions* out,
                           std::string* error);
std::string SimulatorUsage(std::string_view program);

} // namespace revazavu
