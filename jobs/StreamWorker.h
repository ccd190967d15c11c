#pragma once
// The streaming worker: sends one job's data stream to "PIPE03" in chunks of at most 4,096
// bytes, each announced by REQ_DATA, and waits for the settop's acknowledgement every 65,536
// bytes and at the end for the acknowledged kinds. Ends by writing ST_DONE or ST_FAILED.

#include "jobs/WorkerParams.h"

#include <cstdint>

namespace revazavu {

inline constexpr uint32_t MAX_FILES_PER_TARGET = 500;
inline constexpr uint32_t ACK_INTERVAL = 65536;

// The thread procedure; returns the number of bytes sent. the monitor's job kind must be set first.
uint32_t StreamWorker(WorkerParams& params);

// Starts StreamWorker on `params` (the download slot) after the job has filled it. Refuses
// (false) while the slot's running flag is set or its previous thread has not ended yet.
bool StartStreamWorker(WorkerParams& params);

} // namespace revazavu
