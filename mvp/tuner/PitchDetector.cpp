/*
 * Estimates the pitch of a live signal and publishes a steadied frequency. TunerEngine::process
 * mixes each sample to mono and hands it to PitchDetector::push, which stores it in a full-rate
 * ring and, low-passed and decimated, in a frame. A full frame starts differenceFunction, which
 * picks a coarse lag and has refinePeriod sharpen it on the ring. gate then drops weak results and
 * publishes the median of recent good ones. The detector must be configured first; until then push
 * returns false.
 */
#include "mvp/tuner/PitchDetector.h"

#include "mvp/kit/Biquad.h"
#include "mvp/tuner/TunerParameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mvtu {

namespace {

constexpr float kThreshold = 0.15f;
// Confidence is one minus the normalised difference, so 0.8 admits differences up to 0.2. A lag
// that missed kThreshold can therefore still pass the gate.
constexpr float kMinConfidence = 0.8f;
// An RMS level, about -52 dB relative to full scale.
constexpr float kMinLevel = 0.0025f;

/** Sum of (a[k] - b[k])^2 over n values, in eight running sums (vectorisable). */
float squaredDistance(const float* a, const float* b, int n)
{
    float acc[8] = {};
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j) {
            const float d = a[k + j] - b[k + j];
            acc[j] += d * d;
        }
    float sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (; k < n; ++k) {
        const float d = a[k] - b[k];
        sum += d * d;
    }
    return sum;
}

bool finiteBits(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, 4);
    // Infinity and NaN have all exponent bits set. The bit test keeps working even under compiler
    // options that assume finite maths.
    return (bits & 0x7f800000u) != 0x7f800000u;
}

} // namespace

void PitchDetector::configure(double rate, float lowest, float highest)
{
    const double fs = rate > 0.0 ? rate : 48000.0;
    sampleRate = fs;
    const float floorHz = std::max(lowest, 20.f);
    minFrequencyFloor = floorHz;
    // Aims at about 6 kHz: 48000 gives a factor of 8, 44100 a factor of 7 and thus 6300 Hz. Rates
    // below 12000 are not decimated.
    decimation = int(fs / 6000.0);
    if (decimation < 2)
        decimation = 1;
    decimatedRate = fs / decimation;

    const int g = int(std::ceil(decimatedRate / floorHz));
    frameCapacity = 3 * g + 5;
    frame.assign(std::size_t(frameCapacity), 0.f);
    difference.assign(std::size_t(g + 2), 0.f);
    normalised.assign(std::size_t(g + 2), 0.f);

    // Rounding up to a power of two lets ringMask wrap an index with one AND, negative ones
    // included. At 48000 Hz and a 28 Hz floor the need is 4 * (1715 + 8) + 16 = 6908, so the ring
    // holds 8192.
    const int ringNeed = 4 * (int(std::ceil(fs / floorHz)) + decimation) + 16;
    ringSize = int(std::bit_ceil(unsigned(ringNeed)));
    ringMask = ringSize - 1;
    ring.assign(std::size_t(ringSize), 0.f);

    // refinePeriod writes 2 * refineRadius + 1 values, which is 2 * decimation + 5 and fits.
    refineValues.assign(std::size_t(2 * decimation + 7), 0.f);
    refineRadius = decimation + 2;

    minFrequency = std::max(lowest, floorHz);
    // The top is capped at a quarter of the sample rate, or else kept at least an octave above the
    // lowest frequency.
    maxFrequency = highest > fs / 4.0 ? float(fs / 4.0) : std::max(2.f * minFrequency, highest);

    const int q = int(std::ceil(decimatedRate / minFrequency));
    maxLag = q + 1;
    minLag = std::max(2, int(std::floor(decimatedRate / maxFrequency)));
    if (minLag >= maxLag)
        minLag = std::max(2, q);
    // The longest comparison reads window + maxLag = 3q + 3 samples, which must fit in
    // frameLength. At 6000 Hz and 28 Hz, q is 215, so 648 of 650 samples are used.
    window = 2 * q + 2;
    frameLength = std::min(3 * q + 5, frameCapacity);

    // The cutoff stays below half the decimated rate to limit aliasing: with 6000 Hz and a 1200 Hz
    // top it is min(2400, 1560) = 1560 Hz.
    const double fc = std::min(0.4 * decimatedRate, 1.3 * double(maxFrequency));
    for (int i = 0; i < 2; ++i) {
        const double den = 2.0 * std::cos((2 * i + 1) * std::numbers::pi / 16.0);
        const double qi = std::abs(den) < 1e-12 ? 0.7071067811865476 : 1.0 / den;
        mvpkit::BiquadCoeffs c;
        mvpkit::designBiquad(4, fc, 0.0, qi, fs, c);
        lowPass[std::size_t(i)] = LowPassSection { c.b0, c.b1, c.b2, c.a1, c.a2 };
    }
    hop = std::max(1, int(0.005 * decimatedRate));
    reset();
}

