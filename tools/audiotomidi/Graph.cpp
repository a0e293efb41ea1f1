/*
 * Loads a neural network graph from a binary blob and runs it node by node. Graph::parse reads
 * constants and nodes through BlobReader, turns tensor names into dense ids with NameTable and
 * notes the last node that reads each tensor. Graph::run copies the table of shared tensor
 * pointers, places the input in it, runs the nodes in stored order, and drops intermediate tensors
 * after their last use. Nodes must therefore be stored so that producers come before their
 * readers. Shape operators are implemented here, while convolution and arithmetic come from the
 * kernels.
 */
#include "tools/audiotomidi/Graph.h"

#include "tools/audiotomidi/Kernels.h"
#include "tools/audiotomidi/Walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace a2m {

// An empty shape is a scalar and counts as 1; an axis of size 0 makes the count 0.
std::int64_t Tensor::numel() const
{
    std::int64_t n = 1;
    for (std::int64_t d : shape)
        n *= d;
    return n;
}

// Type 1 keeps its values in intData and the other types in floatData, so code that touches the
// storage directly must check dtype. A negative element count gives empty storage.
Tensor makeTensor(std::uint8_t dtype, const std::vector<std::int64_t>& shape)
{
    Tensor t;
    t.dtype = dtype;
    t.shape = shape;
    const std::int64_t n = std::max<std::int64_t>(0, t.numel());
    if (dtype == 1)
        t.intData.assign(std::size_t(n), 0);
    else
        t.floatData.assign(std::size_t(n), 0.0f);
    return t;
}

// Lets shape-like arguments arrive as integers or floats; fractions are cut toward zero.
std::vector<std::int64_t> toInt64List(const Tensor& t)
{
    const std::int64_t n = std::int64_t(t.dtype == 1 ? t.intData.size() : t.floatData.size());
    std::vector<std::int64_t> out(std::size_t(std::max<std::int64_t>(0, n)));
    for (std::int64_t i = 0; i < n; ++i)
        out[std::size_t(i)] = std::int64_t(std::trunc(t.valueAt(i)));
    return out;
}

// Row-major steps with the last axis fastest: {2, 3, 4} gives {12, 4, 1}.
std::vector<std::int64_t> contiguousStrides(const std::vector<std::int64_t>& shape)
{
    std::vector<std::int64_t> s(shape.size(), 1);
    for (std::size_t k = shape.size(); k-- > 1;)
        s[k - 1] = s[k] * shape[k];
    return s;
}

