#pragma once
// Small sound helpers shared by the MorvPoly engine's parts. Audio thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace mpoly {

/** One step of a 32-bit xorshift generator; returns a value in -1..1. */
inline float xorshiftDraw(std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return float(std::int32_t(x)) * (1.0f / 2147483648.0f);
}

/** Recursive filter states below 1e-25 become 0 so tails never go denormal. */
inline float flushTiny(float v)
{
    return std::fabs(v) < 1e-25f ? 0.f : v;
}

/** One-pole low-pass coefficient for f Hz (at least 1 Hz) at rate, 0..0.9999. */
inline float onePoleCoefficient(double f, double rate)
{
    if (!(rate > 0))
        rate = 48000.0;
    const double c = std::exp(-2.0 * std::numbers::pi * std::max(f, 1.0) / rate);
    return float(std::clamp(c, 0.0, 0.9999));
}

} // namespace mpoly
