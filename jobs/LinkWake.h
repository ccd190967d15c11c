#pragma once
// A nudge between whoever sees the settop come and go (a watch on the socket folder, USB
// hot-plug) and the settop event reader, in both directions. A watcher asks the reader to look
// again now, which cuts short its pause between two looks; the reader tells a listener each
// time what it reports of the link changes, so a front end can show an arrival or a departure
// at once instead of at its next status tick. Without a watcher the reader looks once a second
// as it always did.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace revazavu {

class LinkWake {
public:
    // Hears true for a settop reported connected, false for one reported absent.
    using Listener = std::function<void(bool connected)>;

    // Any thread: the reader looks again at once. A request made while the reader was busy
    // ends its next pause before it begins.
    void request();
    // The reader: waits `length`, or until a request or until `running` turns 0.
    void pause(std::chrono::milliseconds length, const std::atomic<uint8_t>& running);

    // Any thread. The listener runs on the reader's thread with this object's lock held, so
    // once it has been replaced no call to the old one is still on its way; it must return
    // quickly and must not call back into this object.
    void setListener(Listener listener);
    // The reader: what it reports now; the listener hears only changes.
    void reported(bool connected);

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    std::optional<bool> m_lastReport;
    Listener m_listener;
};

} // namespace revazavu
