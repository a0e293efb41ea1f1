// Matrix kernels against a naive triple loop, over the sizes that reach every
// remainder path (6-row groups, 16- and 8-column panels, K blocks of 256).
#include "tools/stems/Kernels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

namespace {

// Row-major values in the range -1 to 1, the same on each run for a given seed. Each side counts
// as at least 1, so data() points at a real element even for a zero size.
std::vector<float> randomMatrix(int rows, int cols, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(std::size_t(std::max(rows, 1)) * std::size_t(std::max(cols, 1)));
    for (float& x : v)
        x = d(rng);
    return v;
}

// The reference product, summed in double so that its own rounding stays far below the tolerance.
// The matrices are dense, with row strides K for A and N for B and the result. Y0 gives the
// starting values for an accumulating product; null means start from zero.
std::vector<double> naive(int M, int N, int K, const std::vector<float>& A, const std::vector<float>& B,
                          const std::vector<float>* Y0)
{
    std::vector<double> y(std::size_t(M) * N);
    for (int i = 0; i < M; ++i)
        for (int n = 0; n < N; ++n) {
            double s = Y0 ? (*Y0)[std::size_t(i) * N + n] : 0.0;
            for (int k = 0; k < K; ++k)
                s += double(A[std::size_t(i) * K + k]) * B[std::size_t(k) * N + n];
            y[std::size_t(i) * N + n] = s;
        }
    return y;
}

// The error is relative where the wanted value exceeds 1 and absolute below that, so results near
// zero do not blow up the ratio. An error of 0.0005 on 100 counts as 0.000005 and passes, while
// 0.00002 on 0.01 fails.
void expectClose(const std::vector<float>& got, const std::vector<double>& want, const std::string& what)
{
    // This leaves the helper on a size mismatch, before the loop could index past the end of want.
    ASSERT_EQ(got.size(), want.size()) << what;
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]) / std::max(1.0, std::abs(want[i])));
    EXPECT_LT(worst, 1e-5) << what;
}

// 7 rows leave 1 after a group of 6, 17 columns leave 1 after a panel of 16, 24 columns are one
// panel of 16 and one of 8, and a K of 300 splits into 256 and 44.
const int kSizes[] = { 1, 5, 6, 7, 16, 17, 24, 300 };

// Runs each product test twice, with the portable kernels forced and without. The switch outlives
// the test object, so TearDown sets it back, or later tests would run on the portable kernels too.
class Products : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { sepk::forcePortableKernels(GetParam()); }
    void TearDown() override { sepk::forcePortableKernels(false); }
};

// The parameter names become part of the test names, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kernels, Products, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portable" : "Dispatched"; });

TEST_P(Products, PlainPackedAndShiftedProductsMatchTheNaiveLoop)
{
    for (int M : kSizes)
        for (int N : kSizes)
            for (int K : kSizes) {
                // Names the sizes in a failure message, as the loops pass through 512
                // combinations, each with and without accumulation.
                const std::string what = std::to_string(M) + "x" + std::to_string(N) + "x" + std::to_string(K);
                const auto A = randomMatrix(M, K, unsigned(M * 7 + N * 3 + K));
                const auto B = randomMatrix(K, N, unsigned(M + N * 11 + K * 5));
                const auto Y0 = randomMatrix(M, N, 99);
                for (bool acc : { false, true }) {
                    const auto want = naive(M, N, K, A, B, acc ? &Y0 : nullptr);
                    // y starts from Y0 even when acc is false, so a kernel that adds where it
                    // should overwrite gives a wrong result. It is reset before each kernel, since
                    // they write in place.
                    std::vector<float> y = Y0;
                    sepk::gemm(M, N, K, A.data(), K, B.data(), N, y.data(), N, acc);
                    expectClose(y, want, "gemm " + what);
                    y = Y0;
                    sepk::gemmScalar(M, N, K, A.data(), K, B.data(), N, y.data(), N, acc);
                    expectClose(y, want, "scalar " + what);
                    // One packed copy of B serves both the threaded and the serial call, so
                    // packing must not depend on which of them follows.
                    const sepk::Packed P = sepk::pack(B.data(), K, N, N);
                    y = Y0;
                    sepk::gemmPacked(M, A.data(), K, P, y.data(), N, acc);
                    expectClose(y, want, "packed " + what);
                    y = Y0;
                    sepk::gemmPackedSerial(M, A.data(), K, P, y.data(), N, acc);
                    expectClose(y, want, "packed serial " + what);
                    // One tap at offset 0 over K channel rows is the plain product.
                    const std::int64_t offset = 0;
                    y = Y0;
                    // K takes the place of the channel count, so weight k of a row meets row k of
                    // B.
                    sepk::gemmShifted(M, N, K, 1, &offset, A.data(), B.data(), N, y.data(), N, acc);
                    expectClose(y, want, "shifted " + what);
                }
            }
}

