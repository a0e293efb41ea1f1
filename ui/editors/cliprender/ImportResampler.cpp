/*
 * Converts one channel between sample rates. resampleForImport designs a filter table with one row
 * of taps per output phase and hands it to process, or uses the wide sinc resampler when there is
 * no table or the input is very short. process computes edge outputs one by one and leaves the
 * interior to the AVX kernel where allowed; a process-wide atomic setting can force the scalar
 * loop.
 */
#include "ui/editors/cliprender/ImportResampler.h"

#include "ui/editors/cliprender/SincResampler.h"

#include "platform/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVELLAN_X86 1
#endif

namespace {

std::atomic<int> forcedKernel { int(PolyphaseKernel::Auto) };

#if MORVELLAN_X86
// Four consecutive outputs per step, 8 taps wide, no fused multiply-add so the
// sums match the scalar loop up to their order.
__attribute__((target("avx"))) std::int64_t avxInterior(const PolyphaseFilter& f, const float* input,
                                                        int inputFrames, float* output, int start, int end,
                                                        std::int64_t first)
{
    const std::int64_t L = f.up, M = f.down;
    const int H = f.halfTaps, T = f.taps;
    const int vec = T / 8 * 8;
    std::int64_t i = first;
    for (; i + 3 < end; i += 4) {
        // Input positions never decrease with i, so checking the last of the four covers the upper
        // bound for all. The lower bound is the caller's duty: first must already have its taps at
        // 0 or later.
        const std::int64_t lastBase = (M * (i + 3)) / L;
        if (lastBase + H > inputFrames - 1)
            break;
        for (int u = 0; u < 4; ++u) {
            const std::int64_t n = i + u;
            const std::int64_t base = (M * n) / L;
            const std::int64_t phase = (M * n) % L;
            const float* taps = f.coefficients.data() + phase * T;
            const float* x = input + (base - H + 1);
            __m256 acc = _mm256_setzero_ps();
            for (int j = 0; j < vec; j += 8)
                acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(taps + j), _mm256_loadu_ps(x + j)));
            alignas(32) float lanes[8];
            _mm256_store_ps(lanes, acc);
            float s = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
            for (int j = vec; j < T; ++j)
                s += taps[j] * x[j];
            output[n - start] = s;
        }
    }
    return i;
}
#endif

bool useAvx()
{
    // Forcing Avx still passes the processor test, so only Scalar changes the outcome.
    const int k = forcedKernel.load(std::memory_order_relaxed);
    if (k == int(PolyphaseKernel::Scalar))
        return false;
    return polyphaseAvxAvailable();
}

} // namespace

bool polyphaseAvxAvailable()
{
    static const bool available = platform::cpuHasAvx();
    return available;
}

void setPolyphaseKernel(PolyphaseKernel kernel) { forcedKernel.store(int(kernel), std::memory_order_relaxed); }

PolyphaseFilter PolyphaseFilter::design(int inputRate, int outputRate)
{
    PolyphaseFilter f;
    if (inputRate <= 0 || outputRate <= 0)
        return f;
    const std::int64_t g = std::gcd(std::int64_t(outputRate), std::int64_t(inputRate));
    const std::int64_t L = outputRate / g;
    if (L > 2048)
        return f;
    const std::int64_t M = inputRate / g;
    // When the rate goes down, the cutoff drops below the new Nyquist frequency and the filter
    // widens to match. 48000 to 44100 gives L 147, M 160, c about 0.896, H 54 and 108 taps; 44100
    // to 48000 keeps c at 1 and has 96 taps.
    const double c = M > L ? 0.975 * double(L) / double(M) : 1.0;
    const int H = int(std::ceil(48.0 / c));
    f.up = L;
    f.down = M;
    f.halfTaps = H;
    f.taps = 2 * H;
    f.coefficients.resize(std::size_t(L) * std::size_t(2 * H));
    std::vector<double> row(static_cast<std::size_t>(2 * H));
    for (std::int64_t p = 0; p < L; ++p) {
        double sum = 0.0;
        for (int j = 0; j < 2 * H; ++j) {
            const double x = std::fabs((j - H + 1 - double(p) / double(L)) * c);
            const double s = x < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double h = s * sincdetail::kaiser(x, 48.0);
            row[std::size_t(j)] = h;
            sum += h;
        }
        float* out = f.coefficients.data() + p * 2 * H;
        // Dividing by the sum gives each phase unit gain; otherwise a constant input would ripple
        // from one output to the next.
        for (int j = 0; j < 2 * H; ++j)
            out[j] = float(sum != 0.0 ? row[std::size_t(j)] / sum : row[std::size_t(j)]);
    }
    return f;
}

void PolyphaseFilter::process(const float* input, int inputFrames, float* output, int start, int end) const
{
    if (empty() || inputFrames < 4 || start >= end)
        return;
    const std::int64_t L = up, M = down;
    const int H = halfTaps, T = taps;

    // The vector kernel's run starts at the first output whose taps begin at 0 or later.
    std::int64_t avxFrom = end, avxTo = end;
#if MORVELLAN_X86
    if (useAvx()) {
        std::int64_t first = start;
        // From 44100 to 48000 H is 48, so the base must reach 47: the first such output is 52, as
        // 147 * 52 / 160 = 47.
        while (first < end && (M * first) / L - H + 1 < 0)
            ++first;
        avxFrom = first;
        avxTo = avxInterior(*this, input, inputFrames, output, start, end, first);
    }
#endif
    for (std::int64_t i = start; i < end; ++i) {
        // The second test matters when the kernel computed nothing: avxTo then equals avxFrom, and
        // jumping to avxTo - 1 would repeat this index forever.
        if (i == avxFrom && avxTo > avxFrom) {
            i = avxTo - 1; // computed by the vector kernel
            continue;
        }
        // The quotient is the input frame at or before output i, the remainder picks the row: with
        // L 160 and M 147, output 10 has base 9 and phase 30.
        const std::int64_t base = (M * i) / L;
        const std::int64_t phase = (M * i) % L;
        const float* row = coefficients.data() + phase * T;
        const std::int64_t lo = base - H + 1;
        if (lo >= 0 && base + H <= inputFrames - 1) {
            const float* x = input + lo;
            float s = 0.0f;
            for (int j = 0; j < T; ++j)
                s += row[j] * x[j];
            output[i - start] = s;
        } else {
            // Near the edges the taps outside the input are skipped and the sum is divided by the
            // weight used, so the level holds up to the border. With almost no weight left the
            // output is 0.
            double acc = 0.0, wsum = 0.0;
            for (int j = 0; j < T; ++j) {
                const std::int64_t k = lo + j;
                if (k < 0 || k > inputFrames - 1)
                    continue;
                acc += double(row[j]) * input[k];
                wsum += row[j];
            }
            output[i - start] = std::fabs(wsum) > 1e-9 ? float(acc / wsum) : 0.0f;
        }
    }
}

void resampleForImport(const float* input, int inputFrames, int inputRate, float* output, int outputFrames,
                       int outputRate)
{
    if (inputFrames <= 0 || outputFrames <= 0)
        return;
    const PolyphaseFilter f = PolyphaseFilter::design(inputRate, outputRate);
    // process returns without writing for an empty filter or fewer than 4 frames, so both cases
    // must take the other branch.
    if (!f.empty() && inputFrames >= 4)
        f.process(input, inputFrames, output, 0, outputFrames);
    else
        tapeResampleWide(input, inputFrames, output, outputFrames, 0.975, 0, outputFrames);
}
