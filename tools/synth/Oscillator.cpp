/*
 * Renders a stereo wavetable oscillator with detuned unison copies, phase modulation and a set of
 * phase or level warps. prepare comes first; the setters then write targets, and render ramps
 * frequency, position and warp amount from the previous block's values to these targets before
 * making them the new previous ones. Without a warp the table is read once per output sample. With
 * one, the block is cut into pieces that are rendered at twice the rate into two streams and
 * brought down by a lowpass chain whose history lives in decimator. The warp code has an AVX2 form
 * and a scalar form that share phases and filter state, so either can take over between pieces.
 */
#include "tools/synth/Oscillator.h"

#include "platform/CpuFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mvsynth {

namespace {

constexpr double kPi = std::numbers::pi;

// floor without the library call (phases stay far inside the int64 range).
inline double fastFloor(double x)
{
    // The cast truncates towards zero, so a negative fraction lands one too high: -0.3 becomes 0,
    // which is above x, and is corrected to -1.
    const double t = double(std::int64_t(x));
    return t > x ? t - 1.0 : t;
}

// A tiny negative p such as -1e-20 rounds to exactly 1.0 here, not just below it, so the table
// readers mask their indices instead of relying on p < 1.
inline double wrap01(double p) { return p - fastFloor(p); }

// Reads one level of one frame at phase p with a Catmull-Rom cubic over the four samples around N
// * p. The curve passes through the samples: u = 0 gives y1 and u = 1 would give y2.
inline float readLevel(const Wavetable& t, int level, int frame, double p)
{
    const int N = t.levelLength[level];
    const float* y = t.frame(level, frame);
    const double x = N * p;
    const int j = int(x);
    const float u = float(x - j);
    // Works as a modulo only while the level length is a power of two. It also makes the
    // neighbours of the first and last sample wrap round the cycle: j = 0 takes y0 from index N -
    // 1.
    const int mask = N - 1;
    const float y0 = y[(j - 1) & mask];
    const float y1 = y[j & mask];
    const float y2 = y[(j + 1) & mask];
    const float y3 = y[(j + 2) & mask];
    return y1 + u * (0.5f * (y2 - y0) + u * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + u * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
}

// One biquad step in direct form I. The coefficients are already divided by a0, and the section
// keeps its last two inputs and outputs. decimatePairs repeats this arithmetic in the same order,
// so a change here has to be made there too.
inline double runSection(Oscillator::Section& s, double x)
{
    // The part of the sum known before x arrives first: a shorter chain per sample.
    double y = s.b0 * x + (s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2);
    // A decaying tail would otherwise run into denormal numbers, which are slow on many processors
    // and would keep circulating through y1 and y2.
    if (std::fabs(y) < 1e-200)
        y = 0.0;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// How many levels to move up so that the warped read stays band-limited. m is the steepest slope
// of the warped phase, and each doubling of it costs four levels: sync at amount 1 runs 8 times as
// fast, giving 4 * log2(8) = 12. Modes that do not speed the phase up in this way return 0. The
// slopes must match the formulas in warpPhase and warpPhases.
float warpLevelOffset(int mode, float amount)
{
    double m = 1.0;
    if (mode == 1)
        m = 1.0 + 7.0 * amount;
    else if (mode == 2)
        m = 1.0 + 3.0 * amount;
    else if (mode == 3)
        m = 0.5 / (0.5 - 0.45 * amount);
    return float(4.0 * std::log2(m));
}

} // namespace

void Oscillator::prepare(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    // The decimator runs on the doubled stream, so its design rate is twice the output rate. At
    // 48000 the cutoff is 20160 Hz at a design rate of 96000, below the 24000 Hz where folding
    // would begin.
    const double fs = 2.0 * sampleRate;
    const double fc = std::clamp(0.42 * sampleRate, 5.0, 0.49 * fs);
    const double w0 = 2.0 * kPi * fc / fs;
    for (int j = 0; j < 6; ++j) {
        // The six sections together form a 12th-order Butterworth lowpass: each takes its Q from
        // one pole pair, 1 / (2 cos((2j + 1) * pi / 24)), running from about 0.50 at j = 0 to
        // about 3.83 at j = 5. Equal Q values would not give the flat passband.
        const double c = std::cos((2 * j + 1) * kPi / 24.0);
        double Q = c < 1e-12 ? 0.7071 : std::clamp(1.0 / (2.0 * c), 0.05, 40.0);
        const double alpha = std::sin(w0) / (2.0 * Q);
        const double norm = 1.0 + alpha;
        Section s;
        s.b0 = s.b2 = (1.0 - std::cos(w0)) / 2.0 / norm;
        s.b1 = (1.0 - std::cos(w0)) / norm;
        s.a1 = -2.0 * std::cos(w0) / norm;
        s.a2 = (1.0 - alpha) / norm;
        decimator[0][j] = decimator[1][j] = s;
    }
    // Makes the next warped render clear the filter histories before use.
    decimatorPrimed = false;
    resetPhases(true);
}

// Zeroes only the histories; the coefficients from prepare stay valid.
void Oscillator::clearDecimator()
{
    for (auto& channel : decimator)
        for (Section& s : channel)
            s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
}

void Oscillator::resetPhases(bool full)
{
    // Golden-ratio steps spread the copies over the cycle without any two coinciding: 0, 0.618,
    // 0.236, 0.854 and so on. Copies starting in phase would add up to a loud, comb-like onset.
    for (int k = 0; k < kMaxUnison; ++k)
        phase[k] = wrap01(k * 0.6180339887498949);
    // A full reset also drops the pending ramps, so the next block starts right at its targets
    // instead of gliding from the values of whatever was played before.
    if (full) {
        frequencyPrevious = frequencyTarget;
        positionPrevious = positionTarget;
        warpAmountPrevious = warpAmountTarget;
        unisonDirty = true;
    }
}

void Oscillator::setUnison(int count, float detune, float spreadAmount)
{
    count = std::clamp(count, 1, kMaxUnison);
    spreadAmount = std::clamp(spreadAmount, 0.0f, 1.0f);
    // The ratios and gains cost a pow, a sine and a cosine per copy, so they are only marked stale
    // here, and render rebuilds them once before use however many setters ran.
    if (count != unisonCount || detune != detuneCents || spreadAmount != spread) {
        unisonCount = count;
        detuneCents = detune;
        spread = spreadAmount;
        unisonDirty = true;
    }
}

void Oscillator::setWarp(int mode, float amount)
{
    mode = std::clamp(mode, 0, 8);
    // While the warp is off the decimator is not run, so its history belongs to an older signal
    // and would be heard as a click when the warp comes back. Changing from one warp to another
    // keeps the history, because the stream goes on.
    if (mode != 0 && warpMode == 0)
        clearDecimator();
    warpMode = mode;
    warpAmountTarget = std::clamp(amount, 0.0f, 1.0f);
}

void Oscillator::updateUnison()
{
    const int n = unisonCount;
    const float norm = 1.0f / std::sqrt(float(n));
    for (int k = 0; k < n; ++k) {
        // Copies sit evenly on -1..1: three copies get -1, 0 and 1. The single-copy case is
        // separate because n - 1 would be a division by zero.
        const float c = n == 1 ? 0.0f : 2.0f * k / float(n - 1) - 1.0f;
        // Detune is the distance of the outermost copies from the centre, in cents: at 12 cents
        // the ratios of three copies are 2^-0.01, 1 and 2^0.01, or about 0.993, 1 and 1.007.
        ratio[k] = float(std::pow(2.0, c * detuneCents / 1200.0));
        // Maps the pan from -1..1 to an angle of 0..pi/2, so that the squares of the left and
        // right gains keep a constant sum. The centre gives 0.7071 on both sides, and norm keeps
        // the summed power of n unrelated copies level.
        const float angle = (std::clamp(c * spread, -1.0f, 1.0f) * 0.5f + 0.5f) * float(kPi / 2.0);
        gainLeft[k] = std::cos(angle) * norm;
        gainRight[k] = std::sin(angle) * norm;
    }
    unisonDirty = false;
}

// Turns a frequency into a fractional level, linear in its logarithm. The fraction blends
// neighbouring levels, so a sweep changes brightness smoothly rather than in steps. No table, or a
// frequency at or below zero where the logarithm has no use, gives level 0.
float Oscillator::levelFor(float hz) const
{
    if (!table || table->levelCount == 0)
        return 0.0f;
    if (hz <= 1e-6f)
        return 0.0f;
    const float level = std::log(hz) * table->levelScale + table->levelBias;
    return std::clamp(level, 0.0f, float(table->levelCount - 1));
}

// Reads the table at one phase, blending two levels and then two frames. The table must be set and
// hold at least one level. A level of 2.25 takes three quarters of level 2 and one quarter of
// level 3.
float Oscillator::sampleAt(double p, float level, int a, int b, float w) const
{
    const Wavetable& t = *table;
    level = std::clamp(level, 0.0f, float(t.levelCount - 1));
    const int i = int(level);
    const float f = level - i;
    // Keeps i + 1 inside the table: on the top level the clamp leaves no fraction and there is no
    // next level to read.
    const bool two = f > 0.0f && i < t.levelCount - 1;
    auto atFrame = [&](int frame) {
        float v = readLevel(t, i, frame, p);
        if (two)
            v += (readLevel(t, i + 1, frame, p) - v) * f;
        return v;
    };
    float v = atFrame(a);
    if (b != a && w > 0.0f)
        v += (atFrame(b) - v) * w;
    return v;
}

void Oscillator::render(float* left, float* right, int n, const float* fmSignal, float fmDepth)
{
    // An empty block returns before the targets are taken over, so a pending ramp still plays out
    // in the next real block.
    if (n <= 0)
        return;
    // The plain renderer adds its copies into these buffers, and with no usable table the zeros
    // are the output.
    std::memset(left, 0, sizeof(float) * std::size_t(n));
    std::memset(right, 0, sizeof(float) * std::size_t(n));
    if (table && table->levelCount > 0 && table->frameCount > 0) {
        if (unisonDirty)
            updateUnison();
        const float* fm = (fmSignal && fmDepth != 0.0f) ? fmSignal : nullptr;
        if (warpMode == 0) {
            renderPlain(left, right, n, fm, fmDepth);
        } else {
            if (!decimatorPrimed) {
                // Done on the first warped block after prepare, since setWarp clears only on a
                // change from mode 0 and the mode may have been on all along.
                clearDecimator();
                decimatorPrimed = true;
            }
            const float f0 = frequencyPrevious, f1 = frequencyTarget;
            const float p0 = positionPrevious, p1 = positionTarget;
            const float w0 = warpAmountPrevious, w1 = warpAmountTarget;
            float fPrev = f0, pPrev = p0, wPrev = w0;
            for (int start = 0; start < n; start += kWarpPiece) {
                const int len = std::min(kWarpPiece, n - start);
                // The ends of a piece lie on the block's straight ramp: one ending 96 samples into
                // a block of 128 stops at 0.75 of the way. Its end values are handed on as the
                // next piece's start values, so the pieces join without a step.
                const float at = float(start + len) / float(n);
                const float fEnd = f0 + (f1 - f0) * at;
                const float pEnd = p0 + (p1 - p0) * at;
                const float wEnd = w0 + (w1 - w0) * at;
                // The pointers, fm included, are moved to the piece's start, because the piece
                // renderers count their samples from 0.
                renderWarpPiece(left + start, right + start, len, fPrev, fEnd, pPrev, pEnd, wPrev, wEnd,
                    fm ? fm + start : nullptr, fmDepth);
                fPrev = fEnd;
                pPrev = pEnd;
                wPrev = wEnd;
            }
        }
        for (int j = 0; j < n; ++j) {
            // Values this small are inaudible; as zeros they cannot become denormals in later
            // processing.
            if (std::fabs(left[j]) < 1e-25f)
                left[j] = 0.0f;
            if (std::fabs(right[j]) < 1e-25f)
                right[j] = 0.0f;
        }
    }
    // Done even when there was no table to play, so that a table set later does not start with an
    // old glide.
    frequencyPrevious = frequencyTarget;
    positionPrevious = positionTarget;
    warpAmountPrevious = warpAmountTarget;
}

namespace {

// Frame choice per sample, shared by every unison copy; kept on the stack for one
// stretch of at most kStretch samples.
constexpr int kStretch = 128;

struct FrameRamp {
    int a[kStretch];
    int b[kStretch];
    float w[kStretch];
};

// Samples [start, start + len) of a block of n whose position ramps from posPrev to posTarget.
void fillFrames(FrameRamp& fr, const Wavetable& t, float posPrev, float posTarget, int n, int start, int len)
{
    const int F = t.frameCount - 1;
    // Position 0..1 spans the gaps between frames. With five frames F is 4, so position 0.6 gives
    // 2.4: frames 2 and 3 with a weight of 0.4 on the second.
    const float t0 = F * posPrev, t1 = F * posTarget;
    const float inv = 1.0f / float(n);
    for (int j = 0; j < len; ++j) {
        const float tc = t0 + (t1 - t0) * (float(start + j) * inv);
        const int a = std::clamp(int(fastFloor(tc)), 0, F);
        fr.a[j] = a;
        // On the last frame b equals a, which the readers take as no blending. A position below 0
        // gives a negative weight and is not blended either, so out-of-range positions hold the
        // end frames.
        fr.b[j] = a + 1 < t.frameCount ? a + 1 : a;
        fr.w[j] = tc - a;
    }
}

// The polynomial of readLevel on samples that have been fetched already.
inline float cubic(float u, float y0, float y1, float y2, float y3)
{
    return y1 + u * (0.5f * (y2 - y0) + u * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + u * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
}

// One value at phase p with the level split into its integer part and fraction. The
// interpolation is linear in the samples, so where both levels have the same length
// the level and frame blends are taken on the four samples before one cubic.
inline float readAt(const Wavetable& t, double p, int li, float lf, bool two, int a, int b, float w)
{
    const bool frames = b != a && w > 0.0f;
    const int N = t.levelLength[li];
    // Levels of different lengths place phase p at different indices and fractions, so their
    // samples cannot be mixed one to one and each level needs its own cubic.
    if (two && t.levelLength[li + 1] != N) {
        float v = readLevel(t, li, a, p);
        v += (readLevel(t, li + 1, a, p) - v) * lf;
        if (frames) {
            float u = readLevel(t, li, b, p);
            u += (readLevel(t, li + 1, b, p) - u) * lf;
            v += (u - v) * w;
        }
        return v;
    }
    const double x = N * p;
    const int j = int(x);
    const float u = float(x - j);
    const int mask = N - 1;
    const int i0 = (j - 1) & mask, i1 = j & mask, i2 = (j + 1) & mask, i3 = (j + 2) & mask;
    // Up to four sets of taps are folded into one: level into next level for frame a, the same for
    // frame b, then b into a. The indices are shared because both levels have length N here.
    const float* fa = t.frame(li, a);
    float y0 = fa[i0], y1 = fa[i1], y2 = fa[i2], y3 = fa[i3];
    if (two) {
        const float* ga = t.frame(li + 1, a);
        y0 += (ga[i0] - y0) * lf;
        y1 += (ga[i1] - y1) * lf;
        y2 += (ga[i2] - y2) * lf;
        y3 += (ga[i3] - y3) * lf;
    }
    if (frames) {
        const float* fb = t.frame(li, b);
        float z0 = fb[i0], z1 = fb[i1], z2 = fb[i2], z3 = fb[i3];
        if (two) {
            const float* gb = t.frame(li + 1, b);
            z0 += (gb[i0] - z0) * lf;
            z1 += (gb[i1] - z1) * lf;
            z2 += (gb[i2] - z2) * lf;
            z3 += (gb[i3] - z3) * lf;
        }
        y0 += (z0 - y0) * w;
        y1 += (z1 - y1) * w;
        y2 += (z2 - y2) * w;
        y3 += (z3 - y3) * w;
    }
    return cubic(u, y0, y1, y2, y3);
}

struct LevelSplit {
    int index;
    float fraction;
    bool two;
};

// Splits a level such as 3.4 into index 3 and fraction 0.4. two is set only when a next level
// exists and has weight, so readers may use index + 1 without a check of their own.
inline LevelSplit splitLevel(const Wavetable& t, float level)
{
    level = std::clamp(level, 0.0f, float(t.levelCount - 1));
    const int i = int(level);
    const float f = level - float(i);
    return { i, f, f > 0.0f && i < t.levelCount - 1 };
}

// sin(x) for |x| <= pi / 2 by its series to x^13: within 1e-9, and no library call
// in the per-sample loops.
inline double sinQuarter(double x)
{
    const double x2 = x * x;
    double s = -1.0 / 6227020800.0;
    s = s * x2 + 1.0 / 39916800.0;
    s = s * x2 - 1.0 / 362880.0;
    s = s * x2 + 1.0 / 5040.0;
    s = s * x2 - 1.0 / 120.0;
    s = s * x2 + 1.0 / 6.0;
    return x - x * x2 * s;
}

// The level shaping of sync (soft edges) and of the flip mode around its edge.
template <int Mode>
inline float edgeGain(double p, float A)
{
    if constexpr (Mode == 1) {
        double e = 1.0;
        if (p < 0.06) {
            const double s = sinQuarter(kPi / 2.0 * p / 0.06);
            e = s * s;
        } else if (p > 0.94) {
            const double s = sinQuarter(kPi / 2.0 * (1.0 - p) / 0.06);
            e = s * s;
        }
        return float(1.0 - std::min(1.0, 8.0 * A) * (1.0 - e));
    } else {
        const double x = (p - (1.0 - 0.5 * A)) / 0.02;
        const double e = x <= -1.0 ? 1.0 : (x >= 1.0 ? -1.0 : -sinQuarter(x * kPi / 2.0));
        return float(1.0 + std::min(1.0, 20.0 * double(A)) * (e - 1.0));
    }
}

template <int Mode>
inline double warpPhase(double p, float A)
{
    if constexpr (Mode == 1) {
        return wrap01((1.0 + 7.0 * A) * p);
    } else if constexpr (Mode == 2) {
        const double d = p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p);
        const double k = 1.0 + 3.0 * A;
        const double e = 0.5 * d / (k - (k - 1.0) * d);
        return wrap01(p < 0.5 ? e : 1.0 - e);
    } else if constexpr (Mode == 3) {
        const double wd = 0.5 - 0.45 * A;
        return wrap01(p < wd ? 0.5 * p / wd : 0.5 + 0.5 * (p - wd) / (1.0 - wd));
    } else if constexpr (Mode == 6) {
        if (A > 0.0f) {
            // The stair count falls from near 256 at small amounts to 4 at A = 1. With 4 stairs, p
            // = 0.3 reads 0.25.
            const double s = std::round(4.0 * std::exp2(6.0 * (1.0 - A)));
            return fastFloor(s * p) / s;
        }
        return p;
    } else {
        return p;
    }
}


// Warp reads for a piece: each phase reads its sample's level (and the next one when
// the level has a fraction) and frames a and b. The cubic is taken per level and frame
// and then blended, which equals blending the taps first; the vector and scalar forms
// agree to rounding.
struct PieceReads {
    std::int32_t offset[4][Oscillator::kWarpPiece]; // level a, level b, next a, next b
    std::int32_t length[2][Oscillator::kWarpPiece];
    float levelFraction[Oscillator::kWarpPiece];
    float frameWeight[Oscillator::kWarpPiece];
    bool anyTwo = false;
    bool anyFrames = false;
};

inline float cubicAt(const float* y, int N, std::int32_t offset, double p)
{
    const double x = N * p;
    const int j = int(x);
    const float u = float(x - j);
    const int mask = N - 1;
    // The mask is applied before the offset counts, so wrapping stays inside the chosen frame.
    const float* f = y + offset;
    return cubic(u, f[(j - 1) & mask], f[j & mask], f[(j + 1) & mask], f[(j + 2) & mask]);
}

// Handles the samples left over after the groups of eight in readPiece, blending frames first and
// levels second as the vector code does.
inline float readPhaseScalar(const float* samples, const PieceReads& r, int s, double p)
{
    float v = cubicAt(samples, r.length[0][s], r.offset[0][s], p);
    if (r.anyFrames && r.frameWeight[s] > 0.0f)
        v += (cubicAt(samples, r.length[0][s], r.offset[1][s], p) - v) * r.frameWeight[s];
    if (r.anyTwo && r.levelFraction[s] > 0.0f) {
        float u = cubicAt(samples, r.length[1][s], r.offset[2][s], p);
        if (r.anyFrames && r.frameWeight[s] > 0.0f)
            u += (cubicAt(samples, r.length[1][s], r.offset[3][s], p) - u) * r.frameWeight[s];
        v += (u - v) * r.levelFraction[s];
    }
    return v;
}

// This and the other functions with the avx2,fma target may run only on a processor that has both,
// which warpLanes checks for the whole path. Fused operations round once instead of twice, so the
// last bits can differ from cubic.
__attribute__((target("avx2,fma"))) inline __m256 cubicOf(__m256 u, __m256 y0, __m256 y1, __m256 y2, __m256 y3)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    // y1 + u(0.5(y2 - y0) + u(y0 - 2.5y1 + 2y2 - 0.5y3 + u(1.5(y1 - y2) + 0.5(y3 - y0))))
    const __m256 c3 = _mm256_fmadd_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(y1, y2), _mm256_mul_ps(half, _mm256_sub_ps(y3, y0)));
    __m256 c2 = _mm256_fmadd_ps(_mm256_set1_ps(-2.5f), y1, y0);
    c2 = _mm256_fmadd_ps(_mm256_set1_ps(2.0f), y2, c2);
    c2 = _mm256_fnmadd_ps(half, y3, c2);
    const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(y2, y0));
    __m256 v = _mm256_fmadd_ps(u, c3, c2);
    v = _mm256_fmadd_ps(u, v, c1);
    return _mm256_fmadd_ps(u, v, y1);
}