// The weights are laid out by output, then input channel, then tap. Output n of row m sums
// W[m][c][t] times X[c][offsets[t] + n] over channels and taps.
TEST(Kernels, ShiftedTapsAreAConvolution)
{
    // The last column read is 39 + 4 = 43, so a row stride of 50 keeps each tap inside its own
    // channel row.
    const int M = 7, Cin = 5, T = 3, N = 40, stride = 50;
    const auto W = randomMatrix(M, Cin * T, 1);
    const auto X = randomMatrix(Cin, stride, 2);
    // Three taps two columns apart, which is a kernel of 3 with dilation 2.
    const std::int64_t offsets[T] = { 0, 2, 4 };
    std::vector<float> y(std::size_t(M) * N);
    sepk::gemmShifted(M, N, Cin, T, offsets, W.data(), X.data(), stride, y.data(), N, false);
    std::vector<double> want(y.size());
    for (int m = 0; m < M; ++m)
        for (int n = 0; n < N; ++n)
            for (int c = 0; c < Cin; ++c)
                for (int t = 0; t < T; ++t)
                    want[std::size_t(m) * N + n] +=
                        double(W[std::size_t(m) * Cin * T + c * T + t]) * X[std::size_t(c) * stride + offsets[t] + n];
    expectClose(y, want, "dilated");
}

TEST(Kernels, ZeroSizesAndNaN)
{
    std::vector<float> y(12, 3.0f);
    const std::vector<float> a(12, 1.0f), b(12, 1.0f);
    // With no rows or no columns nothing may be written; one check after both calls covers them.
    sepk::gemm(0, 3, 4, a.data(), 4, b.data(), 3, y.data(), 3, false);
    sepk::gemm(3, 0, 4, a.data(), 4, b.data(), 3, y.data(), 3, false);
    EXPECT_EQ(y, std::vector<float>(12, 3.0f));
    sepk::gemm(3, 4, 0, a.data(), 1, b.data(), 4, y.data(), 4, true);
    EXPECT_EQ(y, std::vector<float>(12, 3.0f)); // K = 0 accumulating: unchanged
    sepk::gemm(3, 4, 0, a.data(), 1, b.data(), 4, y.data(), 4, false);
    EXPECT_EQ(y, std::vector<float>(12, 0.0f)); // K = 0 overwriting: cleared
    const float nan = std::nanf("");
    // The sum is NaN times 0 plus 0 times 1, which is NaN. A kernel that skipped zero factors as a
    // shortcut would return 0 instead.
    const std::vector<float> an = { nan, 0.0f };
    const std::vector<float> bn = { 0.0f, 1.0f };
    float out = 0.0f;
    sepk::gemmScalar(1, 1, 2, an.data(), 2, bn.data(), 1, &out, 1, false);
    EXPECT_TRUE(std::isnan(out));
}

