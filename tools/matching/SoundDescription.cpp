/*
 * Turns a buffer of samples into the figures that sound matching compares. describeSound scales
 * the sound to a common loudness, cuts it into overlapping frames, reduces the FFT of a frame to
 * log-spaced band levels in dB, derives the envelope figures and smooths over time as its last
 * step. describeCandidate adds harmonic and onset measurements when the target carries them; the
 * onset step reuses the gain that describeSound stored, so it has to run second. FFT plans,
 * windows and scratch buffers are thread-local, so threads can describe sounds side by side
 * without locking.
 */
#include "tools/matching/SoundDescription.h"

#include "tools/matching/FftPlan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace a2ie {

namespace {

constexpr double kPi = std::numbers::pi;

// The FFT plan, window and band edges of the last combination this thread used.
struct DescribeCache {
    // These five values are the cache key; a change in one of them rebuilds the plan, the window
    // and the edges together.
    int frameSize = 0;
    int bands = 0;
    double rate = 0.0;
    double low = 0.0;
    double high = 0.0;
    FftPlan plan;
    std::vector<double> window;
    std::vector<int> edges;
    // Scratch for one frame; the FFT works in place, so the contents last until the next frame is
    // loaded.
    std::vector<double> re;
    std::vector<double> im;
};

// Returns this thread's cache, rebuilt when the key differs. The reference points at thread-local
// storage, so a later call on the same thread with other values changes what an earlier caller
// still holds.
DescribeCache& describeCache(int frameSize, int bands, double rate, double low, double high)
{
    thread_local DescribeCache c;
    if (c.frameSize != frameSize || c.bands != bands || c.rate != rate || c.low != low || c.high != high) {
        c.frameSize = frameSize;
        c.bands = bands;
        c.rate = rate;
        c.low = low;
        c.high = high;
        c.plan.prepare(frameSize);
        c.window.resize(std::size_t(frameSize));
        // Symmetric Hann window: dividing by frameSize - 1 makes the first and the last weight
        // zero. A frameSize of 1 would divide by zero; describeSound passes 2 or more.
        for (int i = 0; i < frameSize; ++i)
            c.window[std::size_t(i)] = (1.0 - std::cos(2.0 * kPi * i / (frameSize - 1))) / 2.0;
        c.edges = logBandEdges(bands, frameSize, rate, low, high);
        c.re.assign(std::size_t(frameSize), 0.0);
        c.im.assign(std::size_t(frameSize), 0.0);
    }
    return c;
}

} // namespace

std::vector<int> logBandEdges(int bands, int frameSize, double rate, double low, double high)
{
    std::vector<int> edges;
    if (bands <= 0 || frameSize < 2 || rate <= 0.0)
        return edges;
    // Stays just under half the sample rate: at 22050 Hz a high of 16000 becomes 10804.5. The
    // lower limit is then kept at least an octave below the top, but not under 10 Hz.
    const double top = std::min(0.49 * rate, high);
    double bottom = low;
    if (bottom > top / 2.0)
        bottom = top / 2.0;
    bottom = std::max(bottom, 10.0);
    edges.resize(std::size_t(bands + 1));
    // Equal frequency ratios between edges, rounded to the nearest bin. With 24 bands, 1024
    // samples, 48 kHz and 40 to 16000 Hz, the first edge is 0.85, so bin 1, and the last 341.3, so
    // bin 341.
    for (int i = 0; i <= bands; ++i) {
        const double f = bottom * std::pow(top / bottom, double(i) / bands);
        const int bin = int(std::floor(f * frameSize / rate + 0.5));
        edges[std::size_t(i)] = std::clamp(bin, 0, frameSize / 2 - 1);
    }
    // Low edges often round to the same bin, which would leave empty bands. In the example above
    // edges 0, 1 and 2 all land on bin 1 and become 1, 2 and 3. The push can carry edges past the
    // clamp when there are many bands, so readers must still check the bin against the spectrum's
    // size.
    for (int i = 1; i <= bands; ++i)
        if (edges[std::size_t(i)] <= edges[std::size_t(i - 1)])
            edges[std::size_t(i)] = edges[std::size_t(i - 1)] + 1;
    return edges;
}