// The four taps of eight lanes. Away from a cycle's wrap the taps of a lane sit side by
// side: eight four-float loads and a transpose, cheaper than four gathers.
__attribute__((target("avx2,fma"))) inline __m256 cubicLanes(const float* samples, __m256i j, __m256 u, __m256i mask,
    __m256i offset)
{
    const __m256i one = _mm256_set1_epi32(1);
    // A lane wraps when j - 1 is below 0 or j + 2 is past the last index; j = N, from a phase
    // rounded up to 1, is caught as well. One such lane sends all eight to the masked gathers
    // below, since the loads read four neighbours straight from memory.
    const __m256i wraps = _mm256_or_si256(_mm256_cmpgt_epi32(one, j),
        _mm256_cmpgt_epi32(_mm256_add_epi32(j, _mm256_set1_epi32(2)), mask));
    if (_mm256_testz_si256(wraps, wraps)) {
        alignas(32) std::int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_sub_epi32(j, one), offset));
        // Unpack and shuffle work within each 128-bit half, so lane 0 is paired with 4, 1 with 5
        // and so on. The transpose then leaves y0 to y3 in the order 0 to 7 without a further
        // permute.
        const __m256 r04 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(samples + at[0])), _mm_loadu_ps(samples + at[4]), 1);
        const __m256 r15 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(samples + at[1])), _mm_loadu_ps(samples + at[5]), 1);
        const __m256 r26 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(samples + at[2])), _mm_loadu_ps(samples + at[6]), 1);
        const __m256 r37 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(samples + at[3])), _mm_loadu_ps(samples + at[7]), 1);
        const __m256 t0 = _mm256_unpacklo_ps(r04, r15); // y0 of 0,1 | y1 of 0,1
        const __m256 t1 = _mm256_unpackhi_ps(r04, r15); // y2 of 0,1 | y3 of 0,1
        const __m256 t2 = _mm256_unpacklo_ps(r26, r37);
        const __m256 t3 = _mm256_unpackhi_ps(r26, r37);
        const __m256 y0 = _mm256_shuffle_ps(t0, t2, 0x44);
        const __m256 y1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 y2 = _mm256_shuffle_ps(t1, t3, 0x44);
        const __m256 y3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        return cubicOf(u, y0, y1, y2, y3);
    }
    const __m256i i1 = _mm256_add_epi32(_mm256_and_si256(j, mask), offset);
    const __m256i i0 = _mm256_add_epi32(_mm256_and_si256(_mm256_sub_epi32(j, one), mask), offset);
    const __m256i i2 = _mm256_add_epi32(_mm256_and_si256(_mm256_add_epi32(j, one), mask), offset);
    const __m256i i3 = _mm256_add_epi32(_mm256_and_si256(_mm256_add_epi32(j, _mm256_set1_epi32(2)), mask), offset);
    const __m256 y0 = _mm256_i32gather_ps(samples, i0, 4);
    const __m256 y1 = _mm256_i32gather_ps(samples, i1, 4);
    const __m256 y2 = _mm256_i32gather_ps(samples, i2, 4);
    const __m256 y3 = _mm256_i32gather_ps(samples, i3, 4);
    return cubicOf(u, y0, y1, y2, y3);
}

