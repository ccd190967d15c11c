#pragma once
// How one simulated settop is set up: where it listens, where its disk lives and what its
// status block reports. Empty paths take the defaults below when the settop starts.

#include "link/SocketWire.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace revazavu {

struct SimulatorConfig {
    std::string socketPath; // empty: "box.sock" in the settop directory (SettopDirectory())
    std::string diskDir;    // empty: DefaultSimulatorDisk()
    uint32_t capacityMb = 40000;
    uint32_t freeMb = 30000; // free space of the empty disk; stored files take theirs from it
    std::string model = "REVAZAVU-SIM";
    bool verbose = false; // one line per served request on the standard output
    // An empty disk gets a few AV recordings to show, before the socket appears.
    bool demoRecordings = false;
    // Connections served at once; one more is refused at once. The program needs a handful
    // (event reader, worker, three tests, the AV manager, a USB bridge's six).
    size_t maxConnections = 64;
    uint32_t idleLimitMs = wire::IDLE_LIMIT_MS; // a silent connection is closed after this
};

// $XDG_DATA_HOME/revazavu-settop/disk, else ~/.local/share/revazavu-settop/disk.
std::string DefaultSimulatorDisk();

} // namespace revazavu
