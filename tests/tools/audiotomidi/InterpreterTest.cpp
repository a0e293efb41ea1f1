// The interpreter's operators on small tensors: the edge cases of the shape
// operators and the kernels, as tables, and the run loop's errors.

#include "tools/audiotomidi/Graph.h"
#include "tools/audiotomidi/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using a2m::Attribute;
using a2m::Tensor;
using Shape = std::vector<std::int64_t>;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

Tensor F(Shape shape, std::vector<float> data)
{
    Tensor t;
    t.shape = std::move(shape);
    t.floatData = std::move(data);
    return t;
}

Tensor I(Shape shape, std::vector<std::int64_t> data)
{
    Tensor t;
    t.dtype = 1;
    t.shape = std::move(shape);
    t.intData = std::move(data);
    return t;
}

Attribute intAttr(const char* name, std::int64_t v)
{
    Attribute a;
    a.name = name;
    a.kind = 0;
    a.intValue = v;
    return a;
}

Attribute listAttr(const char* name, std::vector<std::int64_t> v)
{
    Attribute a;
    a.name = name;
    a.kind = 1;
    a.intList = std::move(v);
    return a;
}

Attribute textAttr(const char* name, const char* v)
{
    Attribute a;
    a.name = name;
    a.kind = 4;
    a.stringValue = v;
    return a;
}

// One node over the given tensors: the first is the graph input, the others
// constants; an empty tensor with dtype 255 marks an absent input.
struct OneOp
{
    a2m::Graph graph;
    Tensor input;

    OneOp(const std::string& op, std::vector<Tensor> inputs, std::vector<Attribute> attrs = {})
    {
        a2m::Node node;
        node.opType = op;
        node.attributes = std::move(attrs);
        const std::int32_t n = std::int32_t(inputs.size());
        graph.tensors.resize(std::size_t(n) + 1);
        for (std::int32_t i = 0; i < n; ++i) {
            if (inputs[std::size_t(i)].dtype == 255) {
                node.inputs.push_back(-1);
                continue;
            }
            node.inputs.push_back(i);
            if (i > 0)
                graph.tensors[std::size_t(i)] = std::make_shared<Tensor>(inputs[std::size_t(i)]);
        }
        input = inputs.empty() ? Tensor() : inputs[0];
        node.outputs = { n };
        graph.nodes.push_back(node);
        graph.inputId = 0;
        graph.outputIds = { n };
        graph.tensorCount = n + 1;
        graph.lastUse.assign(std::size_t(n) + 1, 0);
        graph.lastUse[std::size_t(n)] = 1;
    }

    Tensor run(std::string* error = nullptr)
    {
        std::vector<Tensor> out;
        std::string e;
        const bool ok = a2m::Graph::run(graph, input, out, &e);
        if (error)
            *error = ok ? std::string() : e;
        EXPECT_TRUE(ok || error) << e;
        return ok && !out.empty() ? out[0] : Tensor();
    }
};

Tensor absent()
{
    Tensor t;
    t.dtype = 255;
    return t;
}

void expectFloats(const Tensor& t, const std::vector<float>& want, const std::string& what)
{
    ASSERT_EQ(t.floatData.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(t.floatData[i])) << what << " at " << i;
            continue;
        }
        EXPECT_EQ(t.floatData[i], want[i]) << what << " at " << i;
        EXPECT_EQ(std::signbit(t.floatData[i]), std::signbit(want[i])) << what << " sign at " << i;
    }
}

} // namespace

