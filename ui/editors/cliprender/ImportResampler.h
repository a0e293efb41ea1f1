#pragma once
// The import converter: a rational polyphase FIR designed for the exact rate
// ratio (reduced by the greatest common divisor), with an AVX kernel for the
// interior when the processor and the system offer it. Ratios that need more
// than 2048 phases fall back to the wide windowed-sinc resampler.

#include <cstdint>
#include <vector>

struct PolyphaseFilter {
    std::int64_t up = 0;            // L = output rate / gcd
    std::int64_t down = 0;          // M = input rate / gcd
    std::int32_t halfTaps = 0;      // H
    std::int32_t taps = 0;          // 2H
    std::vector<float> coefficients; // L rows of 2H taps; empty = no filter

    bool empty() const { return coefficients.empty(); }

    /** The filter for that pair of rates; empty when a rate is not positive or L > 2048. [[ any_thread ]] */
    static PolyphaseFilter design(int inputRate, int outputRate);

    /** Output samples [start, end), sample i written at output[i - start]. [[ any_thread ]] */
    void process(const float* input, int inputFrames, float* output, int start, int end) const;
};

/** Converts one channel completely (polyphase, or the wide sinc fallback). [[ any_thread ]] */
void resampleForImport(const float* input, int inputFrames, int inputRate, float* output, int outputFrames,
                       int outputRate);

/** Which interior kernel process() uses: the processor's best, or one forced (tests, benchmarks). */
enum class PolyphaseKernel { Auto, Scalar, Avx };
void setPolyphaseKernel(PolyphaseKernel kernel);
/** True when the processor reports AVX and the system saves the YMM state (tested once). */
bool polyphaseAvxAvailable();