// Index and fraction of eight phases on a level of length N per lane.
__attribute__((target("avx2,fma"))) inline void splitPhases(const double* p, __m256i N, __m256i& j, __m256& u)
{
    const __m256d p0 = _mm256_loadu_pd(p), p1 = _mm256_loadu_pd(p + 4);
    const __m256d x0 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(N)), p0);
    const __m256d x1 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(N, 1)), p1);
    const __m128i j0 = _mm256_cvttpd_epi32(x0), j1 = _mm256_cvttpd_epi32(x1);
    const __m128 u0 = _mm256_cvtpd_ps(_mm256_sub_pd(x0, _mm256_cvtepi32_pd(j0)));
    const __m128 u1 = _mm256_cvtpd_ps(_mm256_sub_pd(x1, _mm256_cvtepi32_pd(j1)));
    j = _mm256_set_m128i(j1, j0);
    u = _mm256_set_m128(u1, u0);
}

__attribute__((target("avx2,fma"))) inline __m256i loadInts(const std::int32_t* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// out[j] for the n phases of one half of a piece, phase j belonging to sample j.
__attribute__((target("avx2,fma"))) void readPiece(const float* samples, const PieceReads& r, const double* phases,
    int n, float* out)
{
    const __m256i one = _mm256_set1_epi32(1);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256i N0 = loadInts(r.length[0] + j);
        __m256i at;
        __m256 u;
        splitPhases(phases + j, N0, at, u);
        const __m256i mask0 = _mm256_sub_epi32(N0, one);
        __m256 v = cubicLanes(samples, at, u, mask0, loadInts(r.offset[0] + j));
        __m256 w = _mm256_setzero_ps();
        if (r.anyFrames) {
            w = _mm256_loadu_ps(r.frameWeight + j);
            const __m256 b = cubicLanes(samples, at, u, mask0, loadInts(r.offset[1] + j));
            v = _mm256_fmadd_ps(_mm256_sub_ps(b, v), w, v);
        }
        if (r.anyTwo) {
            const __m256i N1 = loadInts(r.length[1] + j);
            // The same phases are split again, as the next level may have another length and so
            // other indices and fractions.
            splitPhases(phases + j, N1, at, u);
            const __m256i mask1 = _mm256_sub_epi32(N1, one);
            __m256 next = cubicLanes(samples, at, u, mask1, loadInts(r.offset[2] + j));
            if (r.anyFrames) {
                const __m256 b = cubicLanes(samples, at, u, mask1, loadInts(r.offset[3] + j));
                next = _mm256_fmadd_ps(_mm256_sub_ps(b, next), w, next);
            }
            v = _mm256_fmadd_ps(_mm256_sub_ps(next, v), _mm256_loadu_ps(r.levelFraction + j), v);
        }
        _mm256_storeu_ps(out + j, v);
    }
    // The scalar tail covers the n % 8 remaining samples, so no load reaches past the phases that
    // were filled in.
    for (; j < n; ++j)
        out[j] = readPhaseScalar(samples, r, j, phases[j]);
}