// The first match wins. The pointer refers into the node's own attribute list and is valid only
// while that list is unchanged.
const Attribute* Node::attribute(const char* name) const
{
    for (const Attribute& a : attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

namespace {

// Names accepted by the parser. A new entry also needs a branch in Graph::run, otherwise its
// graphs load but fail with "not implemented".
const char* const kOperators[] = { "Reshape", "Slice", "Pad", "Unsqueeze", "Conv", "Neg", "Transpose", "Concat",
                                   "Mul", "Add", "Sub", "Div", "ReduceSum", "ReduceMin", "ReduceMax", "Sqrt",
                                   "Log", "Shape", "Cast", "Equal", "Where", "Relu", "Sigmoid" };

} // namespace

bool isSupportedOperator(const std::string& name)
{
    for (const char* op : kOperators)
        if (name.size() == std::strlen(op) && std::memcmp(name.data(), op, name.size()) == 0)
            return true;
    return false;
}

// Reader ------------------------------------------------------------------

bool BlobReader::take(std::size_t n)
{
    // One failed read makes all later ones fail, so the parser can read several fields before it
    // checks ok(). The position moves only after a successful take and never passes the size, so
    // the subtraction cannot wrap, whereas m_pos + n could.
    if (!m_ok || m_size - m_pos < n) {
        m_ok = false;
        return false;
    }
    return true;
}

std::uint8_t BlobReader::readU8()
{
    if (!take(1))
        return 0;
    return m_data[m_pos++];
}

// Least significant byte first, independent of the host: the bytes 1, 2, 0, 0 give 513. A failed
// read returns 0.
std::uint32_t BlobReader::readU32()
{
    if (!take(4))
        return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(m_data[m_pos + std::size_t(i)]) << (8 * i);
    m_pos += 4;
    return v;
}

std::int64_t BlobReader::readI64()
{
    if (!take(8))
        return 0;
    // Assembled unsigned, because the top byte may set the sign bit; the conversion happens at the
    // end.
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(m_data[m_pos + std::size_t(i)]) << (8 * i);
    m_pos += 8;
    return std::int64_t(v);
}

float BlobReader::readF32()
{
    const std::uint32_t bits = readU32();
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &bits, 4);
    return f;
}

bool BlobReader::readBytes(void* out, std::size_t n)
{
    if (!take(n))
        return false;
    // memcpy must not be given null pointers, even for zero bytes.
    if (n > 0)
        std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}

std::string BlobReader::readString()
{
    if (!m_ok)
        return {};
    const std::size_t n = readU8() | (std::size_t(readU8()) << 8);
    // This also catches a failed length read, because take refuses once the reader has failed,
    // even for a length of 0.
    if (!take(n))
        return {};
    std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
    m_pos += n;
    return s;
}

// Ids count up from 0 in order of first appearance, so they index the tensor table directly. The
// empty name maps to -1, which Graph::run treats as an input left out.
std::int32_t NameTable::intern(const std::string& name)
{
    if (name.empty())
        return -1;
    auto it = m_ids.find(name);
    if (it != m_ids.end())
        return it->second;
    const std::int32_t id = std::int32_t(m_ids.size());
    m_ids.emplace(name, id);
    return id;
}

// Parser ------------------------------------------------------------------

bool Graph::parse(Graph& graph, const std::uint8_t* data, std::size_t size, std::string* error)
{
    // Drops the node list, so a graph object reused for a failed parse does not keep the old
    // program.
    auto failWith = [&](const std::string& message) {
        if (error)
            *error = message;
        graph.nodes.clear();
        return false;
    };
    BlobReader r(data, size);
    char magic[4] = {};
    if (!r.readBytes(magic, 4) || std::memcmp(magic, "MA2M", 4) != 0)
        return failWith("not a MA2M graph blob");
    // A blob cut off inside the version reads as 0 and is refused here too.
    if (r.readU32() != 1)
        return failWith("unsupported graph blob version");

    graph.tensors.clear();
    NameTable names;
    // Constants wait here because the table size is known only after the names in the nodes, input
    // and outputs have been interned as well.
    std::vector<std::pair<std::int32_t, std::shared_ptr<Tensor>>> constants;
    const std::uint32_t tensorRecords = r.readU32();
    // The ok() test ends the loop once the data runs out, so a huge record count does not keep it
    // spinning.
    for (std::uint32_t t = 0; t < tensorRecords && r.ok(); ++t) {
        const std::string name = r.readString();
        const std::uint8_t dtype = r.readU8();
        const std::uint8_t rank = r.readU8();
        std::vector<std::int64_t> shape(rank);
        for (auto& d : shape)
            d = r.readI64();
        // Stored tensors are of type 0 or 1; type 2 arises only while running, from Equal and
        // Cast. A cut-off record reads as 0 here and ends as a truncation below.
        if (dtype != 0 && dtype != 1)
            return failWith("bad tensor dtype");
        if (!r.ok())
            break;
        auto tensor = std::make_shared<Tensor>();
        tensor->dtype = dtype;
        tensor->shape = shape;
        // A count that does not fit the remaining bytes ends as a truncated blob.
        std::uint64_t n = 1;
        bool overflow = false;
        for (std::int64_t d : shape) {
            // Dividing first keeps the product at or below 2^40 without ever overflowing. Two axes
            // of 2^20 just pass, and a further axis of 2 is refused because 2^40 exceeds 2^39. The
            // later multiplication by 8 therefore fits 64 bits.
            if (d < 0 || (d > 0 && n > (std::uint64_t(1) << 40) / std::uint64_t(d)))
                overflow = true;
            else
                n *= std::uint64_t(d);
        }
        const std::size_t elementSize = dtype == 1 ? 8 : 4;
        // Checked before the resize, so a short blob cannot ask for a huge allocation. The size is
        // that of the whole blob; the reads below catch a tensor that exceeds what is left.
        if (overflow || n * elementSize > size) {
            char dummy;
            // Asking for more than the whole blob must fail, so nothing is written to dummy and
            // parsing ends with the truncation message.
            r.readBytes(&dummy, size + 1); // clears the flag
            break;
        }
        if (dtype == 1) {
            tensor->intData.resize(std::size_t(n));
            for (auto& v : tensor->intData)
                v = r.readI64();
        } else {
            tensor->floatData.resize(std::size_t(n));
            for (auto& v : tensor->floatData)
                v = r.readF32();
        }
        if (!r.ok())
            break;
        constants.emplace_back(names.intern(name), std::move(tensor));
    }

    std::vector<Node> nodes;
    // If the constants ended early, this reads 0 and the node loop is skipped on the way to the
    // final ok() check.
    const std::uint32_t nodeCount = r.readU32();
    for (std::uint32_t j = 0; j < nodeCount && r.ok(); ++j) {
        Node node;
        node.opType = r.readString();
        // Tested before the name, so that a cut-off name is reported as truncation and not as an
        // unsupported operator.
        if (!r.ok())
            break;
        if (!isSupportedOperator(node.opType))
            return failWith("unsupported operator " + node.opType);
        // Left-out inputs are stored as -1 and not removed, because operators know their inputs by
        // position: Slice can have steps without axes.
        const std::uint8_t inputCount = r.readU8();
        for (int i = 0; i < inputCount; ++i)
            node.inputs.push_back(names.intern(r.readString()));
        const std::uint8_t outputCount = r.readU8();
        for (int i = 0; i < outputCount; ++i)
            node.outputs.push_back(names.intern(r.readString()));
        const std::uint8_t attributeCount = r.readU8();
        for (int a = 0; a < attributeCount && r.ok(); ++a) {
            Attribute attr;
            attr.name = r.readString();
            attr.kind = r.readU8();
            if (!r.ok())
                break;
            // The kind decides which field is filled and how many bytes follow: integer, integer
            // list, float, float list or string.
            switch (attr.kind) {
            case 0:
                attr.intValue = r.readI64();
                break;
            case 1: {
                const std::uint32_t k = r.readU32();
                for (std::uint32_t i = 0; i < k && r.ok(); ++i)
                    attr.intList.push_back(r.readI64());
                break;
            }
            case 2:
                attr.floatValue = r.readF32();
                break;
            case 3: {
                const std::uint32_t k = r.readU32();
                for (std::uint32_t i = 0; i < k && r.ok(); ++i)
                    attr.floatList.push_back(r.readF32());
                break;
            }
            case 4:
                attr.stringValue = r.readString();
                break;
            default:
                // The length of an unknown kind is not known, so it cannot be skipped.
                return failWith("bad attribute kind");
            }
            node.attributes.push_back(std::move(attr));
        }
        // conv2d knows neither groups nor dilation and takes no argument for them, so such nodes
        // are refused at load instead of giving wrong results at run time.
        if (node.opType == "Conv") {
            if (const Attribute* g = node.attribute("group"); g && g->intValue != 1)
                return failWith("grouped Conv not supported");
            if (const Attribute* d = node.attribute("dilations"))
                for (std::int64_t v : d->intList)
                    if (v != 1)
                        return failWith("dilated Conv not supported");
        }
        nodes.push_back(std::move(node));
    }

    graph.inputId = names.intern(r.readString());
    graph.outputIds.clear();
    const std::uint8_t outputCount = r.readU8();
    for (int k = 0; k < outputCount; ++k)
        graph.outputIds.push_back(names.intern(r.readString()));
    // Loops that stopped early on a failed read arrive here, which is why they simply break.
    if (!r.ok())
        return failWith("truncated graph blob");

    // Must follow the last intern call, so that the table has a slot for each id handed out.
    graph.tensorCount = names.size();
    graph.tensors.assign(std::size_t(graph.tensorCount), nullptr);
    for (auto& [id, tensor] : constants)
        graph.tensors[std::size_t(id)] = std::move(tensor);
    // Later nodes overwrite earlier ones: a tensor read by nodes 2 and 5 ends with 5 and can be
    // released after node 5. Tensors that no node reads and that are not outputs keep -1.
    graph.lastUse.assign(std::size_t(graph.tensorCount), -1);
    for (std::size_t j = 0; j < nodes.size(); ++j)
        for (std::int32_t id : nodes[j].inputs)
            if (id >= 0)
                graph.lastUse[std::size_t(id)] = std::int32_t(j);
    // The node count matches no node index, so run never releases an output.
    for (std::int32_t id : graph.outputIds)
        if (id >= 0)
            graph.lastUse[std::size_t(id)] = std::int32_t(nodes.size());
    graph.nodes = std::move(nodes);
    return true;
}

// Interpreter -------------------------------------------------------------

namespace {

using Table = std::vector<std::shared_ptr<Tensor>>;

// Reduced axes stay as size 1 unless the attribute is present and 0.
bool attrKeepdims(const Node& node)
{
    const Attribute* k = node.attribute("keepdims");
    return !k || k->intValue != 0;
}

// A 0 in the requested shape copies the input's axis at that position and -1 is worked out from
// the rest. For x of {2, 3, 4}, the request {0, -1} leaves product = 2 and gives {2, 12}.
bool reshapeOp(const Tensor& x, const Tensor& s, Tensor& out)
{
    std::vector<std::int64_t> shape = toInt64List(s);
    std::int64_t product = 1;
    int marked = -1;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 0 && i < x.shape.size())
            shape[i] = x.shape[i];
        if (shape[i] == -1)
            marked = int(i);
        else
            product *= shape[i];
    }
    if (marked >= 0)
        shape[std::size_t(marked)] = product == 0 ? 0 : x.numel() / product;
    std::int64_t total = 1;
    for (std::int64_t d : shape)
        total *= d;
    // Also refuses a -1 that does not divide evenly: 24 values into {5, -1} gives {5, 4}, which
    // holds just 20.
    if (total != x.numel())
        return false;
    out = x;
    out.shape = std::move(shape);
    return true;
}

