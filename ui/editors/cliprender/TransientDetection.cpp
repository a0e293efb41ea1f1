/*
 * Finds drum hits in a mono buffer and names each one. Three filtered band envelopes are reduced
 * to one maximum per hop frame, their rises are summed into a novelty curve, and local peaks of
 * that curve become candidates. Candidates are thinned strongest first, then put back in time
 * order and measured on the raw samples, and classifyHit turns the measurements into a class and a
 * confidence. Frame indices count hops while start and end positions count samples, so each step
 * between them goes through the hop size from windowsFor.
 */
#include "ui/editors/cliprender/TransientDetection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace transientdetail {

// At 44100 Hz this gives a hop of 128 samples, a mean window of 68 frames, a mask of 75 frames, 10
// frames before and 13 after a hit for the shares, and a pre-roll of 44 samples. The lower bounds
// keep each frame count at 1 or more at low rates, and the pre-roll never exceeds one hop.
Windows windowsFor(int sr)
{
    Windows w {};
    w.rate = sr;
    w.hop = std::max(64, sr / 344);
    w.meanWindow = std::max(3, int(double(sr) * 0.2 / w.hop));
    w.maskFrames = std::max(1, int(double(sr) * 0.22 / w.hop));
    w.sharePre = std::max(1, int(double(sr) * 0.03 / w.hop));
    w.sharePost = std::max(2, int(double(sr) * 0.04 / w.hop));
    w.preRoll = std::min(sr / 1000, w.hop);
    w.peakWindow = int(0.12 * sr);
    w.zeroCrossWindow = sr * 30 / 1000;
    return w;
}

// Goes through whole samples and rounds down twice: 45 ms at 44100 Hz is 1984 samples, which is 15
// hops of 128. The result is at least 1, even for a zero or negative gap.
int Windows::gapFrames(double minGapMs) const
{
    const int samples = std::max(1, int(double(rate) * minGapMs / 1000.0));
    return std::max(1, samples / hop);
}

} // namespace transientdetail

namespace {

// Second-order filter section that carries its own history. Each band needs its own object, and
// samples must arrive in order without gaps.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad make(bool lowPass, double f, double sr)
    {
        const double w = 2.0 * M_PI * f / sr;
        const double cw = std::cos(w);
        // Dividing by about the square root of 2 gives the Butterworth response, flat up to the
        // corner. All coefficients are divided by a0 below, so run needs no division.
        const double alpha = std::sin(w) / 1.4142;
        const double a0 = 1.0 + alpha;
        Biquad q;
        if (lowPass) {
            q.b0 = (1.0 - cw) / 2.0 / a0;
            q.b1 = (1.0 - cw) / a0;
            q.b2 = q.b0;
        } else {
            q.b0 = (1.0 + cw) / 2.0 / a0;
            q.b1 = -(1.0 + cw) / a0;
            q.b2 = q.b0;
        }
        q.a1 = -2.0 * cw / a0;
        q.a2 = (1.0 - alpha) / a0;
        return q;
    }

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

// Largest envelope value of each band within one hop: 0 low, 1 mid, 2 high.
struct Frame {
    float band[3];
};

} // namespace

