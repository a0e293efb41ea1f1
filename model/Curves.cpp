#include "model/Curves.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared exponential bend; T is float for fades and double for automation.
// The ends come first, so every shape gives exactly 0 and 1 there; a NaN
// position counts as the start and a NaN bend as no bend.
template <class T>
T bendPosition(T t, T b)
{
    if (!(t > T(0)))
        return T(0);
    if (t >= T(1))
        return T(1);
    const T mag = std::fabs(b);
    if (!(mag > T(1e-4)))
        return t;
    const T k = std::min(mag, T(1)) * T(-13.81);
    const T d = std::exp(k);
    if (b > T(0))
        return (T(1) - std::exp(k * t)) / (T(1) - d);
    return T(1) - (T(1) - std::exp(k * (T(1) - t))) / (T(1) - d);
}

} // namespace

float fades::curveGain(std::int32_t kind, float t, float bend)
{
    const float x = bendPosition<float>(t, bend);
    switch (kind) {
    case EqualPower:
        return std::sqrt(x);
    case Exponential:
        return x * x;
    case Logarithmic:
        return 1.0f - (1.0f - x) * (1.0f - x);
    case SCurve:
        return (3.0f - 2.0f * x) * x * x;
    default:
        return x;
    }
}

double automationCurveShape(double t, double tension)
{
    return bendPosition<double>(t, tension);
}

double AutomationSegment::valueAt(double x) const
{
    const double e = endTime > startTime ? (x - startTime) / (endTime - startTime) : 1.0;
    if (shape == 0)
        return startValue + (endValue - startValue) * automationCurveShape(e, tension);
    double h;
    if (e <= 0.0)
        h = 0.0;
    else if (e >= 1.0)
        h = 1.0;
    else if (shape == 1)
        h = 0.0;
    else if (shape == 2)
        h = 3.0 * (1.0 - e) * (1.0 - e) * e * handle1 + 3.0 * (1.0 - e) * e * e * handle2 + e * e * e;
    else
        h = automationCurveShape(e, tension);
    return std::clamp(startValue + (endValue - startValue) * h, 0.0, 1.0);
}
