#include "EngineTestHost.h"

#include <thread>

namespace revazavu::test {

bool EngineTestHost::drive(DownloadEngine& engine, const std::function<bool()>& done,
                           std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        engine.tick();
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < m_later.size();) {
            if (m_later[i].due <= now) {
                auto step = std::move(m_later[i].step);
                m_later.erase(m_later.begin() + long(i));
                step();
            } else {
                ++i;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace revazavu::test