// Adds up a hand-weighted score for each of six classes, and the highest one above 0.85 wins. For
// low 0.8, mid 0.15, high 0.05, a decay of 200 ms and a crossing rate of 0.01, the kick scores
// 3.34 and the tom, next best, 2.28. The order of s must match DrumClass, since the index is cast
// to it.
DrumClass classifyHit(float low, float mid, float high, float d, float z, float* confidence)
{
    const bool lowDom = low >= mid && low >= high;
    const bool highDom = high >= low && high >= mid;
    std::array<float, 6> s {};
    float k = 1.8f * low;
    k += lowDom ? 0.9f : -0.6f;
    k += high < 0.2f ? 0.5f : -0.4f;
    if (z < 0.02f)
        k += 0.3f;
    if (d > 30.0f)
        k += 0.2f;
    s[0] = k;
    float sn = 1.3f * high;
    sn += 1.5f * mid;
    sn += high > 0.18f ? 0.6f : -0.9f;
    sn += lowDom ? -0.5f : 0.4f;
    if (z > 0.05f)
        sn += 0.4f;
    if (d > 40.0f && d < 500.0f)
        sn += 0.3f;
    s[1] = sn;
    float ch = 2.2f * high;
    ch += highDom ? 0.7f : -0.7f;
    // Decay is what mainly parts the two hats: below 120 ms favours closed, 120 to 700 ms favours
    // open.
    ch += d < 120.0f ? 0.9f : -0.6f;
    ch += low < 0.2f ? 0.4f : -0.3f;
    s[2] = ch;
    float oh = 2.0f * high;
    oh += highDom ? 0.7f : -0.7f;
    oh += (d >= 120.0f && d < 700.0f) ? 0.9f : -0.5f;
    oh += low < 0.25f ? 0.3f : -0.3f;
    s[3] = oh;
    float tom = 1.2f * mid;
    tom += low;
    tom += z < 0.04f ? 0.6f : -0.6f;
    tom += high < 0.2f ? 0.3f : -0.5f;
    tom += d > 150.0f ? 0.4f : -0.2f;
    s[4] = tom;
    float ride = 0.8f * mid;
    ride += 1.6f * high;
    ride += d > 500.0f ? 1.0f : -0.9f;
    ride += low < 0.2f ? 0.2f : -0.2f;
    s[5] = ride;

    // Starts at Perc with the score to beat, so Perc is the answer when no class exceeds 0.85. The
    // strict comparison gives a tie to the lower index.
    int winner = 6;
    float best = 0.85f;
    for (int c = 0; c < 6; ++c) {
        if (s[std::size_t(c)] > best) {
            best = s[std::size_t(c)];
            winner = c;
        }
    }
    if (confidence) {
        float runnerUp = -1e30f;
        for (int c = 0; c < 6; ++c)
            if (c != winner)
                runnerUp = std::max(runnerUp, s[std::size_t(c)]);
        // A named class is measured against the runner-up or the 0.85 threshold, whichever is
        // higher; the kick above gets (3.34 - 2.28) / 1.2, about 0.88. For Perc the margin is how
        // far the best score stayed below 0.85, so a best score of 0.25 gives 0.5.
        const float reference = winner == 6 ? runnerUp : std::max(0.85f, runnerUp);
        *confidence = std::clamp(std::max(0.0f, best - reference) / 1.2f, 0.05f, 1.0f);
    }
    return DrumClass(winner);
}

