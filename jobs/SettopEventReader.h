#pragma once
// The settop event reader: for the life of the window, reads the settop's 8-byte messages on
// "PIPE00" and turns them into acknowledgements, error and busy states, and the connected /
// not-connected reports the status panel shows. Reopens the pipe after every failed or short
// read, a second later.

#include "jobs/WorkerParams.h"

#include <cstdint>

namespace revazavu {

inline constexpr uint32_t SETTOP_MESSAGE_SIZE = 8;

enum SettopMessageCode : uint8_t {
    MSG_ACK = 1,
    MSG_ERROR = 2,
    MSG_ERROR_SECOND = 3,
    MSG_BUSY = 4,
};

// The thread procedure; `params` has length 8 and pipeName "PIPE00". Runs until its running
// flag is cleared.
void SettopEventReader(WorkerParams& params);
// Fills the reader slot and starts the thread.
void StartSettopEventReader(WorkerParams& params, DownloadContext& owner);

} // namespace revazavu
