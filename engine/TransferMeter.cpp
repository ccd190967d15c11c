#include "engine/TransferMeter.h"

namespace revazavu {

std::optional<TransferEstimate> TransferMeter::sample(const TransferProgress& progress) {
    // The generation first: a worker that begins meanwhile then shows up as a retry of the
    // old transfer (fewer bytes), which the rate measures afresh, and as new at the next sample.
    const uint32_t generation = progress.generation.load();
    const uint64_t total = progress.total.load();
    const uint64_t done = progress.done.load();
    if (total == 0)
        return std::nullopt;
    if (generation != m_generation || total != m_rate.total()) {
        m_rate.start(total);
        m_generation = generation;
    }
    m_rate.feed(std::chrono::steady_clock::now() - m_epoch, done);
    return m_rate.figures();
}

} // namespace revazavu
