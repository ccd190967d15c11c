// Speed and time left from fed samples of a transfer, as both front ends show them.

#include "jobs/TransferRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace revazavu {
namespace {

constexpr uint64_t MIB = 1u << 20;
constexpr double STEP = 0.25; // the front ends sample about four times a second

struct Sample {
    double at;
    uint64_t done;
};

// Samples every STEP from `from` to `to` (inclusive) of `bytesAt(t)`.
std::vector<Sample> Sampled(double from, double to,
                            const std::function<uint64_t(double)>& bytesAt) {
    std::vector<Sample> samples;
    for (double t = from; t <= to + 1e-9; t += STEP)
        samples.push_back({t, bytesAt(t)});
    return samples;
}

std::vector<Sample> Joined(std::vector<Sample> a, const std::vector<Sample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint64_t Steady(double t) {
    return uint64_t(t * MIB);
}

TransferRate Fed(uint64_t total, const std::vector<Sample>& samples) {
    TransferRate rate;
    rate.start(total);
    for (const Sample& s : samples)
        rate.feed(TransferRate::Seconds(s.at), s.done);
    return rate;
}

TEST(TransferRate, TextAfterFedSamples) {
    const struct {
        const char* what;
        uint64_t total;
        std::vector<Sample> samples;
        const char* text;
    } cases[] = {
        {"steady 1 MiB/s, after 4 s", 10 * MIB, Sampled(0, 4, Steady), "40%  1.0 MB/s  0:06 left"},
        {"steady, before the warm-up", 10 * MIB, Sampled(0, 1.75, Steady), "17%"},
        {"nothing moved for 4 s", 10 * MIB,
         Joined(Sampled(0, 3, Steady), Sampled(3.25, 7, [](double) { return 3 * MIB; })),
         "30%  stalled"},
        {"never moved at all", 10 * MIB, Sampled(0, 5, [](double) { return uint64_t(0); }),
         "0%  stalled"},
        {"tiny total, done at once", 100, Sampled(0, 3, [](double) { return uint64_t(100); }),
         "100%"},
        {"nothing to send", 0, Sampled(0, 3, [](double) { return uint64_t(0); }), "100%"},
        {"more bytes than announced", 10, {{0, 0}, {3, 25}}, "100%"},
        {"slow: kilobytes", 10 * MIB, Sampled(0, 4, [](double t) { return uint64_t(t * 20480); }),
         "0%  20 KB/s  8:28 left"},
        {"long: hours left", 10240 * MIB, Sampled(0, 4, Steady), "0%  1.0 MB/s  2:50:36 left"},
        {"a retry starts the figures afresh", 10 * MIB,
         Joined(Sampled(0, 4, Steady),
                Sampled(4.25, 5.5, [](double t) { return uint64_t((t - 4.25) * 2 * MIB); })),
         "25%"},
        {"the retry, once warmed up again, at its own speed", 10 * MIB,
         Joined(Sampled(0, 4, Steady),
                Sampled(4.25, 7.25, [](double t) { return uint64_t((t - 4.25) * 2 * MIB); })),
         "60%  2.0 MB/s  0:02 left"},
        {"an older sample is ignored", 10 * MIB, Joined(Sampled(0, 4, Steady), {{1.0, 1 * MIB}}),
         "40%  1.0 MB/s  0:06 left"},
        {"samples at one moment divide by nothing", 10 * MIB,
         Joined(Sampled(0, 4, Steady), {{4, 4 * MIB}, {4, 4 * MIB}}), "40%  1.0 MB/s  0:06 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fed(c.total, c.samples).figures().text(), c.text) << c.what;
}

// A short pause is no stall: the speed sinks gently and the time left grows, without a jump.
TEST(TransferRate, PauseLetsTimeLeftGrowSmoothlyUntilItIsAStall) {
    TransferRate rate = Fed(100 * MIB, Sampled(0, 10, Steady));
    const long start = *rate.figures().secondsLeft;
    EXPECT_EQ(start, 90);
    long before = start;
    for (double t = 10.25; t < 10 + TransferRate::STALL_AFTER.count(); t += STEP) {
        rate.feed(TransferRate::Seconds(t), 10 * MIB);
        const TransferEstimate f = rate.figures();
        ASSERT_FALSE(f.stalled) << t;
        ASSERT_TRUE(f.secondsLeft) << t;
        EXPECT_GE(*f.secondsLeft, before) << t;
        EXPECT_LE(*f.secondsLeft, before * 1.1) << t;
        before = *f.secondsLeft;
    }
    EXPECT_GT(before, start);
    rate.feed(TransferRate::Seconds(10 + TransferRate::STALL_AFTER.count()), 10 * MIB);
    EXPECT_TRUE(rate.figures().stalled);
    EXPECT_FALSE(rate.figures().secondsLeft);
}

// Bursts of 512 KiB that wait for an acknowledgement: 2 MiB/s on average. The shown speed
// stays near the average and the time left counts down without leaps.
TEST(TransferRate, BurstsAreSmoothedIntoSteadyFigures) {
    const auto bursty = [](double t) {
        const double second = std::floor(t);
        const double within = t - second;
        const uint64_t bursts = within < 0.5 ? 0 : within < 0.75 ? 2 : 4;
        return uint64_t(second) * 2 * MIB + bursts * 512 * 1024;
    };
    TransferRate rate;
    rate.start(60 * MIB);
    long lastLeft = -1;
    for (const Sample& s : Sampled(0, 20, bursty)) {
        rate.feed(TransferRate::Seconds(s.at), s.done);
        const TransferEstimate f = rate.figures();
        if (!f.shown)
            continue;
        EXPECT_NEAR(f.bytesPerSecond / MIB, 2.0, 0.35) << s.at;
        ASSERT_TRUE(f.secondsLeft) << s.at;
        // A quarter second passed: the time left moves by about that much, never by leaps.
        if (lastLeft >= 0) {
            EXPECT_LE(*f.secondsLeft, lastLeft + 1) << s.at;
            EXPECT_GE(*f.secondsLeft, lastLeft - 1) << s.at;
        }
        lastLeft = *f.secondsLeft;
    }
    EXPECT_NEAR(lastLeft, 10, 2);
}

} // namespace
} // namespace revazavu
