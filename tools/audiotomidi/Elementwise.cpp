/*
 * Provides the element-by-element arithmetic, selection and reductions on tensors. Operands are
 * broadcast by giving stride 0 to their stretched axes, so one stored value is read repeatedly;
 * reductions use the same trick on the output side, so many inputs land in one accumulator. The
 * public functions supply small lambdas to the shared binary, unary and reduce templates. Results
 * are built in a fresh tensor and moved into out last, so out may also be an input.
 */
#include "tools/audiotomidi/Kernels.h"

#include "tools/audiotomidi/Walk.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace a2m {

// Shapes are aligned at their last axis and missing leading axes count as 1: {3, 1} with {4} gives
// {3, 4}, while {2, 3} with {2} fails because 3 meets 2. On failure out is left alone.
bool broadcastShape(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b,
                    std::vector<std::int64_t>& out)
{
    const std::size_t rank = std::max(a.size(), b.size());
    std::vector<std::int64_t> r(rank);
    for (std::size_t i = 0; i < rank; ++i) {
        const std::int64_t da = i < rank - a.size() ? 1 : a[i - (rank - a.size())];
        const std::int64_t db = i < rank - b.size() ? 1 : b[i - (rank - b.size())];
        if (da != db && da != 1 && db != 1)
            return false;
        r[i] = std::max(da, db);
    }
    out = std::move(r);
    return true;
}

// The input must already broadcast to output and have no more axes than it, or lead would wrap
// around. For output {3, 4}, input {3, 1} gives strides {1, 0} and input {4} gives {0, 1}.
std::vector<std::int64_t> broadcastStrides(const std::vector<std::int64_t>& input,
                                           const std::vector<std::int64_t>& output)
{
    const std::vector<std::int64_t> s = contiguousStrides(input);
    std::vector<std::int64_t> r(output.size(), 0);
    const std::size_t lead = output.size() - input.size();
    for (std::size_t i = 0; i < input.size(); ++i)
        r[lead + i] = input[i] == 1 ? 0 : s[i];
    return r;
}

namespace {

// Lists, for each element of the broadcast shape, where its value sits in t. One walk follows a
// single set of strides, so further operands are looked up through such a table, at the cost of
// one integer per output element.
std::vector<std::int64_t> offsetsOf(const Tensor& t, const std::vector<std::int64_t>& shape)
{
    std::vector<std::int64_t> offsets;
    std::int64_t total = 1;
    for (std::int64_t d : shape)
        total *= d;
    offsets.resize(std::size_t(std::max<std::int64_t>(0, total)));
    walkOffsets(shape, broadcastStrides(t.shape, shape), 0,
                [&](std::int64_t i, std::int64_t o) { offsets[std::size_t(i)] = o; });
    return offsets;
}

template <typename F>
bool binary(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out, F op)
{
    std::vector<std::int64_t> shape;
    if (!broadcastShape(a.shape, b.shape, shape))
        return false;
    Tensor r = makeTensor(dtype, shape);
    const std::vector<std::int64_t> bo = offsetsOf(b, shape);
    walkOffsets(shape, broadcastStrides(a.shape, shape), 0, [&](std::int64_t i, std::int64_t ao) {
        // The first operand follows the walk directly and the second goes through its offset
        // table.
        const double x = a.valueAt(ao), y = b.valueAt(bo[std::size_t(i)]);
        const float v = op(x, y);
        // Integer results are cut toward zero, so 7 / 2 stores 3 and -7 / 2 stores -3. They pass
        // through float, which holds whole numbers exactly up to 2^24.
        if (dtype == 1)
            r.intData[std::size_t(i)] = std::int64_t(std::trunc(v));
        else
            r.floatData[std::size_t(i)] = v;
    });
    out = std::move(r);
    return true;
}

template <typename F>
void unary(const Tensor& x, Tensor& out, F f)
{
    Tensor r = makeTensor(0, x.shape);
    // Bounds the loop by the stored values as well as the shape; outputs without a source value
    // stay 0.
    const std::size_t n = std::min(r.floatData.size(), x.floatData.size());
    for (std::size_t i = 0; i < n; ++i)
        r.floatData[i] = f(x.floatData[i]);
    out = std::move(r);
}

// Folds x into one accumulator per kept position. No axes means all of them, negative axes count
// from the end, axes out of range are ignored and repeats have no further effect. Where nothing is
// folded in, the result is start.
template <typename F>
void reduce(const Tensor& x, std::vector<std::int64_t> axes, bool keepdims, float start, Tensor& out, F combine)
{
    const std::int64_t rank = std::int64_t(x.shape.size());
    if (axes.empty())
        for (std::int64_t a = 0; a < rank; ++a)
            axes.push_back(a);
    std::vector<bool> marked(std::size_t(rank), false);
    for (std::int64_t a : axes) {
        if (a < 0)
            a += rank;
        if (a >= 0 && a < rank)
            marked[std::size_t(a)] = true;
    }
    std::vector<std::int64_t> kept = x.shape;
    for (std::int64_t a = 0; a < rank; ++a)
        if (marked[std::size_t(a)])
            kept[std::size_t(a)] = 1;
    Tensor r = makeTensor(0, kept);
    std::fill(r.floatData.begin(), r.floatData.end(), start);
    std::vector<std::int64_t> strides = contiguousStrides(kept);
    // Stride 0 makes the output position stand still along a reduced axis. For x of {2, 3} reduced
    // over axis 1, the strides are {1, 0}, so inputs 3 to 5 all go to output 1.
    for (std::int64_t a = 0; a < rank; ++a)
        if (marked[std::size_t(a)])
            strides[std::size_t(a)] = 0;
    walkOffsets(x.shape, strides, 0, [&](std::int64_t i, std::int64_t o) {
        float& acc = r.floatData[std::size_t(o)];
        acc = combine(acc, x.floatData[std::size_t(i)]);
    });
    // The removed axes have size 1, so dropping them changes the shape but not the number or order
    // of values.
    if (!keepdims) {
        std::vector<std::int64_t> shape;
        for (std::int64_t a = 0; a < rank; ++a)
            if (!marked[std::size_t(a)])
                shape.push_back(x.shape[std::size_t(a)]);
        r.shape = std::move(shape);
    }
    out = std::move(r);
}

} // namespace

