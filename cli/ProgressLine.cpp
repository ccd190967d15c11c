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
}

void ProgressLine::draw() {
    if (!m_enabled || m_length == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_drawn < std::chrono::milliseconds(200))
        return;
    m_drawn = now;
    const std::string text = Text(m_percent.load(), m_length, now - m_start);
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

std::string ProgressLine::Text(int percent, uint64_t length,
                               std::chrono::duration<double> elapsed) {
    percent = std::clamp(percent, 0, 100);
    const double seconds = elapsed.count();
    const double done = double(length) * percent / 100.0;
    const double rate = seconds > 0 ? done / seconds : 0;
    char line[96];
    if (percent == 0 || rate <= 0) {
        std::snprintf(line, sizeof line, "%3d%%  -- MB/s  --:-- left", percent);
    } else {
        const auto left = long((double(length) - done) / rate + 0.5);
        std::snprintf(line, sizeof line, "%3d%%  %.1f MB/s  %ld:%02ld left", percent,
                      rate / (1024.0 * 1024.0), left / 60, left % 60);
    }
    return line;
}

} // namespace revazavu::cli
