#include "jobs/TransferRate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace revazavu {
namespace {

constexpr double MIB = 1024.0 * 1024.0;
// Below this the time left would be a figure of years: the transfer is as good as stalled.
constexpr double SLOWEST_RATE = 64.0;

} // namespace

std::string TransferEstimate::text() const {
    char line[80];
    int used = std::snprintf(line, sizeof line, "%d%%", percent);
    if (!shown)
        return line;
    if (stalled || !secondsLeft) {
        std::snprintf(line + used, sizeof line - size_t(used), "  stalled");
        return line;
    }
    if (bytesPerSecond >= 0.1 * MIB)
        used += std::snprintf(line + used, sizeof line - size_t(used), "  %.1f MB/s",
                              bytesPerSecond / MIB);
    else
        used += std::snprintf(line + used, sizeof line - size_t(used), "  %.0f KB/s",
                              bytesPerSecond / 1024.0);
    const long left = *secondsLeft;
    if (left >= 3600)
        std::snprintf(line + used, sizeof line - size_t(used), "  %ld:%02ld:%02ld left",
                      left / 3600, left / 60 % 60, left % 60);
    else
        std::snprintf(line + used, sizeof line - size_t(used), "  %ld:%02ld left", left / 60,
                      left % 60);
    return line;
}

void TransferRate::start(uint64_t total) {
    *this = TransferRate{};
    m_total = total;
}

void TransferRate::feed(Seconds at, uint64_t done) {
    // Bytes reported at the same moment as the last sample count in the next interval.
    if (m_begun && at <= m_last)
        return;
    if (!m_begun || done < m_lastDone) {
        const uint64_t total = m_total;
        *this = TransferRate{};
        m_total = total;
        m_begun = true;
        m_origin = m_last = m_lastMoved = at;
        m_originDone = m_lastDone = done;
        return;
    }
    const double elapsed = (at - m_origin).count();
    if (at - m_origin < WARM_UP) {
        m_rate = double(done - m_originDone) / elapsed;
    } else {
        const double interval = (at - m_last).count();
        const double sample = double(done - m_lastDone) / interval;
        const double weight = 1.0 - std::exp(-interval / SMOOTHING.count());
        m_rate += weight * (sample - m_rate);
        // The time left counts down by itself and is drawn towards the new estimate, so a
        // burst that lands between two samples does not throw it about.
        const double estimate =
            done >= m_total || m_rate < SLOWEST_RATE ? -1 : double(m_total - done) / m_rate;
        if (estimate < 0)
            m_left.reset();
        else if (!m_left)
            m_left = estimate;
        else
            m_left = *m_left - interval + weight * (estimate - (*m_left - interval));
    }
    if (done > m_lastDone)
        m_lastMoved = at;
    m_last = at;
    m_lastDone = done;
}

TransferEstimate TransferRate::figures() const {
    TransferEstimate figures;
    const uint64_t done = std::min(m_lastDone, m_total);
    figures.percent = m_total == 0 ? (m_begun ? 100 : 0) : int(done * 100 / m_total);
    // All sent: what is left is the settop's last acknowledgement, which no speed describes.
    if (!m_begun || m_last - m_origin < WARM_UP || done >= m_total)
        return figures;
    figures.shown = true;
    figures.bytesPerSecond = m_rate;
    figures.stalled = m_last - m_lastMoved >= STALL_AFTER;
    if (!figures.stalled && m_left)
        figures.secondsLeft = std::max(0L, std::lround(*m_left));
    return figures;
}

} // namespace revazavu