// Axes refer to the result, so negative ones are counted from its rank. For x of {3, 4} and axes
// {0, -1} the rank is 4, and the result is {1, 3, 4, 1}.
void unsqueezeOp(const Tensor& x, const Tensor& a, Tensor& out)
{
    std::vector<std::int64_t> axes = toInt64List(a);
    const std::int64_t rank = std::int64_t(x.shape.size() + axes.size());
    std::vector<bool> inserted(std::size_t(rank), false);
    for (std::int64_t ax : axes) {
        if (ax < 0)
            ax += rank;
        if (ax >= 0 && ax < rank)
            inserted[std::size_t(ax)] = true;
    }
    out = x;
    out.shape.clear();
    std::size_t next = 0;
    // Repeated axes mark fewer places than the rank allows for; the size test fills the remaining
    // ones with 1 instead of reading past x.shape.
    for (std::int64_t i = 0; i < rank; ++i)
        out.shape.push_back(inserted[std::size_t(i)] || next >= x.shape.size() ? 1 : x.shape[next++]);
}

// Fills out in order while reading x from base with the given strides, which may be negative or
// permuted. Slice and Transpose differ only in what they pass here. out must have x's type, since
// one dtype test picks the storage for both.
void copyWalk(const Tensor& x, Tensor& out, const std::vector<std::int64_t>& strides, std::int64_t base)
{
    if (x.dtype == 1)
        walkOffsets(out.shape, strides, base,
                    [&](std::int64_t i, std::int64_t o) { out.intData[std::size_t(i)] = x.intData[std::size_t(o)]; });
    else
        walkOffsets(out.shape, strides, base, [&](std::int64_t i, std::int64_t o) {
            out.floatData[std::size_t(i)] = x.floatData[std::size_t(o)];
        });
}

