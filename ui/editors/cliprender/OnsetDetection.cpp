/*
 * Finds note starts in mono samples and cuts mono excerpts out of clips. onsetEnvelope runs the
 * signal through four filter bands, follows the level of each and adds up how far the log levels
 * rose in each short hop. detectOnsets calls it, picks peaks in that curve, then returns to the
 * samples to place each onset more finely than one hop. clipMonoExcerpt stands apart from these
 * two: it averages interleaved 16-bit channels and can multiply the result by a gain curve. Filter
 * state lives inside one call, so calls share nothing here.
 */
#include "ui/editors/cliprender/OnsetDetection.h"

#include "model/ClipData.h"

#include <algorithm>
#include <cmath>

namespace {

struct Band {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0; // transposed direct form II
    double env = 0, prevL = 0;
    double weight = 1;

    double run(double x)
    {
        const double y = b0 * x + z1;
        // z1 takes the old z2, so it has to be updated before z2 is overwritten.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

enum Kind { LowPass, BandPass, HighPass };

Band makeBand(Kind kind, double f, double q, double sr, double weight)
{
    // Keeps the corner below half the sample rate, where sin(w) is still positive and the filter
    // stable. At 8000 Hz the 5000 Hz high-pass moves to 3600 Hz.
    f = std::min(f, 0.45 * sr);
    const double w = 2.0 * M_PI * f / sr;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / q;
    const double a0 = 1.0 + alpha;
    Band b;
    switch (kind) {
    case LowPass:
        b.b0 = b.b2 = (1.0 - cw) / 2.0 / a0;
        b.b1 = (1.0 - cw) / a0;
        break;
    case BandPass:
        b.b0 = alpha / a0;
        b.b1 = 0.0;
        b.b2 = -alpha / a0;
        break;
    case HighPass:
        b.b0 = b.b2 = (1.0 + cw) / 2.0 / a0;
        b.b1 = -(1.0 + cw) / a0;
        break;
    }
    b.a1 = -2.0 * cw / a0;
    b.a2 = (1.0 - alpha) / a0;
    b.weight = weight;
    return b;
}

} // namespace

std::vector<double> onsetEnvelope(const float* mono, std::int64_t frames, int sampleRate, double& frameRate)
{
    frameRate = 0.0;
    std::vector<double> env;
    if (!mono || frames <= 1 || sampleRate <= 0)
        return env;
    const double sr = sampleRate;
    // The hop is a whole number of samples, so the real frame rate is worked out again from it:
    // 44100 / 200 rounds to 221 samples, which gives about 199.55 frames a second.
    const long hop = std::max(1L, std::lround(sr / 200.0));
    frameRate = sr / double(hop);
    const std::int64_t n = frames / hop;
    // frameRate is already set here, so a caller has to test the size of the envelope and not just
    // the rate. Samples after the last full hop are not used.
    if (n < 8)
        return env;
    Band bands[4] = { makeBand(LowPass, 200.0, 1.414, sr, 1.0), makeBand(BandPass, 550.0, 1.5, sr, 1.0),
                      makeBand(BandPass, 2750.0, 1.5, sr, 0.8), makeBand(HighPass, 5000.0, 1.414, sr, 0.6) };
    // One-pole follower with a 0.5 ms rise and a 70 ms fall, so that a hit shows at once but the
    // ripple of a low tone doesn't look like new hits.
    const double att = 1.0 - std::exp(-1.0 / (sr * 0.0005));
    const double rel = std::exp(-1.0 / (sr * 0.07));
    std::vector<double> raw(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t k = 0; k < n; ++k) {
        for (long s = 0; s < hop; ++s) {
            const double x = mono[k * hop + s];
            for (Band& b : bands) {
                const double y = std::fabs(b.run(x));
                if (b.env < y)
                    b.env += (y - b.env) * att;
                else
                    b.env *= rel;
            }
        }
        double v = 0.0;
        for (Band& b : bands) {
            // On the log scale equal ratios count about equally at higher levels, so quiet hits
            // still register: a level of 0.001 gives 0.69 and 0.01 gives 2.40. Falling levels add
            // nothing. prevL starts at 0, so sound at the very start counts as a rise.
            const double L = std::log(1.0 + 1000.0 * b.env);
            v += b.weight * std::max(0.0, L - b.prevL);
            b.prevL = L;
        }
        raw[std::size_t(k)] = v;
    }
    const long w = std::max(1L, std::lround(frameRate * 0.15));
    // prefix[i] is the sum of the first i values, so the sum over a..b inclusive is prefix[b + 1]
    // - prefix[a] whatever the window's width.
    std::vector<double> prefix(raw.size() + 1, 0.0);
    for (std::size_t i = 0; i < raw.size(); ++i)
        prefix[i + 1] = prefix[i] + raw[i];
    env.resize(raw.size());
    const std::int64_t last = n - 1;
    for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t a = std::max<std::int64_t>(0, k - w);
        const std::int64_t b = std::min<std::int64_t>(k + w, last);
        // Near the ends the window is cut short, so the division uses the real number of frames in
        // it.
        const double mean = (prefix[std::size_t(b) + 1] - prefix[std::size_t(a)]) / double(b - a + 1);
        env[std::size_t(k)] = std::max(0.0, raw[std::size_t(k)] - mean);
    }
    return env;
}

std::vector<std::int64_t> detectOnsets(const float* mono, std::int64_t frames, int sampleRate)
{
    std::vector<std::int64_t> onsets;
    double frameRate = 0.0;
    const std::vector<double> env = onsetEnvelope(mono, frames, sampleRate, frameRate);
    if (env.size() < 4 || frameRate <= 0.0)
        return onsets;
    const double M = *std::max_element(env.begin(), env.end());
    // Without a clear maximum the relative thresholds below would let rounding noise through as
    // peaks.
    if (M <= 1e-9)
        return onsets;
    const long h = std::max(1L, std::lround(frameRate * 0.25));
    const long gap = std::max(1L, std::lround(frameRate * 0.06));
    const std::int64_t n = std::int64_t(env.size());
    std::vector<double> prefix(env.size() + 1, 0.0);
    for (std::size_t i = 0; i < env.size(); ++i)
        prefix[i + 1] = prefix[i] + env[i];
    std::int64_t lastPeak = -1;
    const double s = double(sampleRate) / frameRate;
    for (std::int64_t i = 0; i + 1 < n; ++i) {
        const double v = env[std::size_t(i)];
        // Equal neighbours pass, so each frame of a flat top qualifies and the gap test below
        // keeps the first. The last frame is not tested because it has no right neighbour.
        if (v < 0.08 * M || (i > 0 && v < env[std::size_t(i - 1)]) || v < env[std::size_t(i + 1)])
            continue;
        const std::int64_t a = std::max<std::int64_t>(0, i - h);
        const std::int64_t b = std::min<std::int64_t>(n - 1, i + h);
        const double mean = (prefix[std::size_t(b) + 1] - prefix[std::size_t(a)]) / double(b - a + 1);
        // A peak must also stand out from the half second around it: with M = 10 and a local mean
        // of 2 it needs at least 3.0.
        if (v < 1.4 * mean + 0.02 * M)
            continue;
        // Within 60 ms the earlier accepted peak wins, even if the later one is higher.
        if (lastPeak >= 0 && i - lastPeak < gap)
            continue;
        lastPeak = i;
        const std::int64_t k = std::max<std::int64_t>(0, std::int64_t((i - 1) * s));
        // The search starts one envelope frame before the peak and covers 15 ms plus two frames,
        // about 1103 samples at 44100 Hz.
        const std::int64_t stop = std::min<std::int64_t>(k + std::int64_t(sampleRate * 0.015 + 2.0 * s), frames);
        std::int64_t at = std::int64_t(i * s);
        if (k < stop) {
            float top = 0.0f;
            for (std::int64_t j = k; j < stop; ++j)
                top = std::max(top, std::fabs(mono[j]));
            for (std::int64_t j = k; j < stop; ++j) {
                // Takes the first sample to reach 30 % of the window's peak, which lies on the
                // attack and not at its top. In a silent window top is 0 and the first sample
                // matches.
                if (std::fabs(mono[j]) >= 0.3f * top) {
                    at = j;
                    break;
                }
            }
        }
        onsets.push_back(at);
    }
    return onsets;
}

namespace cliplevel {

std::vector<TimeKnot> levelKnots(const QList<Level>& levels)
{
    return levelsToKnots(levels);
}

} // namespace cliplevel

std::vector<float> clipMonoExcerpt(const morvellan::ClipData& clip, double fromSeconds, double toSeconds,
                                   bool applyLevels)
{
    std::vector<float> out;
    const std::vector<std::int16_t>& src =
        clip.sourceAudio.samples().empty() ? clip.playingAudio.samples() : clip.sourceAudio.samples();
    if (src.empty())
        return out;
    const int ch = std::max(1, clip.channels);
    const double r = clip.sampleRate;
    const std::int64_t n = std::int64_t(src.size()) / ch;
    const std::int64_t a = std::max<std::int64_t>(0, std::min<std::int64_t>(n, std::int64_t(r * fromSeconds)));
    // Both ends are held to 0..n and b to at least a, so a reversed or outlying range gives an
    // empty result and not a negative size.
    const std::int64_t b = std::max<std::int64_t>(a, std::min<std::int64_t>(n, std::int64_t(r * toSeconds)));
    out.resize(std::size_t(b - a));
    for (std::int64_t j = 0; j < b - a; ++j) {
        double sum = 0.0;
        for (int c = 0; c < ch; ++c)
            sum += src[std::size_t((a + j) * ch + c)] * (1.0 / 32767.0);
        out[std::size_t(j)] = float(sum / ch);
    }
    if (applyLevels && !clip.levels.isEmpty() && r > 0) {
        const std::vector<cliplevel::TimeKnot> knots = cliplevel::levelKnots(clip.levels);
        std::size_t cursor = 0;
        for (std::int64_t j = 0; j < b - a && !knots.empty(); ++j) {
            // Knot times count from the start of the clip, so the excerpt's offset a is added
            // back.
            const double t = double(a + j) / r;
            float g;
            if (t <= knots.front().time) {
                g = knots.front().gain;
            } else if (t >= knots.back().time) {
                g = knots.back().gain;
            } else {
                // t only grows, so the cursor need not restart. Because t lies before the last
                // knot's time, the loop stops with cursor + 1 still a valid index.
                while (cursor + 1 < knots.size() && knots[cursor + 1].time <= t)
                    ++cursor;
                const auto& p = knots[cursor];
                const auto& q = knots[cursor + 1];
                if (p.gain == q.gain) {
                    g = p.gain;
                } else if (q.time <= p.time) {
                    g = q.gain;
                } else {
                    const double u = (t - p.time) / (q.time - p.time);
                    // Smoothstep, flat at both knots: a quarter of the way from gain 1 to 2, u =
                    // 0.25 gives 0.156 and so a gain of 1.156.
                    g = float(p.gain + (3.0 - 2.0 * u) * u * u * (q.gain - p.gain));
                }
            }
            out[std::size_t(j)] *= g;
        }
    }
    return out;
}
