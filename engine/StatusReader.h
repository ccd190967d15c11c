#pragma once
// The settop's status block, asked for on a thread of its own, so that a settop that stops
// answering holds up no front end: the front end gets the reply as a step it runs on its own
// thread. One read at a time; a request while one is under way is dropped (the next status
// tick asks again). After a batch the same thread also tells the settop to file what it got.

#include "jobs/DownloaderUi.h"
#include "jobs/SettopStatus.h"
#include "link/LinkInterrupt.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace revazavu {

class StatusReader {
public:
    struct Reply {
        std::array<uint8_t, STATUS_BLOCK_SIZE> block{};
        uint32_t count = 0; // bytes received; 0 when the request failed
        // REQ_REFRESH's byte count, when it was asked for after the status.
        uint32_t refreshCount = 0;
    };
    enum class Then { Nothing, NotifyDownloadDone };
    // Called on the reading thread once the reply (or the failure) is there.
    using Delivery = std::function<void(const Reply&)>;

    // `ui` hears why a request failed, from the reading thread.
    explicit StatusReader(DownloaderUi& ui) : m_ui(ui) {}
    StatusReader(const StatusReader&) = delete;
    StatusReader& operator=(const StatusReader&) = delete;
    ~StatusReader() { stop(); }

    // Starts a read, followed by REQ_REFRESH when `then` says so; false (and `deliver` is
    // never called) when one is still under way or the reader was stopped. The reader counts
    // as free again once `deliver` is called, so the step it hands on may ask at once.
    bool request(Delivery deliver, Then then = Then::Nothing);
    bool busy() const { return m_busy; }
    // Ends a read under way at once and waits for its thread; no later request starts.
    void stop();

private:
    DownloaderUi& m_ui;
    LinkInterrupt m_interrupt;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stopped{false};
    // A stop may come from a closing thread while the front end asks again.
    std::mutex m_threadMutex;
    std::jthread m_thread;
};

} // namespace revazavu
