#include "jobs/WorkerParams.h"

#include "jobs/SharedState.h"

namespace revazavu {

WorkerParams::~WorkerParams() {
    stopAndJoin();
}

void WorkerParams::stopAndJoin() {
    running = 0;
    g_ackSignal.wake();
    if (thread.joinable())
        thread.join();
}

} // namespace revazavu