bool mul(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out)
{
    return binary(a, b, dtype, out, [](double x, double y) { return float(x) * float(y); });
}

bool add(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out)
{
    return binary(a, b, dtype, out, [](double x, double y) { return float(x) + float(y); });
}

bool sub(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out)
{
    return binary(a, b, dtype, out, [](double x, double y) { return float(x) - float(y); });
}

bool div(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out)
{
    return binary(a, b, dtype, out, [](double x, double y) { return float(x) / float(y); });
}

bool equal(const Tensor& a, const Tensor& b, std::uint8_t dtype, Tensor& out)
{
    // Compares the doubles without narrowing them to float; NaN is unequal to everything, itself
    // included.
    return binary(a, b, dtype, out, [](double x, double y) { return x == y ? 1.0f : 0.0f; });
}

bool where(const Tensor& condition, const Tensor& x, const Tensor& y, Tensor& out)
{
    // The three shapes are merged in two steps, so the condition itself may be stretched too.
    std::vector<std::int64_t> s1, shape;
    if (!broadcastShape(condition.shape, x.shape, s1) || !broadcastShape(s1, y.shape, shape))
        return false;
    Tensor r = makeTensor(0, shape);
    const std::vector<std::int64_t> xo = offsetsOf(x, shape), yo = offsetsOf(y, shape);
    walkOffsets(shape, broadcastStrides(condition.shape, shape), 0, [&](std::int64_t i, std::int64_t co) {
        // A NaN condition differs from 0 and therefore selects x.
        const double c = condition.valueAt(co);
        r.floatData[std::size_t(i)] =
            float(c != 0.0 ? x.valueAt(xo[std::size_t(i)]) : y.valueAt(yo[std::size_t(i)]));
    });
    out = std::move(r);
    return true;
}

void neg(const Tensor& x, Tensor& out)
{
    unary(x, out, [](float v) { return -v; });
}

void relu(const Tensor& x, Tensor& out)
{
    // NaN fails the comparison and becomes 0.
    unary(x, out, [](float v) { return v > 0.0f ? v : 0.0f; });
}

void sigmoid(const Tensor& x, Tensor& out)
{
    // For very negative v, such as -100, exp(-v) overflows to infinity and the result is 0.
    unary(x, out, [](float v) { return 1.0f / (std::exp(-v) + 1.0f); });
}

void sqrt(const Tensor& x, Tensor& out)
{
    // The std:: prefix is needed: a plain sqrt here would find the tensor function being defined.
    unary(x, out, [](float v) { return std::sqrt(v); });
}

void log(const Tensor& x, Tensor& out)
{
    unary(x, out, [](float v) { return std::log(v); });
}

void reduceSum(const Tensor& x, const std::vector<std::int64_t>& axes, bool keepdims, Tensor& out)
{
    reduce(x, axes, keepdims, 0.0f, out, [](float acc, float v) { return acc + v; });
}

void reduceMin(const Tensor& x, const std::vector<std::int64_t>& axes, bool keepdims, Tensor& out)
{
    // Starting from infinity lets the first number win. NaN values never replace the accumulator,
    // so they are ignored.
    reduce(x, axes, keepdims, std::numeric_limits<float>::infinity(), out,
           [](float acc, float v) { return v < acc ? v : acc; });
}

void reduceMax(const Tensor& x, const std::vector<std::int64_t>& axes, bool keepdims, Tensor& out)
{
    reduce(x, axes, keepdims, -std::numeric_limits<float>::infinity(), out,
           [](float acc, float v) { return v > acc ? v : acc; });
}

} // namespace a2m
