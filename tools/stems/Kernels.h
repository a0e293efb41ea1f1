#pragma once
// Matrix kernels of the stem separation network: row-major single-precision
// products (plain, packed right-hand side, shifted convolution form), the
// process-wide worker pool and the element-wise activations.
// Threads: [[ any_thread ]]; a task of parallelFor must not start a loop itself.
#include <cstdint>
#include <functional>
#include <vector>

namespace sepk {

/** B (rows K, cols N) in panels of 16 columns: element (k, n) at
    ((n / 16) * K + k) * 16 + n % 16; columns past N hold 0. */
struct Packed
{
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::vector<float> data;
};

bool hasAvx2Fma();
/** Tests: makes hasAvx2Fma() answer false, so every kernel takes its portable form. */
void forcePortableKernels(bool portable);

void gemm(int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* Y, int ldy, bool accumulate);
void gemmSerial(int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* Y, int ldy,
                bool accumulate);
void gemmScalar(int M, int N, int K, const float* A, int lda, const float* B, int ldb, float* Y, int ldy,
                bool accumulate);
void gemmPacked(int M, const float* A, int lda, const Packed& B, float* Y, int ldy, bool accumulate);
void gemmPackedSerial(int M, const float* A, int lda, const Packed& B, float* Y, int ldy, bool accumulate);
/** Y[m][n] (+)= sum over c, t of W[m][c * T + t] * X[c * stride + offsets[t] + n]. */
void gemmShifted(int M, int N, int Cin, int T, const std::int64_t* offsets, const float* W, const float* X,
                 std::int64_t stride, float* Y, int ldy, bool accumulate);
Packed pack(const float* src, int K, int N, int ld);

void parallelFor(int n, const std::function<void(int)>& task);
int threadCount();
void setLowPriority(bool low);
void setThreadCount(int count);
void lowerThreadPriority();
/** Stops and joins the pool's workers (application quit, process exit). */
void shutdownPool();

void gelu(float* x, int n);
void silu(float* x, int n);
void gateSigmoid(const float* x, const float* g, float* out, int n);
/** gates: 4H values (i, f, g, o); c updated in place, h written. */
void lstmCell(const float* gates, float* c, float* h, int H);

} // namespace sepk
