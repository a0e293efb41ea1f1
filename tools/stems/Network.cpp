// The SCNet forward pass: STFT, encoder blocks, dual-path stack, decoder
// blocks, iSTFT, and the layers they are built from.
#include "tools/stems/ModelImpl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace sepscnet {

// Timings ----------------------------------------------------------------------

const char* const kTimingLabels[kTimingSlots] = { "stft", "enc0", "enc1", "enc2",  "dp128", "dp256", "rfft", "dec0",
                                                  "dec1", "dec2", "istft", "lproj", "lrecF", "lin",   "lrecT" };

namespace {
// Running sums in seconds, indexed like kTimingLabels. They are plain doubles added to without a
// lock, so create a StageTimer on the thread that runs the layer, outside the bodies passed to par
// or parallelFor.
double timingTotals[kTimingSlots] = {};

// Enlarges a scratch buffer and leaves a bigger one as it is. Old contents stay in place, so a
// caller must write an element before reading it.
template <typename V>
void grow(V& v, std::size_t n)
{
    if (v.size() < n)
        v.resize(n);
}
} // namespace

// An out-of-range slot reads as zero. The slots overlap: 11 to 14 are measured inside dualPath,
// whose whole time also lands in slot 4 or 5, so adding up all slots counts that work twice.
double timingTotal(int slot)
{
    return slot >= 0 && slot < kTimingSlots ? timingTotals[slot] : 0.0;
}

void addTiming(int slot, double seconds)
{
    if (slot >= 0 && slot < kTimingSlots)
        timingTotals[slot] += seconds;
}

// The ranges are disjoint and together cover 0 to n-1, so a body that writes nothing but its own
// items needs no locking. With n at or below zero the body is not called.
void par(std::int64_t n, const std::function<void(std::int64_t, std::int64_t)>& range)
{
    if (n <= 0)
        return;
    const std::int64_t D = std::min<std::int64_t>(4 * std::int64_t(sepk::threadCount()), n);
    sepk::parallelFor(int(D), [&](int a) {
        // Integer division spreads the remainder over the tasks: n = 10 with D = 4 gives 0-2, 2-5,
        // 5-7 and 7-10. The product is 64-bit because n is.
        const std::int64_t lo = a * n / D, hi = (a + 1) * n / D;
        if (lo < hi)
            range(lo, hi);
    });
}

// The odd multiple makes the frame count Lp / hop + 1 even. timeIrfft rebuilds a length of 2 * (Tq
// - 1), which is even, so an odd frame count would not survive the timeRfft and timeIrfft pair.
// With hop 1024, both n = 1024 and n = 2048 give 3072.
std::int64_t paddedLength(std::int64_t n, int hop)
{
    std::int64_t m = n / hop + 1; // smallest multiple above n
    if (m % 2 == 0)
        ++m;
    return m * hop;
}

// FFT --------------------------------------------------------------------------

FftPlan::FftPlan(int n) : size(n)
{
    // n must be a power of two: bits is then log2(n) and the reversal is a permutation of 0 to
    // n-1. For n = 8, index 3 (binary 011) maps to 6 (binary 110).
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    bitReverse.resize(n);
    for (int j = 0; j < n; ++j) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (j & (1 << b))
                r |= 1 << (bits - 1 - b);
        bitReverse[j] = r;
    }
    // Half a turn of exp(-2 pi i j / n) is enough, because a butterfly gets the other half by
    // subtracting instead of adding.
    twiddles.resize(n / 2);
    for (int j = 0; j < n / 2; ++j) {
        const float a = float(double(j) * -2.0 * M_PI / double(n));
        twiddles[j] = { std::cos(a), std::sin(a) };
    }
}

// In-place radix-2 transform, unscaled in both directions; stft and istft apply the factor
// themselves. It reads the plan without changing it, so parallel tasks can share one plan as long
// as each passes its own data.
void FftPlan::transform(std::complex<float>* data, bool inverse) const
{
    // The test j < bitReverse[j] swaps a pair once. Without it the second visit would undo the
    // first.
    for (int j = 0; j < size; ++j)
        if (j < bitReverse[j])
            std::swap(data[j], data[bitReverse[j]]);
    // Merges sorted halves into transforms of length len. A stage of length len takes every (size
    // / len)-th twiddle, so the one table serves all stages; the inverse uses the conjugates.
    for (int len = 2; len <= size; len *= 2) {
        const int step = size / len, half = len / 2;
        for (int s = 0; s < size; s += len)
            for (int j = 0; j < half; ++j) {
                std::complex<float> w = twiddles[step * j];
                if (inverse)
                    w = std::conj(w);
                const std::complex<float> t = w * data[s + j + half];
                data[s + j + half] = data[s + j] - t;
                data[s + j] = data[s + j] + t;
            }
    }
}

// Spectral transforms -----------------------------------------------------------