TEST(Kernels, PackedPanelsPadWithZerosAndSerialWritesOnlyRealColumns)
{
    const auto B = randomMatrix(3, 20, 4);
    const sepk::Packed p = sepk::pack(B.data(), 3, 20, 20);
    // 20 columns need two panels of 16, each with 3 rows, so 96 floats.
    ASSERT_EQ(p.data.size(), 2u * 3 * 16);
    // The second panel starts at packed row 3. Columns 16 to 19 fill its positions 0 to 3, and
    // positions 4 to 15 are the padding.
    for (int k = 0; k < 3; ++k)
        for (int n = 4; n < 16; ++n)
            EXPECT_EQ(p.data[(3 + std::size_t(k)) * 16 + n], 0.0f);
    const auto A = randomMatrix(2, 3, 5);
    // Each output row has 24 floats but only 20 real columns. The second panel spans columns 16 to
    // 31, so writing it at full width would overwrite the 7s in columns 20 to 23.
    std::vector<float> y(2 * 24, 7.0f);
    sepk::gemmPackedSerial(2, A.data(), 3, p, y.data(), 24, false);
    for (int i = 0; i < 2; ++i)
        for (int n = 20; n < 24; ++n)
            EXPECT_EQ(y[std::size_t(i) * 24 + n], 7.0f);
}

TEST(Kernels, ParallelForCoversEveryIndexOnce)
{
    // The counters are atomic because the body may run on several threads at once. A skipped index
    // shows as 0 and a repeated one as 2 or more.
    std::vector<std::atomic<int>> hits(1000);
    sepk::parallelFor(1000, [&](int i) { hits[std::size_t(i)]++; });
    for (auto& h : hits)
        EXPECT_EQ(h.load(), 1);
    // A count of zero must return without calling the body.
    sepk::parallelFor(0, [&](int) { FAIL(); });
    EXPECT_GE(sepk::threadCount(), 1);
}

TEST(Kernels, ActivationsMatchTheirFormulas)
{
    // 37 values from -6 to 5.88; the count is no multiple of 4, 8 or 16, so a loop working in such
    // steps has a tail left over. The same holds for H = 11 below.
    std::vector<float> x(37);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = -6.0f + 0.33f * float(i);
    std::vector<float> g = x, s = x, gate(x.size());
    sepk::gelu(g.data(), int(g.size()));
    sepk::silu(s.data(), int(s.size()));
    // s already holds the SiLU output here, and the gate takes the sigmoid of that, not of x. The
    // calls have to keep this order for the check on gate to hold.
    sepk::gateSigmoid(x.data(), s.data(), gate.data(), int(x.size()));
    auto sig = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
    for (std::size_t i = 0; i < x.size(); ++i) {
        // This is the exact erf form of GELU, not the tanh approximation.
        EXPECT_NEAR(g[i], x[i] * 0.5 * (1.0 + std::erf(x[i] / std::sqrt(2.0))), 1e-5) << x[i];
        EXPECT_NEAR(s[i], x[i] * sig(x[i]), 1e-5) << x[i];
        EXPECT_NEAR(gate[i], x[i] * sig(s[i]), 1e-5) << x[i];
    }
    const int H = 11;
    // Four blocks of H values in the order input gate, forget gate, candidate, output gate, as the
    // formulas below index them.
    std::vector<float> gates(4 * H), c(H), h(H), c0(H);
    for (int k = 0; k < 4 * H; ++k)
        gates[std::size_t(k)] = std::sin(float(k)) * 3.0f;
    // lstmCell updates c in place, so c0 keeps the old state for the expected value.
    for (int k = 0; k < H; ++k)
        c[std::size_t(k)] = c0[std::size_t(k)] = std::cos(float(k));
    sepk::lstmCell(gates.data(), c.data(), h.data(), H);
    for (int k = 0; k < H; ++k) {
        const double cs = sig(gates[std::size_t(H + k)]) * c0[std::size_t(k)]
                          + sig(gates[std::size_t(k)]) * std::tanh(double(gates[std::size_t(2 * H + k)]));
        EXPECT_NEAR(c[std::size_t(k)], cs, 1e-5);
        // The output uses the new cell state cs, not the old one.
        EXPECT_NEAR(h[std::size_t(k)], sig(gates[std::size_t(3 * H + k)]) * std::tanh(cs), 1e-5);
    }
}

} // namespace
