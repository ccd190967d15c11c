/*
 * Turns transfer figures into short label texts. CompactNumber scales counts, ElapsedText writes a
 * clock, and FormatFigures combines them with a KB/s rate into one FigureTexts.
 */
#include "testpanel/FigureTexts.h"

#include <cstdio>

namespace revazavu {

std::string CompactNumber(uint64_t value, unsigned unit) {
    if (value < 10000)
        return std::to_string(value);
    static constexpr char SUFFIXES[] = "KMGT";
    double scaled = double(value) / unit;
    size_t suffix = 0;
    // A value that would round to 1000 moves up one suffix, stopping at T, the last of the four
    // letters. For example, 1,290,000 with unit 1024 is 1259.8K and becomes 1.23M.
    while (scaled >= 999.5 && suffix + 1 < sizeof SUFFIXES - 1) {
        scaled /= unit;
        ++suffix;
    }
    char text[32];
    // Fewer decimals as the number grows keep three figures, so 15360 with unit 1024 gives
    // "15.0K".
    const char* format = scaled < 9.995 ? "%.2f%c" : scaled < 99.95 ? "%.1f%c" : "%.0f%c";
    std::snprintf(text, sizeof text, format, scaled, SUFFIXES[suffix]);
    return text;
}

std::string ElapsedText(std::chrono::nanoseconds elapsed) {
    using namespace std::chrono;
    char text[32];
    // Truncated to tenths: 12,345 ms is 123 tenths, shown as "12.3". 754 s gives "12:34", and 3725
    // s gives "1:02:05".
    const auto tenths = duration_cast<milliseconds>(elapsed).count() / 100;
    if (tenths < 600) {
        std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(tenths / 10),
                      static_cast<long long>(tenths % 10));
        return text;
    }
    const auto seconds = static_cast<long long>(tenths / 10);
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    return text;
}

FigureTexts FormatFigures(uint64_t bytes, uint64_t buffers, std::chrono::nanoseconds elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // When no time has elapsed the rate is 0.0 rather than a division by zero.
    const double rate = seconds > 0 ? double(bytes) / 1024.0 / seconds : 0.0;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, rate < 99.95 ? "%.1f" : "%.0f", rate);
    return {CompactNumber(bytes, 1024), CompactNumber(buffers, 1000), ElapsedText(elapsed),
            rateText};
}

} // namespace revazavu