void Model::Impl::stft(const float* const* channels, int n, Act& y)
{
    // Zero-extends the n samples to Lp, mirrors half a frame onto both ends and transforms frames
    // of nfft samples taken every hop, with no window applied. Channel c becomes activation
    // channels 2c (real) and 2c + 1 (imaginary), the interleaving that istft expects.
    const int nfft = config.nfft, hop = config.hop, C = config.audioChannels;
    const std::int64_t Lp = paddedLength(n, hop);
    const int T = int(Lp / hop + 1), bins = nfft / 2 + 1, half = nfft / 2;
    // The last frame starts at (T - 1) * hop = Lp and ends at Lp + nfft, exactly the buffer's
    // length.
    std::vector<std::vector<float>> buffers(C, std::vector<float>(std::size_t(Lp + nfft), 0.0f));
    for (int c = 0; c < C; ++c) {
        std::vector<float> e(std::size_t(Lp), 0.0f);
        std::copy(channels[c], channels[c] + n, e.begin());
        float* b = buffers[c].data();
        // Mirrors around sample 0 without repeating it: with half = 4 the buffer begins e[4],
        // e[3], e[2], e[1], then e[0]. The clamp keeps the index inside a signal shorter than half
        // a frame.
        for (int j = 0; j < half; ++j)
            b[j] = e[std::size_t(std::min<std::int64_t>(half - j, Lp - 1))];
        std::copy(e.begin(), e.end(), b + half);
        // The same mirror around the last sample, starting at e[Lp - 2] and clamped at index 0.
        for (int k = 0; k < half; ++k)
            b[half + Lp + k] = e[std::size_t(std::max<std::int64_t>(Lp - 2 - k, 0))];
    }
    y.reset(2 * C, bins, T);
    const float s = float(1.0 / std::sqrt(double(nfft)));
    // One item is a channel and frame pair, so tasks write different time columns. The FFT buffer
    // is local to a task because transform works in place.
    par(std::int64_t(C) * T, [&](std::int64_t lo, std::int64_t hi) {
        std::vector<std::complex<float>> buf(nfft);
        for (std::int64_t p = lo; p < hi; ++p) {
            const int c = int(p / T), t = int(p % T);
            const float* src = buffers[c].data() + std::int64_t(t) * hop;
            for (int i = 0; i < nfft; ++i)
                buf[i] = { src[i], 0.0f };
            fft->transform(buf.data(), false);
            for (int k = 0; k < bins; ++k) {
                // Scaling by 1 / sqrt(nfft) here and by the same value in istft makes the round
                // trip neutral.
                y.row(2 * c, k)[t] = buf[k].real() * s;
                y.row(2 * c + 1, k)[t] = buf[k].imag() * s;
            }
        }
    });
}

void Model::Impl::istft(Act& x, int n, std::vector<float>& out)
{
    // Inverts stft by overlap-add. As the frames carry no window, dividing by the number of frames
    // that cover a sample is the whole normalisation. The result is planar: signal r occupies
    // out[r * n] to out[r * n + n - 1].
    const int nfft = config.nfft, hop = config.hop;
    const int signals = x.channels / 2, T = x.time, bins = x.freq;
    // Recovers the padded length from the frame count, so the layers in between must hand back the
    // T that stft produced.
    const std::int64_t Lp = std::int64_t(T - 1) * hop;
    const float s = float(std::sqrt(double(nfft)) / double(nfft));
    out.resize(std::size_t(signals) * std::size_t(n));
    par(signals, [&](std::int64_t lo, std::int64_t hi) {
        std::vector<std::complex<float>> frame(nfft);
        std::vector<float> acc(static_cast<std::size_t>(nfft + Lp)), count(static_cast<std::size_t>(nfft + Lp));
        for (std::int64_t r = lo; r < hi; ++r) {
            // The buffers are reused for the signals of one task and have to be cleared before the
            // next accumulation.
            std::fill(acc.begin(), acc.end(), 0.0f);
            std::fill(count.begin(), count.end(), 0.0f);
            for (int t = 0; t < T; ++t) {
                std::fill(frame.begin(), frame.end(), std::complex<float>());
                for (int k = 0; k < bins; ++k) {
                    // The first and last bins of a real signal's spectrum have no imaginary part,
                    // but the network's output may hold one, so it is dropped.
                    const float im = (k == 0 || k == bins - 1) ? 0.0f : x.row(int(2 * r + 1), k)[t];
                    frame[k] = { x.row(int(2 * r), k)[t], im };
                    // Fills the upper half with conjugates, which makes the inverse transform
                    // real; hence the real part is all that is accumulated below.
                    if (k > 0 && k < bins - 1)
                        frame[nfft - k] = std::conj(frame[k]);
                }
                fft->transform(frame.data(), true);
                float* a = acc.data() + std::int64_t(t) * hop;
                float* c = count.data() + std::int64_t(t) * hop;
                for (int l = 0; l < nfft; ++l) {
                    a[l] += frame[l].real() * s;
                    c[l] += 1.0f;
                }
            }
            float* o = out.data() + r * n;
            // Skips the half frame of mirrored samples at the front and stops after n, which
            // leaves out the zero extension and the mirrored tail. A sample covered by no frame
            // becomes 0 instead of dividing by zero.
            for (int i = 0; i < n; ++i) {
                const float c = count[std::size_t(nfft / 2 + i)];
                o[i] = c > 1e-11f ? acc[std::size_t(nfft / 2 + i)] / c : 0.0f;
            }
        }
    });
}