void PitchDetector::reset()
{
    std::fill(frame.begin(), frame.end(), 0.f);
    std::fill(ring.begin(), ring.end(), 0.f);
    // Only the filter memory is cleared; the coefficients from configure stay.
    for (auto& s : lowPass)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
    frameFill = 0;
    decimationPhase = 0;
    ringWrite = 0;
    frequency = confidence = level = 0.f;
}

void PitchDetector::release()
{
    frame = {};
    difference = {};
    normalised = {};
    ring = {};
    refineValues = {};
    // A zero length makes push return early, so it never writes to the emptied buffers.
    frameLength = 0;
    frameFill = 0;
}

bool PitchDetector::push(float x)
{
    if (frameLength <= 0)
        return false;
    ring[std::size_t(ringWrite)] = x;
    ringWrite = (ringWrite + 1) & ringMask;
    // The filter has to run on every input sample, including those decimation drops, because its
    // state depends on all of them.
    const float y = lowPass[1].run(lowPass[0].run(x));
    if (++decimationPhase < decimation)
        return false;
    decimationPhase = 0;
    frame[std::size_t(frameFill++)] = y;
    if (frameFill < frameLength)
        return false;
    differenceFunction();
    // Keeps the newest samples so that frames overlap. At 48000 Hz with a 650-sample frame, 620
    // stay and the next analysis comes after 30 decimated samples, or 5 ms.
    std::memmove(frame.data(), frame.data() + hop, sizeof(float) * std::size_t(frameLength - hop));
    frameFill = frameLength - hop;
    return true;
}

void PitchDetector::differenceFunction()
{
    const float* b = frame.data();
    const int n = std::max(2 * hop, maxLag);
    float eStart = 0.f, eEnd = 0.f;
    for (int k = 0; k < n; ++k) {
        eStart += b[k] * b[k];
        const float e = b[frameLength - n + k];
        eEnd += e * e;
    }
    // Taking the quieter end of the frame keeps the level low while a note is just starting or has
    // nearly died away.
    level = std::min(std::sqrt(eEnd / float(n)), std::sqrt(eStart / float(n)));
    const float ratio = eStart > 1e-20f ? std::min(eEnd / eStart, 1.f) : 1.f;

    if (minLag > maxLag) {
        frequency = confidence = 0.f;
        return;
    }
    difference[0] = 0.f;
    for (int tau = 1; tau <= maxLag; ++tau)
        difference[std::size_t(tau)] = squaredDistance(b, b + tau, window);
    normalised[0] = 1.f;
    float running = 0.f;
    for (int tau = 1; tau <= maxLag; ++tau) {
        running += difference[std::size_t(tau)];
        // Divides each difference by the mean of those up to that lag: differences 4, 4, 1 give 3
        // * 1 / 9 = 0.33 at lag 3. Silence yields 1, meaning no period.
        normalised[std::size_t(tau)] = running > 1e-20f ? float(tau) * difference[std::size_t(tau)] / running : 1.f;
    }

    int chosen = -1;
    // Takes the first dip below the threshold and walks down to its bottom. The lowest value
    // overall could be a multiple of the period, since lags of 120 or 180 match a 60-sample period
    // just as well.
    for (int tau = minLag; tau <= maxLag; ++tau) {
        if (normalised[std::size_t(tau)] < kThreshold) {
            chosen = tau;
            while (chosen + 1 <= maxLag && normalised[std::size_t(chosen)] > normalised[std::size_t(chosen + 1)])
                ++chosen;
            break;
        }
    }
    // With no dip below the threshold the smallest value serves, which leaves the confidence at
    // 0.85 or less.
    if (chosen < 0) {
        chosen = minLag;
        for (int tau = minLag + 1; tau <= maxLag; ++tau)
            if (normalised[std::size_t(tau)] < normalised[std::size_t(chosen)])
                chosen = tau;
    }
    confidence = std::clamp(1.f - normalised[std::size_t(chosen)], 0.f, 1.f);
    // When the end of the frame has under 1% of the energy at its start, confidence shrinks in
    // proportion; a ratio of 0.005 halves it.
    if (ratio < 0.01f)
        confidence *= ratio / 0.01f;
    const float period = refinePeriod(chosen * decimation);
    frequency = period > 1.f ? float(sampleRate / double(period)) : 0.f;
}