// Per-sample steps and warp amounts of one copy over a piece; sync's amount is capped
// where the synced cycle would pass 0.45 of the rate.
template <int Mode>
__attribute__((target("avx2,fma"))) void rampPiece(double* step, float* amount, double h0, double h1, float warpPrev,
    float warpTarget, float inv, int n)
{
    for (int j = 0; j < n; ++j) {
        const float r = j * inv;
        const double h = h0 + (h1 - h0) * r;
        step[j] = h;
        float A = std::clamp(warpPrev + (warpTarget - warpPrev) * r, 0.0f, 1.0f);
        if constexpr (Mode == 1)
            A = std::min(A, std::max(0.0f, float((0.45 / std::max(h, 1e-12) - 1.0) / 7.0)));
        amount[j] = A;
    }
}

// Levels and frames of a piece per sample: the lengths and start offsets of the level
// and of the next one (the same level where there is no fraction), and the weights.
__attribute__((target("avx2,fma"))) void levelsPiece(PieceReads& r, const Wavetable& t,
    const std::int32_t* levelStart, const FrameRamp& fr, float L0, float L1, float inv, int n)
{
    const float top = float(t.levelCount - 1);
    const __m256 d = _mm256_set1_ps(L1 - L0), base = _mm256_set1_ps(L0), step = _mm256_set1_ps(inv);
    const __m256i last = _mm256_set1_epi32(t.levelCount - 1);
    __m256i two = _mm256_setzero_si256();
    __m256 weighted = _mm256_setzero_ps();
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256 rj = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(j),
            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))), step);
        __m256 L = _mm256_add_ps(base, _mm256_mul_ps(d, rj));
        L = _mm256_min_ps(_mm256_max_ps(L, _mm256_setzero_ps()), _mm256_set1_ps(top));
        const __m256i i = _mm256_cvttps_epi32(L);
        const __m256 f = _mm256_sub_ps(L, _mm256_cvtepi32_ps(i));
        // Same rule as splitLevel: a second level counts only where the fraction is above 0 and
        // the index is below the last. Other lanes gather the same level again, which keeps the
        // gather inside the table.
        const __m256i hasTwo = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_GT_OQ)),
            _mm256_cmpgt_epi32(last, i));
        const __m256i next = _mm256_sub_epi32(i, hasTwo); // true lanes are -1
        const __m256i N0 = _mm256_i32gather_epi32(t.levelLength, i, 4);
        const __m256i N1 = _mm256_i32gather_epi32(t.levelLength, next, 4);
        const __m256i o0 = _mm256_i32gather_epi32(levelStart, i, 4);
        const __m256i o1 = _mm256_i32gather_epi32(levelStart, next, 4);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fr.a + j));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fr.b + j));
        const __m256 w = _mm256_loadu_ps(fr.w + j);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.length[0] + j), N0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.length[1] + j), N1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.offset[0] + j), _mm256_add_epi32(o0, _mm256_mullo_epi32(a, N0)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.offset[1] + j), _mm256_add_epi32(o0, _mm256_mullo_epi32(b, N0)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.offset[2] + j), _mm256_add_epi32(o1, _mm256_mullo_epi32(a, N1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.offset[3] + j), _mm256_add_epi32(o1, _mm256_mullo_epi32(b, N1)));
        _mm256_storeu_ps(r.levelFraction + j, _mm256_and_ps(f, _mm256_castsi256_ps(hasTwo)));
        // A lane blends frames only if a and b differ and the weight is positive. Masking the
        // weight to 0 elsewhere also removes the negative weights that fillFrames gives for
        // positions below 0.
        const __m256 moving = _mm256_and_ps(_mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(a, b), _mm256_set1_epi32(-1))),
            _mm256_cmp_ps(w, _mm256_setzero_ps(), _CMP_GT_OQ));
        const __m256 fw = _mm256_and_ps(w, moving);
        _mm256_storeu_ps(r.frameWeight + j, fw);
        two = _mm256_or_si256(two, hasTwo);
        weighted = _mm256_or_ps(weighted, moving);
    }
    r.anyTwo = r.anyTwo || !_mm256_testz_si256(two, two);
    r.anyFrames = r.anyFrames || _mm256_movemask_ps(weighted) != 0;
    for (; j < n; ++j) {
        const float rj = j * inv;
        const LevelSplit ls = splitLevel(t, L0 + (L1 - L0) * rj);
        const int a = fr.a[j], b = fr.b[j];
        const int next = ls.two ? ls.index + 1 : ls.index;
        const std::int32_t N0 = t.levelLength[ls.index], N1 = t.levelLength[next];
        r.length[0][j] = N0;
        r.length[1][j] = N1;
        r.offset[0][j] = levelStart[ls.index] + a * N0;
        r.offset[1][j] = levelStart[ls.index] + b * N0;
        r.offset[2][j] = levelStart[next] + a * N1;
        r.offset[3][j] = levelStart[next] + b * N1;
        r.levelFraction[j] = ls.two ? ls.fraction : 0.0f;
        r.frameWeight[j] = (b != a && fr.w[j] > 0.0f) ? fr.w[j] : 0.0f;
        r.anyTwo = r.anyTwo || ls.two;
        r.anyFrames = r.anyFrames || r.frameWeight[j] > 0.0f;
    }
}

