#pragma once
// Reader of torch.save checkpoints: stored zip (and zip64) entries, the pickle
// subset torch.save writes for a state dict, float32/float16/bfloat16 storages.
// Threads: [[ any_thread ]]; each call is self-contained.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace septorch {

struct Tensor
{
    std::vector<std::int64_t> shape;
    std::vector<float> data; ///< row-major, contiguous
};

struct ZipEntry
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct Archive
{
    std::vector<unsigned char> bytes;
    std::map<std::string, ZipEntry> entries;
};

enum class Kind : std::int32_t { None, Bool, Int, Float, String, Tuple, List, Dict, Global, Storage, Tensor, Opaque };
enum class DType : std::int32_t { Float32, Float16, BFloat16, Unsupported };

struct UObj;
using ObjPtr = std::shared_ptr<UObj>;

struct UObj
{
    Kind kind = Kind::None;
    std::int64_t intValue = 0;
    double floatValue = 0.0;
    std::string text;
    std::vector<ObjPtr> items;
    std::vector<std::pair<ObjPtr, ObjPtr>> entries;
    DType dtype = DType::Unsupported;
    std::string storageKey;
    std::int64_t storageOffset = 0;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> strides;
};

ObjPtr makeObj(Kind kind);

bool loadCheckpoint(const std::filesystem::path& path, std::map<std::string, Tensor>& out, std::string* error = nullptr);
void readZipDirectory(Archive& archive);
ObjPtr unpickle(const unsigned char* data, std::size_t size);
ObjPtr reduceCall(const ObjPtr& callable, const ObjPtr& args);
void setItems(const ObjPtr& target, const std::vector<ObjPtr>& items);
std::vector<std::int64_t> intList(const ObjPtr& list);

/** IEEE half and bfloat16 widening. */
float halfToFloat(std::uint16_t h);
float bfloat16ToFloat(std::uint16_t b);

} // namespace septorch
