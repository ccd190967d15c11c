/*
 * Ends a worker in order: stop request, cleared flag, interrupt, acknowledgement wake, then join.
 */
#include "jobs/WorkerParams.h"

#include "jobs/LinkMonitor.h"

namespace revazavu {

WorkerParams::~WorkerParams() {
    stopAndJoin();
}

void WorkerParams::stopAndJoin() {
    thread.request_stop();
    running = 0;
    interrupt.trigger();
    if (owner)
        owner->monitor.ack.wake();
    if (thread.joinable())
        thread.join();
}

} // namespace revazavu
