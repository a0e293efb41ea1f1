// The MA2M parser: its eight messages, name interning, last uses, constants
// of rank 0 and with empty dimensions, and the structure of the embedded blob.

#include "tools/audiotomidi/Graph.h"

#include "tests/tools/audiotomidi/BlobBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

using a2mtest::Attr;
using a2mtest::BlobBuilder;

namespace {

std::string parseError(const std::vector<std::uint8_t>& bytes, a2m::Graph* out = nullptr)
{
    a2m::Graph g;
    std::string error;
    const bool ok = a2m::Graph::parse(g, bytes.data(), bytes.size(), &error);
    if (out)
        *out = g;
    return ok ? std::string("ok") : error;
}

BlobBuilder oneNode(const std::string& op, const std::vector<Attr>& attrs = {})
{
    BlobBuilder b;
    b.header(1, 0);
    b.u32(1);
    b.node(op, { "x" }, { "y" }, attrs);
    b.trailer("x", { "y" });
    return b;
}

} // namespace

TEST(GraphBlob, EachMalformedBlobGivesItsMessage)
{
    std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases;
    cases.push_back({ { 'M', 'A', '2' }, "not a MA2M graph blob" });
    cases.push_back({ { 'M', 'A', '2', 'X', 1, 0, 0, 0 }, "not a MA2M graph blob" });
    {
        BlobBuilder b = oneNode("Relu");
        b.bytes[4] = 2; // version 2, otherwise well formed
        cases.push_back({ b.bytes, "unsupported graph blob version" });
    }
    cases.push_back({ { 'M', 'A', '2', 'M' }, "unsupported graph blob version" });
    {
        BlobBuilder b;
        b.header(1, 1);
        b.intTensor("c", { 1 }, { 3 }, 2);
        b.u32(0);
        b.trailer("x", {});
        cases.push_back({ b.bytes, "bad tensor dtype" });
    }
    cases.push_back({ oneNode("Softmax").bytes, "unsupported operator Softmax" });
    cases.push_back({ oneNode("Relus").bytes, "unsupported operator Relus" });
    {
        BlobBuilder b;
        b.header(1, 0);
        b.u32(1);
        b.str("Relu");
        b.u8(1);
        b.str("x");
        b.u8(1);
        b.str("y");
        b.u8(1);
        b.str("odd");
        b.u8(5);
        cases.push_back({ b.bytes, "bad attribute kind" });
    }
    cases.push_back({ oneNode("Conv", { Attr::integer("group", 2) }).bytes, "grouped Conv not supported" });
    cases.push_back({ oneNode("Conv", { Attr::ints_("dilations", { 1, 2 }) }).bytes, "dilated Conv not supported" });
    {
        BlobBuilder b = oneNode("Relu");
        b.bytes.pop_back(); // cut inside the last output name
        cases.push_back({ b.bytes, "truncated graph blob" });
    }
    {
        BlobBuilder b;
        b.header(1, 1);
        b.str("big");
        b.u8(0);
        b.u8(1);
        b.i64(1000); // promises 4000 bytes that are not there
        cases.push_back({ b.bytes, "truncated graph blob" });
    }
    for (const auto& [bytes, message] : cases) {
        a2m::Graph g;
        g.nodes.resize(3);
        std::string error;
        EXPECT_FALSE(a2m::Graph::parse(g, bytes.data(), bytes.size(), &error)) << message;
        EXPECT_EQ(error, message);
        EXPECT_TRUE(g.nodes.empty()) << message;
    }
    // Without an error string a failure is still reported by the result.
    a2m::Graph g;
    const auto bytes = oneNode("Softmax").bytes;
    EXPECT_FALSE(a2m::Graph::parse(g, bytes.data(), bytes.size()));
}

TEST(GraphBlob, ConvWithUnitGroupAndDilationsOrNeitherParses)
{
    EXPECT_EQ(parseError(oneNode("Conv", { Attr::integer("group", 1), Attr::ints_("dilations", { 1, 1 }) }).bytes), "ok");
    EXPECT_EQ(parseError(oneNode("Conv").bytes), "ok");
}

