/*
 * Computes low-pass biquad coefficients, divided through by norm so that process() needs no
 * division.
 */
#include "engine/dsp/Biquad.h"

#include <cmath>
#include <numbers>

namespace a2ie {

void Biquad::setLowPass(double fc, double q, double rate)
{
    const double w = 2.0 * std::numbers::pi * fc / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double norm = 1.0 + alpha;
    if (std::fabs(norm) < 1e-18) {
        b0 = b1 = b2 = a1 = a2 = 0.0;
        return;
    }
    // The gain at 0 Hz comes out as exactly 1; filter history is left alone.
    const double c = std::cos(w);
    b0 = (1.0 - c) / 2.0 / norm;
    b1 = (1.0 - c) / norm;
    b2 = b0;
    a1 = -2.0 * c / norm;
    a2 = (1.0 - alpha) / norm;
}

} // namespace a2ie