// Besides bad arguments, a sound shorter than one frame or practically silent also gives the empty
// description, so callers can test frames > 0. The order matters: the envelope figures and the
// onset copy are taken from unsmoothed data, and smoothing comes last.
SoundDescription describeSound(const float* samples, std::int32_t count, double rate, const DescribeSettings& settings)
{
    SoundDescription d;
    if (!samples || count <= 0 || rate <= 0.0 || settings.frameExponent < 1 || settings.frameExponent > 20
        || settings.hop <= 0 || settings.bandCount <= 0)
        return d;
    const int N = 1 << settings.frameExponent;
    if (count < N)
        return d;
    const int hop = settings.hop;
    // Counts whole frames; leftover samples at the end are dropped. 48000 samples with N = 1024
    // and hop 256 give 46976 / 256 + 1 = 184 frames.
    const int n = (count - N) / hop + 1;

    double gain;
    if (settings.normalisation == 1) {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        if (peak <= 1e-7f)
            return d;
        gain = 1.0 / peak;
    } else {
        // Running sum of squares, so the energy of a frame is one subtraction however long the
        // frame is. The gain then brings the loudest frame to an RMS of 1, which one short click
        // affects less than it would a peak.
        std::vector<double> prefix(std::size_t(count) + 1, 0.0);
        for (int i = 0; i < count; ++i)
            prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + double(samples[i]) * samples[i];
        double e = 0.0;
        for (int j = 0; j < n; ++j)
            e = std::max(e, prefix[std::size_t(j) * hop + N] - prefix[std::size_t(j) * hop]);
        const double r = std::sqrt(e / N);
        if (r <= 1e-7)
            return d;
        gain = 1.0 / r;
    }

    const int bands = settings.bandCount;
    DescribeCache& c = describeCache(N, bands, rate, settings.low, settings.high);
    d.frames = n;
    d.bands = bands;
    d.kind = settings.normalisation == 1 ? 1 : 2;
    d.gain = float(gain);
    // Frames skipped below keep these values: the -70 dB floor and an envelope of zero.
    d.spectrum.assign(std::size_t(n) * bands, -70.0f);
    d.envelope.assign(std::size_t(n), 0.0f);

    int first = -1, last = -1;
    for (int i = 0; i < count; ++i)
        if (samples[i] != 0.0f) {
            if (first < 0)
                first = i;
            last = i;
        }

    double sumF = 0.0, sumA = 0.0;
    for (int t = 0; t < n && first >= 0; ++t) {
        const int s0 = t * hop;
        // A frame that lies wholly before the first or after the last non-zero sample needs no
        // FFT.
        if (s0 + N - 1 < first || s0 > last)
            continue;
        double energy = 0.0;
        for (int i = 0; i < N; ++i) {
            const double s = samples[s0 + i] * gain;
            energy += s * s;
            c.re[std::size_t(i)] = s * c.window[std::size_t(i)];
            c.im[std::size_t(i)] = 0.0;
        }
        d.envelope[std::size_t(t)] = float(std::sqrt(energy / N));
        c.plan.transform(c.re.data(), c.im.data());
        double frameA = 0.0, frameF = 0.0;
        for (int b = 0; b < bands; ++b) {
            const int lo = c.edges[std::size_t(b)];
            const int hi = c.edges[std::size_t(b) + 1];
            double p = 0.0;
            // The bound on k covers edges that logBandEdges pushed beyond the last useful bin.
            for (int k = lo; k < hi && k <= N / 2; ++k) {
                const double pw = c.re[std::size_t(k)] * c.re[std::size_t(k)] + c.im[std::size_t(k)] * c.im[std::size_t(k)];
                p += pw;
                const double mag = std::sqrt(pw);
                frameA += mag;
                // Frequency in Hz weighted by magnitude. The sums run over all frames, so loud
                // frames pull the centroid more than quiet ones.
                frameF += (k * rate / N) * mag;
            }
            // Takes the mean power per bin, so a wide band does not read louder merely for its
            // width. The factor 2 / N turns bin magnitude into amplitude; a sine of amplitude 1
            // centred on a one-bin band reads about -6 dB, because the window halves it.
            const int width = std::max(1, hi - lo);
            const double v = 2.0 * std::sqrt(p / width) / N;
            const double level = v > 1e-9 ? 20.0 * std::log10(v) : -70.0;
            d.spectrum[std::size_t(t) * bands + b] = float(std::max(level, -70.0));
        }
        if (frameA > 1e-9) {
            sumF += frameF;
            sumA += frameA;
        }
    }
    d.centroid = sumA > 0.0 ? float(sumF / sumA) : 0.0f;

    // Envelope figures.
    int p = 0;
    float peak = 0.0f;
    // The strict comparison picks the earliest of equally loud frames as the peak.
    for (int t = 0; t < n; ++t)
        if (d.envelope[std::size_t(t)] > peak) {
            peak = d.envelope[std::size_t(t)];
            p = t;
        }
    if (peak > 0.0f)
        for (float& e : d.envelope)
            e /= peak;
    d.attack = float(p * hop / rate);
    d.sustain = 0.0f;
    if (p + 1 < n) {
        // Sustain is the mean of the middle third of the frames after the peak. With n = 184 and p
        // = 3, a is 64 and b is 124, so frames 64 to 123 count. With a single frame after the
        // peak, a equals b and sustain stays 0.
        const int m = n - 1;
        const int a = p + 1 + (m - p) / 3;
        const int b = p + 1 + 2 * (m - p) / 3;
        double sum = 0.0;
        for (int t = a; t < b; ++t)
            sum += d.envelope[std::size_t(t)];
        d.sustain = b > a ? float(sum / (b - a)) : 0.0f;
    }
    // Decay ends at the first frame halfway between the peak and the sustain level, for instance
    // at 0.7 for a sustain of 0.4. If the envelope does not get there, q stays n and decay runs to
    // the end.
    int q = n;
    for (int t = p; t < n; ++t)
        if (d.envelope[std::size_t(t)] <= (d.sustain + 1.0f) / 2.0f) {
            q = t;
            break;
        }
    d.decay = float((q - p) * hop / rate);
    // Release runs from the last frame at or above the sustain level to the last frame at 2 % of
    // the peak or more. The walk back stops at the peak.
    int e = 0;
    for (int t = n - 1; t >= 0; --t)
        if (d.envelope[std::size_t(t)] >= 0.02f) {
            e = t;
            break;
        }
    int k = e;
    while (k > p && d.envelope[std::size_t(k)] < d.sustain)
        --k;
    d.release = float((e - k) * hop / rate);

    // Covers the first 40 ms: 1920 / 256 = 7.5, so 8 frames at 48 kHz. Copying before the
    // smoothing keeps the attack sharp here.
    d.onsetFrames = std::clamp(int(std::ceil(0.04 * rate / hop)), 1, n);
    d.onsetSpectrum.assign(d.spectrum.begin(), d.spectrum.begin() + std::ptrdiff_t(d.onsetFrames) * bands);

    if (settings.smoothingMs > 0.0 && n > 2) {
        // Converts the smoothing time to an odd number of frames so that the average is centred.
        // 90 ms at a hop of 5.33 ms is 16.9, so 17 frames, or 8 on either side.
        int U = int(std::floor(settings.smoothingMs / (hop * 1000.0 / rate) + 0.5));
        if (U % 2 == 0)
            U += 1;
        const int u = std::min(n | 1, U);
        if (u > 1) {
            const int h = u / 2;
            std::vector<float> column(static_cast<std::size_t>(n));
            // Copies the whole column first, because set overwrites the values that later averages
            // still need. Near the ends the average covers just the frames that exist.
            auto smooth = [&](auto get, auto set) {
                for (int t = 0; t < n; ++t)
                    column[std::size_t(t)] = get(t);
                for (int t = 0; t < n; ++t) {
                    const int lo = std::max(0, t - h);
                    const int hi = std::min(n - 1, t + h);
                    double s = 0.0;
                    for (int j = lo; j <= hi; ++j)
                        s += column[std::size_t(j)];
                    set(t, float(s / (hi - lo + 1)));
                }
            };
            for (int b = 0; b < bands; ++b)
                smooth([&](int t) { return d.spectrum[std::size_t(t) * bands + b]; },
                    [&](int t, float v) { d.spectrum[std::size_t(t) * bands + b] = v; });
            smooth([&](int t) { return d.envelope[std::size_t(t)]; },
                [&](int t, float v) { d.envelope[std::size_t(t)] = v; });
        }
    }
    return d;
}