// The warped phases of a piece in both halves, from the unwrapped running phase.
template <int Mode>
__attribute__((target("avx2,fma"))) void warpPhases(double (*raw)[Oscillator::kWarpPiece],
    double (*warped)[Oscillator::kWarpPiece], const double* running, const double* step, const float* amount,
    const double* stairs, const float* fm, float fmDepth, int n)
{
    for (int half = 0; half < 2; ++half) {
        const double offset = half ? 0.5 : 0.0;
        for (int j = 0; j < n; ++j) {
            // The second half lies half a step after the first, which supplies the in-between
            // points of the doubled stream. Both halves use the same phase modulation value.
            double p = running[j] + offset * step[j];
            if (fm)
                p += double(fmDepth) * fm[j];
            p -= std::floor(p);
            raw[half][j] = p;
            const double A = amount[j];
            double q = p;
            if constexpr (Mode == 1) {
                q = (1.0 + 7.0 * A) * p;
                q -= std::floor(q);
            } else if constexpr (Mode == 2) {
                const double d = p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p);
                const double k = 1.0 + 3.0 * A;
                const double e = 0.5 * d / (k - (k - 1.0) * d);
                q = p < 0.5 ? e : 1.0 - e;
                q -= std::floor(q);
            } else if constexpr (Mode == 3) {
                const double wd = 0.5 - 0.45 * A;
                q = p < wd ? 0.5 * p / wd : 0.5 + 0.5 * (p - wd) / (1.0 - wd);
                q -= std::floor(q);
            } else if constexpr (Mode == 6) {
                const double st = stairs[j];
                // A count of 0 stands for amount 0, where the phase passes unchanged and a
                // division would fail.
                q = st > 0.0 ? std::floor(st * p) / st : p;
            }
            warped[half][j] = q;
        }
    }
}