std::vector<TransientHit> detectTransients(const float* mono, std::int64_t frameCount, std::int32_t sampleRate,
                                           const TransientOptions& options)
{
    std::vector<TransientHit> hits;
    if (!mono || frameCount <= 0 || sampleRate <= 0)
        return hits;
    const auto W = transientdetail::windowsFor(sampleRate);
    const int hop = W.hop;
    const double sr = sampleRate;

    // Band envelopes, one hop frame of maxima per run of hop samples.
    Biquad low = Biquad::make(true, 200.0, sr);
    Biquad midHp = Biquad::make(false, 200.0, sr);
    Biquad midLp = Biquad::make(true, 3000.0, sr);
    Biquad high = Biquad::make(false, 3000.0, sr);
    // One-pole smoothing with a 0.5 ms attack and a 70 ms release: the envelope jumps with a hit
    // and sinks slowly, so single cycles of a wave don't look like new hits.
    const double att = 1.0 - std::exp(-1.0 / (sr * 0.0005));
    const double rel = 1.0 - std::exp(-1.0 / (sr * 0.07));
    double env[3] = { 0, 0, 0 };
    // Rounds up, so a last partial hop gets a frame too. Fewer than three frames can't hold a peak
    // with a neighbour on both sides.
    const std::int64_t N = (frameCount + hop - 1) / hop;
    if (N < 3)
        return hits;
    std::vector<Frame> frames(static_cast<std::size_t>(N), Frame { { 0, 0, 0 } });
    for (std::int64_t i = 0; i < frameCount; ++i) {
        const double x = mono[i];
        const double y[3] = { low.run(x), midLp.run(midHp.run(x)), high.run(x) };
        Frame& f = frames[std::size_t(i / hop)];
        for (int b = 0; b < 3; ++b) {
            const double v = std::fabs(y[b]);
            env[b] += (v - env[b]) * (v > env[b] ? att : rel);
            f.band[b] = std::max(f.band[b], float(env[b]));
        }
    }

    std::vector<float> novelty(static_cast<std::size_t>(N), 0.0f);
    for (std::int64_t i = 1; i < N; ++i) {
        float n = 0.0f;
        // Only rises count, so a band that is dying away can't cancel another band's onset.
        for (int b = 0; b < 3; ++b)
            n += std::max(0.0f, frames[std::size_t(i)].band[b] - frames[std::size_t(i - 1)].band[b]);
        novelty[std::size_t(i)] = n;
    }

    const double S = std::clamp(options.sensitivity, 0.0, 1.0);
    // Sensitivity 0 asks for 3 times the local mean, 1 for 1.15 times, and the default 0.5 for
    // 2.075 times.
    const float factor = float(3.0 - 1.85 * S);
    const int g = W.gapFrames(options.minGapMs);
    const int h = W.meanWindow / 2;

    // Running sums with a leading 0, so the sum over frames a to b is prefix[b + 1] - prefix[a]
    // and each local mean costs the same whatever the window length.
    std::vector<double> prefix(static_cast<std::size_t>(N) + 1, 0.0);
    for (std::int64_t i = 0; i < N; ++i)
        prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + novelty[std::size_t(i)];

    struct Candidate {
        std::int64_t frame;
        float strength;
    };
    std::vector<Candidate> cands;
    for (std::int64_t j = 1; j + 1 < N; ++j) {
        const float n = novelty[std::size_t(j)];
        // Equal neighbours pass, so a flat top can yield several candidates; the minimum gap thins
        // them later. The negated test also drops NaN.
        if (!(n > 0.0f) || n < novelty[std::size_t(j - 1)] || n < novelty[std::size_t(j + 1)])
            continue;
        const std::int64_t a = std::max<std::int64_t>(0, j - h);
        const std::int64_t b = std::min<std::int64_t>(N - 1, j + h);
        // The window is cut off at both ends of the buffer, so the divisor is the real number of
        // frames.
        const double mean = (prefix[std::size_t(b) + 1] - prefix[std::size_t(a)]) / double(b - a + 1);
        if (n > factor * mean)
            cands.push_back({ j, n });
    }
    if (cands.empty())
        return hits;

    std::vector<float> strengths;
    strengths.reserve(cands.size());
    for (const auto& c : cands)
        strengths.push_back(c.strength);
    std::sort(strengths.begin(), strengths.end());
    const std::size_t n = strengths.size();
    // Lower-quartile strength: with 10 candidates it is the third weakest. The floor is 0.4 down
    // to 0.1 of it, so faint ripples go while the upper three quarters always stay.
    const float q = strengths[std::min(n / 4, n - 1)];
    const float floorLevel = float((0.4 - 0.3 * S) * q);
    std::vector<Candidate> kept;
    for (const auto& c : cands)
        if (c.strength >= floorLevel)
            kept.push_back(c);

    // Strongest first, because the greedy pass below lets an accepted hit block only those after
    // it in this order. The stable sort lets the earlier of two equal hits win.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
    std::vector<Candidate> chosen;
    for (const auto& c : kept) {
        bool reject = false;
        for (const auto& s : chosen) {
            const std::int64_t d = c.frame - s.frame;
            // The gap works both ways, the mask only forward in time. At 44100 Hz a hit of
            // strength 1.0 at frame 100 removes one of 0.5 at frame 140, but not the same one at
            // frame 60.
            if (std::llabs(d) < g || (d > 0 && d < W.maskFrames && 0.55f * s.strength > c.strength)) {
                reject = true;
                break;
            }
        }
        if (!reject)
            chosen.push_back(c);
    }
    if (chosen.empty())
        return hits;
    std::sort(chosen.begin(), chosen.end(), [](const Candidate& a, const Candidate& b) { return a.frame < b.frame; });

    const int p = W.preRoll;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::int64_t o = chosen[k].frame;
        TransientHit hit;
        hit.startFrame = std::max<std::int64_t>(0, std::int64_t(hop) * o - p);
        // Uses the same formula as the next hit's start, so segments touch without overlap: frames
        // 100 and 160 with a hop of 128 and a pre-roll of 44 give 12756 to 20436. The last one
        // runs to the end of the buffer.
        const std::int64_t stop = k + 1 < chosen.size() ? std::int64_t(hop) * chosen[k + 1].frame - p : frameCount;
        hit.endFrame = stop > frameCount ? frameCount : std::max(hit.startFrame + 1, stop);

        float rise[3];
        for (int b = 0; b < 3; ++b) {
            const std::int64_t a = std::max<std::int64_t>(0, o - W.sharePre);
            // The mean level just before the hit is taken off the peak after it, so the ring of an
            // earlier hit doesn't count towards this one's shares.
            double base = 0.0;
            if (o > a) {
                for (std::int64_t f = a; f < o; ++f)
                    base += frames[std::size_t(f)].band[b];
                base /= double(o - a);
            }
            float top = 0.0f;
            const std::int64_t e = std::min<std::int64_t>(o + W.sharePost, N);
            for (std::int64_t f = o; f < e; ++f)
                top = std::max(top, frames[std::size_t(f)].band[b]);
            rise[b] = float(std::max(0.0, double(top) - base));
        }
        const double sum = double(rise[0]) + rise[1] + rise[2];
        // Without a measurable rise the shares stay 0, which avoids dividing by nearly nothing.
        if (sum > 1e-9) {
            hit.lowShare = float(rise[0] / sum);
            hit.midShare = float(rise[1] / sum);
            hit.highShare = float(rise[2] / sum);
        }

        const std::int64_t peakEnd = std::min<std::int64_t>(hit.startFrame + W.peakWindow, hit.endFrame);
        for (std::int64_t i = hit.startFrame; i < peakEnd; ++i)
            hit.peak = std::max(hit.peak, std::fabs(mono[i]));

        // Peak of the whole segment, unlike hit.peak, which stops after 120 ms. The decay is timed
        // from here.
        float P = 0.0f;
        std::int64_t at = hit.startFrame;
        for (std::int64_t i = hit.startFrame; i < hit.endFrame; ++i) {
            if (std::fabs(mono[i]) > P) {
                P = std::fabs(mono[i]);
                at = i;
            }
        }
        if (P > 1e-6f) {
            float e = P;
            std::int64_t endAt = hit.endFrame;
            for (std::int64_t i = at + 1; i < hit.endFrame; ++i) {
                const float v = std::fabs(mono[i]);
                // Follows a louder sample at once and otherwise falls by at most a thousandth per
                // sample. Silence after the peak therefore takes 2302 samples to reach 10 %, about
                // 52 ms at 44100 Hz. If the segment ends first, its end is used.
                e = v > e ? v : 0.999f * e + (1.0f - 0.999f) * v;
                if (e <= 0.1f * P) {
                    endAt = i;
                    break;
                }
            }
            hit.decayMs = float(double(endAt - at) * 1000.0 / sr);
        }

        float zcr = 0.0f;
        // Sign changes per sample over the first 30 ms at most. At 44100 Hz a 100 Hz tone changes
        // sign about 6 times in 1323 samples, a rate near 0.0045.
        const std::int64_t L = std::min<std::int64_t>(W.zeroCrossWindow, hit.endFrame - hit.startFrame);
        if (L > 1) {
            int count = 0;
            for (std::int64_t i = hit.startFrame + 1; i < hit.startFrame + L; ++i)
                if ((mono[i] >= 0.0f) != (mono[i - 1] >= 0.0f))
                    ++count;
            zcr = float(count) / float(L);
        }
        hit.drumClass = std::int32_t(
            classifyHit(hit.lowShare, hit.midShare, hit.highShare, hit.decayMs, zcr, &hit.confidence));
        hits.push_back(hit);
    }

    // Takes the loudest hit of each class in turn, then the second loudest, so one busy class
    // can't crowd out the rest. With a bound of 4 and 5 kicks, 1 snare and 2 closed hats, it keeps
    // 2 kicks, the snare and 1 hat.
    if (options.maxHits > 0 && std::size_t(options.maxHits) < hits.size()) {
        std::array<std::vector<std::size_t>, 7> groups;
        for (std::size_t i = 0; i < hits.size(); ++i)
            groups[std::size_t(std::clamp(hits[i].drumClass, 0, 6))].push_back(i);
        for (auto& grp : groups)
            std::stable_sort(grp.begin(), grp.end(),
                             [&](std::size_t a, std::size_t b) { return hits[a].peak > hits[b].peak; });
        std::vector<std::size_t> taken;
        for (std::size_t r = 0; taken.size() < std::size_t(options.maxHits); ++r) {
            bool any = false;
            for (auto& grp : groups) {
                if (r < grp.size()) {
                    any = true;
                    taken.push_back(grp[r]);
                    if (taken.size() == std::size_t(options.maxHits))
                        break;
                }
            }
            if (!any)
                break;
        }
        std::vector<TransientHit> bounded;
        for (std::size_t i : taken)
            bounded.push_back(hits[i]);
        // The picks come in class order, so start order is restored here. Kept hits retain their
        // end positions, which leaves gaps where others were dropped.
        std::stable_sort(bounded.begin(), bounded.end(),
                         [](const TransientHit& a, const TransientHit& b) { return a.startFrame < b.startFrame; });
        hits.swap(bounded);
    }
    return hits;
}

QString drumClassName(int c)
{
    switch (c) {
    case 0: return QStringLiteral("Kick");
    case 1: return QStringLiteral("Snare");
    case 2: return QStringLiteral("Closed Hat");
    case 3: return QStringLiteral("Open Hat");
    case 4: return QStringLiteral("Tom");
    case 5: return QStringLiteral("Ride");
    case 6: return QStringLiteral("Perc");
    default: return QStringLiteral("Slice");
    }
}

// The table is indexed by class number, so its order must follow DrumClass.
std::uint32_t drumClassColour(int c, std::uint32_t accent)
{
    static constexpr std::uint32_t colours[7] = { 0xffe86e3a, 0xffe53f5e, 0xff4fc3f7, 0xff29b6f6,
                                                  0xffab74e8, 0xff66d9b2, 0xfff2c44e };
    return c >= 0 && c < 7 ? colours[c] : accent;
}
