/*
 * Computes 2-D convolutions by adding one input row at a time into the output rows it affects.
 * conv2d pads a row, finds the matching output rows and hands each pairing with a row of weights
 * to a row kernel, which adds a sliding dot product to what the output already holds. The kernel
 * is picked by rowKernel from the CPU probe or a forced setting. Because the kernels accumulate,
 * the output must be filled with the bias or zero before the first row is processed.
 */
#include "tools/audiotomidi/Kernels.h"

#include "platform/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define A2M_X86 1
#endif

namespace a2m {

#if A2M_X86
// Adds to each dst[i], for i below n, the sum of taps[k] * src[i + k], so src must offer n + L - 1
// floats. The target attribute allows these instructions whatever the build flags, so callers must
// check the CPU first. A row of 45 is done as 32, then 8, then 5 single outputs.
__attribute__((target("avx2,fma"))) void correlateRowAvx2(float* dst, const float* src, const float* taps, int L,
                                                          int n)
{
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        // The running sums start from dst, which keeps earlier channels and the bias in, and go
        // back to memory after the last tap.
        __m256 a0 = _mm256_loadu_ps(dst + i), a1 = _mm256_loadu_ps(dst + i + 8);
        __m256 a2 = _mm256_loadu_ps(dst + i + 16), a3 = _mm256_loadu_ps(dst + i + 24);
        int k = 0;
        // With L = 6, taps 0 to 3 run here and taps 4 and 5 in the loop below; additions stay in
        // ascending tap order either way.
        for (; k < L - 3; k += 4) {
            const float* s = src + i + k;
            for (int u = 0; u < 4; ++u) {
                const __m256 t = _mm256_set1_ps(taps[k + u]);
                a0 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s + u), a0);
                a1 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s + u + 8), a1);
                a2 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s + u + 16), a2);
                a3 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s + u + 24), a3);
            }
        }
        for (; k < L; ++k) {
            const __m256 t = _mm256_set1_ps(taps[k]);
            const float* s = src + i + k;
            a0 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s), a0);
            a1 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s + 8), a1);
            a2 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s + 16), a2);
            a3 = _mm256_fmadd_ps(t, _mm256_loadu_ps(s + 24), a3);
        }
        _mm256_storeu_ps(dst + i, a0);
        _mm256_storeu_ps(dst + i + 8, a1);
        _mm256_storeu_ps(dst + i + 16, a2);
        _mm256_storeu_ps(dst + i + 24, a3);
    }
    for (; i + 8 <= n; i += 8) {
        __m256 a0 = _mm256_loadu_ps(dst + i);
        int k = 0;
        for (; k < L - 3; k += 4)
            for (int u = 0; u < 4; ++u)
                a0 = _mm256_fmadd_ps(_mm256_set1_ps(taps[k + u]), _mm256_loadu_ps(src + i + k + u), a0);
        for (; k < L; ++k)
            a0 = _mm256_fmadd_ps(_mm256_set1_ps(taps[k]), _mm256_loadu_ps(src + i + k), a0);
        _mm256_storeu_ps(dst + i, a0);
    }
    for (; i < n; ++i) {
        float acc = dst[i];
        const float* s = src + i;
        int k = 0;
        for (; k < L - 3; k += 4) {
            // Each product rounded before it is added: no contraction here.
            volatile float p0 = s[k] * taps[k], p1 = s[k + 1] * taps[k + 1];
            volatile float p2 = s[k + 2] * taps[k + 2], p3 = s[k + 3] * taps[k + 3];
            acc = (((acc + p0) + p1) + p2) + p3;
        }
        for (; k < L; ++k) {
            volatile float p = s[k] * taps[k];
            acc += p;
        }
        dst[i] = acc;
    }
}