float PitchDetector::refinePeriod(int t)
{
    const int r = refineRadius;
    // Compares two periods where the ring has room, otherwise fewer. span is the number of samples
    // the search reaches back, so it must stay below ringSize.
    const int wr = std::min(2 * t, ringSize - r - t - 4);
    if (wr < 8 || t <= r + 2)
        return float(t);
    const int span = wr == 2 * t ? r + 3 * t : ringSize - 4;
    int pos = ringWrite - 1;
    const int room = std::max(0, ringSize - span - 8);
    const int half = (frameLength * decimation - span) / 2;
    const int shift = std::min(room, std::max(0, half));
    const float* ringData = ring.data();
    auto at = [&](int i) { return ringData[i & ringMask]; };
    if (shift > 0) {
        float e1 = 0.f, e2 = 0.f;
        for (int k = 0; k < span; ++k) {
            const float a = at(pos - k), c = at(pos - shift - k);
            e1 += a * a;
            e2 += c * c;
        }
        // If the newest stretch has less than a tenth of the energy of an earlier one, the search
        // moves back there, so a note that has just stopped is measured where it still sounded.
        if (0.1f * e2 > e1)
            pos -= shift;
    }
    int best = 0;
    // Tries each full-rate lag within r of the coarse one, 102 to 122 for t = 112 and r = 10. The
    // radius exceeds one decimated step, which covers the coarse rounding.
    for (int i = 0; i <= 2 * r; ++i) {
        const int lag = t - r + i;
        float v = 1e30f;
        if (lag >= 2) {
            v = 0.f;
            for (int k = 0; k < wr; ++k) {
                const float d = at(pos - k) - at(pos - k - lag);
                v += d * d;
            }
        }
        refineValues[std::size_t(i)] = v;
        if (v < refineValues[std::size_t(best)])
            best = i;
    }
    if (best > 0 && best < 2 * r) {
        const float* v = refineValues.data();
        const float den = v[best - 1] - 2.f * v[best] + v[best + 1];
        if (den > 1e-20f) {
            // The vertex of a parabola through the best lag and its neighbours gives the fraction:
            // values 4, 1, 2 give 0.5 * 2 / 4 = 0.25. A minimum at either edge lacks a neighbour
            // and is returned whole.
            const float delta = std::clamp(0.5f * (v[best - 1] - v[best + 1]) / den, -1.f, 1.f);
            return float(t - r + best) + delta;
        }
    }
    return float(t - r + best);
}

TunerEngine::TunerEngine()
{
    for (int i = 0; i < kParamCount; ++i)
        parameters[std::size_t(i)].store(kParamRows[std::size_t(i)].defaultValue, std::memory_order_relaxed);
}