// Reduces a slice to a starting offset and one stride per axis. The caller has checked that starts
// and ends are present; missing axes mean the first ones in order, and missing steps mean 1.
void sliceOp(const Tensor& x, const Tensor* const* in, std::size_t inputCount, Tensor& out)
{
    const std::vector<std::int64_t> starts = toInt64List(*in[1]);
    const std::vector<std::int64_t> ends = toInt64List(*in[2]);
    std::vector<std::int64_t> axes, steps;
    if (inputCount > 3 && in[3])
        axes = toInt64List(*in[3]);
    else
        for (std::size_t i = 0; i < starts.size(); ++i)
            axes.push_back(std::int64_t(i));
    if (inputCount > 4 && in[4])
        steps = toInt64List(*in[4]);
    else
        steps.assign(starts.size(), 1);
    const std::size_t rank = x.shape.size();
    std::vector<std::int64_t> start(rank, 0), step(rank, 1), count = x.shape;
    for (std::size_t i = 0; i < starts.size() && i < ends.size() && i < axes.size() && i < steps.size(); ++i) {
        std::int64_t a = axes[i] < 0 ? axes[i] + std::int64_t(rank) : axes[i];
        if (a < 0 || a >= std::int64_t(rank))
            continue;
        const std::int64_t d = x.shape[std::size_t(a)];
        const std::int64_t k = steps[i];
        // Negative bounds count from the end, so -1 on an axis of 10 becomes 9.
        std::int64_t s = starts[i] < 0 ? starts[i] + d : starts[i];
        std::int64_t e = ends[i] < 0 ? ends[i] + d : ends[i];
        std::int64_t c = 0;
        if (k > 0) {
            s = std::clamp<std::int64_t>(s, 0, d);
            e = std::clamp<std::int64_t>(e, 0, d);
            // Rounds up, so a partial last step still counts: from 1 to 8 by 3 gives (7 + 2) / 3 =
            // 3 elements, namely 1, 4 and 7.
            c = (e - s + k - 1) / k;
        } else if (k < 0) {
            s = std::clamp<std::int64_t>(s, 0, d - 1);
            // Going backwards, the end is exclusive too, so it must be able to reach -1 for
            // element 0 to be included. From 9 down to -1 by -2 gives 11 / 2 = 5 elements: 9, 7,
            // 5, 3 and 1.
            e = std::clamp<std::int64_t>(e, -1, d - 1);
            c = (s - e - k - 1) / (-k);
        }
        start[std::size_t(a)] = s;
        step[std::size_t(a)] = k;
        // An end before the start gives a negative count, which becomes an empty axis. A step of 0
        // leaves c at 0 and is empty as well.
        count[std::size_t(a)] = std::max<std::int64_t>(0, c);
    }
    const std::vector<std::int64_t> xs = contiguousStrides(x.shape);
    std::int64_t base = 0;
    std::vector<std::int64_t> strides(rank);
    for (std::size_t a = 0; a < rank; ++a) {
        // For x of {3, 4} with starts {1, 3} and steps {1, -1}, base is 4 + 3 = 7 and the strides
        // are {4, -1}, so row 1 is read from right to left.
        base += start[a] * xs[a];
        strides[a] = xs[a] * step[a];
    }
    out = makeTensor(x.dtype, count);
    copyWalk(x, out, strides, base);
}