// Builds a T x 2G matrix with cosines in the left G columns and negated sines in the right G, so
// multiplying rows of T samples by it yields real and imaginary parts. The returned reference
// survives later insertions because std::map does not move its elements. The cache has no lock, so
// call this outside parallel bodies.
const std::vector<float>& Model::Impl::rfftMatrix(int T)
{
    auto it = rfftCache.find(T);
    if (it != rfftCache.end())
        return it->second;
    const int G = T / 2 + 1;
    std::vector<float> m(std::size_t(T) * 2 * G);
    const double norm = 1.0 / std::sqrt(double(T));
    for (int r = 0; r < T; ++r)
        for (int k = 0; k < G; ++k) {
            // Reducing r * k modulo T in 64 bits keeps the angle within one turn, which avoids
            // overflow and the loss of precision at large angles.
            const double theta = 2.0 * M_PI * double((std::int64_t(r) * k) % T) / T;
            m[std::size_t(r) * 2 * G + k] = float(std::cos(theta) * norm);
            m[std::size_t(r) * 2 * G + G + k] = float(-std::sin(theta) * norm);
        }
    return rfftCache.emplace(T, std::move(m)).first->second;
}

// Builds two G x N matrices whose products with the real and the imaginary parts add up to the
// time signal. Both caches are filled in the same branch, so a hit in the cosine cache guarantees
// that the sine entry exists.
std::pair<const std::vector<float>*, const std::vector<float>*> Model::Impl::irfftMatrices(int N)
{
    auto it = irfftCosCache.find(N);
    if (it == irfftCosCache.end()) {
        const int G = N / 2 + 1;
        std::vector<float> c(std::size_t(G) * N), s(std::size_t(G) * N);
        const double norm = 1.0 / std::sqrt(double(N));
        for (int k = 0; k < G; ++k) {
            // An inner bin also stands for its conjugate partner and counts twice; bin 0 and bin N
            // / 2 have none. For N = 4 the factors are 1, 2, 1.
            const double ck = (k == 0 || 2 * k == N) ? 1.0 : 2.0;
            for (int m = 0; m < N; ++m) {
                const double theta = 2.0 * M_PI * double((std::int64_t(k) * m) % N) / N;
                c[std::size_t(k) * N + m] = float(ck * std::cos(theta) * norm);
                s[std::size_t(k) * N + m] = (k == 0 || 2 * k == N) ? 0.0f : float(-ck * std::sin(theta) * norm);
            }
        }
        it = irfftCosCache.emplace(N, std::move(c)).first;
        irfftSinCache.emplace(N, std::move(s));
    }
    return { &it->second, &irfftSinCache.at(N) };
}

void Model::Impl::timeRfft(const Act& x, Act& y)
{
    // Turns C channels of T frames into 2C channels of T / 2 + 1 bins. Real parts fill channels 0
    // to C-1 and imaginary parts C to 2C-1, unlike the interleaved pairs of stft. Channels and
    // frequencies are flattened into rows, so two matrix products do the work.
    const int C = x.channels, F = x.freq, T = x.time, G = T / 2 + 1;
    const std::vector<float>& m = rfftMatrix(T);
    y.reset(2 * C, F, G);
    sepk::gemm(C * F, G, T, x.data.data(), T, m.data(), 2 * G, y.data.data(), G, false);
    // Same matrix and stride, but starting G columns in, where the sine half begins.
    sepk::gemm(C * F, G, T, x.data.data(), T, m.data() + G, 2 * G, y.data.data() + std::size_t(C) * F * G, G, false);
}

void Model::Impl::timeIrfft(const Act& x, Act& y)
{
    // Reverses timeRfft: the lower half of the channels holds real parts, the upper half imaginary
    // ones. N is even by construction, so the original length returns only if it was even.
    const int C = x.channels, F = x.freq, Tq = x.time, N = 2 * (Tq - 1), H = C / 2;
    auto [cosM, sinM] = irfftMatrices(N);
    y.reset(H, F, N);
    sepk::gemm(H * F, N, Tq, x.data.data(), Tq, cosM->data(), N, y.data.data(), N, false);
    // The final true adds to the cosine result, so this product has to run second.
    sepk::gemm(H * F, N, Tq, x.data.data() + std::size_t(H) * F * Tq, Tq, sinM->data(), N, y.data.data(), N, true);
}

// Convolution and normalisation layers ------------------------------------------

