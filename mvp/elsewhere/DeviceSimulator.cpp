/*
 * Filters stereo audio in real time so that it sounds as if played by the chosen device. Each
 * block first goes as a mono mix into an analysis ring, then through the active DeviceChain, and
 * last through a ramped output gain. A second chain keeps the previous device running during a
 * crossfade when the choice changes. Parameters are atomics, read once per block, while filter
 * histories, envelopes and fade state belong to the processing side.
 */
#include "mvp/elsewhere/DeviceSimulator.h"

#include "mvp/kit/Biquad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mvew {

namespace {

double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Direct form I: the section stores its last two inputs and outputs, so it must see every sample
// of one channel in order.
double runSection(Biquad& s, double x)
{
    double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
    // Without this, a decaying tail in silence would sink into subnormal numbers, which can be
    // very slow to compute.
    if (std::abs(y) < 1e-200)
        y = 0.0;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

} // namespace

// Sets coefficients and image settings but leaves filter histories and the envelope alone; callers
// follow it with clearHistory.
void DeviceChain::configure(int d, double rate)
{
    d = std::clamp(d, 0, kDeviceCount - 1);
    device = d;
    const DeviceModel& model = kDeviceModels[std::size_t(d)];
    for (int k = 0; k < model.stageCount; ++k) {
        const FilterStage& st = model.stages[std::size_t(k)];
        mvpkit::BiquadCoeffs c;
        mvpkit::designBiquad(st.type, st.frequency, st.gain, st.q, rate, c);
        // Both channels share coefficients but not history: stage k uses section k for the left
        // and 8 + k for the right.
        for (Biquad* s : { &sections[std::size_t(k)], &sections[std::size_t(8 + k)] }) {
            s->b0 = c.b0;
            s->b1 = c.b1;
            s->b2 = c.b2;
            s->a1 = c.a1;
            s->a2 = c.a2;
        }
    }
    stageCount = model.stageCount;
    mono = model.mono;
    width = model.width;
    limiterCeiling = model.limiterDb < 0.0 ? dbToGain(model.limiterDb) : 0.0;
}

void DeviceChain::clearHistory()
{
    for (Biquad& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
    envelope = 0.0;
}

void DeviceChain::processFrame(float& left, float& right, double attack, double release)
{
    if (mono) {
        left = right = (left + right) * 0.5f;
    } else if (!(width == 1.0)) {
        // Scales only the difference between channels. With width 0.5, left 1 and right 0 give mid
        // 0.5 and side 0.25, hence 0.75 and 0.25.
        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f * float(width);
        left = mid + side;
        right = mid - side;
    }
    double l = left, r = right;
    for (int k = 0; k < stageCount; ++k) {
        l = runSection(sections[std::size_t(k)], l);
        r = runSection(sections[std::size_t(8 + k)], r);
    }
    if (limiterCeiling > 0.0) {
        const double peak = std::max(std::abs(l), std::abs(r));
        // The envelope rises at the attack rate and falls at the release rate, so a sudden peak
        // can pass the ceiling briefly before the gain catches up.
        envelope += (peak - envelope) * (peak > envelope ? attack : release);
        if (envelope > limiterCeiling) {
            // One gain for both channels keeps the stereo balance. An envelope of 1.0 over a
            // ceiling of 0.5 halves both.
            const float g = float(limiterCeiling / envelope);
            l = float(l) * g;
            r = float(r) * g;
        }
    }
    left = float(l);
    right = float(r);
}

DeviceSimulator::DeviceSimulator()
{
    // Defaults must be in place before setSampleRate, because it calls reset, which reads the
    // device and output parameters.
    for (int i = 0; i < kParamCount; ++i)
        parameters[std::size_t(i)].store(kParamRows[std::size_t(i)].defaultValue, std::memory_order_relaxed);
    for (auto& v : analysisRing)
        v.store(0.f, std::memory_order_relaxed);
    setSampleRate(48000.0);
}

void DeviceSimulator::setSampleRate(double rate)
{
    // Written as a negation so that NaN is replaced as well as zero and negative rates.
    if (!(rate > 0.0))
        rate = 48000.0;
    sampleRate = rate;
    // Time constants of 0.8 ms and 120 ms: at 48000 Hz the attack covers 38.4 samples, giving a
    // coefficient of about 0.026.
    attackCoefficient = 1.0 - std::exp(-1.0 / (rate * 0.0008));
    releaseCoefficient = 1.0 - std::exp(-1.0 / (rate * 0.12));
    // 30 ms, about 1440 frames at 48000 Hz; the minimum of 1 keeps the fade's division valid.
    fadeLength = std::max(1, int(rate * 0.03));
    reset();
}

void DeviceSimulator::reset()
{
    activeChain = 0;
    const int device = std::clamp(int(std::lround(parameter(ParamDevice))), 0, kDeviceCount - 1);
    // Both chains get the same device, so playback restarts without a fade.
    for (DeviceChain& c : chains) {
        c.configure(device, sampleRate);
        c.clearHistory();
    }
    fadeRemaining = 0;
    currentDevice.store(device, std::memory_order_relaxed);
    gain = dbToGain(parameter(ParamOutput));
}

void DeviceSimulator::setParameter(int index, float value)
{
    if (index < 0 || index >= kParamCount)
        return;
    const ParamRow& row = kParamRows[std::size_t(index)];
    if (!std::isfinite(value))
        value = row.defaultValue; // a NaN would slip past the clamp
    value = std::clamp(value, row.min, row.max);
    if (row.stepped)
        value = std::round(value);
    parameters[std::size_t(index)].store(value, std::memory_order_relaxed);
}

float DeviceSimulator::parameter(int index) const
{
    if (index < 0 || index >= kParamCount)
        return 0.f;
    return parameters[std::size_t(index)].load(std::memory_order_relaxed);
}

int DeviceSimulator::chosenDevice() const
{
    const int d = deviceOverride >= 0 ? deviceOverride : int(std::lround(parameter(ParamDevice)));
    return std::clamp(d, 0, kDeviceCount - 1);
}

// Output may be the same buffers as input, left to left and right to right, since each frame is
// read before it is written. A null right input reuses the left, and a null right output is
// skipped.
void DeviceSimulator::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
                              bool passThrough)
{
    if (frames <= 0 || !inLeft || !outLeft)
        return;
    if (!inRight)
        inRight = inLeft;
    const std::uint64_t pos = writePosition.load(std::memory_order_relaxed);
    // The mask wraps the index only while kRingSize is a power of two.
    for (int i = 0; i < frames; ++i)
        analysisRing[std::size_t((pos + std::uint64_t(i)) & (kRingSize - 1))].store((inLeft[i] + inRight[i]) * 0.5f,
                                                                                    std::memory_order_relaxed);
    writePosition.store(pos + std::uint64_t(frames), std::memory_order_relaxed);
    blockCounter.fetch_add(1, std::memory_order_relaxed);

    // Returns before the chains run, so their histories, any fade and the gain stay frozen until
    // processing resumes.
    if (passThrough) {
        if (outLeft != inLeft)
            std::memmove(outLeft, inLeft, sizeof(float) * std::size_t(frames));
        if (outRight && outRight != inRight)
            std::memmove(outRight, inRight, sizeof(float) * std::size_t(frames));
        return;
    }

    const int device = chosenDevice();
    if (device != chains[std::size_t(activeChain)].device) {
        // The idle chain takes the new device with empty histories, then becomes active; the old
        // one keeps its state and fades out.
        DeviceChain& next = chains[std::size_t(1 - activeChain)];
        next.configure(device, sampleRate);
        next.clearHistory();
        fadeRemaining = fadeLength;
        activeChain = 1 - activeChain;
        currentDevice.store(device, std::memory_order_relaxed);
    }

    const double target = dbToGain(parameter(ParamOutput));
    // Spreads a gain change over the block to avoid a step: from 0.5 to 1.0 in 4 frames adds 0.125
    // each, starting at 0.625.
    const double step = (target - gain) / frames;
    DeviceChain& active = chains[std::size_t(activeChain)];
    DeviceChain& other = chains[std::size_t(1 - activeChain)];
    for (int i = 0; i < frames; ++i) {
        float l = inLeft[i], r = inRight[i];
        active.processFrame(l, r, attackCoefficient, releaseCoefficient);
        if (fadeRemaining > 0) {
            float ol = inLeft[i], orr = inRight[i];
            other.processFrame(ol, orr, attackCoefficient, releaseCoefficient);
            // Runs from 0, all old device, towards 1: with 720 of 1440 frames left, both count
            // half.
            const float f = 1.f - float(fadeRemaining) / float(fadeLength);
            --fadeRemaining;
            l = ol + (l - ol) * f;
            r = orr + (r - orr) * f;
        }
        gain += step;
        outLeft[i] = float(l * gain);
        if (outRight)
            outRight[i] = float(r * gain);
    }
    // Drops the rounding error gathered by the repeated additions.
    gain = target;
}

} // namespace mvew
