#pragma once
// Samples the streaming worker's byte count into a TransferRate: the figures a front end
// shows beside its progress bar. One meter per engine, sampled from the front end's thread a
// few times a second; the worker only ever writes the atomic counts.

#include "jobs/LinkMonitor.h"
#include "jobs/TransferRate.h"

#include <chrono>
#include <optional>

namespace revazavu {

class TransferMeter {
public:
    // The transfer on its way now, or nothing when no worker is sending.
    std::optional<TransferEstimate> sample(const TransferProgress& progress);

private:
    const std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();
    TransferRate m_rate;
    std::optional<uint32_t> m_generation;
};

} // namespace revazavu