void Model::Impl::conv1dT(const Act& x, const ConvW& w, Act& y)
{
    // Convolves along time and mixes channels, treating frequency rows independently and keeping T
    // for an odd tap count.
    const int F = x.freq, T = x.time, inC = w.inChannels, outC = w.outChannels;
    // y is cleared before x is read, so the two must be different activations.
    y.reset(outC, F, T);
    // With one tap there is nothing to slide: the weights are an outChannels x inChannels matrix
    // applied to all F * T positions at once, with no padded copy.
    if (w.taps == 1) {
        sepk::gemm(outC, F * T, inC, w.weight.data(), inC, x.data.data(), F * T, y.data.data(), F * T, false);
        par(outC, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t c = lo; c < hi; ++c) {
                float* p = y.data.data() + c * F * T;
                for (std::int64_t i = 0; i < std::int64_t(F) * T; ++i)
                    p[i] += w.bias[std::size_t(c)];
            }
        });
        return;
    }
    // Every frequency row gets its own pad zeros at both ends. The rows can then be laid end to
    // end in one line without samples of one reaching the kernel of the next.
    const int pad = w.taps / 2, Tp = T + 2 * pad;
    const std::int64_t line = std::int64_t(F) * Tp;
    grow(convIn, std::size_t(inC * line));
    grow(convOut, std::size_t(outC * line));
    par(std::int64_t(inC) * F, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t p = lo; p < hi; ++p) {
            float* dst = convIn.data() + p * Tp;
            const float* src = x.data.data() + p * T;
            std::fill(dst, dst + pad, 0.0f);
            std::copy(src, src + T, dst + pad);
            std::fill(dst + pad + T, dst + Tp, 0.0f);
        }
    });
    std::vector<std::int64_t> offsets(w.taps);
    for (int j = 0; j < w.taps; ++j)
        offsets[j] = j;
    // Offsets 0 to taps - 1 combined with an output start of pad centre the kernel. The product
    // runs across all rows of the line in one go, so it also produces values at the padding
    // positions; the copy below skips those.
    sepk::gemmShifted(outC, int(line - 2 * pad), inC, w.taps, offsets.data(), w.weightOutMajor.data(), convIn.data(),
                      line, convOut.data() + pad, int(line), false);
    par(std::int64_t(outC) * F, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t p = lo; p < hi; ++p) {
            const std::int64_t c = p / F, f = p % F;
            const float* src = convOut.data() + c * line + f * Tp + pad;
            float* dst = y.data.data() + p * T;
            for (int t = 0; t < T; ++t)
                dst[t] = w.bias[std::size_t(c)] + src[t];
        }
    });
}

void Model::Impl::conv2d(const Act& x, const ConvW& w, int k, Act& y)
{
    // Works like conv1dT but pads frequency as well and keeps both F and T for an odd k. It shares
    // convIn and convOut with the other layers, so two convolutions on one Impl must not overlap
    // in time.
    const int F = x.freq, T = x.time, inC = w.inChannels, outC = w.outChannels;
    const int pad = k / 2, Fp = F + 2 * pad, Tp = T + 2 * pad;
    const std::int64_t plane = std::int64_t(Fp) * Tp;
    grow(convIn, std::size_t(inC * plane));
    grow(convOut, std::size_t(outC * plane));
    par(std::int64_t(inC) * Fp, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t p = lo; p < hi; ++p) {
            const std::int64_t c = p / Fp, r = p % Fp;
            float* dst = convIn.data() + c * plane + r * Tp;
            std::fill(dst, dst + Tp, 0.0f);
            const std::int64_t f = r - pad;
            if (f >= 0 && f < F)
                std::copy_n(x.data.data() + (c * F + f) * T, T, dst + pad);
        }
    });
    // Flattens the k x k kernel to distances within a padded plane. With k = 3 and Tp = 102 they
    // are 0, 1, 2, 102, 103, 104, 204, 205, 206.
    std::vector<std::int64_t> offsets;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            offsets.push_back(std::int64_t(i) * Tp + j);
    // The first real output lies at row pad, column pad, which is (Tp + 1) * pad. From there to
    // the last real output are Tp * (F - 1) + T positions, including padding columns that the copy
    // below leaves out.
    sepk::gemmShifted(outC, T + Tp * (F - 1), inC, k * k, offsets.data(), w.weightOutMajor.data(), convIn.data(), plane,
                      convOut.data() + (Tp + 1) * pad, int(plane), false);
    y.reset(outC, F, T);
    par(std::int64_t(outC) * F, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t p = lo; p < hi; ++p) {
            const std::int64_t c = p / F, f = p % F;
            const float* src = convOut.data() + c * plane + (f + pad) * Tp + pad;
            float* dst = y.data.data() + p * T;
            for (int t = 0; t < T; ++t)
                dst[t] = w.bias[std::size_t(c)] + src[t];
        }
    });
}

// Takes one mean and variance per frequency row over all channels and frames, then applies a
// weight and bias per channel. Works in place, so convModule copies its input first.
void Model::Impl::groupNormPerF(Act& x, const std::vector<float>& weight, const std::vector<float>& bias)
{
    const int C = x.channels, F = x.freq, T = x.time;
    par(F, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t f = lo; f < hi; ++f) {
            double sum = 0.0, squares = 0.0;
            for (int c = 0; c < C; ++c) {
                const float* r = x.row(c, int(f));
                for (int t = 0; t < T; ++t) {
                    sum += r[t];
                    squares += double(r[t]) * r[t];
                }
            }
            const double count = double(C) * T;
            const double mean = sum / count;
            // Rounding can push the difference slightly below zero, hence the max. The added 1e-5
            // keeps the root nonzero for a constant row, which comes out as approximately the
            // bias.
            const double variance = std::max(squares / count - mean * mean, 0.0) + double(1e-5f);
            const double inv = 1.0 / std::sqrt(variance);
            for (int c = 0; c < C; ++c) {
                // Folds normalisation and affine step into one multiply and add: (v - mean) * inv
                // * weight + bias equals v * scale + shift.
                const float scale = float(inv) * weight[std::size_t(c)];
                const float shift = bias[std::size_t(c)] - float(mean) * scale;
                float* r = x.row(c, int(f));
                for (int t = 0; t < T; ++t)
                    r[t] = r[t] * scale + shift;
            }
        }
    });
}

