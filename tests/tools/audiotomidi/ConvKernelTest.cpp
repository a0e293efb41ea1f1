// The convolution: both row kernels against a plain loop, over the widths
// that reach each part of the AVX2 kernel, strides up to 256 and asymmetric
// padding.

#include "tools/audiotomidi/Kernels.h"

#include "platform/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using a2m::Tensor;

// Fills the tensor from the caller's generator, so its values depend on the seed and on all draws
// made before; adding or moving a call changes the data that follows.
Tensor randomTensor(std::vector<std::int64_t> shape, std::mt19937& rng)
{
    Tensor t = a2m::makeTensor(0, shape);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (float& v : t.floatData)
        v = d(rng);
    return t;
}

// Every output computed directly from its definition, in double precision.
Tensor naiveConv(const Tensor& x, const Tensor& w, const Tensor* bias, std::int64_t sH, std::int64_t sW,
                 const std::vector<std::int64_t>& pads)
{
    // The input is laid out as batch, channel, row, column and the weights as output channel,
    // input channel, row, column. The weights' channel count is taken to equal C without a check.
    const std::int64_t N = x.shape[0], C = x.shape[1], H = x.shape[2], W = x.shape[3];
    const std::int64_t M = w.shape[0], kH = w.shape[2], kW = w.shape[3];
    // Pads come as top, left, bottom, right. For the case "stride 3 with pads" the height is (9 +
    // 3 + 3 - 7) / 1 + 1 = 9 and the width (40 + 2 + 2 - 7) / 3 + 1 = 13, the division rounding
    // down.
    const std::int64_t oH = (H + pads[0] + pads[2] - kH) / sH + 1, oW = (W + pads[1] + pads[3] - kW) / sW + 1;
    Tensor out = a2m::makeTensor(0, { N, M, oH, oW });
    for (std::int64_t n = 0; n < N; ++n)
        for (std::int64_t m = 0; m < M; ++m)
            for (std::int64_t oy = 0; oy < oH; ++oy)
                for (std::int64_t ox = 0; ox < oW; ++ox) {
                    double s = bias ? bias->floatData[std::size_t(m)] : 0.0;
                    for (std::int64_t c = 0; c < C; ++c)
                        for (std::int64_t ky = 0; ky < kH; ++ky)
                            for (std::int64_t kx = 0; kx < kW; ++kx) {
                                // Position in the unpadded input; the kernel is not flipped. With
                                // a left pad of 2, the first output's first tap falls on column
                                // -2, which counts as zero and is skipped.
                                const std::int64_t y = oy * sH + ky - pads[0], xx = ox * sW + kx - pads[1];
                                if (y < 0 || y >= H || xx < 0 || xx >= W)
                                    continue;
                                s += double(x.floatData[std::size_t(((n * C + c) * H + y) * W + xx)]) *
                                     w.floatData[std::size_t(((m * C + c) * kH + ky) * kW + kx)];
                            }
                    out.floatData[std::size_t(((n * M + m) * oH + oy) * oW + ox)] = float(s);
                }
    return out;
}

// The forced kernel outlasts a test, and a failing ASSERT returns early, so a destructor sets it
// back to 0 on every way out.
struct KernelReset
{
    ~KernelReset() { a2m::forceRowKernel(0); }
};

} // namespace

TEST(ConvKernel, BothKernelsAgreeWithThePlainLoop)
{
    KernelReset reset;
    struct Case
    {
        const char* what;
        std::vector<std::int64_t> x, w;
        std::int64_t sH, sW;
        std::vector<std::int64_t> pads;
        bool bias;
    };
    // The widths in the names are output widths: "width 31" comes from 37 - 7 + 1, "width 8" from
    // 12 - 5 + 1. Changing a shape can therefore move a case away from the part of the kernel it
    // is there to reach.
    const std::vector<Case> cases = {
        { "1x1 kernel", { 1, 1, 2, 5 }, { 1, 1, 1, 1 }, 1, 1, { 0, 0, 0, 0 }, true },
        { "width 1", { 1, 2, 1, 3 }, { 3, 2, 1, 3 }, 1, 1, { 0, 0, 0, 0 }, false },
        { "width 7", { 1, 2, 2, 9 }, { 2, 2, 1, 3 }, 1, 1, { 0, 0, 0, 0 }, true },
        { "width 8", { 1, 1, 1, 12 }, { 2, 1, 1, 5 }, 1, 1, { 0, 0, 0, 0 }, true },
        { "width 31", { 1, 3, 3, 37 }, { 4, 3, 3, 7 }, 1, 1, { 1, 0, 1, 0 }, true },
        { "width 32 and more", { 2, 2, 4, 300 }, { 3, 2, 3, 9 }, 1, 1, { 1, 2, 1, 2 }, true },
        { "long kernel", { 1, 1, 1, 700 }, { 2, 1, 1, 256 }, 1, 1, { 0, 0, 0, 0 }, false },
        { "stride 2, 256 taps", { 1, 1, 1, 2000 }, { 3, 1, 1, 256 }, 1, 2, { 0, 0, 0, 0 }, true },
        { "stride 256", { 1, 1, 1, 44100 }, { 4, 1, 1, 256 }, 1, 256, { 0, 0, 0, 0 }, true },
        { "stride 3 with pads", { 1, 2, 9, 40 }, { 3, 2, 7, 7 }, 1, 3, { 3, 2, 3, 2 }, true },
        { "vertical stride", { 1, 2, 9, 20 }, { 2, 2, 3, 3 }, 2, 1, { 1, 1, 1, 1 }, false },
    };
    std::mt19937 rng(7);
    // 2 forces the SSE kernel and 1 the AVX2 one, which is added only where the processor can
    // execute it.
    std::vector<int> kernels = { 2 };
    if (platform::cpuHasAvx2Fma())
        kernels.push_back(1);
    for (const Case& c : cases) {
        const Tensor x = randomTensor(c.x, rng), w = randomTensor(c.w, rng);
        // Drawn even when the case has no bias, so the flag does not alter the random data of
        // later cases.
        const Tensor b = randomTensor({ c.w[0] }, rng);
        const Tensor want = naiveConv(x, w, c.bias ? &b : nullptr, c.sH, c.sW, c.pads);
        for (int k : kernels) {
            a2m::forceRowKernel(k);
            // Without this check, a force that had no effect would compare the same kernel twice
            // unnoticed.
            EXPECT_EQ(a2m::rowKernelIsAvx2(), k == 1);
            Tensor got;
            ASSERT_TRUE(a2m::conv2d(x, w, c.bias ? &b : nullptr, { c.sH, c.sW }, c.pads, got)) << c.what;
            ASSERT_EQ(got.shape, want.shape) << c.what;
            double worst = 0.0;
            for (std::size_t i = 0; i < want.floatData.size(); ++i) {
                // The error is relative for results above 1 in size and absolute below: a result
                // of 20 may be off by 2e-4, one of 0.1 by 1e-5. This keeps results near zero from
                // failing on rounding.
                const double scale = std::max(1.0, std::fabs(double(want.floatData[i])));
                worst = std::max(worst, std::fabs(double(got.floatData[i]) - want.floatData[i]) / scale);
            }
            EXPECT_LT(worst, 1e-5) << c.what << (k == 1 ? " (AVX2)" : " (SSE)");
        }
    }
    // Comes last, so the SSE comparisons have already run when the test is marked as skipped.
    if (!platform::cpuHasAvx2Fma())
        GTEST_SKIP() << "no AVX2 + FMA here: only the SSE kernel was compared";
}

