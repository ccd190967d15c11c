#include "engine/LaterSteps.h"

namespace revazavu {

void LaterSteps::add(std::chrono::milliseconds delay, std::function<void()> step) {
    std::lock_guard lock(m_mutex);
    m_later.push_back({std::chrono::steady_clock::now() + delay, std::move(step)});
}

void LaterSteps::runDue() {
    // Taken out first: a step may add another, and a reader thread may add one meanwhile.
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < m_later.size();) {
            if (m_later[i].due <= now) {
                due.push_back(std::move(m_later[i].step));
                m_later.erase(m_later.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    for (auto& step : due)
        step();
}

} // namespace revazavu