void Model::Impl::convModule(Act& x, const ConvModuleW& m)
{
    // A layer computes a correction and adds it to x, so the next layer sees the updated x and
    // projectConv must return to x's channel count. modA, modB, modH and modP are shared scratch,
    // which is why sdBlock handles its bands one after another.
    for (const ConvLayerW& L : m.layers) {
        Act& a = modA;
        a.channels = x.channels;
        a.freq = x.freq;
        a.time = x.time;
        // Copies x because the norm works in place while the untouched values are needed for the
        // residual sum.
        a.data.assign(x.data.begin(), x.data.end());
        groupNormPerF(a, L.norm1Weight, L.norm1Bias);
        Act& b = modB;
        conv1dT(a, L.expandConv, b);
        const int H = b.channels / 2, F = b.freq, T = b.time;
        Act& h = modH;
        h.reset(H, F, T);
        par(std::int64_t(H) * F, [&](std::int64_t lo, std::int64_t hi) {
            std::vector<float> g(static_cast<std::size_t>(T));
            for (std::int64_t p = lo; p < hi; ++p) {
                const int c = int(p / F), f = int(p % F);
                // Channel c is paired with channel c + H, so the gate halves the channel count.
                // The result goes to a separate line so that the filter below still finds
                // unmodified neighbours.
                sepk::gateSigmoid(b.row(c, f), b.row(c + H, f), g.data(), T);
                const float w0 = L.depthwiseWeight[std::size_t(3 * c)], w1 = L.depthwiseWeight[std::size_t(3 * c + 1)],
                            w2 = L.depthwiseWeight[std::size_t(3 * c + 2)], db = L.depthwiseBias[std::size_t(c)];
                float* out = h.row(c, f);
                for (int t = 0; t < T; ++t) {
                    // Frames beyond either end count as zero, which keeps the length at T. The
                    // three weights of channel c apply to the previous, current and next frame in
                    // that order.
                    const float prev = t > 0 ? g[std::size_t(t - 1)] : 0.0f;
                    const float next = t + 1 < T ? g[std::size_t(t + 1)] : 0.0f;
                    out[t] = w1 * g[std::size_t(t)] + (w0 * prev + db) + w2 * next;
                }
            }
        });
        groupNormPerF(h, L.norm2Weight, L.norm2Bias);
        par(std::int64_t(h.data.size()), [&](std::int64_t lo, std::int64_t hi) {
            sepk::silu(h.data.data() + lo, int(hi - lo));
        });
        Act& p = modP;
        conv1dT(h, L.projectConv, p);
        par(std::int64_t(x.data.size()), [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t i = lo; i < hi; ++i)
                x.data[std::size_t(i)] += p.data[std::size_t(i)];
        });
    }
}

// Encoder and decoder blocks -----------------------------------------------------

