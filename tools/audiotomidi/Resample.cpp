/*
 * Changes the sample rate with a table-driven windowed sinc and removes low frequencies with a
 * high-pass run in both directions. The resampler computes each output directly from the input,
 * which lets it divide the work among threads without changing the result. The high-pass extends
 * the signal at both ends, filters forwards and then backwards, and cuts the extension off again.
 */
#include "tools/audiotomidi/Transcription.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

namespace a2m {

// Sums the power series, deriving each term from the previous one by the factor (x / 2k) squared.
// For x = 2 the terms are 1, 1, 0.25, 0.028 and so on, towards 2.2796. It stops once a term no
// longer matters relative to the sum, or after 49 terms.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 49; ++k) {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

namespace {

constexpr int kSteps = 512;
constexpr int kCrossings = 32;
constexpr int kTable = kSteps * kCrossings + 2; // 16386

// One side of a symmetric Kaiser-windowed sinc, with 512 steps per zero crossing. The last two
// entries stay zero so that interpolation at the very edge can read m + 1. The static is built
// once, on first use.
const std::vector<float>& sincTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kTable, 0.0f);
        const double i0beta = besselI0(9.0);
        for (int i = 0; i < kTable - 2; ++i) {
            const double x = double(i) / kSteps;
            const double r = x / kCrossings;
            const double w = r < 1.0 ? besselI0(9.0 * std::sqrt(1.0 - r * r)) / i0beta : 0.0;
            const double s = i == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            t[std::size_t(i)] = float(s * w);
        }
        return t;
    }();
    return table;
}

} // namespace

std::vector<float> resample(const float* samples, std::int64_t count, double fromRate, double toRate, int threads)
{
    if (count <= 0 || !samples)
        return {};
    if (std::fabs(fromRate - toRate) < 1e-9)
        return std::vector<float>(samples, samples + count);
    const double r = toRate / fromRate;
    const double want = std::floor(double(count) * r);
    // Written as a negation so that NaN is rejected too; the upper limit keeps the conversion to
    // 64 bits in range.
    if (!(want > 0.0) || want >= 9.2e18)
        return {};
    const std::int64_t outCount = std::int64_t(want);
    const std::vector<float>& table = sincTable();
    // When reducing the rate, the kernel is stretched to cut off below the new Nyquist frequency.
    // From 44100 to 22050, r is 0.5, g is 0.485 and h is about 66 input samples to each side.
    const double g = std::min(r, 1.0) * 0.97;
    const double h = kCrossings / g;
    std::vector<float> out(static_cast<std::size_t>(outCount));
    auto range = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i < to; ++i) {
            const double t = double(i) / r;
            const std::int64_t j0 = std::max<std::int64_t>(0, std::int64_t(std::ceil(t - h)));
            const std::int64_t j1 = std::min<std::int64_t>(count - 1, std::int64_t(std::floor(t + h)));
            double sum = 0.0;
            for (std::int64_t j = j0; j <= j1; ++j) {
                const double v = std::fabs(double(j) - t) * g * kSteps;
                const std::int64_t m = std::int64_t(v);
                // Rounding can push a distance at the edge past the table; such samples contribute
                // nothing.
                if (m + 1 < kTable) {
                    const double a = table[std::size_t(m)], b = table[std::size_t(m + 1)];
                    sum += (a + (b - a) * (v - double(m))) * double(samples[j]);
                }
            }
            // A stretched kernel sums to about 1 / g, so this factor brings the level back to that
            // of the input.
            out[std::size_t(i)] = float(sum * g);
        }
    };
    // Outputs are independent, so a long buffer is split over worker threads;
    // a thread that cannot start leaves its share to the calling thread.
    const std::int64_t parts = std::min<std::int64_t>(std::max(1, threads), std::max<std::int64_t>(1, outCount / 65536));
    std::vector<std::thread> workers;
    std::vector<std::pair<std::int64_t, std::int64_t>> leftovers;
    for (std::int64_t p = 1; p < parts; ++p) {
        const std::int64_t from = outCount * p / parts, to = outCount * (p + 1) / parts;
        try {
            workers.emplace_back(range, from, to);
        } catch (const std::system_error&) {
            leftovers.emplace_back(from, to);
        }
    }
    range(0, outCount / parts);
    for (const auto& [from, to] : leftovers)
        range(from, to);
    // The workers write into out and read locals by reference, so they must finish before the
    // function returns.
    for (std::thread& w : workers)
        w.join();
    return out;
}

// Runs two second-order high-pass sections in series, each starting from zero state on every call.
// Their b coefficients sum to zero, so a constant input settles to silence.
void biquadPass(std::vector<double>& buffer, double cutoff, double sampleRate, bool forwards)
{
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    };
    const double w0 = 2.0 * M_PI * cutoff / sampleRate;
    const double cw = std::cos(w0), sw = std::sin(w0);
    auto make = [&](double d) {
        const double alpha = sw / d, a0 = 1.0 + alpha;
        Section s;
        s.b0 = (1.0 + cw) / 2.0 / a0;
        s.b1 = -(1.0 + cw) / a0;
        s.b2 = s.b0;
        s.a1 = -2.0 * cw / a0;
        s.a2 = (1.0 - alpha) / a0;
        return s;
    };
    Section sections[2] = { make(1.082392200292394), make(2.613125929752753) };
    auto step = [&](double x) {
        for (Section& s : sections) {
            const double y = s.b0 * x + s.z1;
            // z1 takes the old z2, so it has to be updated first.
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    };
    if (forwards)
        for (double& v : buffer)
            v = step(v);
    else
        for (std::size_t i = buffer.size(); i-- > 0;)
            buffer[i] = step(buffer[i]);
}

std::vector<float> highPass(const std::vector<float>& samples, double cutoff, double sampleRate)
{
    const std::size_t n = samples.size();
    if (n < 4)
        return samples;
    // The reflection reads up to p samples beyond an end sample, so p may not exceed n - 2 for
    // short input.
    const std::size_t p = n <= 4098 ? n - 2 : 4096;
    std::vector<double> buffer(n + 2 * p);
    // Mirrors the signal through its first sample, point-symmetrically, so level and slope
    // continue across the edge and the filter's start-up falls into the padding.
    for (std::size_t i = 0; i < p; ++i)
        buffer[i] = 2.0 * samples[0] - samples[p - i];
    for (std::size_t i = 0; i < n; ++i)
        buffer[p + i] = samples[i];
    for (std::size_t k = 0; k < p; ++k)
        buffer[p + n + k] = 2.0 * samples[n - 1] - samples[n - 2 - k];
    biquadPass(buffer, cutoff, sampleRate, true);
    // The backward pass cancels the phase shift of the forward one, so attacks keep their position
    // in time.
    biquadPass(buffer, cutoff, sampleRate, false);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = float(buffer[p + i]);
    return out;
}

} // namespace a2m