TEST(Interpreter, ShapeOperatorsFollowTheirRules)
{
    struct Case
    {
        std::string what;
        OneOp op;
        Shape shape;
        std::vector<float> data;
    };
    const Tensor six = F({ 2, 3 }, { 1, 2, 3, 4, 5, 6 });
    std::vector<Case> cases = {
        { "Reshape 0 copies the dimension", OneOp("Reshape", { six, I({ 2 }, { 0, -1 }) }), { 2, 3 }, { 1, 2, 3, 4, 5, 6 } },
        { "Reshape [-1] flattens", OneOp("Reshape", { six, I({ 1 }, { -1 }) }), { 6 }, { 1, 2, 3, 4, 5, 6 } },
        { "Reshape [-1, 0]", OneOp("Reshape", { six, I({ 2 }, { -1, 0 }) }), { 2, 3 }, { 1, 2, 3, 4, 5, 6 } },
        { "Unsqueeze [-1]", OneOp("Unsqueeze", { six, I({ 1 }, { -1 }) }), { 2, 3, 1 }, { 1, 2, 3, 4, 5, 6 } },
        { "Unsqueeze [0]", OneOp("Unsqueeze", { six, I({ 1 }, { 0 }) }), { 1, 2, 3 }, { 1, 2, 3, 4, 5, 6 } },
        { "Slice to the end", OneOp("Slice", { six, I({ 1 }, { 1 }), I({ 1 }, { 2147483647 }), I({ 1 }, { 1 }) }),
          { 2, 2 }, { 2, 3, 5, 6 } },
        { "Slice from the end", OneOp("Slice", { six, I({ 1 }, { -1 }), I({ 1 }, { 3 }), I({ 1 }, { 1 }) }), { 2, 1 }, { 3, 6 } },
        { "Slice reversed", OneOp("Slice", { six, I({ 1 }, { -1 }), I({ 1 }, { -1000 }), I({ 1 }, { 1 }), I({ 1 }, { -1 }) }),
          { 2, 3 }, { 3, 2, 1, 6, 5, 4 } },
        { "Slice empty", OneOp("Slice", { six, I({ 1 }, { 5 }), I({ 1 }, { 2 }), I({ 1 }, { 1 }) }), { 2, 0 }, {} },
        { "Slice with strides", OneOp("Slice", { F({ 7 }, { 0, 1, 2, 3, 4, 5, 6 }), I({ 1 }, { 1 }), I({ 1 }, { 7 }), absent(), I({ 1 }, { 2 }) }),
          { 3 }, { 1, 3, 5 } },
        { "Pad reflect", OneOp("Pad", { F({ 3 }, { 1, 2, 3 }), I({ 2 }, { 2, 2 }) }, { textAttr("mode", "reflect") }),
          { 7 }, { 3, 2, 1, 2, 3, 2, 1 } },
        { "Pad constant without value", OneOp("Pad", { F({ 2 }, { 1, 2 }), I({ 2 }, { 1, 2 }) }), { 5 }, { 0, 1, 2, 0, 0 } },
        { "Pad constant with value", OneOp("Pad", { F({ 1, 1 }, { 5 }), I({ 4 }, { 0, 1, 0, 0 }), F({}, { -1 }) }, { textAttr("mode", "constant") }),
          { 1, 2 }, { -1, 5 } },
        { "Transpose reverses without perm", OneOp("Transpose", { six }), { 3, 2 }, { 1, 4, 2, 5, 3, 6 } },
        { "Transpose with perm", OneOp("Transpose", { F({ 1, 2, 2 }, { 1, 2, 3, 4 }) }, { listAttr("perm", { 0, 2, 1 }) }),
          { 1, 2, 2 }, { 1, 3, 2, 4 } },
        { "Concat axis -1", OneOp("Concat", { F({ 1, 2 }, { 1, 2 }), F({ 1, 3 }, { 3, 4, 5 }) }, { intAttr("axis", -1) }),
          { 1, 5 }, { 1, 2, 3, 4, 5 } },
        { "Concat axis 0", OneOp("Concat", { F({ 1, 2 }, { 1, 2 }), F({ 2, 2 }, { 3, 4, 5, 6 }) }, { intAttr("axis", 0) }),
          { 3, 2 }, { 1, 2, 3, 4, 5, 6 } },
        { "Cast 9 of NaN", OneOp("Cast", { F({ 3 }, { 0, -2, kNaN }) }, { intAttr("to", 9) }), { 3 }, { 0, 1, 1 } },
        { "Cast 1", OneOp("Cast", { I({ 2 }, { 3, -4 }) }, { intAttr("to", 1) }), { 2 }, { 3, -4 } },
        { "ReduceSum noop", OneOp("ReduceSum", { six, I({ 0 }, {}) }, { intAttr("noop_with_empty_axes", 1) }), { 2, 3 }, { 1, 2, 3, 4, 5, 6 } },
        { "ReduceSum all", OneOp("ReduceSum", { six, I({ 0 }, {}) }, { intAttr("noop_with_empty_axes", 0), intAttr("keepdims", 0) }), {}, { 21 } },
        { "ReduceSum [-1]", OneOp("ReduceSum", { six, I({ 1 }, { -1 }) }, { intAttr("keepdims", 0) }), { 2 }, { 6, 15 } },
        { "ReduceSum keepdims", OneOp("ReduceSum", { six, I({ 1 }, { -1 }) }), { 2, 1 }, { 6, 15 } },
        { "ReduceMin [1, 2]", OneOp("ReduceMin", { F({ 1, 2, 2 }, { 4, kNaN, -2, 7 }) }, { listAttr("axes", { 1, 2 }), intAttr("keepdims", 0) }),
          { 1 }, { -2 } },
        { "ReduceMax empty axis", OneOp("ReduceMax", { F({ 2, 0 }, {}) }, { listAttr("axes", { 1 }), intAttr("keepdims", 0) }),
          { 2 }, { -kInf, -kInf } },
        { "ReduceMax skips NaN", OneOp("ReduceMax", { F({ 3 }, { kNaN, 1, kNaN }) }, { intAttr("keepdims", 0) }), {}, { 1 } },
        { "ReduceSum of a scalar", OneOp("ReduceSum", { F({}, { 4 }) }), {}, { 4 } },
    };
    for (Case& c : cases) {
        const Tensor out = c.op.run();
        EXPECT_EQ(out.shape, c.shape) << c.what;
        expectFloats(out, c.data, c.what);
    }
    const Tensor cast = OneOp("Cast", { F({ 2 }, { 2.9f, -2.9f }) }, { intAttr("to", 7) }).run();
    EXPECT_EQ(cast.dtype, 1);
    EXPECT_EQ(cast.intData, (std::vector<std::int64_t> { 2, -2 }));
    EXPECT_EQ(OneOp("Cast", { F({ 1 }, { 1 }) }, { intAttr("to", 9) }).run().dtype, 2);
    const Tensor shape = OneOp("Shape", { F({ 2, 0, 5 }, {}) }).run();
    EXPECT_EQ(shape.dtype, 1);
    EXPECT_EQ(shape.intData, (std::vector<std::int64_t> { 2, 0, 5 }));
    const Tensor mixed = OneOp("Concat", { I({ 1 }, { 7 }), F({ 1 }, { 2.9f }) }, { intAttr("axis", 0) }).run();
    EXPECT_EQ(mixed.dtype, 1);
    EXPECT_EQ(mixed.intData, (std::vector<std::int64_t> { 7, 2 }));
}

