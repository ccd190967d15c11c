/*
 * Redraws the line on standard error at most every 200 ms, and only after enable() has allowed it.
 * Each redraw rewrites the line in place with a carriage return and erase-line, and clear() wipes
 * it. start() must come before the percent form of draw().
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace revazavu::cli {

void ProgressLine::enable(bool quiet) {
    m_enabled = !quiet && ::isatty(STDERR_FILENO) == 1;
}

void ProgressLine::start(uint64_t length) {
    m_length = length;
    m_percent = 0;
    m_start = std::chrono::steady_clock::now();
    m_rate.start(length);
}

bool ProgressLine::due() {
    if (!m_enabled)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_drawn < std::chrono::milliseconds(200))
        return false;
    m_drawn = now;
    return true;
}

void ProgressLine::draw() {
    if (m_length == 0 || !due())
        return;
    // Turns the percent into bytes for the estimator, for example 37 % of 1,000,000 bytes gives
    // 370,000. The clamp keeps any stray value within 0 to 100.
    const uint64_t done = m_length * uint64_t(std::clamp(m_percent.load(), 0, 100)) / 100;
    m_rate.feed(std::chrono::steady_clock::now() - m_start, done);
    show(m_rate.figures().text());
}

void ProgressLine::draw(const std::function<std::optional<TransferEstimate>()>& sample) {
    if (!due())
        return;
    if (const auto figures = sample())
        show(figures->text());
}

void ProgressLine::show(const std::string& text) {
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::clear() {
    if (!m_shown.exchange(false))
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace revazavu::cli