void Model::Impl::sdBlock(const Act& x, const SdBlockW& w, Act& y, Saved& saved)
{
    // Splits the frequency rows into three bands, shrinks each with its own strided convolution,
    // refines it and stacks the results as the skip activation; a 3 x 3 convolution of that gives
    // y. The row counts stored in saved let decBlock restore the original layout.
    const int F = x.freq, T = x.time, inC = x.channels;
    // The last band takes whatever remains, so no row is lost to rounding. With F = 10 and shares
    // 0.25 and 0.25 the borders are 0, 3, 5, 10.
    const int borders[4] = { 0, int(std::ceil(config.bandSplit[0] * F)),
                             int(std::ceil((config.bandSplit[0] + config.bandSplit[1]) * F)), F };
    Act* bands = encBands;
    for (int b = 0; b < 3; ++b) {
        const int start = borders[b], len = borders[b + 1] - borders[b];
        const int s = config.bandStride[b], k = config.bandKernel[b];
        // Stride 1 pads by k - 1 and keeps the length; larger strides pad up to a multiple of s.
        // For len = 10 and s = k = 4, p is 2, top is 1 and out is (10 + 2 - 4) / 4 + 1 = 3.
        const int p = s == 1 ? k - 1 : (s - len % s) % s;
        const int top = p / 2;
        const int out = (len + p - k) / s + 1;
        saved.inputRows[b] = len;
        saved.bandRows[b] = out;
        const ConvW& cw = w.bandConvs[b];
        Act& band = bands[b];
        band.reset(cw.outChannels, out, T);
        const std::int64_t cols = std::int64_t(out) * T;
        std::vector<float> gather(static_cast<std::size_t>(inC * cols));
        // Handles one kernel tap at a time: gather collects the input row that tap u sees for each
        // output row, and a matrix product mixes its channels. Tap 0 overwrites the band and later
        // taps add to it, so the order matters.
        for (int u = 0; u < k; ++u) {
            par(std::int64_t(inC) * out, [&](std::int64_t lo, std::int64_t hi) {
                for (std::int64_t q = lo; q < hi; ++q) {
                    const int c = int(q / out), o = int(q % out);
                    const int row = o * s + u - top;
                    float* dst = gather.data() + c * cols + std::int64_t(o) * T;
                    // The test is against the band, not the whole activation, so padding is zero
                    // and does not read rows of a neighbouring band. With s = 4 and top = 1,
                    // output row 0 at tap 0 asks for row -1 and gets zeros.
                    if (row >= 0 && row < len)
                        std::copy_n(x.data.data() + (std::int64_t(c) * F + start + row) * T, T, dst);
                    else
                        std::fill(dst, dst + T, 0.0f);
                }
            });
            sepk::gemm(cw.outChannels, int(cols), inC, cw.weight.data() + std::size_t(u) * cw.outChannels * inC, inC,
                       gather.data(), int(cols), band.data.data(), int(cols), u > 0);
        }
        par(cw.outChannels, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t c = lo; c < hi; ++c) {
                float* r = band.data.data() + c * cols;
                for (std::int64_t i = 0; i < cols; ++i)
                    r[i] += cw.bias[std::size_t(c)];
            }
        });
        convModule(band, w.convModules[b]);
        par(std::int64_t(band.data.size()), [&](std::int64_t lo, std::int64_t hi) {
            sepk::gelu(band.data.data() + lo, int(hi - lo));
        });
    }
    // The stacking relies on all three bands having the channel count of the first.
    const int C = bands[0].channels;
    const int rows = saved.bandRows[0] + saved.bandRows[1] + saved.bandRows[2];
    saved.skip.reset(C, rows, T);
    for (int c = 0; c < C; ++c) {
        int r0 = 0;
        for (int b = 0; b < 3; ++b) {
            // Rows of one channel are contiguous, so a single copy moves the channel's whole band.
            std::copy_n(bands[b].row(c, 0), std::size_t(saved.bandRows[b]) * T, saved.skip.row(c, r0));
            r0 += saved.bandRows[b];
        }
    }
    conv2d(saved.skip, w.globalConv, 3, y);
}

void Model::Impl::decBlock(Act& x, const Saved& saved, const DecW& w, Act& y)
{
    // Adds the encoder's skip into x itself, so x is changed for the caller. Both must have the
    // same shape, as the loop indexes the skip by x's size.
    par(std::int64_t(x.data.size()), [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t i = lo; i < hi; ++i)
            x.data[std::size_t(i)] += saved.skip.data[std::size_t(i)];
    });
    Act& r = decR;
    conv2d(x, w.fuse, 3, r);
    const int a = r.channels / 2, F = r.freq, T = r.time;
    Act& g = decG;
    g.reset(a, F, T);
    const std::int64_t plane = std::int64_t(F) * T;
    par(std::int64_t(a) * F, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t p = lo; p < hi; ++p) {
            const int c = int(p / F), f = int(p % F);
            sepk::gateSigmoid(r.row(c, f), r.row(c + a, f), g.row(c, f), T);
        }
    });
    const int outC = w.convTrs[0].outChannels;
    // The output gets back the row count the matching encoder block received.
    y.reset(outC, saved.inputRows[0] + saved.inputRows[1] + saved.inputRows[2], T);
    int inStart = 0, outStart = 0;
    for (int b = 0; b < 3; ++b) {
        const ConvW& cw = w.convTrs[b];
        const int in = saved.bandRows[b], s = config.bandStride[b], k = config.bandKernel[b];
        // The untrimmed transposed convolution has s * (in - 1) + k rows, and the surplus is cut
        // evenly. For the band of 10 rows reduced to 3 with s = k = 4, full is 12 and trim is 1,
        // so rows 1 to 10 are kept.
        const int orig = saved.inputRows[b], full = s * (in - 1) + k, trim = std::abs(orig - full) / 2;
        const int co = cw.outChannels, taps = std::min(k, cw.taps);
        const std::int64_t cols = std::int64_t(in) * T;
        grow(convOut, std::size_t(std::int64_t(cw.taps) * co * cols));
        // Computes the contribution of every tap, output channel and input row up front; the loop
        // below just picks and adds them. Reusing convOut is possible because conv2d has already
        // copied its result to r.
        sepk::gemm(cw.taps * co, int(cols), cw.inChannels, cw.weight.data(), cw.inChannels,
                   g.data.data() + std::int64_t(inStart) * T, int(plane), convOut.data(), int(cols), false);
        par(std::int64_t(co) * orig, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t q = lo; q < hi; ++q) {
                const int c = int(q / orig), fo = int(q % orig);
                float* dst = y.row(c, outStart + fo);
                for (int t = 0; t < T; ++t)
                    dst[t] = cw.bias[std::size_t(c)];
                for (int u = 0; u < taps; ++u) {
                    // Input row i reaches untrimmed row i * s + u, so h must be a multiple of s
                    // within the band. With s = 4 and trim = 1, output row 0 takes tap 1 of input
                    // row 0. The h < 0 test has to come along with the remainder test, since -4 %
                    // 4 is also 0.
                    const int h = fo + trim - u;
                    if (h < 0 || h % s != 0 || h / s >= in)
                        continue;
                    const float* src = convOut.data() + (std::int64_t(u) * co + c) * cols + std::int64_t(h / s) * T;
                    for (int t = 0; t < T; ++t)
                        dst[t] += src[t];
                }
            }
        });
        // Input and output advance by different amounts because the band grows back to its
        // original height.
        inStart += in;
        outStart += orig;
    }
}

