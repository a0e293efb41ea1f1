#pragma once
// The transcription network's graph: tensors, the MA2M blob parser and the
// interpreter that runs a parsed graph on one input. A parsed graph is only
// read, so any number of threads may run it at once. [[ any_thread ]]

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace a2m {

/** dtype 0 float32, 1 int64, 2 boolean (stored as 0.0 / 1.0 floats). */
struct Tensor
{
    std::uint8_t dtype = 0;
    std::vector<std::int64_t> shape;
    std::vector<float> floatData;
    std::vector<std::int64_t> intData;

    std::int64_t numel() const;
    double valueAt(std::int64_t i) const
    {
        return dtype == 1 ? double(intData[std::size_t(i)]) : double(floatData[std::size_t(i)]);
    }
};

Tensor makeTensor(std::uint8_t dtype, const std::vector<std::int64_t>& shape);
std::vector<std::int64_t> toInt64List(const Tensor& t);
std::vector<std::int64_t> contiguousStrides(const std::vector<std::int64_t>& shape);

struct Attribute
{
    std::string name;
    std::uint8_t kind = 0; // 0 int, 1 int list, 2 float, 3 float list, 4 string
    std::int64_t intValue = 0;
    std::vector<std::int64_t> intList;
    float floatValue = 0.0f;
    std::vector<float> floatList;
    std::string stringValue;
};

struct Node
{
    std::string opType;
    std::vector<std::int32_t> inputs; // -1: absent optional input
    std::vector<std::int32_t> outputs;
    std::vector<Attribute> attributes;

    const Attribute* attribute(const char* name) const;
};

bool isSupportedOperator(const std::string& name);

/** Little-endian cursor over a byte range with a sticky ok flag. */
class BlobReader
{
public:
    BlobReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    std::uint8_t readU8();
    std::uint32_t readU32();
    std::int64_t readI64();
    float readF32();
    bool readBytes(void* out, std::size_t n);
    std::string readString();

private:
    bool take(std::size_t n);
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

/** Tensor names to dense ids, in order of first appearance. */
class NameTable
{
public:
    std::int32_t intern(const std::string& name);
    std::int32_t size() const { return std::int32_t(m_ids.size()); }

private:
    std::unordered_map<std::string, std::int32_t> m_ids;
};

struct Graph
{
    std::vector<Node> nodes;
    std::vector<std::shared_ptr<Tensor>> tensors; // constants at their ids
    std::vector<std::int32_t> lastUse;
    std::int32_t inputId = -1;
    std::vector<std::int32_t> outputIds;
    std::int32_t tensorCount = 0;

    static bool parse(Graph& graph, const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
    static bool run(const Graph& graph, const Tensor& input, std::vector<Tensor>& outputs,
                    std::string* error = nullptr);
};

/** The graph parsed once from the blob built into the program; null when the
    blob is absent or does not parse. */
const Graph* embeddedModel();

/** The embedded blob's bytes (size 0 when the build had no model). */
const std::uint8_t* embeddedBlob(std::size_t* size);

} // namespace a2m