// Walks the output positions and maps each back to x, using the fill value or a mirrored position
// outside it. Input and output are float tensors, and modes other than constant and reflect are
// refused.
bool padOp(const Node& node, const Tensor& x, const Tensor& padsTensor, const Tensor* valueTensor, Tensor& out)
{
    const std::vector<std::int64_t> pads = toInt64List(padsTensor);
    const float value = valueTensor && valueTensor->numel() > 0 ? float(valueTensor->valueAt(0)) : 0.0f;
    bool reflect = false;
    if (const Attribute* m = node.attribute("mode")) {
        if (m->stringValue == "reflect")
            reflect = true;
        else if (m->stringValue != "constant")
            return false;
    }
    const std::size_t rank = x.shape.size();
    std::vector<std::int64_t> begin(rank, 0), shape = x.shape;
    for (std::size_t a = 0; a < rank; ++a) {
        begin[a] = a < pads.size() ? pads[a] : 0;
        // The list holds the leading amounts for each axis first and then the trailing ones.
        // Entries missing at its end count as 0.
        const std::int64_t end = a + rank < pads.size() ? pads[a + rank] : 0;
        shape[a] = x.shape[a] + begin[a] + end;
    }
    out = makeTensor(0, shape);
    if (rank == 0) {
        if (!x.floatData.empty())
            out.floatData[0] = x.floatData[0];
        return true;
    }
    const std::vector<std::int64_t> xs = contiguousStrides(x.shape);
    std::vector<std::int64_t> counter(rank, 0);
    const std::int64_t total = out.numel();
    for (std::int64_t i = 0; i < total; ++i) {
        std::int64_t offset = 0;
        bool outside = false;
        for (std::size_t a = 0; a < rank; ++a) {
            // With a negative leading pad, q starts above 0, which crops the front of the axis.
            std::int64_t q = counter[a] - begin[a];
            const std::int64_t d = x.shape[a];
            if (q < 0 || q >= d) {
                if (!reflect) {
                    outside = true;
                    break;
                }
                // Mirrors without repeating the edge: on an axis of 4, -2 becomes 2 and 5 becomes
                // 8 - 5 - 2 = 1. The clamp catches pads too wide for one reflection, such as -8,
                // which first becomes 8 and then -2.
                if (q < 0)
                    q = -q;
                if (q >= d)
                    q = 2 * d - q - 2;
                q = std::clamp<std::int64_t>(q, 0, d - 1);
            }
            offset += q * xs[a];
        }
        out.floatData[std::size_t(i)] = outside ? value : x.floatData[std::size_t(offset)];
        // Advances the counters like an odometer, last axis first, so that they stay in step with
        // i.
        for (std::size_t k = rank; k-- > 0;) {
            if (++counter[k] < shape[k])
                break;
            counter[k] = 0;
        }
    }
    return true;
}