void correlateRowSse(float* dst, const float* src, const float* taps, int L, int n)
{
    if (n < 1)
        return;
    // Covers all of src that the taps reach. If the ranges meet, a vector load could miss a value
    // that the previous element has just stored, so such rows take the one-by-one loop.
    const bool overlap = dst < src + (n + L - 1) && src < dst + n;
    for (int k = 0; k < L; ++k) {
        const float t = taps[k];
        const float* s = src + k;
        int j = 0;
        if (!overlap) {
            const __m128 tv = _mm_set1_ps(t);
            for (; j + 16 <= n; j += 16) {
                __m128 d0 = _mm_loadu_ps(dst + j), d1 = _mm_loadu_ps(dst + j + 4);
                __m128 d2 = _mm_loadu_ps(dst + j + 8), d3 = _mm_loadu_ps(dst + j + 12);
                d0 = _mm_add_ps(d0, _mm_mul_ps(tv, _mm_loadu_ps(s + j)));
                d1 = _mm_add_ps(d1, _mm_mul_ps(tv, _mm_loadu_ps(s + j + 4)));
                d2 = _mm_add_ps(d2, _mm_mul_ps(tv, _mm_loadu_ps(s + j + 8)));
                d3 = _mm_add_ps(d3, _mm_mul_ps(tv, _mm_loadu_ps(s + j + 12)));
                _mm_storeu_ps(dst + j, d0);
                _mm_storeu_ps(dst + j + 4, d1);
                _mm_storeu_ps(dst + j + 8, d2);
                _mm_storeu_ps(dst + j + 12, d3);
            }
            for (; j + 4 <= n; j += 4)
                _mm_storeu_ps(dst + j, _mm_add_ps(_mm_loadu_ps(dst + j), _mm_mul_ps(tv, _mm_loadu_ps(s + j))));
        }
        // Finishes the last n % 4 outputs, or the whole row when the ranges overlap.
        for (; j < n; ++j) {
            volatile float p = t * s[j];
            dst[j] = dst[j] + p;
        }
    }
}
#else
void correlateRowSse(float* dst, const float* src, const float* taps, int L, int n)
{
    for (int k = 0; k < L; ++k)
        for (int j = 0; j < n; ++j)
            dst[j] = dst[j] + taps[k] * src[k + j];
}
// Keeps both kernel names available on other processors, where they share the plain loop and give
// the same results.
void correlateRowAvx2(float* dst, const float* src, const float* taps, int L, int n)
{
    correlateRowSse(dst, src, taps, L, n);
}
#endif

namespace {

// 1 asks for AVX2, 2 for SSE, and other values leave the choice to the probe. Relaxed access is
// enough because no other data is published through it.
std::atomic<int> forced { 0 };

RowKernel probed()
{
    static const RowKernel k = platform::cpuHasAvx2Fma() ? &correlateRowAvx2 : &correlateRowSse;
    return k;
}

} // namespace

RowKernel rowKernel()
{
    const int f = forced.load(std::memory_order_relaxed);
    if (f == 2)
        return &correlateRowSse;
    // A request for AVX2 on a CPU without it falls through to the probe, which then yields the SSE
    // kernel.
    if (f == 1 && platform::cpuHasAvx2Fma())
        return &correlateRowAvx2;
    return probed();
}

bool rowKernelIsAvx2() { return rowKernel() == &correlateRowAvx2; }

void forceRowKernel(int which) { forced.store(which, std::memory_order_relaxed); }

