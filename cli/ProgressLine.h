#pragma once
// One line on standard error that follows a transfer: percent, MB/s and time left. Only on a
// terminal (a log file or a pipe gets none of it) and not when asked to be quiet. The
// workers set the percent from their threads; the loop draws it from its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace revazavu::cli {

class ProgressLine {
public:
    // Whether anything is drawn: standard error is a terminal and the user did not say --quiet.
    void enable(bool quiet);
    // A new transfer of `length` bytes begins.
    void start(uint64_t length);
    void set(int percent) { m_percent = percent; }
    // Redraws a few times a second at most; the loop that calls it runs far more often.
    void draw();
    // Wipes the line, so a message or the shell's prompt starts on a clean one. Any thread.
    void clear();

    // "42%  1.8 MB/s  0:07 left" for `percent` of `length` bytes after `elapsed`.
    static std::string Text(int percent, uint64_t length, std::chrono::duration<double> elapsed);

private:
    bool m_enabled = false;
    std::atomic<bool> m_shown{false}; // a worker's message wipes the line first
    std::chrono::steady_clock::time_point m_drawn{};
    std::atomic<int> m_percent{0};
    uint64_t m_length = 0;
    std::chrono::steady_clock::time_point m_start{};
};

} // namespace revazavu::cli
