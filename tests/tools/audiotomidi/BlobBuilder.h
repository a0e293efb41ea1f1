/*
 * Appends the parts of a graph blob to one growing byte vector, in the order the methods are
 * called. The larger writers are built from the number and string writers, which all end in raw.
 * The order of calls and the tensor count given to header are not checked, and no method writes a
 * node count by itself, so the caller answers for the layout.
 */
#pragma once
// Writes MA2M graph blobs for the parser and interpreter tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace a2mtest {

// One node attribute; kind picks the single field that is written: 0 for i, 1 for ints, 2 for f, 3
// for floats, 4 for s. The other fields are ignored.
struct Attr
{
    std::string name;
    int kind = 0;
    std::int64_t i = 0;
    std::vector<std::int64_t> ints;
    float f = 0.0f;
    std::vector<float> floats;
    std::string s;

    static Attr integer(std::string n, std::int64_t v) { return { std::move(n), 0, v, {}, 0, {}, {} }; }
    // The underscore keeps the name apart from the field ints.
    static Attr ints_(std::string n, std::vector<std::int64_t> v) { return { std::move(n), 1, 0, std::move(v), 0, {}, {} }; }
    static Attr text(std::string n, std::string v) { return { std::move(n), 4, 0, {}, 0, {}, std::move(v) }; }
};

class BlobBuilder
{
public:
    std::vector<std::uint8_t> bytes;

    // Copies the bytes as they lie in memory, so numbers take the byte order of the machine that
    // runs the test.
    void raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void u8(std::uint8_t v) { raw(&v, 1); }
    void u16(std::uint16_t v) { raw(&v, 2); }
    void u32(std::uint32_t v) { raw(&v, 4); }
    void i64(std::int64_t v) { raw(&v, 8); }
    void f32(float v) { raw(&v, 4); }
    void str(const std::string& s)
    {
        // The length prefix has 16 bits, so a string may hold at most 65535 bytes; no terminator
        // is written.
        u16(std::uint16_t(s.size()));
        raw(s.data(), s.size());
    }

    void header(std::uint32_t version, std::uint32_t tensors)
    {
        raw("MA2M", 4);
        u32(version);
        u32(tensors);
    }
    // The number of values is neither written nor compared with the shape, so a test can also
    // build a tensor whose data is too short or too long.
    void floatTensor(const std::string& name, const std::vector<std::int64_t>& shape, const std::vector<float>& data)
    {
        str(name);
        u8(0);
        u8(std::uint8_t(shape.size()));
        for (auto d : shape)
            i64(d);
        for (float v : data)
            f32(v);
    }
    // dtype changes only the tag byte: each value takes eight bytes whatever it says.
    void intTensor(const std::string& name, const std::vector<std::int64_t>& shape,
                   const std::vector<std::int64_t>& data, std::uint8_t dtype = 1)
    {
        str(name);
        u8(dtype);
        u8(std::uint8_t(shape.size()));
        for (auto d : shape)
            i64(d);
        for (auto v : data)
            i64(v);
    }
    void node(const std::string& op, const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
              const std::vector<Attr>& attrs = {})
    {
        str(op);
        // Inputs, outputs and attributes are each counted in one byte, so a node can carry at most
        // 255 of each.
        u8(std::uint8_t(inputs.size()));
        for (auto& s : inputs)
            str(s);
        u8(std::uint8_t(outputs.size()));
        for (auto& s : outputs)
            str(s);
        u8(std::uint8_t(attrs.size()));
        for (const Attr& a : attrs) {
            str(a.name);
            u8(std::uint8_t(a.kind));
            switch (a.kind) {
            case 0:
                i64(a.i);
                break;
            case 1:
                u32(std::uint32_t(a.ints.size()));
                for (auto v : a.ints)
                    i64(v);
                break;
            case 2:
                f32(a.f);
                break;
            case 3:
                u32(std::uint32_t(a.floats.size()));
                for (float v : a.floats)
                    f32(v);
                break;
            case 4:
                str(a.s);
                break;
            // An unknown kind leaves just the name and the kind byte, with no value after them.
            default:
                break;
            }
        }
    }
    void trailer(const std::string& input, const std::vector<std::string>& outputs)
    {
        str(input);
        u8(std::uint8_t(outputs.size()));
        for (auto& s : outputs)
            str(s);
    }
};

} // namespace a2mtest
