#include "tools/synth/Oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mvsynth {

namespace {

constexpr double kPi = std::numbers::pi;

// floor without the library call (phases stay far inside the int64 range).
inline double fastFloor(double x)
{
    const double t = double(std::int64_t(x));
    return t > x ? t - 1.0 : t;
}

inline double wrap01(double p) { return p - fastFloor(p); }

inline float readLevel(const Wavetable& t, int level, int frame, double p)
{
    const int N = t.levelLength[level];
    const float* y = t.frame(level, frame);
    const double x = N * p;
    const int j = int(x);
    const float u = float(x - j);
    const int mask = N - 1;
    const float y0 = y[(j - 1) & mask];
    const float y1 = y[j & mask];
    const float y2 = y[(j + 1) & mask];
    const float y3 = y[(j + 2) & mask];
    return y1 + u * (0.5f * (y2 - y0) + u * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + u * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
}

inline double runSection(Oscillator::Section& s, double x)
{
    double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
    if (std::fabs(y) < 1e-200)
        y = 0.0;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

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
    const double fs = 2.0 * sampleRate;
    const double fc = std::clamp(0.42 * sampleRate, 5.0, 0.49 * fs);
    const double w0 = 2.0 * kPi * fc / fs;
    for (int j = 0; j < 6; ++j) {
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
    decimatorPrimed = false;
    resetPhases(true);
}

void Oscillator::clearDecimator()
{
    for (auto& channel : decimator)
        for (Section& s : channel)
            s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
}

void Oscillator::resetPhases(bool full)
{
    for (int k = 0; k < kMaxUnison; ++k)
        phase[k] = wrap01(k * 0.6180339887498949);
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
        const float c = n == 1 ? 0.0f : 2.0f * k / float(n - 1) - 1.0f;
        ratio[k] = float(std::pow(2.0, c * detuneCents / 1200.0));
        const float angle = (std::clamp(c * spread, -1.0f, 1.0f) * 0.5f + 0.5f) * float(kPi / 2.0);
        gainLeft[k] = std::cos(angle) * norm;
        gainRight[k] = std::sin(angle) * norm;
    }
    unisonDirty = false;
}

float Oscillator::levelFor(float hz) const
{
    if (!table || table->levelCount == 0)
        return 0.0f;
    if (hz <= 1e-6f)
        return 0.0f;
    const float level = std::log(hz) * table->levelScale + table->levelBias;
    return std::clamp(level, 0.0f, float(table->levelCount - 1));
}

float Oscillator::sampleAt(double p, float level, int a, int b, float w) const
{
    const Wavetable& t = *table;
    level = std::clamp(level, 0.0f, float(t.levelCount - 1));
    const int i = int(level);
    const float f = level - i;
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
    if (n <= 0)
        return;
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
                clearDecimator();
                decimatorPrimed = true;
            }
            const float f0 = frequencyPrevious, f1 = frequencyTarget;
            const float p0 = positionPrevious, p1 = positionTarget;
            const float w0 = warpAmountPrevious, w1 = warpAmountTarget;
            float fPrev = f0, pPrev = p0, wPrev = w0;
            for (int start = 0; start < n; start += kWarpPiece) {
                const int len = std::min(kWarpPiece, n - start);
                const float at = float(start + len) / float(n);
                const float fEnd = f0 + (f1 - f0) * at;
                const float pEnd = p0 + (p1 - p0) * at;
                const float wEnd = w0 + (w1 - w0) * at;
                renderWarpPiece(left + start, right + start, len, fPrev, fEnd, pPrev, pEnd, wPrev, wEnd,
                    fm ? fm + start : nullptr, fmDepth);
                fPrev = fEnd;
                pPrev = pEnd;
                wPrev = wEnd;
            }
        }
        for (int j = 0; j < n; ++j) {
            if (std::fabs(left[j]) < 1e-25f)
                left[j] = 0.0f;
            if (std::fabs(right[j]) < 1e-25f)
                right[j] = 0.0f;
        }
    }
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
    const float t0 = F * posPrev, t1 = F * posTarget;
    const float inv = 1.0f / float(n);
    for (int j = 0; j < len; ++j) {
        const float tc = t0 + (t1 - t0) * (float(start + j) * inv);
        const int a = std::clamp(int(fastFloor(tc)), 0, F);
        fr.a[j] = a;
        fr.b[j] = a + 1 < t.frameCount ? a + 1 : a;
        fr.w[j] = tc - a;
    }
}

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

inline LevelSplit splitLevel(const Wavetable& t, float level)
{
    level = std::clamp(level, 0.0f, float(t.levelCount - 1));
    const int i = int(level);
    const float f = level - float(i);
    return { i, f, f > 0.0f && i < t.levelCount - 1 };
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
            const double s = std::round(4.0 * std::exp2(6.0 * (1.0 - A)));
            return fastFloor(s * p) / s;
        }
        return p;
    } else {
        return p;
    }
}

} // namespace

void Oscillator::renderPlain(float* left, float* right, int n, const float* fm, float fmDepth)
{
    const Wavetable& t = *table;
    FrameRamp fr;
    const float inv = 1.0f / float(n);
    for (int start = 0; start < n; start += kStretch) {
        const int len = std::min(kStretch, n - start);
        fillFrames(fr, t, positionPrevious, positionTarget, n, start, len);
        for (int k = 0; k < unisonCount; ++k) {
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

template <int Mode>
void Oscillator::renderWarpMode(float* streamL, float* streamR, int n, float fPrev, float fTarget, float posPrev,
    float posTarget, float warpPrev, float warpTarget, const float* fm, float fmDepth)
{
    const Wavetable& t = *table;
    FrameRamp fr;
    fillFrames(fr, t, posPrev, posTarget, n, 0, n);
    const float inv = 1.0f / float(n);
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
        float lastA = -1.0f, satNorm = 1.0f, satDrive = 1.0f;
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
                } else if constexpr (Mode == 1) {
                    double e = 1.0;
                    if (p < 0.06) {
                        const double s = std::sin(kPi / 2.0 * p / 0.06);
                        e = s * s;
                    } else if (p > 0.94) {
                        const double s = std::sin(kPi / 2.0 * (1.0 - p) / 0.06);
                        e = s * s;
                    }
                    v *= float(1.0 - std::min(1.0, 8.0 * A) * (1.0 - e));
                } else if constexpr (Mode == 5) {
                    const double x = (p - (1.0 - 0.5 * A)) / 0.02;
                    const double e = x <= -1.0 ? 1.0 : (x >= 1.0 ? -1.0 : -std::sin(x * kPi / 2.0));
                    v *= float(1.0 + std::min(1.0, 20.0 * double(A)) * (e - 1.0));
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

void Oscillator::renderWarpPiece(float* left, float* right, int n, float fPrev, float fTarget, float posPrev,
    float posTarget, float warpPrev, float warpTarget, const float* fm, float fmDepth)
{
    float streamL[2 * kWarpPiece];
    float streamR[2 * kWarpPiece];
    std::memset(streamL, 0, sizeof(float) * std::size_t(2 * n));
    std::memset(streamR, 0, sizeof(float) * std::size_t(2 * n));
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
        renderWarpMode<0>(streamL, streamR, n, fPrev, fTarget, posPrev, posTarget, warpPrev, warpTarget, fm, fmDepth);
        break;
    }
    // Both channels in one pass: two independent filter chains side by side.
    Section* secL = decimator[0];
    Section* secR = decimator[1];
    for (int i = 0; i < 2 * n; ++i) {
        float xl = streamL[i];
        float xr = streamR[i];
        for (int q = 0; q < 6; ++q) {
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