// Dual-path layers ------------------------------------------------------------------

void Model::Impl::normStats(const Act& x, double& mean, float& inv)
{
    // One mean and inverse deviation for the whole activation, unlike groupNormPerF. Blocks keep
    // their own sums, added afterwards in block order, so task scheduling does not change the
    // rounding. An empty activation yields mean 0.
    const std::int64_t n = std::int64_t(x.data.size());
    const int blocks = 4 * sepk::threadCount();
    std::vector<double> sums(static_cast<std::size_t>(blocks)), squares(static_cast<std::size_t>(blocks));
    sepk::parallelFor(blocks, [&](int a) {
        double s = 0.0, q = 0.0;
        for (std::int64_t i = a * n / blocks; i < (a + 1) * n / blocks; ++i) {
            s += x.data[std::size_t(i)];
            q += double(x.data[std::size_t(i)]) * x.data[std::size_t(i)];
        }
        sums[std::size_t(a)] = s;
        squares[std::size_t(a)] = q;
    });
    double s = 0.0, q = 0.0;
    for (int a = 0; a < blocks; ++a) {
        s += sums[std::size_t(a)];
        q += squares[std::size_t(a)];
    }
    mean = n > 0 ? s / double(n) : 0.0;
    const double variance = std::max(n > 0 ? q / double(n) - mean * mean : 0.0, 0.0) + double(1e-5f);
    inv = float(1.0 / std::sqrt(variance));
}

void Model::Impl::bilstm(const std::vector<float>& in, int B, int L, const LstmW& w, std::vector<float>& out)
{
    // Runs B sequences of L steps in both directions. G covers four gate groups of H values for
    // two directions, so the input projection of all steps is one large product and the step loop
    // is left with the recurrent part. Row b * L + s of out holds the forward state, then the
    // backward one.
    const int H = w.hiddenSize, G = 8 * H;
    const std::int64_t rows = std::int64_t(B) * L;
    grow(lstmGates, std::size_t(rows * G));
    {
        StageTimer timer(11);
        sepk::gemmPacked(int(rows), in.data(), w.inputSize, w.ihPacked, lstmGates.data(), G, false);
    }
    // The slot is picked by sequence length, not by axis: fewer than 100 steps count as lrecF, the
    // rest as lrecT.
    StageTimer timer(L < 100 ? 12 : 14);
    par(rows, [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t r = lo; r < hi; ++r) {
            float* g = lstmGates.data() + r * G;
            for (int i = 0; i < G; ++i)
                g[i] += w.bias[std::size_t(i)];
        }
    });
    out.resize(std::size_t(rows * 2 * H));
    const int threads = sepk::threadCount();
    // Sequences per task, from 2 * B directed sequences shared among the threads and rounded up. B
    // = 10 on 8 threads gives R = 3 and 4 groups, hence 8 tasks; the last group holds one
    // sequence.
    const int R = std::max(1, (2 * B + threads - 1) / threads);
    const int groups = (B + R - 1) / R;
    sepk::parallelFor(2 * groups, [&](int a) {
        // Even tasks run forward and odd ones backward over the same group, so they write
        // different halves of the output rows.
        const int d = a % 2, b0 = (a / 2) * R, b1 = std::min(b0 + R, B), nb = b1 - b0;
        std::vector<float> h(std::size_t(nb) * H, 0.0f), c(std::size_t(nb) * H, 0.0f), g(std::size_t(nb) * 4 * H);
        for (int i = 0; i < L; ++i) {
            // The backward direction walks from the end but stores its state at s, so both states
            // for a step end up side by side.
            const int s = d == 0 ? i : L - 1 - i;
            // Overwrites g with the recurrent part from the previous step's h, so it has to
            // precede both the addition of the projected input and the cell update. On the first
            // step h is zero.
            sepk::gemmPackedSerial(nb, h.data(), H, w.hhPacked[d], g.data(), 4 * H, false);
            for (int b = 0; b < nb; ++b) {
                float* gb = g.data() + std::size_t(b) * 4 * H;
                const float* pre = lstmGates.data() + (std::int64_t(b0 + b) * L + s) * G + d * 4 * H;
                for (int k = 0; k < 4 * H; ++k)
                    gb[k] += pre[k];
                float* hb = h.data() + std::size_t(b) * H;
                sepk::lstmCell(gb, c.data() + std::size_t(b) * H, hb, H);
                std::copy_n(hb, H, out.data() + (std::int64_t(b0 + b) * L + s) * 2 * H + d * H);
            }
        }
    });
}

