/*
 * Queues deferred steps in runAfter and runs them only from drive(), which ticks the engine, runs
 * the due steps and sleeps 20 ms each round.
 */
#include "EngineTestHost.h"

#include <thread>

namespace revazavu::test {

void EngineTestHost::runAfter(std::chrono::milliseconds delay, std::function<void()> step) {
    m_later.add(delay, std::move(step));
}

bool EngineTestHost::drive(DownloadEngine& engine, const std::function<bool()>& done,
                           std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // done is tested before any tick, so one already true returns at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        engine.tick();
        m_later.runDue();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace revazavu::test