void TunerEngine::clearHistory()
{
    historyCount = 0;
    historyPos = 0;
    // Starts far beyond the 0.3 s hold, yet leaves ample room for adding block lengths without
    // overflow.
    samplesSinceAccepted = std::int64_t(1) << 40;
    publishedFrequency.store(0.f, std::memory_order_relaxed);
}

void TunerEngine::configure(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    detector.configure(sampleRate, 28.f, 1200.f);
    clearHistory();
}

void TunerEngine::reset()
{
    detector.reset();
    clearHistory();
}

float TunerEngine::parameter(int index) const
{
    if (index < 0 || index >= kParamCount)
        return 0.f;
    return parameters[std::size_t(index)].load(std::memory_order_relaxed);
}

void TunerEngine::setParameter(int index, float value)
{
    if (index >= 0 && index < kParamCount)
        parameters[std::size_t(index)].store(value, std::memory_order_relaxed);
}

void TunerEngine::gate()
{
    const float f = detector.frequency;
    // Written as a negation so that a NaN frequency is rejected too.
    if (!(f > 0.f) || detector.confidence < kMinConfidence || detector.level < kMinLevel)
        return;
    const float shown = publishedFrequency.load(std::memory_order_relaxed);
    // A jump of more than a semitone counts as a new note. Dropping the old values shows it at
    // once, without waiting for the median to follow.
    if (shown > 0.f && std::abs(12.f * std::log2(f / shown)) > 1.f)
        historyCount = 0;
    history[std::size_t(historyPos)] = f;
    historyPos = (historyPos + 1) % 5;
    historyCount = std::min(historyCount + 1, 5);
    std::array<float, 5> recent {};
    // Walks back from the newest entry; the added 10 keeps the remainder non-negative, so position
    // 0 with i = 0 reads slot 4.
    for (int i = 0; i < historyCount; ++i)
        recent[std::size_t(i)] = history[std::size_t((historyPos - 1 - i + 10) % 5)];
    for (int i = 1; i < historyCount; ++i)
        for (int j = i; j > 0 && recent[std::size_t(j - 1)] > recent[std::size_t(j)]; --j)
            std::swap(recent[std::size_t(j - 1)], recent[std::size_t(j)]);
    // The middle of the sorted values is published; with two or four values it is the upper of the
    // middle pair.
    publishedFrequency.store(recent[std::size_t(historyCount / 2)], std::memory_order_relaxed);
    samplesSinceAccepted = 0;
}

void TunerEngine::process(const float* left, const float* right, float* outLeft, float* outRight, int frames)
{
    if (!left || !outLeft || frames <= 0)
        return;
    if (!right)
        right = left;
    for (int i = 0; i < frames; ++i) {
        float x = (left[i] + right[i]) * 0.5f;
        // A single NaN or infinity would otherwise stay in the recursive filter's memory and spoil
        // later output.
        if (!finiteBits(x))
            x = 0.f;
        if (detector.push(x))
            gate();
    }
    samplesSinceAccepted += frames;
    // The last reading is held for 0.3 s, 14400 samples at 48000 Hz, then 0 is published to mean
    // no pitch.
    if (double(samplesSinceAccepted) > 0.3 * sampleRate) {
        publishedFrequency.store(0.f, std::memory_order_relaxed);
        historyCount = 0;
    }
    // Muting comes after the analysis, so the tuner keeps reading while the output is silent.
    if (parameter(ParamMute) >= 0.5f) {
        std::memset(outLeft, 0, sizeof(float) * std::size_t(frames));
        if (outRight)
            std::memset(outRight, 0, sizeof(float) * std::size_t(frames));
        return;
    }
    // In-place buffers need no copy, and memmove allows partly overlapping ones.
    if (outLeft != left)
        std::memmove(outLeft, left, sizeof(float) * std::size_t(frames));
    if (outRight && outRight != right)
        std::memmove(outRight, right, sizeof(float) * std::size_t(frames));
}

} // namespace mvtu
