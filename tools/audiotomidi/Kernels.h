#pragma once
// The arithmetic of the transcription graph: the convolution with its row
// kernels, the broadcasting binary operators, Where, the unary functions and
// the reductions. Inputs are only read; each kernel writes one new output.
// [[ any_thread ]]

#include "tools/audiotomidi/Graph.h"

#include <cstdint>
#include <vector>

namespace a2m {

// Convolution -------------------------------------------------------------

/** dst[x] += sum over k < L of taps[k] * src[x + k], for x < n. */
using RowKernel = void (*)(float* dst, const float* src, const float* taps, int L, int n);

void correlateRowAvx2(float* dst, const float* src, const float* taps, int L, int n);
void correlateRowSse(float* dst, const float* src, const float* taps, int L, int n);

/** The row kernel every convolution uses: AVX2 + FMA when the processor and
    the system support them, else SSE; chosen once. */
RowKernel rowKernel();
bool rowKernelIsAvx2();

/** Test hook: 1 forces AVX2 (when available), 2 forces SSE, 0 the probed choice. */
void forceRowKernel(int which);

/** NCHW cross-correlation with strides [sH, sW] and pads [top, left, bottom,
    right]; false (output untouched) on ranks, channels or an empty output. */
bool conv2d(const Tensor& x, const Tensor& weights, const Tensor* bias, const std::vector<std::int64_t>& strides,
            const std::vector<std::int64_t>& pads, Tensor& output);

// Elementwise and reductions ---------------------------------------------

bool broadcastShape(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b,
                    std::vector<std::int64_t>& out);
std::vector<std::int64_t> broadcastStrides(const std::vector<std::int64_t>& input,
                                           const std::vector<std::int64_t>& output);

bool mul(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out);
bool add(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out);
bool sub(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out);
bool div(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out);
bool equal(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out);
bool where(const Tensor& condition, const Tensor& x, const Tensor& y, Tensor& out);

void neg(const Tensor& x, Tensor& out);
void relu(const Tensor& x, Tensor& out);
void sigmoid(const Tensor& x, Tensor& out);
void sqrt(const Tensor& x, Tensor& out);
void log(const Tensor& x, Tensor& out);

void reduceSum(const Tensor& x, const std::vector<std::int64_t>& axes, bool keepdims, Tensor& out);
void reduceMin(const Tensor& x, const std::vector<std::int64_t>& axes, bool keepdims, Tensor& out);
void reduceMax(const Tensor& x, const std::vector<std::int64_t>& axes, bool keepdims, Tensor& out);

} // namespace a2m