TEST(Interpreter, KernelsFollowTheirRules)
{
    struct Case
    {
        std::string what;
        OneOp op;
        Shape shape;
        std::vector<float> data;
        std::uint8_t dtype = 0;
    };
    const Tensor six = F({ 2, 3 }, { 1, 2, 3, 4, 5, 6 });
    std::vector<Case> cases = {
        { "Mul by a scalar", OneOp("Mul", { six, F({}, { 2 }) }), { 2, 3 }, { 2, 4, 6, 8, 10, 12 } },
        { "Add a row", OneOp("Add", { six, F({ 3 }, { 10, 20, 30 }) }), { 2, 3 }, { 11, 22, 33, 14, 25, 36 } },
        { "Add [2, 1] and [1, 3]", OneOp("Add", { F({ 2, 1 }, { 1, 2 }), F({ 1, 3 }, { 10, 20, 30 }) }), { 2, 3 },
          { 11, 21, 31, 12, 22, 32 } },
        { "Sub left operand", OneOp("Sub", { F({}, { 5 }), F({}, { 2 }) }), {}, { 3 } },
        { "Div left operand", OneOp("Div", { F({}, { 1 }), F({}, { 4 }) }), {}, { 0.25f } },
        { "Equal float and int", OneOp("Equal", { F({ 2 }, { 2, kNaN }), I({ 1 }, { 2 }) }), { 2 }, { 1, 0 }, 2 },
        { "Where picks x then y", OneOp("Where", { F({ 2 }, { 1, 0 }), I({ 2 }, { 7, 8 }), I({ 2 }, { -7, -8 }) }), { 2 }, { 7, -8 } },
        { "Where with NaN picks x", OneOp("Where", { F({ 1 }, { kNaN }), F({ 1 }, { 1 }), F({ 1 }, { 2 }) }), { 1 }, { 1 } },
        { "Relu", OneOp("Relu", { F({ 4 }, { -3, kNaN, -0.0f, 2 }) }), { 4 }, { 0, 0, 0, 2 } },
        { "Neg", OneOp("Neg", { F({ 2 }, { 0.0f, 1 }) }), { 2 }, { -0.0f, -1 } },
        { "Sigmoid", OneOp("Sigmoid", { F({ 1 }, { 0 }) }), { 1 }, { 0.5f } },
        { "Log", OneOp("Log", { F({ 2 }, { 0, -1 }) }), { 2 }, { -kInf, kNaN } },
        { "Sqrt", OneOp("Sqrt", { F({ 2 }, { 4, -1 }) }), { 2 }, { 2, kNaN } },
    };
    for (Case& c : cases) {
        const Tensor out = c.op.run();
        EXPECT_EQ(out.shape, c.shape) << c.what;
        EXPECT_EQ(out.dtype, c.dtype) << c.what;
        expectFloats(out, c.data, c.what);
    }
    struct IntCase
    {
        std::string op;
        std::int64_t a, b, want;
    };
    for (const IntCase& c : std::vector<IntCase> { { "Div", 7, 2, 3 }, { "Div", -7, 2, -3 }, { "Mul", 16777217, 1, 16777216 } }) {
        const Tensor out = OneOp(c.op, { I({ 1 }, { c.a }), I({ 1 }, { c.b }) }).run();
        EXPECT_EQ(out.dtype, 1) << c.op;
        EXPECT_EQ(out.intData, (std::vector<std::int64_t> { c.want })) << c.op << " " << c.a;
    }
}

