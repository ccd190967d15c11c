#pragma once
// Speed and time left of one transfer, from the bytes done sampled now and then. Both front
// ends show what it gives, so the window's bar and the terminal's line always agree.
//
// The speed is an exponential moving average of the rate between samples, so a chunk that
// waited for the settop's acknowledgement does not make the figures jump; until the transfer
// has run for the warm-up the plain average since its start stands in for it, and nothing is
// shown (a transfer that short is over before anyone could read a speed). The time left is
// smoothed the same way. A transfer that
// moved nothing for a while is called stalled instead of being given a time left.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace revazavu {

struct TransferEstimate {
    int percent = 0;
    bool shown = false;              // the transfer has run long enough for speed and time left
    bool stalled = false;            // nothing moved for STALL_AFTER
    double bytesPerSecond = 0;       // smoothed
    std::optional<long> secondsLeft; // none while stalled or with no speed yet

    // "42%  3.1 MB/s  0:12 left", "42%  stalled", or "42%" before the warm-up and once all
    // bytes are out.
    std::string text() const;
};

class TransferRate {
public:
    using Seconds = std::chrono::duration<double>;
    static constexpr Seconds WARM_UP{2.0};
    static constexpr Seconds SMOOTHING{3.0}; // time constant of the moving average
    static constexpr Seconds STALL_AFTER{3.0};

    // A new transfer of `total` bytes; the next sample is its start.
    void start(uint64_t total);
    // `done` bytes of the total at `at` (seconds from any fixed origin). A sample older than
    // the last is ignored; fewer bytes than before means the transfer began again (a retry),
    // and the figures are measured afresh from there.
    void feed(Seconds at, uint64_t done);

    TransferEstimate figures() const;
    uint64_t total() const { return m_total; }

private:
    uint64_t m_total = 0;
    bool m_begun = false;
    Seconds m_origin{};
    uint64_t m_originDone = 0;
    Seconds m_last{};             // the last sample's time
    uint64_t m_lastDone = 0;      // and its bytes
    Seconds m_lastMoved{};        // when the bytes last grew
    double m_rate = 0;            // bytes per second
    std::optional<double> m_left; // seconds, once past the warm-up
};

} // namespace revazavu