// Output axis i is input axis perm[i], and without the attribute the axes are reversed. For x of
// {2, 3} the shape becomes {3, 2} with strides {1, 3}, so the offsets run 0, 3, 1, 4, 2, 5.
bool transposeOp(const Node& node, const Tensor& x, Tensor& out)
{
    const std::size_t rank = x.shape.size();
    std::vector<std::int64_t> perm;
    if (const Attribute* p = node.attribute("perm"))
        perm = p->intList;
    else
        for (std::size_t i = rank; i-- > 0;)
            perm.push_back(std::int64_t(i));
    std::vector<bool> seen(rank, false);
    if (perm.size() != rank)
        return false;
    for (std::int64_t p : perm) {
        // Each axis must appear exactly once; a repeat would leave another axis out.
        if (p < 0 || p >= std::int64_t(rank) || seen[std::size_t(p)])
            return false;
        seen[std::size_t(p)] = true;
    }
    const std::vector<std::int64_t> xs = contiguousStrides(x.shape);
    std::vector<std::int64_t> shape(rank), strides(rank);
    for (std::size_t i = 0; i < rank && i < perm.size(); ++i) {
        shape[i] = x.shape[std::size_t(perm[i])];
        strides[i] = xs[std::size_t(perm[i])];
    }
    out = makeTensor(x.dtype, shape);
    copyWalk(x, out, strides, 0);
    return true;
}

// Needs at least one input, which the caller checks. Ranks must agree, as must the sizes on axes
// other than the joined one, and the result takes the type of the first input.
bool concatOp(const Node& node, const std::vector<const Tensor*>& inputs, Tensor& out)
{
    const Tensor& first = *inputs[0];
    const std::int64_t rank = std::int64_t(first.shape.size());
    std::int64_t axis = 0;
    if (const Attribute* a = node.attribute("axis"))
        axis = a->intValue;
    if (axis < 0)
        axis += rank;
    if (axis < 0 || axis >= rank)
        return false;
    for (const Tensor* t : inputs) {
        if (std::int64_t(t->shape.size()) != rank)
            return false;
        for (std::int64_t k = 0; k < rank; ++k)
            if (k != axis && t->shape[std::size_t(k)] != first.shape[std::size_t(k)])
                return false;
    }
    std::vector<std::int64_t> shape = first.shape;
    std::int64_t sum = 0;
    for (const Tensor* t : inputs)
        sum += t->shape[std::size_t(axis)];
    shape[std::size_t(axis)] = sum;
    out = makeTensor(first.dtype, shape);
    std::int64_t outer = 1, inner = 1;
    for (std::int64_t k = 0; k < axis; ++k)
        outer *= shape[std::size_t(k)];
    for (std::int64_t k = axis + 1; k < rank; ++k)
        inner *= shape[std::size_t(k)];
    const std::int64_t row = inner * sum;
    std::int64_t offset = 0;
    for (const Tensor* t : inputs) {
        // Each input supplies one chunk to each output row. Joining {2, 3} and {2, 1} on axis 1
        // gives row = 4 and chunks of 3 and 1, so the second input starts at offset 3 and its
        // values go to positions 3 and 7.
        const std::int64_t chunk = inner * t->shape[std::size_t(axis)];
        for (std::int64_t o = 0; o < outer; ++o)
            for (std::int64_t e = 0; e < chunk; ++e) {
                const std::int64_t src = o * chunk + e;
                const std::size_t dst = std::size_t(o * row + offset + e);
                if (out.dtype == 1)
                    out.intData[dst] = t->dtype == 1 ? t->intData[std::size_t(src)]
                                                     : std::int64_t(std::trunc(t->floatData[std::size_t(src)]));
                else
                    out.floatData[dst] = float(t->valueAt(src));
            }
        offset += chunk;
    }
    return true;
}

