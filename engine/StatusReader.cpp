/*
 * Each status read runs on a fresh thread that takes the place of the last one. The mutex keeps
 * request and stop from interleaving, the busy flag turns away overlapping requests, and the
 * interrupt cuts short a read that stop ends.
 */
#include "engine/StatusReader.h"

#include "jobs/ControlRequests.h"
#include "link/SettopRequests.h"

namespace revazavu {

bool StatusReader::request(Delivery deliver, Then then) {
    std::lock_guard lock(m_threadMutex);
    // Stopped is tested first, so a stopped reader never marks itself busy. The exchange tests and
    // sets busy in one step, so two callers cannot both start a read.
    if (m_stopped || m_busy.exchange(true))
        return false;
    // The last read is handing on its reply or has ended: its thread is joined before the next.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::jthread([this, then, deliver = std::move(deliver)] {
        ScopedLinkInterrupt interruptible(m_interrupt);
        Reply reply;
        reply.count =
            ReadRequest(m_ui, REQ_STATUS, uint32_t(reply.block.size()), reply.block.data());
        if (then == Then::NotifyDownloadDone && !m_interrupt.triggered()) {
            std::array<uint8_t, STATUS_BLOCK_SIZE> scratch{};
            reply.refreshCount =
                ReadRequest(m_ui, REQ_REFRESH, uint32_t(scratch.size()), scratch.data());
        }
        // Busy is cleared before delivery, so the step that delivery hands on may request again at
        // once.
        m_busy = false;
        if (!m_interrupt.triggered())
            deliver(reply);
    });
    return true;
}

void StatusReader::stop() {
    // The interrupt is triggered before the lock is taken, so a read under way ends promptly
    // instead of being waited out.
    m_interrupt.trigger();
    std::lock_guard lock(m_threadMutex);
    m_stopped = true;
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace revazavu