TEST(GraphBlob, NamesAreInternedInOrderOfFirstAppearance)
{
    BlobBuilder b;
    b.header(1, 3);
    b.floatTensor("s", {}, { 2.5f });          // scalar: one element
    b.floatTensor("e", { 2, 0, 3 }, {});       // empty: no element bytes
    b.intTensor("unused", { 2 }, { 7, 8 });
    b.u32(2);
    b.node("Mul", { "in", "s" }, { "m" });
    b.node("Add", { "m", "" }, { "out" });     // empty name: absent input
    b.trailer("in", { "out", "late" });
    b.str("ignored trailing bytes");
    a2m::Graph g;
    ASSERT_EQ(parseError(b.bytes, &g), "ok");
    // s 0, e 1, unused 2, in 3, m 4, out 5, late 6 (first seen as an output name).
    EXPECT_EQ(g.tensorCount, 7);
    EXPECT_EQ(g.inputId, 3);
    EXPECT_EQ(g.outputIds, (std::vector<std::int32_t> { 5, 6 }));
    ASSERT_EQ(g.nodes.size(), 2u);
    EXPECT_EQ(g.nodes[0].inputs, (std::vector<std::int32_t> { 3, 0 }));
    EXPECT_EQ(g.nodes[1].inputs, (std::vector<std::int32_t> { 4, -1 }));
    EXPECT_EQ(g.nodes[1].outputs, (std::vector<std::int32_t> { 5 }));
    ASSERT_TRUE(g.tensors[0]);
    EXPECT_TRUE(g.tensors[0]->shape.empty());
    EXPECT_EQ(g.tensors[0]->floatData, (std::vector<float> { 2.5f }));
    EXPECT_EQ(g.tensors[0]->numel(), 1);
    ASSERT_TRUE(g.tensors[1]);
    EXPECT_EQ(g.tensors[1]->numel(), 0);
    EXPECT_TRUE(g.tensors[1]->floatData.empty());
    EXPECT_EQ(g.tensors[2]->intData, (std::vector<std::int64_t> { 7, 8 }));
    EXPECT_FALSE(g.tensors[3]);
    EXPECT_FALSE(g.tensors[4]);
    // last uses: s and in by node 0, m by node 1, outputs at the node count, unread constants -1.
    EXPECT_EQ(g.lastUse, (std::vector<std::int32_t> { 0, -1, -1, 0, 1, 2, 2 }));
}

TEST(GraphBlob, ALaterConstantOfTheSameNameWins)
{
    BlobBuilder b;
    b.header(1, 2);
    b.floatTensor("c", { 1 }, { 1.0f });
    b.floatTensor("c", { 1 }, { 2.0f });
    b.u32(0);
    b.trailer("c", { "c" });
    a2m::Graph g;
    ASSERT_EQ(parseError(b.bytes, &g), "ok");
    EXPECT_EQ(g.tensorCount, 1);
    EXPECT_EQ(g.tensors[0]->floatData, (std::vector<float> { 2.0f }));
}

TEST(GraphBlob, ReaderStopsAtTheEnd)
{
    const std::uint8_t data[] = { 1, 2, 3 };
    a2m::BlobReader r(data, sizeof data);
    EXPECT_EQ(r.readU8(), 1);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.readU8(), 0);
    EXPECT_EQ(r.readString(), "");
    EXPECT_FALSE(r.ok());
}

TEST(GraphBlob, EmbeddedModelHasTheNetworksShape)
{
    const a2m::Graph* g = a2m::embeddedModel();
    if (!g)
        GTEST_SKIP() << "no embedded Basic Pitch model: run `make setup` (scripts/fetch-basic-pitch.sh) and rebuild";
    EXPECT_EQ(a2m::embeddedModel(), g);
    std::map<std::string, int> ops;
    int floats = 0, ints = 0;
    for (const auto& t : g->tensors)
        if (t)
            (t->dtype == 1 ? ints : floats) += 1;
    for (const a2m::Node& n : g->nodes) {
        ++ops[n.opType];
        EXPECT_TRUE(a2m::isSupportedOperator(n.opType));
        if (n.opType == "Conv") {
            ASSERT_TRUE(n.attribute("group"));
            EXPECT_EQ(n.attribute("group")->intValue, 1);
        }
    }
    std::printf("embedded graph: %zu nodes, %d tensor ids, %d float and %d int64 constants\n", g->nodes.size(),
                g->tensorCount, floats, ints);
    for (const auto& [op, count] : ops)
        std::printf("  %s %d\n", op.c_str(), count);
    EXPECT_EQ(g->outputIds.size(), 3u);
    EXPECT_GE(g->inputId, 0);
    EXPECT_EQ(ops["Conv"], 32);
    for (std::int32_t id : g->outputIds)
        EXPECT_EQ(g->lastUse[std::size_t(id)], std::int32_t(g->nodes.size()));

    a2m::Tensor input = a2m::makeTensor(0, { 1, 43844, 1 });
    for (std::size_t i = 0; i < input.floatData.size(); ++i)
        input.floatData[i] = float(0.3 * std::sin(double(i) * 0.07));
    std::vector<a2m::Tensor> outputs;
    std::string error;
    ASSERT_TRUE(a2m::Graph::run(*g, input, outputs, &error)) << error;
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].shape, (std::vector<std::int64_t> { 1, 172, 88 }));
    EXPECT_EQ(outputs[1].shape, (std::vector<std::int64_t> { 1, 172, 88 }));
    EXPECT_EQ(outputs[2].shape, (std::vector<std::int64_t> { 1, 172, 264 }));
    std::printf("outputs: [1, 172, 88], [1, 172, 88], [1, 172, 264]\n");
}
