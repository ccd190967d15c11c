/*
 * Stops each given worker slot in turn, skipping null slots and ones already ended, then calls the
 * close callback if one is set.
 */
#include "jobs/StopWorkersAndClose.h"

#include "jobs/LinkMonitor.h"

namespace revazavu {

void StopWorkersAndClose(std::array<WorkerParams*, 3> slots, const std::function<void()>& close) {
    for (WorkerParams* slot : slots) {
        if (slot && (slot->running || !slot->threadEnded))
            slot->stopAndJoin();
    }
    if (close)
        close();
}

} // namespace revazavu
