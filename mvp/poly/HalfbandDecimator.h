#pragma once
/*
 * HalfbandDecimator: a Kaiser-windowed half-band low-pass that halves the
 * sample rate. Only the non-zero taps run. Designed (and allocated) at
 * prepare; decimate never allocates. Audio thread.
 */

#include <cstdint>
#include <vector>

namespace mpoly {

class HalfbandDecimator {
public:
    /** Designs the filter: taps is made odd and at least 3; attenuation in dB. */
    void design(int taps, double attenuationDb);
    void clear();

    /** Reads 2n samples from in, writes n to out (out may alias in). */
    void decimate(const float* in, float* out, int n);

    int tapCount() const { return tapCount_; }
    const std::vector<float>& coefficients() const { return coefficients_; }
    /** Delay in output samples: (taps - 1) / 4. */
    int latency() const { return (tapCount_ - 1) / 4; }

    /** The Kaiser window's beta for a stop-band attenuation in dB. */
    static double kaiserBeta(double attenuationDb);

private:
    struct Tap {
        float coefficient;
        int index;
    };
    int tapCount_ = 0;
    std::vector<float> coefficients_;
    std::vector<Tap> taps_;
    std::vector<float> history_;
    int mask_ = 0;
    int write_ = 0;
};

} // namespace mpoly
