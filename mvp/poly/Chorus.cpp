/*
 * Adds the chorus to a stereo block in place. prepare sizes the line for the sample rate and must
 * run before process; setMode only picks rates and delay limits, so it can come before or after.
 * For each frame, process moves the wet fade, writes the mono sum and some noise into the line,
 * moves the LFO and reads two taps back through readDelay and the low-passes. The line, filter
 * states, phase and fade carry over from block to block.
 */
#include "mvp/poly/Chorus.h"

#include "mvp/poly/PolyDsp.h"

#include <algorithm>
#include <cmath>

namespace mpoly {

void ChorusState::prepare(double rate)
{
    sampleRate = rate;
    // At 48 kHz this is 576 + 8 = 584 samples, while the longest delay, 5.59 ms, needs about 269.
    length = std::max(std::int32_t(std::ceil(0.012 * rate)) + 8, 4);
    line.assign(std::size_t(length), 0.f);
    write = 0;
    const float c = onePoleCoefficient(7800.0, rate);
    leftA.coefficient = leftB.coefficient = rightA.coefficient = rightB.coefficient = c;
    wetStep = float(1.0 / (0.02 * rate));
    reset();
}

void ChorusState::reset()
{
    std::fill(line.begin(), line.end(), 0.f);
    write = 0;
    leftA.state = leftB.state = rightA.state = rightB.state = 0.f;
    lfoPhase = 0.f;
    // Jumps straight to the target, so no fade is heard after a reset.
    wet = wetTarget;
    rng = 0x2468ACE1u;
}

void ChorusState::setMode(int m)
{
    mode = m;
    switch (m) {
    case 1: lfoRate = 0.378f; shortestMs = 1.27f; longestMs = 5.5f; inPhase = false; break;
    case 2: lfoRate = 0.744f; shortestMs = 1.3f; longestMs = 5.59f; inPhase = false; break;
    default: lfoRate = 8.f; shortestMs = 3.14f; longestMs = 5.41f; inPhase = true; break;
    }
}

namespace {

// Four-point Catmull-Rom read d samples back (delay 0 = the newest sample).
inline float readDelay(const float* line, int length, int write, float d)
{
    // Keeps all four points inside the line: at 1 the newest is delay 0, at length - 3 the oldest
    // is length - 1. The length must be at least 4 for these limits to be in order.
    d = std::clamp(d, 1.f, float(length - 3));
    const int i = int(d);
    const float f = d - float(i);
    auto at = [&](int delay) {
        int p = write - 1 - delay;
        while (p < 0)
            p += length;
        return line[p];
    };
    const float x0 = at(i - 1), x1 = at(i), x2 = at(i + 1), x3 = at(i + 2);
    return x1 + f * (0.5f * (x2 - x0) + f * (x0 - 2.5f * x1 + 2.f * x2 - 0.5f * x3 + f * (1.5f * (x1 - x2) + 0.5f * (x3 - x0))));
}

inline float lowpass(ChorusState::Lowpass& lp, float x)
{
    lp.state = flushTiny(x + (lp.state - x) * lp.coefficient);
    return lp.state;
}

} // namespace

void ChorusState::process(float* left, float* right, int n)
{
    const float msToSamples = float(sampleRate / 1000.0);
    const float centre = (shortestMs + longestMs) * 0.5f * msToSamples;
    const float halfSpan = (longestMs - shortestMs) * 0.5f * msToSamples;
    const float phaseStep = float(double(lfoRate) / sampleRate);
    float* buf = line.data();
    for (int i = 0; i < n; ++i) {
        // The min and max make the fade land exactly on its target; running() needs wet to reach
        // exactly 0.
        if (wet < wetTarget)
            wet = std::min(wetTarget, wet + wetStep);
        else if (wet > wetTarget)
            wet = std::max(wetTarget, wet - wetStep);
        const float L = left[i], R = right[i];
        const float r = xorshiftDraw(rng);
        buf[write] = r * noiseAmount * 0.00112f + (L + R) * 0.5f;
        if (++write >= length)
            write = 0;
        lfoPhase += phaseStep;
        if (lfoPhase >= 1.f)
            lfoPhase -= 1.f;
        // A triangle: phase 0 gives 1, 0.5 gives -1. In mode 1 at phase 0 the left delay is 5.5 ms
        // and the right 1.27 ms.
        const float t = std::fabs(lfoPhase - 0.5f) * 4.f - 1.f;
        const float depth = halfSpan * t;
        const float dl = centre + depth;
        const float dr = inPhase ? centre + depth : centre - depth;
        const float tapL = lowpass(leftB, lowpass(leftA, readDelay(buf, length, write, dl)));
        const float tapR = lowpass(rightB, lowpass(rightA, readDelay(buf, length, write, dr)));
        // A wet of 0 leaves the input unchanged; a wet of 1 gives 0.62 of the dry and delayed sum.
        left[i] = ((tapL + L) * 0.62f - L) * wet + L;
        right[i] = ((tapR + R) * 0.62f - R) * wet + R;
    }
}

} // namespace mpoly
