/*
 * Splits a mono buffer into three bands with second-order filters and records, for each hop, the
 * highest point of each band's envelope. A single pass over the samples feeds the filters, one
 * Follower per band smooths the result, and the end of a hop collects the peaks. Filter history
 * and envelopes run on across hop borders, so the samples must go through in order.
 */
#include "ui/theme/BandEnvelopes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One biquad in direct form I, history from 0.
struct Biquad
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Low-pass or high-pass coefficients with a Q of about 0.7071: alpha is sin(w) / 2Q, hence the
// 1.4142. Dividing by a0 here leaves run() without a division.
Biquad cookbook(double hz, double fs, bool highPass)
{
    const double w = 2 * std::numbers::pi * hz / fs;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / 1.4142;
    const double a0 = 1 + alpha;
    Biquad f;
    if (highPass) {
        f.b0 = (1 + c) / 2 / a0;
        f.b1 = -(1 + c) / a0;
    } else {
        f.b0 = (1 - c) / 2 / a0;
        f.b1 = (1 - c) / a0;
    }
    f.b2 = f.b0;
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

struct Follower
{
    double env = 0;
    float peak = 0;

    void run(double band, double attack, double release)
    {
        const double level = std::abs(band);
        env += (level - env) * (level > env ? attack : release);
        peak = std::max(peak, float(env));
    }
};

} // namespace

std::vector<BandPeaks> bandEnvelopes(const float* samples, std::int64_t count, int sampleRate, int hop)
{
    std::vector<BandPeaks> out;
    if (!samples || count <= 0 || hop <= 0)
        return out;
    out.reserve(std::size_t(count / hop + 1));
    const double fs = sampleRate;
    Biquad low = cookbook(200, fs, false);
    Biquad lowCut = cookbook(200, fs, true);
    Biquad midTop = cookbook(3000, fs, false);
    Biquad high = cookbook(3000, fs, true);
    // Per-sample steps for time constants of 0.5 ms and 70 ms; at 48000 Hz attack is 1 - exp(-1 /
    // 24), about 0.041.
    const double attack = 1 - std::exp(-1 / (fs * 0.0005));
    const double release = 1 - std::exp(-1 / (fs * 0.07));
    Follower lowEnv, midEnv, highEnv;
    int inHop = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double x = samples[i];
        lowEnv.run(low.run(x), attack, release);
        midEnv.run(midTop.run(lowCut.run(x)), attack, release);
        highEnv.run(high.run(x), attack, release);
        if (++inHop == hop) {
            out.push_back({ lowEnv.peak, midEnv.peak, highEnv.peak });
            // env is left alone, so a hit late in one hop still shows, decaying, in the next.
            lowEnv.peak = midEnv.peak = highEnv.peak = 0;
            inHop = 0;
        }
    }
    if (inHop > 0)
        out.push_back({ lowEnv.peak, midEnv.peak, highEnv.peak });
    return out;
}