SoundDescription describeWithDefaults(const std::vector<float>& samples, double rate)
{
    return describeSound(samples.data(), std::int32_t(samples.size()), rate, DescribeSettings{});
}

SoundDescription describeCandidate(const SoundDescription& target, const float* samples, std::int32_t count, double rate)
{
    SoundDescription d = describeSound(samples, count, rate, DescribeSettings{});
    if (target.hasHarmonic) {
        d.hasHarmonic = true;
        // Measures at the target's fundamental, not at one found in the candidate, so both partial
        // tables refer to the same frequencies.
        if (target.fundamental > 0.0 && d.frames > 0)
            measurePartials(samples, count, rate, target.fundamental, d);
        if (target.transientFrames > 0 && d.frames > 0)
            measureTransient(samples, count, rate, d);
    }
    return d;
}

// Measures the level of the harmonics of f0 with one Goertzel filter per harmonic and frame. The
// result fields are cleared first and set at the very end, so a partialFrames of 0 means that
// nothing was measured.
void measurePartials(const float* samples, std::int32_t count, double rate, double f0, SoundDescription& d)
{
    d.fundamental = 0.0;
    d.partialFrames = 0;
    d.partialCount = 0;
    d.partials.clear();
    if (!samples || count < 1 || rate <= 0.0 || f0 <= 0.0 || f0 >= 0.45 * rate)
        return;
    // For 220 Hz at 48 kHz this gives 27 harmonics (up to 6 kHz) and a window of 873 samples, four
    // periods. The hop is at least the window length, so frames do not overlap.
    const int H = std::clamp(int(std::floor(6000.0 / f0)), 1, 48);
    const int L = std::clamp(int(std::lround(4.0 * rate / f0)), 512, 8192);
    const int hop = std::max(L, 2048);
    const int frames = count >= L ? (count - L) / hop + 1 : 1;

    thread_local std::vector<double> window;
    thread_local int windowLength = 0;
    if (windowLength != L) {
        window.resize(std::size_t(L));
        for (int i = 0; i < L; ++i)
            window[std::size_t(i)] = (1.0 - std::cos(2.0 * kPi * i / L)) / 2.0;
        windowLength = L;
    }
    std::vector<double> power(std::size_t(frames) * H, 0.0);
    double M = 0.0;
    for (int t = 0; t < frames; ++t) {
        const std::int64_t s0 = std::int64_t(t) * hop;
        for (int h = 1; h <= H; ++h) {
            const double coef = 2.0 * std::cos(2.0 * kPi * h * f0 / rate);
            double s1 = 0.0, s2 = 0.0;
            for (int i = 0; i < L; ++i) {
                const std::int64_t idx = s0 + i;
                // Reads past the end count as silence; this happens when the whole sound is
                // shorter than one window.
                const double x = idx < count ? samples[idx] * window[std::size_t(i)] : 0.0;
                const double s = x + coef * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            // Squared magnitude from the last two filter states, without needing the phase.
            const double pw = s1 * s1 + s2 * s2 - coef * s1 * s2;
            power[std::size_t(t) * H + std::size_t(h - 1)] = pw;
            M = std::max(M, pw);
        }
    }
    if (M <= 1e-20)
        return;
    std::vector<float> db(power.size());
    // Levels are relative to the loudest partial of any frame, which is 0 dB, so the input's
    // overall gain cancels out and raw samples can be used.
    for (std::size_t i = 0; i < power.size(); ++i)
        db[i] = power[i] > 0.0 ? float(std::max(10.0 * std::log10(power[i] / M), -50.0)) : -50.0f;
    d.partials.resize(db.size());
    for (int t = 0; t < frames; ++t)
        for (int h = 0; h < H; ++h) {
            double s = 0.0;
            int c = 0;
            // Averages over up to three neighbouring frames, two at the ends. It reads db and
            // writes partials, so smoothed values do not feed back.
            for (int j = std::max(0, t - 1); j <= std::min(frames - 1, t + 1); ++j, ++c)
                s += db[std::size_t(j) * H + h];
            d.partials[std::size_t(t) * H + h] = float(s / c);
        }
    d.fundamental = f0;
    d.partialFrames = frames;
    d.partialCount = H;
}

// Needs d.gain from describeSound and leaves the transient fields empty without it. The gain puts
// these levels on the scale of the main spectrum.
void measureTransient(const float* samples, std::int32_t count, double rate, SoundDescription& d)
{
    d.transientFrames = 0;
    d.transientBands = 0;
    d.transient.clear();
    if (!samples || count <= 0 || rate <= 0.0 || d.gain <= 0.0f)
        return;
    // Doubling the frame at high rates keeps its length near 5.3 ms at both 48 and 96 kHz. At 48
    // kHz h is 128 and o is 12, so 13 frames cover the first 30 ms.
    const int N = rate > 64000.0 ? 512 : 256;
    const int h = N / 2;
    const int o = int(std::ceil(0.03 * rate / h));
    const int frames = std::max(1, o + 1);
    int edges[7];
    // Starting at bin 1 leaves out the DC bin. At 48 kHz the edges become 1, 4, 8, 16, 32, 64 and
    // 107.
    edges[0] = 1;
    const double freqs[6] = { 750, 1500, 3000, 6000, 12000, 20000 };
    for (int i = 0; i < 6; ++i) {
        int e = int(std::lround(std::min(0.49 * rate, freqs[i]) * N / rate));
        e = std::clamp(e, 0, N / 2);
        if (e <= edges[i])
            e = edges[i] + 1;
        edges[i + 1] = e;
    }
    // A plan of its own, so this frame size does not displace the one held by describeCache.
    thread_local FftPlan plan;
    plan.prepare(N);
    std::vector<double> re(static_cast<std::size_t>(N)), im(static_cast<std::size_t>(N));
    std::vector<float> raw(std::size_t(frames) * 6);
    for (int i = 0; i < frames; ++i) {
        for (int j = 0; j < N; ++j) {
            // Frame 0 starts half a frame before the sound, so its centre lies on sample 0 and an
            // immediate attack meets the window at full weight.
            const std::int64_t idx = std::int64_t(i) * h - h + j;
            const double x = (idx >= 0 && idx < count) ? samples[idx] * double(d.gain) : 0.0;
            re[std::size_t(j)] = x * (1.0 - std::cos(2.0 * kPi * j / N)) / 2.0;
            im[std::size_t(j)] = 0.0;
        }
        plan.transform(re.data(), im.data());
        for (int k = 0; k < 6; ++k) {
            const int lo = edges[k];
            const int hi = std::min(edges[k + 1], N / 2);
            double p = 0.0;
            int c = 0;
            for (int b = lo; b < hi; ++b, ++c)
                p += re[std::size_t(b)] * re[std::size_t(b)] + im[std::size_t(b)] * im[std::size_t(b)];
            const double arg = c > 0 ? 2.0 * std::sqrt(p / c) / N : 0.0;
            const double level = arg > 1e-9 ? 20.0 * std::log10(arg) : -70.0;
            raw[std::size_t(i) * 6 + k] = float(std::max(level, -60.0));
        }
    }
    d.transient.assign(raw.size(), -60.0f);
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < 6; ++k) {
            float m = -60.0f;
            bool any = false;
            // Takes the loudest of a frame and its neighbours, so an onset that falls one frame
            // earlier or later still overlaps with its counterpart.
            for (int j = std::max(i - 1, 0); j <= std::min(i + 1, o) && j < frames; ++j) {
                m = any ? std::max(m, raw[std::size_t(j) * 6 + k]) : raw[std::size_t(j) * 6 + k];
                any = true;
            }
            d.transient[std::size_t(i) * 6 + k] = any ? m : -60.0f;
        }
    d.transientFrames = frames;
    d.transientBands = 6;
}

// Estimates a steady noise level per band from the chosen frames. Indices out of range are
// skipped, and an empty result means that no band had a usable floor.
std::vector<float> estimateNoiseFloor(const SoundDescription& d, const std::vector<int>& frameIndices)
{
    std::vector<float> out;
    if (d.frames <= 0 || d.bands <= 0 || frameIndices.size() < 4)
        return out;
    out.assign(std::size_t(d.bands), -70.0f);
    bool any = false;
    std::vector<float> levels;
    for (int b = 0; b < d.bands; ++b) {
        levels.clear();
        for (int f : frameIndices)
            if (f >= 0 && f < d.frames)
                levels.push_back(d.spectrum[std::size_t(f) * d.bands + b]);
        if (levels.empty())
            continue;
        std::sort(levels.begin(), levels.end());
        // The 20th percentile: the third lowest of 10 levels, the lowest of 4.
        const float v = levels[levels.size() / 5];
        // Levels close to the -70 dB floor count as silence and levels above -40 dB as sound; both
        // leave the band at -70.
        if (v > -67.0f && v <= -40.0f) {
            out[std::size_t(b)] = v;
            any = true;
        }
    }
    if (!any)
        out.clear();
    return out;
}

} // namespace a2ie
