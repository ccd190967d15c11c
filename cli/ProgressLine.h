#pragma once
// One line on standard error that follows a transfer: percent, MB/s and time left, as the
// window's bar shows them (the same estimator makes the figures). Only on a terminal (a log
// file or a pipe gets none of it) and not when asked to be quiet. The loop draws it from its
// own thread; a worker's message may wipe it from another.

#include "jobs/TransferRate.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace revazavu::cli {

class ProgressLine {
public:
    // Whether anything is drawn: standard error is a terminal and the user did not say --quiet.
    void enable(bool quiet);

    // A transfer of `length` bytes whose percent the workers set (the AV copies).
    void start(uint64_t length);
    void set(int percent) { m_percent = percent; }
    // Redraws from that percent, a few times a second at most; the loop that calls it runs
    // far more often.
    void draw();
    // Redraws from `sample` (the engine's figures), asked only when a redraw is due.
    void draw(const std::function<std::optional<TransferEstimate>()>& sample);

    // Wipes the line, so a message or the shell's prompt starts on a clean one. Any thread.
    void clear();

private:
    bool due();
    void show(const std::string& text);

    bool m_enabled = false;
    std::atomic<bool> m_shown{false}; // a worker's message wipes the line first
    std::chrono::steady_clock::time_point m_drawn{};
    std::atomic<int> m_percent{0};
    uint64_t m_length = 0;
    std::chrono::steady_clock::time_point m_start{};
    TransferRate m_rate;
};

} // namespace revazavu::cli
