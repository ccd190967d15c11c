#pragma once
// The figures of a running print or scan test as its four small labels show them: short
// enough for a label a few characters wide.

#include <chrono>
#include <cstdint>
#include <string>

namespace revazavu {

// In the labels' order: bytes, buffers, time, KB/s.
struct FigureTexts {
    std::string bytes, buffers, elapsed, rate;
    bool operator==(const FigureTexts&) const = default;
};

// Below 10,000 the number itself; above, three figures and K, M, G or T, each `unit` times
// the one before (1024 for bytes, 1000 for counts): "5120", "15.0K", "1.23M".
std::string CompactNumber(uint64_t value, unsigned unit);
// Seconds with a tenth below a minute ("12.3"), then "m:ss", then "h:mm:ss".
std::string ElapsedText(std::chrono::nanoseconds elapsed);
// Rate in KB/s (1024 bytes) over the whole run so far.
FigureTexts FormatFigures(uint64_t bytes, uint64_t buffers, std::chrono::nanoseconds elapsed);

} // namespace revazavu
