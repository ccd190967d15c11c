#pragma once
// Steps an engine front end without an event loop (the command line, a test) runs on its own
// thread once they are due. Any thread may add one: the engine's settop reads hand their
// replies on this way.

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace revazavu {

class LaterSteps {
public:
    void add(std::chrono::milliseconds delay, std::function<void()> step);
    // Runs, in the order they were added, the steps that are due; the loop's own thread.
    void runDue();

private:
    struct Later {
        std::chrono::steady_clock::time_point due;
        std::function<void()> step;
    };
    std::mutex m_mutex;
    std::vector<Later> m_later;
};

} // namespace revazavu