// Without the attribute the target is 0, which is refused like other unlisted values. Targets 6
// and 7 share the 64-bit integer storage.
bool castOp(const Node& node, const Tensor& x, Tensor& out)
{
    const Attribute* to = node.attribute("to");
    const std::int64_t target = to ? to->intValue : 0;
    const std::int64_t n = x.numel();
    if (target == 1) {
        out = makeTensor(0, x.shape);
        for (std::int64_t i = 0; i < n; ++i)
            out.floatData[std::size_t(i)] = float(x.valueAt(i));
    } else if (target == 6 || target == 7) {
        out = makeTensor(1, x.shape);
        for (std::int64_t i = 0; i < n; ++i)
            out.intData[std::size_t(i)] = std::int64_t(std::trunc(x.valueAt(i)));
    } else if (target == 9) {
        // Truth values have type 2 but live in floatData as 0 or 1, the same form that Equal
        // produces.
        out = makeTensor(2, x.shape);
        for (std::int64_t i = 0; i < n; ++i)
            out.floatData[std::size_t(i)] = x.valueAt(i) != 0.0 ? 1.0f : 0.0f; // NaN != 0
    } else {
        return false;
    }
    return true;
}

} // namespace

bool Graph::run(const Graph& graph, const Tensor& input, std::vector<Tensor>& outputs, std::string* error)
{
    // Copies pointers, not the constants' data. Nodes change only this local table, so the graph
    // keeps its constants for the next run.
    Table table = graph.tensors;
    if (graph.inputId >= 0 && std::size_t(graph.inputId) < table.size())
        table[std::size_t(graph.inputId)] = std::make_shared<Tensor>(input);
    // An error inside the node loop leaves outputs as the caller passed it.
    auto fail = [&](const Node& node, const char* text) {
        if (error)
            *error = node.opType + ": " + text;
        return false;
    };

    for (std::size_t j = 0; j < graph.nodes.size(); ++j) {
        const Node& node = graph.nodes[j];
        std::vector<const Tensor*> in(node.inputs.size(), nullptr);
        for (std::size_t i = 0; i < node.inputs.size(); ++i) {
            const std::int32_t id = node.inputs[i];
            if (id < 0)
                continue;
            // An empty slot means that no earlier node has produced this tensor, or that it has
            // already been released.
            if (std::size_t(id) >= table.size() || !table[std::size_t(id)])
                return fail(node, "missing input");
            // The raw pointers hold because the table keeps the tensors alive until the release
            // step at the end of this pass.
            in[i] = table[std::size_t(id)].get();
        }
        const Tensor* X = in.empty() ? nullptr : in[0];
        // Optional inputs look the same whether the list is too short or the name was empty: both
        // give null.
        auto input = [&](std::size_t i) -> const Tensor* { return i < in.size() ? in[i] : nullptr; };
        const std::string& op = node.opType;
        const bool needsX = op != "Concat";
        if (needsX && !X)
            return fail(node, "missing input");
        auto out = std::make_shared<Tensor>();
        auto needs = [&](std::size_t i) { return input(i) != nullptr; };

        if (op == "Reshape") {
            if (!needs(1))
                return fail(node, "missing input");
            if (!reshapeOp(*X, *in[1], *out))
                return fail(node, "size mismatch");
        } else if (op == "Unsqueeze") {
            if (!needs(1))
                return fail(node, "missing input");
            unsqueezeOp(*X, *in[1], *out);
        } else if (op == "Slice") {
            if (!needs(1) || !needs(2))
                return fail(node, "missing input");
            sliceOp(*X, in.data(), in.size(), *out);
        } else if (op == "Pad") {
            if (!needs(1))
                return fail(node, "missing input");
            if (!padOp(node, *X, *in[1], input(2), *out))
                return fail(node, "pad mode");
        } else if (op == "Conv") {
            if (!needs(1))
                return fail(node, "missing input");
            const Attribute* s = node.attribute("strides");
            const Attribute* p = node.attribute("pads");
            const std::vector<std::int64_t> strides = s ? s->intList : std::vector<std::int64_t> { 1, 1 };
            const std::vector<std::int64_t> pads = p ? p->intList : std::vector<std::int64_t> { 0, 0, 0, 0 };
            if (strides.size() < 2 || pads.size() < 4 || !conv2d(*X, *in[1], input(2), strides, pads, *out))
                return fail(node, "shape");
        } else if (op == "Mul" || op == "Add" || op == "Sub" || op == "Div") {
            if (!needs(1))
                return fail(node, "missing input");
            // Integers survive only if both sides are integers; a mixed pair is computed and
            // stored as float.
            const std::uint8_t dtype = X->dtype == 1 && in[1]->dtype == 1 ? 1 : 0;
            bool ok = op == "Mul"   ? mul(*X, *in[1], dtype, *out)
                      : op == "Add" ? add(*X, *in[1], dtype, *out)
                      : op == "Sub" ? sub(*X, *in[1], dtype, *out)
                                    : div(*X, *in[1], dtype, *out);
            if (!ok)
                return fail(node, "broadcast");
        } else if (op == "Equal") {
            if (!needs(1))
                return fail(node, "missing input");
            if (!equal(*X, *in[1], 2, *out))
                return fail(node, "broadcast");
        } else if (op == "Where") {
            if (!needs(1) || !needs(2))
                return fail(node, "missing input");
            if (!where(*X, *in[1], *in[2], *out))
                return fail(node, "broadcast");
        } else if (op == "Neg") {
            neg(*X, *out);
        } else if (op == "Relu") {
            relu(*X, *out);
        } else if (op == "Sigmoid") {
            sigmoid(*X, *out);
        } else if (op == "Sqrt") {
            a2m::sqrt(*X, *out);
        } else if (op == "Log") {
            a2m::log(*X, *out);
        } else if (op == "ReduceSum") {
            std::vector<std::int64_t> axes;
            if (const Tensor* a = input(1))
                axes = toInt64List(*a);
            // An empty axis list normally reduces over all axes; this attribute turns it into a
            // plain copy instead.
            const Attribute* noop = node.attribute("noop_with_empty_axes");
            if (axes.empty() && noop && noop->intValue != 0)
                *out = *X;
            else
                reduceSum(*X, axes, attrKeepdims(node), *out);
        } else if (op == "ReduceMin" || op == "ReduceMax") {
            // Unlike ReduceSum, which takes its axes from the second input, these two take them
            // from an attribute.
            const Attribute* a = node.attribute("axes");
            const std::vector<std::int64_t> axes = a ? a->intList : std::vector<std::int64_t> {};
            if (op == "ReduceMin")
                reduceMin(*X, axes, attrKeepdims(node), *out);
            else
                reduceMax(*X, axes, attrKeepdims(node), *out);
        } else if (op == "Shape") {
            *out = makeTensor(1, { std::int64_t(X->shape.size()) });
            for (std::size_t i = 0; i < X->shape.size(); ++i)
                out->intData[i] = X->shape[i];
        } else if (op == "Cast") {
            if (!castOp(node, *X, *out))
                return fail(node, "cast target");
        } else if (op == "Transpose") {
            if (!transposeOp(node, *X, *out))
                return fail(node, "shape");
        } else if (op == "Concat") {
            std::vector<const Tensor*> parts;
            // Inputs left out after the first are skipped, so concatOp never meets a null pointer.
            for (const Tensor* t : in)
                if (t)
                    parts.push_back(t);
            if (parts.empty() || !X)
                return fail(node, "missing input");
            if (!concatOp(node, parts, *out))
                return fail(node, "shape");
        } else {
            return fail(node, "not implemented");
        }

        // Only the first output of a node is stored, since each operator here computes a single
        // tensor.
        if (!node.outputs.empty() && node.outputs[0] >= 0 && std::size_t(node.outputs[0]) < table.size())
            table[std::size_t(node.outputs[0])] = std::move(out);
        // Runs after the operator, which may still read these tensors. Constants are spared
        // because their slots are filled in graph.tensors, while the graph input can go like any
        // intermediate result. A tensor listed twice is simply reset twice.
        for (std::int32_t id : node.inputs)
            if (id >= 0 && graph.lastUse[std::size_t(id)] == std::int32_t(j) && !graph.tensors[std::size_t(id)])
                table[std::size_t(id)].reset();
    }

    std::vector<Tensor> result;
    result.reserve(graph.outputIds.size());
    for (std::int32_t id : graph.outputIds) {
        if (id < 0 || std::size_t(id) >= table.size() || !table[std::size_t(id)]) {
            // The outputs copied so far are handed over, as the caller may inspect them.
            outputs = std::move(result);
            if (error)
                *error = "output not produced";
            return false;
        }
        // Copied rather than moved, because an output may be a constant shared with the graph or
        // may be listed more than once.
        result.push_back(*table[std::size_t(id)]);
    }
    outputs = std::move(result);
    return true;
}

} // namespace a2m