// Takes x as N, C, H, W and weights as M, C, kH, kW, with both holding their values in floatData.
// The pads run top, left, bottom, right. The result is built separately and moved at the end, so
// output stays untouched on failure and may be the same object as an input.
bool conv2d(const Tensor& x, const Tensor& weights, const Tensor* bias, const std::vector<std::int64_t>& strides,
            const std::vector<std::int64_t>& pads, Tensor& output)
{
    if (x.shape.size() != 4 || weights.shape.size() != 4 || weights.shape[1] != x.shape[1])
        return false;
    if (strides.size() < 2 || pads.size() < 4 || strides[0] < 1 || strides[1] < 1)
        return false;
    const std::int64_t N = x.shape[0], C = x.shape[1], H = x.shape[2], W = x.shape[3];
    const std::int64_t M = weights.shape[0], kH = weights.shape[2], kW = weights.shape[3];
    const std::int64_t sH = strides[0], sW = strides[1];
    const std::int64_t padTop = pads[0], padLeft = pads[1], padBottom = pads[2], padRight = pads[3];
    const std::int64_t oH = (H + padTop + padBottom - kH) / sH + 1;
    // A width of 10 with 1 padded on each side, kW = 3 and sW = 2 gives 9 / 2 + 1 = 5 columns.
    const std::int64_t oW = (W + padLeft + padRight - kW) / sW + 1;
    if (oH < 1 || oW < 1 || kH < 1 || kW < 1)
        return false;
    // A bias with fewer than M values is treated as absent, which avoids reading past its end.
    if (bias && std::int64_t(bias->floatData.size()) < M)
        bias = nullptr;

    Tensor out = makeTensor(0, { N, M, oH, oW });
    // Read once, so a change of the forced kernel during the call cannot mix kernels within one
    // result.
    const RowKernel kernel = rowKernel();
    const std::int64_t paddedWidth = padLeft + W + padRight;
    // At stride 1 the kernel reads oW + kW - 1 floats, so the buffer may need to be longer than
    // the padded row. The copies below replace just the middle W values, leaving the zero margins
    // in place.
    std::vector<float> padded(std::size_t(std::max<std::int64_t>(paddedWidth, oW + kW)), 0.0f);
    // A phase has at most kW / sW taps rounded up. With oW = 10, kW = 5 and sW = 2, R is 13 while
    // the longest read is 10 + 3 - 1 = 12.
    const std::int64_t R = oW + (kW + sW - 1) / sW;
    std::vector<float> phases(sW > 1 ? std::size_t(sW * R) : 0, 0.0f);
    std::vector<float> tapRow(std::size_t(kW), 0.0f);
    const std::int64_t plane = oH * oW;

    for (std::int64_t n = 0; n < N; ++n) {
        float* outImage = out.floatData.data() + n * M * plane;
        for (std::int64_t m = 0; m < M; ++m)
            std::fill(outImage + m * plane, outImage + (m + 1) * plane, bias ? bias->floatData[std::size_t(m)] : 0.0f);
        for (std::int64_t c = 0; c < C; ++c) {
            const float* image = x.floatData.data() + (n * C + c) * H * W;
            for (std::int64_t y = 0; y < H; ++y) {
                std::memcpy(padded.data() + padLeft, image + y * W, std::size_t(W) * sizeof(float));
                if (sW > 1)
                    for (std::int64_t p = 0; p < sW; ++p) {
                        // Phase p collects padded samples p, p + sW, p + 2 * sW and so on, which
                        // turns a strided row into several rows of stride 1 that the same kernel
                        // can process.
                        float* row = phases.data() + p * R;
                        for (std::int64_t j = 0; j < R; ++j) {
                            const std::int64_t at = p + j * sW;
                            row[j] = at < paddedWidth ? padded[std::size_t(at)] : 0.0f;
                        }
                    }
                for (std::int64_t ky = 0; ky < kH; ++ky) {
                    // Weight row ky of output row oy reads padded input row oy * sH + ky. With y =
                    // 3, padTop = 1 and sH = 2, ky = 0 gives u = 4 and output row 2, while ky = 1
                    // gives 3 and is skipped.
                    const std::int64_t u = y + padTop - ky;
                    if (u < 0 || u % sH != 0 || u / sH >= oH)
                        continue;
                    const std::int64_t oy = u / sH;
                    for (std::int64_t m = 0; m < M; ++m) {
                        float* dst = outImage + m * plane + oy * oW;
                        const float* taps = weights.floatData.data() + ((m * C + c) * kH + ky) * kW;
                        if (sW == 1) {
                            kernel(dst, padded.data(), taps, int(kW), int(oW));
                            continue;
                        }
                        // With kW = 5 and sW = 2, phase 0 uses taps 0, 2 and 4 and phase 1 uses
                        // taps 1 and 3. Phases at or beyond kW have no taps.
                        for (std::int64_t p = 0; p < std::min(sW, kW); ++p) {
                            int L = 0;
                            for (std::int64_t t = p; t < kW; t += sW)
                                tapRow[std::size_t(L++)] = taps[t];
                            kernel(dst, phases.data() + p * R, tapRow.data(), L, int(oW));
                        }
                    }
                }
            }
        }
    }
    output = std::move(out);
    return true;
}

} // namespace a2m
