#pragma once
// One direct-form-I biquad section in double precision. Threads: [[ any_thread ]].

namespace a2ie {

struct Biquad {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /** Filters one sample; results below 1e-200 in magnitude flush to 0. [[ audio_thread ]] */
    float process(float x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        if (y < 1e-200 && y > -1e-200)
            y = 0.0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
    void reset() { x1 = x2 = y1 = y2 = 0.0; }
    /** The standard low-pass section at cutoff fc (Hz) and quality q for rate; all zero when degenerate. */
    void setLowPass(double fc, double q, double rate);
};

using BiquadSection = Biquad;

} // namespace a2ie
