#pragma once
// Closing the window while workers run: runs on its own thread so the window keeps painting
// while it waits.

#include "jobs/WorkerParams.h"

#include <array>
#include <functional>

namespace revazavu {

// For each slot in order: if it runs, clear its flag and wait until its thread has ended.
// Then `close` is called (on this thread; the window queues it onto its own).
void StopWorkersAndClose(std::array<WorkerParams*, 3> slots, const std::function<void()>& close);

} // namespace revazavu