TEST(ConvKernel, OutputSizesAndRejections)
{
    std::mt19937 rng(3);
    Tensor out;
    ASSERT_TRUE(a2m::conv2d(randomTensor({ 1, 1, 1, 44100 }, rng), randomTensor({ 36, 1, 1, 256 }, rng), nullptr,
                            { 1, 256 }, { 0, 0, 0, 0 }, out));
    // (44100 - 256) / 256 + 1 = 172: the last window starts at 43776, and the 68 samples after its
    // end are dropped.
    EXPECT_EQ(out.shape, (std::vector<std::int64_t> { 1, 36, 1, 172 }));
    ASSERT_TRUE(a2m::conv2d(randomTensor({ 1, 1, 10, 50 }, rng), randomTensor({ 1, 1, 7, 7 }, rng), nullptr, { 1, 3 },
                            { 3, 2, 3, 2 }, out));
    // The width is 47 / 3 + 1 = 16; pads of 3 above and below a kernel of height 7 keep the height
    // at 10.
    EXPECT_EQ(out.shape, (std::vector<std::int64_t> { 1, 1, 10, (50 + 4 - 7) / 3 + 1 }));

    // A marker value: a rejected call must leave its output tensor as it was.
    Tensor untouched = a2m::makeTensor(0, { 1 });
    untouched.floatData[0] = 5.0f;
    // Two input channels against weights for one.
    EXPECT_FALSE(a2m::conv2d(randomTensor({ 1, 2, 3, 3 }, rng), randomTensor({ 1, 1, 1, 1 }, rng), nullptr, { 1, 1 },
                             { 0, 0, 0, 0 }, untouched));
    // An input with three dimensions in place of four.
    EXPECT_FALSE(a2m::conv2d(randomTensor({ 2, 3, 3 }, rng), randomTensor({ 1, 2, 1, 1 }, rng), nullptr, { 1, 1 },
                             { 0, 0, 0, 0 }, untouched));
    // A kernel five wide on an unpadded input three wide, which leaves no room for any output.
    EXPECT_FALSE(a2m::conv2d(randomTensor({ 1, 1, 3, 3 }, rng), randomTensor({ 1, 1, 1, 5 }, rng), nullptr, { 1, 1 },
                             { 0, 0, 0, 0 }, untouched));
    EXPECT_EQ(untouched.floatData, (std::vector<float> { 5.0f }));
}

TEST(ConvKernel, RowKernelsWriteOnlyTheirOutputs)
{
    // 64 source values are enough for the longest run: 45 outputs with 5 taps read 49 of them.
    std::vector<float> src(64), taps(5, 0.5f);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = float(i);
    for (auto kernel : { &a2m::correlateRowSse, &a2m::correlateRowAvx2 }) {
        if (kernel == &a2m::correlateRowAvx2 && !platform::cpuHasAvx2Fma())
            continue;
        for (int n : { 0, 1, 7, 8, 31, 32, 45 }) {
            // Four guard cells on each side of the n outputs keep -1 unless the kernel writes
            // outside its range; with n = 0 they are all there is to check.
            std::vector<float> dst(size_t(n) + 8, -1.0f);
            kernel(dst.data() + 4, src.data(), taps.data(), 5, n);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(dst[std::size_t(i)], -1.0f);
                EXPECT_EQ(dst[std::size_t(n + 4 + i)], -1.0f);
            }
            // The kernel adds to what dst holds, hence the -1. For i = 2 the taps cover 2 to 6,
            // whose sum is 20, so the result is -1 + 0.5 * 20 = 9.
            for (int i = 0; i < n; ++i)
                EXPECT_FLOAT_EQ(dst[std::size_t(i + 4)], -1.0f + 0.5f * float(5 * i + 10)) << n;
        }
    }
}