// tanh over an array: |x| above 0.125 through exp(-2|x|), below by its series; within
// a few float steps of std::tanh.
__attribute__((target("avx2,fma"))) void tanhArray(float* x, int count)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        // The work is done on |x| and the sign is put back at the end. From 9 on, exp(-18) is
        // about 1.5e-8 and vanishes beside 1 in float, so the result is exactly 1; the limit also
        // keeps the exponent n at -26 or above.
        const __m256 a = _mm256_min_ps(_mm256_andnot_ps(sign, v), _mm256_set1_ps(9.0f));
        // exp(y) for y = -2a in [-18, 0]: 2^n * e^r with |r| <= ln2 / 2.
        const __m256 y = _mm256_mul_ps(a, _mm256_set1_ps(-2.0f));
        const __m256 n = _mm256_round_ps(_mm256_mul_ps(y, _mm256_set1_ps(1.44269504f)),
            _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        // ln 2 is taken off in two parts. The first has few significant bits, so n times it is
        // exact, and the second adds the rest; a single constant would lose the low bits of the
        // remainder.
        __m256 rr = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), y);
        rr = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), rr);
        __m256 e = _mm256_set1_ps(1.9875691500e-4f);
        e = _mm256_fmadd_ps(e, rr, _mm256_set1_ps(1.3981999507e-3f));
        e = _mm256_fmadd_ps(e, rr, _mm256_set1_ps(8.3334519073e-3f));
        e = _mm256_fmadd_ps(e, rr, _mm256_set1_ps(4.1665795894e-2f));
        e = _mm256_fmadd_ps(e, rr, _mm256_set1_ps(1.6666665459e-1f));
        e = _mm256_fmadd_ps(e, rr, _mm256_set1_ps(5.0000001201e-1f));
        e = _mm256_fmadd_ps(e, _mm256_mul_ps(rr, rr), _mm256_add_ps(rr, _mm256_set1_ps(1.0f)));
        // Builds 2^n by writing n + 127 into a float's exponent field.
        const __m256i bits = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
        e = _mm256_mul_ps(e, _mm256_castsi256_ps(bits));
        const __m256 big = _mm256_div_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), e), _mm256_add_ps(_mm256_set1_ps(1.0f), e));
        // a - a^3/3 + 2a^5/15 - 17a^7/315 + 62a^9/2835 near zero, where 1 - e cancels.
        const __m256 a2 = _mm256_mul_ps(a, a);
        __m256 s = _mm256_set1_ps(62.0f / 2835.0f);
        s = _mm256_fmadd_ps(s, a2, _mm256_set1_ps(-17.0f / 315.0f));
        s = _mm256_fmadd_ps(s, a2, _mm256_set1_ps(2.0f / 15.0f));
        s = _mm256_fmadd_ps(s, a2, _mm256_set1_ps(-1.0f / 3.0f));
        s = _mm256_fmadd_ps(_mm256_mul_ps(s, a2), a, a);
        // Both forms are computed for every lane and the mask picks the series where a < 0.125.
        const __m256 t = _mm256_blendv_ps(big, s, _mm256_cmp_ps(a, _mm256_set1_ps(0.125f), _CMP_LT_OQ));
        _mm256_storeu_ps(x + i, _mm256_or_ps(t, _mm256_and_ps(sign, v)));
    }
    // The tail uses the library function, so a value may differ in its last bits depending on its
    // place in the array.
    for (; i < count; ++i)
        x[i] = std::tanh(x[i]);
}

// The decimator with the two channels as one pair of doubles: the same sums in the
// same order as runSection, so both forms give the same bits.
void decimatePairs(Oscillator::Section* secL, Oscillator::Section* secR, const float* streamL, const float* streamR,
    int count, float* left, float* right)
{
    __m128d b0[6], b1[6], b2[6], a1[6], a2[6], x1[6], x2[6], y1[6], y2[6];
    for (int q = 0; q < 6; ++q) {
        b0[q] = _mm_set_pd(secR[q].b0, secL[q].b0);
        b1[q] = _mm_set_pd(secR[q].b1, secL[q].b1);
        b2[q] = _mm_set_pd(secR[q].b2, secL[q].b2);
        a1[q] = _mm_set_pd(secR[q].a1, secL[q].a1);
        a2[q] = _mm_set_pd(secR[q].a2, secL[q].a2);
        x1[q] = _mm_set_pd(secR[q].x1, secL[q].x1);
        x2[q] = _mm_set_pd(secR[q].x2, secL[q].x2);
        y1[q] = _mm_set_pd(secR[q].y1, secL[q].y1);
        y2[q] = _mm_set_pd(secR[q].y2, secL[q].y2);
    }
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d tiny = _mm_set1_pd(1e-200);
    for (int i = 0; i < count; ++i) {
        __m128d x = _mm_set_pd(double(streamR[i]), double(streamL[i]));
        for (int q = 0; q < 6; ++q) {
            __m128d rest = _mm_add_pd(_mm_mul_pd(b1[q], x1[q]), _mm_mul_pd(b2[q], x2[q]));
            rest = _mm_sub_pd(rest, _mm_mul_pd(a1[q], y1[q]));
            rest = _mm_sub_pd(rest, _mm_mul_pd(a2[q], y2[q]));
            __m128d y = _mm_add_pd(_mm_mul_pd(b0[q], x), rest);
            // Values below 1e-200 are kept out of the state; as floats they are 0 already.
            y = _mm_and_pd(y, _mm_cmpge_pd(_mm_and_pd(y, absMask), tiny));
            x2[q] = x1[q];
            x1[q] = x;
            y2[q] = y1[q];
            y1[q] = y;
            // Narrowing to float and back between sections looks needless, but the scalar loop
            // passes floats from section to section, and without it the two forms would drift
            // apart.
            x = _mm_cvtps_pd(_mm_cvtpd_ps(y));
        }
        // Only every second filtered sample is kept: 2n inputs give n outputs, taken at the odd
        // positions. The even ones still have to run through the filter, as its state depends on
        // them.
        if (i & 1) {
            left[i / 2] = float(_mm_cvtsd_f64(x));
            right[i / 2] = float(_mm_cvtsd_f64(_mm_unpackhi_pd(x, x)));
        }
    }
    for (int q = 0; q < 6; ++q) {
        _mm_storel_pd(&secL[q].x1, x1[q]);
        _mm_storeh_pd(&secR[q].x1, x1[q]);
        _mm_storel_pd(&secL[q].x2, x2[q]);
        _mm_storeh_pd(&secR[q].x2, x2[q]);
        _mm_storel_pd(&secL[q].y1, y1[q]);
        _mm_storeh_pd(&secR[q].y1, y1[q]);
        _mm_storel_pd(&secL[q].y2, y2[q]);
        _mm_storeh_pd(&secR[q].y2, y2[q]);
    }
}