void Model::Impl::dualPath(Act& x, const DpW& w)
{
    // Pass 0 runs along frequency with frames as the batch, pass 1 along time with frequency rows
    // as the batch. Both normalise, run the LSTM, project back to C channels and add the result to
    // x, so pass 1 works on the output of pass 0.
    const int C = x.channels, F = x.freq, T = x.time;
    for (int p = 0; p < 2; ++p) {
        double mean = 0.0;
        float inv = 1.0f;
        normStats(x, mean, inv);
        std::vector<float> scale(static_cast<std::size_t>(C)), shift(static_cast<std::size_t>(C));
        for (int c = 0; c < C; ++c) {
            scale[std::size_t(c)] = inv * w.normWeight[p][std::size_t(c)];
            shift[std::size_t(c)] = w.normBias[p][std::size_t(c)] - float(mean) * scale[std::size_t(c)];
        }
        const std::size_t total = std::size_t(T) * F * C;
        lstmIn.resize(total);
        // Row of (f, t) in the sequence layout of this path.
        auto seqRow = [&](int f, int t) -> std::int64_t {
            return p == 0 ? std::int64_t(t) * F + f : std::int64_t(f) * T + t;
        };
        // Writes normalised values to lstmIn with channels innermost, while x has time innermost.
        // Going through 16 x 16 tiles keeps both access patterns within a small stretch of memory.
        // x keeps its original values for the residual sum.
        par(F, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t f = lo; f < hi; ++f)
                for (int t0 = 0; t0 < T; t0 += 16)
                    for (int c0 = 0; c0 < C; c0 += 16)
                        for (int c = c0; c < std::min(C, c0 + 16); ++c) {
                            const float* src = x.row(c, int(f));
                            for (int t = t0; t < std::min(T, t0 + 16); ++t)
                                lstmIn[std::size_t(seqRow(int(f), t) * C + c)] =
                                    src[t] * scale[std::size_t(c)] + shift[std::size_t(c)];
                        }
        });
        const int batch = p == 0 ? T : F, length = p == 0 ? F : T;
        bilstm(lstmIn, batch, length, w.lstm[p], lstmOut);
        StageTimer timer(13);
        linOut.resize(total);
        const int H2 = 2 * w.lstm[p].hiddenSize;
        sepk::gemmPacked(batch * length, lstmOut.data(), H2, w.linPacked[p], linOut.data(), C, false);
        // Uses the same seqRow mapping as the way in, so each value returns to the element it came
        // from, where it is added.
        par(F, [&](std::int64_t lo, std::int64_t hi) {
            for (std::int64_t f = lo; f < hi; ++f)
                for (int t0 = 0; t0 < T; t0 += 16)
                    for (int c0 = 0; c0 < C; c0 += 16)
                        for (int c = c0; c < std::min(C, c0 + 16); ++c) {
                            float* dst = x.row(c, int(f));
                            for (int t = t0; t < std::min(T, t0 + 16); ++t)
                                dst[t] = (w.linBias[p][std::size_t(c)]
                                          + linOut[std::size_t(seqRow(int(f), t) * C + c)])
                                         + dst[t];
                        }
        });
    }
}

// Forward pass -------------------------------------------------------------------------

void Model::Impl::forward(const float* const* channels, int n, std::vector<float>& out)
{
    // x holds the current activation and y receives the next; swapping exchanges their buffers
    // without copying elements. As these and the layer scratch are members, one Impl can run a
    // single forward at a time.
    Act& x = fwdX;
    Act& y = fwdY;
    {
        StageTimer timer(0);
        stft(channels, n, x);
    }
    Saved* saved = fwdSaved;
    for (int i = 0; i < 3; ++i) {
        StageTimer timer(1 + i);
        sdBlock(x, encoder[i], y, saved[i]);
        std::swap(x, y);
    }
    // Even layers are followed by the transform to time-frequency bins, odd ones by its inverse.
    // The layer count must therefore be even for x to regain the shape the decoder's skip addition
    // needs.
    for (std::size_t j = 0; j < dpLayers.size(); ++j) {
        {
            StageTimer timer(j % 2 == 0 ? 4 : 5);
            dualPath(x, dpLayers[j]);
        }
        StageTimer timer(6);
        if (j % 2 == 0)
            timeRfft(x, y);
        else
            timeIrfft(x, y);
        std::swap(x, y);
    }
    // Skips are consumed in reverse: decoder 0 undoes encoder 2, and the last decoder restores the
    // row count of the stft.
    for (int k = 0; k < 3; ++k) {
        StageTimer timer(7 + k);
        decBlock(x, saved[2 - k], decoder[k], y);
        std::swap(x, y);
    }
    StageTimer timer(10);
    istft(x, n, out);
}

} // namespace sepscnet