TEST(Interpreter, FailuresNameTheOperator)
{
    struct Case
    {
        std::string what;
        OneOp op;
        std::string error;
    };
    const Tensor six = F({ 2, 3 }, { 1, 2, 3, 4, 5, 6 });
    std::vector<Case> cases = {
        { "size", OneOp("Reshape", { six, I({ 1 }, { 4 }) }), "Reshape: size mismatch" },
        { "broadcast", OneOp("Add", { six, F({ 2 }, { 1, 2 }) }), "Add: broadcast" },
        { "where broadcast", OneOp("Where", { F({ 2 }, { 1, 0 }), F({ 3 }, { 1, 2, 3 }), F({ 1 }, { 0 }) }), "Where: broadcast" },
        { "pad mode", OneOp("Pad", { six, I({ 4 }, { 0, 0, 0, 0 }) }, { textAttr("mode", "edge") }), "Pad: pad mode" },
        { "cast", OneOp("Cast", { six }, { intAttr("to", 3) }), "Cast: cast target" },
        { "conv rank", OneOp("Conv", { F({ 1, 1, 4 }, { 1, 2, 3, 4 }), F({ 1, 1, 1, 1 }, { 1 }) }), "Conv: shape" },
        { "conv channels", OneOp("Conv", { F({ 1, 2, 1, 1 }, { 1, 2 }), F({ 1, 1, 1, 1 }, { 1 }) }), "Conv: shape" },
        // Malformed graphs are reported, not run past the data.
        { "perm", OneOp("Transpose", { six }, { listAttr("perm", { 0, 0 }) }), "Transpose: shape" },
        { "concat dims", OneOp("Concat", { six, F({ 1, 2 }, { 1, 2 }) }, { intAttr("axis", 0) }), "Concat: shape" },
    };
    for (Case& c : cases) {
        std::string error;
        c.op.run(&error);
        EXPECT_EQ(error, c.error) << c.what;
    }

    // A node reading a tensor that only a later node makes.
    a2m::Graph g;
    g.tensorCount = 3;
    g.tensors.resize(3);
    g.inputId = 0;
    a2m::Node first, second;
    first.opType = "Neg";
    first.inputs = { 2 };
    first.outputs = { 1 };
    second.opType = "Relu";
    second.inputs = { 0 };
    second.outputs = { 2 };
    g.nodes = { first, second };
    g.outputIds = { 1 };
    g.lastUse = { 1, 2, 0 };
    std::vector<Tensor> outputs(2, F({ 1 }, { 42 }));
    std::string error;
    EXPECT_FALSE(a2m::Graph::run(g, F({ 1 }, { 1 }), outputs, &error));
    EXPECT_EQ(error, "Neg: missing input");
    ASSERT_EQ(outputs.size(), 2u) << "a failed run leaves the outputs untouched";
    EXPECT_EQ(outputs[0].floatData[0], 42.0f);

    // An output that no node writes; an operator without a branch.
    g.nodes = { second };
    g.outputIds = { 0, 1 };
    g.lastUse = { 1, 1, 1 };
    EXPECT_FALSE(a2m::Graph::run(g, F({ 1 }, { 1 }), outputs, &error));
    EXPECT_EQ(error, "output not produced");
    ASSERT_EQ(outputs.size(), 1u) << "the output copied before the missing one stays";
    EXPECT_EQ(outputs[0].floatData, (std::vector<float> { 1 })) << "an output that is the input is its copy";
    g.nodes[0].opType = "Softmax";
    EXPECT_FALSE(a2m::Graph::run(g, F({ 1 }, { 1 }), outputs, &error));
    EXPECT_EQ(error, "Softmax: not implemented");
}

TEST(Interpreter, IntermediatesAreReleasedAndRunsRepeat)
{
    // x -> Neg -> a -> Relu -> b, a read once: released after node 1.
    a2m::Graph g;
    g.tensorCount = 3;
    g.tensors.resize(3);
    g.inputId = 0;
    a2m::Node n0, n1;
    n0.opType = "Neg";
    n0.inputs = { 0 };
    n0.outputs = { 1 };
    n1.opType = "Relu";
    n1.inputs = { 1 };
    n1.outputs = { 2 };
    g.nodes = { n0, n1 };
    g.outputIds = { 2 };
    g.lastUse = { 0, 1, 2 };
    const Tensor x = F({ 3 }, { -1, 2, -3 });
    std::vector<Tensor> a, b;
    ASSERT_TRUE(a2m::Graph::run(g, x, a));
    ASSERT_TRUE(a2m::Graph::run(g, x, b));
    EXPECT_EQ(a[0].floatData, (std::vector<float> { 1, 0, 3 }));
    EXPECT_EQ(a[0].floatData, b[0].floatData);
    EXPECT_EQ(x.floatData, (std::vector<float> { -1, 2, -3 })) << "the caller's input is not touched";
}
