/*
 * Picks the default disk folder from the environment, where an unset variable and an empty one
 * count the same.
 */
#include "settop/SimulatorConfig.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace revazavu {
namespace {

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string DefaultSimulatorDisk() {
    std::string data = EnvOrEmpty("XDG_DATA_HOME");
    if (data.empty()) {
        std::string home = EnvOrEmpty("HOME");
        // With neither variable set, the folder goes under /tmp and is named by user id, so each
        // user gets a disk of their own.
        if (home.empty())
            return "/tmp/revazavu-settop-disk-" + std::to_string(getuid());
        data = home + "/.local/share";
    }
    return data + "/revazavu-settop/disk";
}

} // namespace revazavu