// A lone switch that guards no other data, hence the relaxed order.
std::atomic<bool> g_scalarWarp { false };

// The processor is asked once and the answer kept; the switch is read on each call. It may change
// between the rendering of a piece and its decimation without harm, since both forms use the same
// stream layout and filter state.
bool warpLanes()
{
    static const bool avx2 = platform::cpuHasAvx2Fma();
    return avx2 && !g_scalarWarp.load(std::memory_order_relaxed);
}

} // namespace

void forceScalarWarp(bool scalar) { g_scalarWarp.store(scalar, std::memory_order_relaxed); }

namespace {
} // namespace

// Reads each copy once per sample and adds it to the outputs, which render has cleared. The block
// goes through in stretches so that the frame choice fits on the stack, while the ramps still run
// over all n samples through j. Each copy's phase is saved after a stretch and taken up again in
// the next.
void Oscillator::renderPlain(float* left, float* right, int n, const float* fm, float fmDepth)
{
    const Wavetable& t = *table;
    FrameRamp fr;
    const float inv = 1.0f / float(n);
    for (int start = 0; start < n; start += kStretch) {
        const int len = std::min(kStretch, n - start);
        fillFrames(fr, t, positionPrevious, positionTarget, n, start, len);
        for (int k = 0; k < unisonCount; ++k) {
            // Cycles per output sample at the block's two ends.
            const double h0 = ratio[k] * frequencyPrevious / sampleRate;
            const double h1 = ratio[k] * frequencyTarget / sampleRate;
            const float L0 = levelFor(ratio[k] * frequencyPrevious);
            const float L1 = levelFor(ratio[k] * frequencyTarget);
            const float gl = gainLeft[k], gr = gainRight[k];
            double ph = phase[k];
            for (int i = 0; i < len; ++i) {
                const int j = start + i;
                const float r = j * inv;
                const double h = h0 + (h1 - h0) * r;
                const LevelSplit ls = splitLevel(t, L0 + (L1 - L0) * r);
                double rp = ph;
                if (fm)
                    rp = wrap01(ph + double(fmDepth) * fm[j]);
                const float s = readAt(t, rp, ls.index, ls.fraction, ls.two, fr.a[i], fr.b[i], fr.w[i]);
                left[j] += s * gl;
                right[j] += s * gr;
                ph += h;
                ph -= fastFloor(ph);
            }
            phase[k] = ph;
        }
    }
}

