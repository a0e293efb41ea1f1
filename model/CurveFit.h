#pragma once
// Closest kind-and-bend fade to the fade curves of other programs: a golden-section
// least-squares search over the bend (-1..1) of fades::curveGain.

#include <cstdint>

namespace fades {

/** Best bend of `kind` for the S-curve family t + s t (1 - t), t = x^2 (3 - 2x).
    `rmsError`, when given, receives the root-mean-square difference at that bend. */
float fitSCurve(std::int32_t kind, double s, float* rmsError = nullptr);

/** Best bend of `kind` for the logarithmic family log1p(k x) / log1p(k). */
float fitLogCurve(std::int32_t kind, double k, float* rmsError = nullptr);

/** Mean squared difference over x = i/64, i = 1..63. */
double sCurveFitError(std::int32_t kind, double s, float bend);
double logCurveFitError(std::int32_t kind, double k, float bend);

} // namespace fades
