/*
 * Finds the bend with which a fade curve of a given kind comes closest to an S-shaped or
 * logarithmic target. The fit functions run goldenSearch over the bend from -1 to 1, using the
 * public error functions as the measure, so a reported RMS error is the root of what those return
 * for the same bend.
 */
#include "model/CurveFit.h"

#include "model/Curves.h"

#include <cmath>

namespace {

// Samples x from 1/64 to 63/64; both targets are 0 at 0 and 1 at 1 whatever their parameter.
constexpr int kPoints = 63;

template <class Target>
double fitError(std::int32_t kind, float bend, Target target)
{
    double sum = 0.0;
    for (int i = 1; i <= kPoints; ++i) {
        const double x = i / 64.0;
        const double d = double(fades::curveGain(kind, float(x), bend)) - double(float(target(x)));
        sum += d * d;
    }
    return sum / kPoints;
}

double sTarget(double s, double x)
{
    // Smoothstep plus a bulge that vanishes at both ends: at x = 0.5 the result is 0.5 + s / 4.
    const double t = x * x * (3.0 - 2.0 * x);
    return t + s * t * (1.0 - t);
}

// log1p(k x) / log1p(k) tends to x as k goes to 0; k <= -1 has no curve, and is
// taken as that straight line too rather than feeding NaN into the search.
double logTarget(double k, double x)
{
    if (!std::isfinite(k) || k <= -1.0 || std::fabs(k) < 1e-12)
        return x;
    // For k = 3 and x = 1/3 this is ln 2 / ln 4 = 0.5.
    return std::log1p(k * x) / std::log1p(k);
}

template <class Error>
float goldenSearch(Error error, float* rmsError)
{
    constexpr double r = 0.618034;
    double lo = -1.0, hi = 1.0;
    double x1 = -0.23606801, x2 = 0.23606801;
    double e1 = error(float(x1)), e2 = error(float(x2));
    // Assumes a single minimum. Each step keeps 0.618 of the interval and reuses one of the two
    // errors, so 60 steps shrink it far below float precision. A tie keeps the upper part.
    for (int i = 0; i < 60; ++i) {
        if (e2 > e1) {
            hi = x2;
            x2 = x1;
            e2 = e1;
            x1 = hi - r * (hi - lo);
            e1 = error(float(x1));
        } else {
            lo = x1;
            x1 = x2;
            e1 = e2;
            x2 = lo + r * (hi - lo);
            e2 = error(float(x2));
        }
    }
    float bend = float((lo + hi) / 2.0);
    if (std::fabs(bend) < 0.001f)
        bend = 0.0f;
    // Evaluated after the snap to 0, so the error belongs to the bend returned.
    if (rmsError)
        *rmsError = float(std::sqrt(error(bend)));
    return bend;
}

} // namespace

double fades::sCurveFitError(std::int32_t kind, double s, float bend)
{
    return fitError(kind, bend, [s](double x) { return sTarget(s, x); });
}

double fades::logCurveFitError(std::int32_t kind, double k, float bend)
{
    return fitError(kind, bend, [k](double x) { return logTarget(k, x); });
}

float fades::fitSCurve(std::int32_t kind, double s, float* rmsError)
{
    return goldenSearch([&](float b) { return sCurveFitError(kind, s, b); }, rmsError);
}

float fades::fitLogCurve(std::int32_t kind, double k, float* rmsError)
{
    return goldenSearch([&](float b) { return logCurveFitError(kind, k, b); }, rmsError);
}