// Adds every unison copy of one piece to the doubled streams, with the point for sample j at index
// 2j and the one half a step later at 2j + 1. The caller must have cleared the streams, and n is
// at most kWarpPiece. Mode is a template argument so the branches for other warps drop out of the
// inner loops.
template <int Mode>
void Oscillator::renderWarpMode(float* streamL, float* streamR, int n, float fPrev, float fTarget, float posPrev,
    float posTarget, float warpPrev, float warpTarget, const float* fm, float fmDepth)
{
    const Wavetable& t = *table;
    FrameRamp fr;
    fillFrames(fr, t, posPrev, posTarget, n, 0, n);
    const float inv = 1.0f / float(n);
    const bool lanes = warpLanes();
    PieceReads reads;
    // Gathers take 32-bit indices, so the level offsets are copied into that width once per piece.
    // levelCount must not exceed kMaxLevels.
    std::int32_t levelStart[Wavetable::kMaxLevels];
    if (lanes)
        for (int i = 0; i < t.levelCount; ++i)
            levelStart[i] = std::int32_t(t.levelOffset[i]);
    double raw[2][kWarpPiece], warped[2][kWarpPiece];
    double running[kWarpPiece + 1], step[kWarpPiece], stairs[kWarpPiece];
    float values[2][kWarpPiece], mirrored[kWarpPiece];
    float amount[kWarpPiece], drive[kWarpPiece], norm[kWarpPiece];
    for (int k = 0; k < unisonCount; ++k) {
        const double h0 = ratio[k] * fPrev / sampleRate;
        const double h1 = ratio[k] * fTarget / sampleRate;
        // The warp's amount at the piece's ends (capped for sync) and the levels it adds,
        // ramped linearly with the rest.
        auto amountAt = [&](float A, double h) {
            A = std::clamp(A, 0.0f, 1.0f);
            if constexpr (Mode == 1)
                A = std::min(A, std::max(0.0f, float((0.45 / std::max(h, 1e-12) - 1.0) / 7.0)));
            return A;
        };
        const float A0 = amountAt(warpPrev, h0), A1 = amountAt(warpTarget, h1);
        const float L0 = levelFor(ratio[k] * fPrev) + warpLevelOffset(Mode, A0);
        const float L1 = levelFor(ratio[k] * fTarget) + warpLevelOffset(Mode, A1);
        const float gl = gainLeft[k], gr = gainRight[k];
        double ph = phase[k];
        // No clamped amount equals -1, so the first sample always computes the drive. After that
        // the costly functions run only when the amount changes, which for a steady setting means
        // once per copy and piece.
        float lastA = -1.0f, satNorm = 1.0f, satDrive = 1.0f;
        if (lanes) {
            // Levels, frames and amounts per sample, then the phases and every read of
            // the piece at once.
            running[0] = ph;
            rampPiece<Mode>(step, amount, h0, h1, warpPrev, warpTarget, inv, n);
            levelsPiece(reads, t, levelStart, fr, L0, L1, inv, n);
            // A running sum gives every sample its phase up front, so the later loops have no
            // dependency from one sample to the next. The extra entry, running[n], is where the
            // next piece begins.
            for (int j = 0; j < n; ++j)
                running[j + 1] = running[j] + step[j];
            if constexpr (Mode == 6 || Mode == 8) {
                for (int j = 0; j < n; ++j) {
                    const float A = amount[j];
                    if (A != lastA) {
                        if constexpr (Mode == 8) {
                            satDrive = 1.0f + 6.0f * A;
                            // Scales the saturated value so that an input of 1 still gives 1. The
                            // drive goes from 1 at amount 0 to 7 at amount 1.
                            satNorm = 1.0f / std::tanh(satDrive);
                        } else {
                            // In mode 6 this variable carries the number of stairs, which reaches
                            // warpPhases through the stairs array.
                            satDrive = A > 0.0f ? float(std::round(4.0 * std::exp2(6.0 * (1.0 - A)))) : 0.0f;
                        }
                        lastA = A;
                    }
                    drive[j] = satDrive;
                    norm[j] = satNorm;
                    stairs[j] = satDrive;
                }
            }
            ph = running[n] - std::floor(running[n]);
            warpPhases<Mode>(raw, warped, running, step, amount, stairs, fm, fmDepth, n);
            for (int half = 0; half < 2; ++half) {
                float* v = values[half];
                readPiece(t.samples.data(), reads, warped[half], n, v);
                if constexpr (Mode == 4) {
                    // The mirror folds the second half of the cycle back onto the first: 0.7 reads
                    // 0.3. raw can be overwritten because this mode has no further use for it. The
                    // amount then blends the plain read with the folded one.
                    for (int j = 0; j < n; ++j)
                        raw[half][j] = std::min(raw[half][j], 1.0 - raw[half][j]);
                    readPiece(t.samples.data(), reads, raw[half], n, mirrored);
                    for (int j = 0; j < n; ++j)
                        v[j] += (mirrored[j] - v[j]) * amount[j];
                } else if constexpr (Mode == 8) {
                    for (int j = 0; j < n; ++j)
                        mirrored[j] = drive[j] * v[j];
                    tanhArray(mirrored, n);
                    for (int j = 0; j < n; ++j)
                        v[j] = amount[j] * mirrored[j] * norm[j] + (1.0f - amount[j]) * v[j];
                } else if constexpr (Mode == 1) {
                    for (int j = 0; j < n; ++j)
                        if (raw[half][j] < 0.06 || raw[half][j] > 0.94)
                            v[j] *= edgeGain<1>(raw[half][j], amount[j]);
                } else if constexpr (Mode == 5) {
                    for (int j = 0; j < n; ++j)
                        if (raw[half][j] > 0.98 - 0.5 * double(amount[j]))
                            v[j] *= edgeGain<5>(raw[half][j], amount[j]);
                }
                for (int j = 0; j < n; ++j) {
                    streamL[2 * j + half] += v[j] * gl;
                    streamR[2 * j + half] += v[j] * gr;
                }
            }
            // levelsPiece adds to these flags, so without the reset one copy's blends would make
            // every later copy do the extra reads too.
            reads.anyTwo = reads.anyFrames = false;
            phase[k] = ph;
            continue;
        }
        // The scalar form of the same work, one sample at a time: amount, level, the two half-step
        // reads, then the phase step. Here the phase is wrapped after each sample instead of once
        // per piece.
        for (int j = 0; j < n; ++j) {
            const float r = j * inv;
            const double h = h0 + (h1 - h0) * r;
            const float A = amountAt(warpPrev + (warpTarget - warpPrev) * r, h);
            const LevelSplit ls = splitLevel(t, L0 + (L1 - L0) * r);
            const int a = fr.a[j], b = fr.b[j];
            const float w = fr.w[j];
            if constexpr (Mode == 8) {
                if (A != lastA) {
                    satDrive = 1.0f + 6.0f * A;
                    satNorm = 1.0f / std::tanh(satDrive);
                    lastA = A;
                }
            }
            for (int half = 0; half < 2; ++half) {
                double p = ph + (half ? h * 0.5 : 0.0);
                if (fm)
                    p += double(fmDepth) * fm[j];
                p = wrap01(p);
                float v = readAt(t, warpPhase<Mode>(p, A), ls.index, ls.fraction, ls.two, a, b, w);
                if constexpr (Mode == 4) {
                    const float m = readAt(t, std::min(p, 1.0 - p), ls.index, ls.fraction, ls.two, a, b, w);
                    v += (m - v) * A;
                } else if constexpr (Mode == 1 || Mode == 5) {
                    v *= edgeGain<Mode>(p, A);
                } else if constexpr (Mode == 8) {
                    v = A * std::tanh(satDrive * v) * satNorm + (1.0f - A) * v;
                }
                streamL[2 * j + half] += v * gl;
                streamR[2 * j + half] += v * gr;
            }
            ph += h;
            ph -= fastFloor(ph);
        }
        phase[k] = ph;
    }
}

// Renders one piece at the doubled rate, then filters and halves it into left and right. The
// streams are cleared first because the copies are added to them. Calls must follow in time order,
// as phases and filter history pass from one piece to the next.
void Oscillator::renderWarpPiece(float* left, float* right, int n, float fPrev, float fTarget, float posPrev,
    float posTarget, float warpPrev, float warpTarget, const float* fm, float fmDepth)
{
    float streamL[2 * kWarpPiece];
    float streamR[2 * kWarpPiece];
    std::memset(streamL, 0, sizeof(float) * std::size_t(2 * n));
    std::memset(streamR, 0, sizeof(float) * std::size_t(2 * n));
    // Turns the run-time mode into the template argument, once per piece rather than once per
    // sample.
    switch (warpMode) {
#define MVSYNTH_WARP(m)                                                                                       \
    case m:                                                                                                   \
        renderWarpMode<m>(streamL, streamR, n, fPrev, fTarget, posPrev, posTarget, warpPrev, warpTarget, fm, \
            fmDepth);                                                                                         \
        break;
        MVSYNTH_WARP(1)
        MVSYNTH_WARP(2)
        MVSYNTH_WARP(3)
        MVSYNTH_WARP(4)
        MVSYNTH_WARP(5)
        MVSYNTH_WARP(6)
        MVSYNTH_WARP(8)
#undef MVSYNTH_WARP
    default:
        // Mode 7 has no case of its own and ends up here, an unwarped read at the doubled rate.
        // Mode 0 does not arrive from render, which sends it to renderPlain.
        renderWarpMode<0>(streamL, streamR, n, fPrev, fTarget, posPrev, posTarget, warpPrev, warpTarget, fm, fmDepth);
        break;
    }
    if (warpLanes()) {
        decimatePairs(decimator[0], decimator[1], streamL, streamR, 2 * n, left, right);
        return;
    }
    // Both channels in one pass: two independent filter chains side by side.
    Section* secL = decimator[0];
    Section* secR = decimator[1];
    for (int i = 0; i < 2 * n; ++i) {
        float xl = streamL[i];
        float xr = streamR[i];
        for (int q = 0; q < 6; ++q) {
            // The result is narrowed to float after every section, which decimatePairs copies to
            // reach the same bits.
            xl = float(runSection(secL[q], xl));
            xr = float(runSection(secR[q], xr));
        }
        if (i & 1) {
            left[i / 2] = xl;
            right[i / 2] = xr;
        }
    }
}

} // namespace mvsynth
