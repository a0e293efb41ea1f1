// torch.save reader: zip directory, pickle machine, tensor conversion.
#include "tools/stems/Checkpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace septorch {
namespace {

// Turns a torch.save archive into named float tensors held in memory. loadCheckpoint drives the
// path: it reads the whole file, readZipDirectory fills the entry table, unpickle rebuilds the
// object tree from data.pkl, and the tensors found there are converted one element at a time.
// While unpickling, a tensor is just a description (storage key, offset, sizes, strides); its
// numbers are fetched later from the matching data entry. Errors are thrown as exceptions by the
// helpers, and loadCheckpoint turns them into a false result with a message.
[[noreturn]] void fail(const std::string& message)
{
    throw std::runtime_error(message);
}

// Reads n bytes, lowest first, by walking down from the last one. The bytes 50 4B 05 06 give
// 0x06054B50. The caller checks that n bytes exist, and n must not exceed 8, or the high bytes are
// shifted out.
std::uint64_t le(const unsigned char* p, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// a * b, failing on overflow of signed 64 bits.
std::int64_t mulChecked(std::int64_t a, std::int64_t b, const std::string& name)
{
    std::int64_t r = 0;
    // The builtin reports overflow instead of computing a wrapped product, so sizes and strides
    // from the file cannot turn into a small, plausible number.
    if (__builtin_mul_overflow(a, b, &r))
        fail("size overflow in " + name);
    return r;
}

std::int64_t addChecked(std::int64_t a, std::int64_t b, const std::string& name)
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        fail("size overflow in " + name);
    return r;
}

// Tells a state dict from a wrapper dict: one tensor among the direct values is enough, and nested
// dicts are not searched.
bool hasTensorValue(const ObjPtr& o)
{
    if (!o || o->kind != Kind::Dict)
        return false;
    for (const auto& [k, v] : o->entries)
        if (v && v->kind == Kind::Tensor)
            return true;
    return false;
}

} // namespace

ObjPtr makeObj(Kind kind)
{
    auto o = std::make_shared<UObj>();
    o->kind = kind;
    return o;
}

// Widens by rebuilding the bit pattern. The exponent bias goes from 15 to 127, hence the 112, and
// the mantissa moves up from 10 to 23 bits. 0x3C00 has exponent 15, which becomes 127, so the
// result is 1.0.
float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = std::uint32_t(h & 0x8000) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1F;
    const std::uint32_t mantissa = h & 0x3FF;
    std::uint32_t bits = 0;
    // Exponent 31 marks infinity or NaN. It maps to the all-ones float exponent, and the shifted
    // mantissa keeps a NaN a NaN.
    if (exponent == 31) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent > 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else {
        // Subnormal halves have no implicit leading one, so the value is mantissa times 2^-24,
        // which a float holds exactly as a normal number. 0x0001 gives 2^-24, and 0x8000 gives
        // negative zero.
        const float v = std::ldexp(float(mantissa), -24);
        return sign ? -v : v;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A bfloat16 is the upper half of a float32, so a shift suffices: 0x3F80 becomes 0x3F800000, which
// is 1.0.
float bfloat16ToFloat(std::uint16_t b)
{
    const std::uint32_t bits = std::uint32_t(b) << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Fills archive.entries from archive.bytes, going from the end record to the central directory and
// from there to each local header. Entry offsets are absolute positions in bytes, and the range of
// each entry is checked here, so later readers may index from offset up to offset plus size.
void readZipDirectory(Archive& archive)
{
    const std::vector<unsigned char>& b = archive.bytes;
    const std::uint64_t size = b.size();
    if (size < 22)
        fail("not a zip file");
    std::int64_t end = -1;
    // The end record is 22 bytes long and may be followed by a comment of up to 65535 bytes, so
    // the search runs backwards from the last position where the record fits.
    for (std::int64_t i = 0; i < 65537; ++i) {
        const std::int64_t pos = std::int64_t(size) - 22 - i;
        if (pos < 0)
            break;
        if (le(&b[pos], 4) == 0x06054B50) {
            end = pos;
            break;
        }
    }
    if (end < 0)
        fail("zip: no end-of-central-directory record");
    std::uint64_t count = le(&b[end + 10], 2);
    std::uint64_t dirOffset = le(&b[end + 16], 4);
    // All-ones values mean that the real count and offset did not fit and stand in the zip64 end
    // record. Its position is in a 20-byte locator directly before the ordinary end record.
    if (count == 0xFFFF || dirOffset == 0xFFFFFFFF) {
        if (end < 20 || le(&b[end - 20], 4) != 0x07064B50)
            fail("zip64: no locator");
        const std::uint64_t rec = le(&b[end - 20 + 8], 8);
        if (rec > size || size - rec < 56 || le(&b[rec], 4) != 0x06064B50)
            fail("zip64: bad end record");
        count = le(&b[rec + 32], 8);
        dirOffset = le(&b[rec + 48], 8);
    }
    std::uint64_t pos = dirOffset;
    for (std::uint64_t e = 0; e < count; ++e) {
        // Comparing size - pos, after pos > size is ruled out, avoids the wraparound that pos + 46
        // could suffer with a huge offset.
        if (pos > size || size - pos < 46 || le(&b[pos], 4) != 0x02014B50)
            fail("zip: bad central directory entry");
        const unsigned char* c = &b[pos];
        const std::uint64_t method = le(c + 10, 2);
        std::uint64_t compressed = le(c + 20, 4);
        std::uint64_t uncompressed = le(c + 24, 4);
        const std::uint64_t n = le(c + 28, 2), m = le(c + 30, 2), k = le(c + 32, 2);
        std::uint64_t local = le(c + 42, 4);
        if (size - pos - 46 < n + m + k)
            fail("zip: bad central directory entry");
        const std::string name(reinterpret_cast<const char*>(c + 46), n);
        const unsigned char* extra = c + 46 + n;
        std::uint64_t x = 0;
        while (x + 4 <= m) {
            const std::uint64_t tag = le(extra + x, 2), len = le(extra + x + 2, 2);
            if (x + 4 + len > m)
                fail("zip: bad central directory entry");
            // Tag 1 is the zip64 extra field. It holds 64-bit values just for those header fields
            // that are all ones, in a fixed order, so take moves q on when it replaces a field.
            // The compressed size has to be taken too, although it is not used afterwards, because
            // otherwise local would be read from the wrong eight bytes.
            if (tag == 1) {
                std::uint64_t q = x + 4;
                auto take = [&](std::uint64_t& field) {
                    if (field != 0xFFFFFFFF)
                        return;
                    if (q + 8 > x + 4 + len)
                        fail("zip: bad central directory entry");
                    field = le(extra + q, 8);
                    q += 8;
                };
                take(uncompressed);
                take(compressed);
                take(local);
            }
            x += 4 + len;
        }
        // Tensor bytes are later read straight out of the archive buffer, which works for stored
        // entries but not for compressed ones.
        if (method != 0)
            fail("zip: entry '" + name + "' is compressed (only stored entries are read)");
        if (local > size || size - local < 30 || le(&b[local], 4) != 0x04034B50)
            fail("zip: bad local header for '" + name + "'");
        // The name and extra lengths come from the local header, since its extra field may differ
        // in length from the central one. With local at 0, a 16-byte name and 4 extra bytes, the
        // data starts at 30 + 16 + 4 = 50.
        const std::uint64_t data = local + 30 + le(&b[local + 26], 2) + le(&b[local + 28], 2);
        if (data > size || size - data < uncompressed)
            fail("zip: entry '" + name + "' runs past the end");
        // A repeated name replaces the earlier entry, so the last one in the directory counts.
        archive.entries[name] = ZipEntry { data, uncompressed };
        pos += 46 + n + m + k;
    }
}

// Used for tensor sizes and strides. Anything but a tuple or list gives an empty vector, and an
// item that is not an integer counts as 0, so positions stay aligned with the dimensions.
std::vector<std::int64_t> intList(const ObjPtr& list)
{
    std::vector<std::int64_t> v;
    if (!list || (list->kind != Kind::Tuple && list->kind != Kind::List))
        return v;
    for (const ObjPtr& item : list->items)
        v.push_back(item && item->kind == Kind::Int ? item->intValue : 0);
    return v;
}

// Takes keys and values alternately and ignores an unpaired last item. Pairs are appended without
// looking for an equal key, so order and duplicates survive. A target that is not a dict, such as
// an Opaque placeholder, is left unchanged.
void setItems(const ObjPtr& target, const std::vector<ObjPtr>& items)
{
    if (!target || target->kind != Kind::Dict)
        return;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        target->entries.emplace_back(items[i], items[i + 1]);
}

// Stands in for calling a Python object: the callable is matched by its dotted name and nothing is
// imported or run. Names outside the list give an Opaque placeholder, so unrelated objects in a
// checkpoint do not stop the load.
ObjPtr reduceCall(const ObjPtr& callable, const ObjPtr& args)
{
    const std::string name = callable && callable->kind == Kind::Global ? callable->text : std::string();
    static const std::vector<ObjPtr> none;
    const std::vector<ObjPtr>& a = args ? args->items : none;
    if (name == "collections.OrderedDict")
        return makeObj(Kind::Dict);
    if (name == "torch._utils._rebuild_tensor_v2" || name == "torch._utils._rebuild_tensor") {
        ObjPtr t = makeObj(Kind::Tensor);
        // Without a storage as first argument the tensor keeps its Unsupported dtype, and
        // loadCheckpoint fails if it comes to convert it.
        if (a.size() >= 4 && a[0] && a[0]->kind == Kind::Storage) {
            t->storageKey = a[0]->text;
            t->dtype = a[0]->dtype;
            t->storageOffset = a[1] && a[1]->kind == Kind::Int ? a[1]->intValue : 0;
            t->sizes = intList(a[2]);
            t->strides = intList(a[3]);
        }
        return t;
    }
    // A parameter wraps a tensor in its first argument, so passing that through makes parameters
    // and plain tensors look alike to the loader.
    if (name == "torch._utils._rebuild_parameter" || name == "torch._utils._rebuild_parameter_with_state")
        return a.empty() ? makeObj(Kind::Opaque) : a[0];
    return makeObj(Kind::Opaque);
}

// Runs the pickle opcodes over a value stack. Marks remember stack heights, for opcodes that
// collect a variable number of items, and the memo maps numbers to objects seen before. Objects
// are shared pointers, so a list or dict stored in the memo while empty shows its later contents
// through both references. The result is the top of the stack at STOP, or null if the stack is
// empty.
ObjPtr unpickle(const unsigned char* data, std::size_t size)
{
    std::vector<ObjPtr> stack;
    std::vector<std::size_t> marks;
    std::unordered_map<std::uint32_t, ObjPtr> memo;
    std::size_t pos = 0;
    // Hands out the next n bytes and steps over them. pos stays at or below size throughout, so
    // the subtraction cannot wrap, even when n is a large length from the data.
    auto need = [&](std::size_t n) {
        if (size - pos < n)
            fail("pickle: truncated");
        const unsigned char* p = data + pos;
        pos += n;
        return p;
    };
    auto pop = [&]() {
        if (stack.empty())
            fail("pickle: stack underflow");
        ObjPtr o = std::move(stack.back());
        stack.pop_back();
        return o;
    };
    auto top = [&]() -> ObjPtr& {
        if (stack.empty())
            fail("pickle: stack underflow");
        return stack.back();
    };
    // Removes everything above the latest mark and returns it in push order. The height check is
    // needed because pops may have taken the stack below the mark.
    auto popMark = [&]() {
        if (marks.empty())
            fail("pickle: no mark");
        const std::size_t m = marks.back();
        marks.pop_back();
        if (m > stack.size())
            fail("pickle: stack underflow");
        std::vector<ObjPtr> items(stack.begin() + std::ptrdiff_t(m), stack.end());
        stack.resize(m);
        return items;
    };
    auto pushString = [&](std::size_t n) {
        const unsigned char* p = need(n);
        ObjPtr o = makeObj(Kind::String);
        o->text.assign(reinterpret_cast<const char*>(p), n);
        stack.push_back(o);
    };
    auto pushInt = [&](std::int64_t v) {
        ObjPtr o = makeObj(Kind::Int);
        o->intValue = v;
        stack.push_back(o);
    };
    auto line = [&]() {
        std::string s;
        while (pos < size && data[pos] != '\n')
            s += char(data[pos++]);
        if (pos < size)
            ++pos;
        return s;
    };
    // Pushes the same object again, not a copy. The exception type differs from fail, but
    // loadCheckpoint catches both through std::exception.
    auto memoGet = [&](std::uint32_t i) {
        auto it = memo.find(i);
        if (it == memo.end())
            throw std::out_of_range("pickle: memo entry " + std::to_string(i) + " was never stored");
        stack.push_back(it->second);
    };
    while (pos < size) {
        const unsigned char op = data[pos++];
        switch (op) {
        // The protocol version and the frame length are skipped, since the data is already in
        // memory as one piece.
        case 0x80: need(1); break;
        case 0x95: need(8); break;
        case '.': return stack.empty() ? ObjPtr() : stack.back();
        case '(': marks.push_back(stack.size()); break;
        case '0': pop(); break;
        case '1': popMark(); break;
        case '2': { ObjPtr t = top(); stack.push_back(t); break; }
        case 'N': stack.push_back(makeObj(Kind::None)); break;
        case 0x88:
        case 0x89: { ObjPtr o = makeObj(Kind::Bool); o->intValue = op == 0x88 ? 1 : 0; stack.push_back(o); break; }
        // The cast through int32 keeps the sign: FF FF FF FF becomes -1. The one-byte and two-byte
        // forms below are unsigned.
        case 'J': pushInt(std::int32_t(std::uint32_t(le(need(4), 4)))); break;
        case 'K': pushInt(le(need(1), 1)); break;
        case 'M': pushInt(le(need(2), 2)); break;
        case 0x8A: {
            const std::size_t n = le(need(1), 1);
            const unsigned char* p = need(n);
            std::uint64_t v = le(p, int(std::min<std::size_t>(n, 8)));
            // Extends the sign of a short two's-complement number: the single byte FF becomes -1,
            // while FF 00 stays 255. A length of 8 is left out because a shift by 64 bits is
            // undefined.
            if (n > 0 && n < 8 && (p[n - 1] & 0x80))
                v |= ~std::uint64_t(0) << (8 * n);
            pushInt(std::int64_t(v));
            break;
        }
        // Unlike the integers, this double is stored highest byte first, so le cannot be used.
        case 'G': {
            const unsigned char* p = need(8);
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | p[i];
            ObjPtr o = makeObj(Kind::Float);
            std::memcpy(&o->floatValue, &bits, 8);
            stack.push_back(o);
            break;
        }
        case 'X':
        case 'T':
        case 'B': pushString(le(need(4), 4)); break;
        case 0x8C:
        case 'U':
        case 'C': pushString(le(need(1), 1)); break;
        case ')': stack.push_back(makeObj(Kind::Tuple)); break;
        case 't': { ObjPtr o = makeObj(Kind::Tuple); o->items = popMark(); stack.push_back(o); break; }
        case 0x85:
        case 0x86:
        case 0x87: {
            // The opcode encodes the length: 0x86 - 0x84 = 2. The last element is on top of the
            // stack, so the tuple is filled from the back.
            const int n = op - 0x84;
            ObjPtr o = makeObj(Kind::Tuple);
            o->items.resize(n);
            for (int i = n - 1; i >= 0; --i)
                o->items[i] = pop();
            stack.push_back(o);
            break;
        }
        case ']': stack.push_back(makeObj(Kind::List)); break;
        case 'a': {
            ObjPtr v = pop();
            ObjPtr& t = top();
            if (t && t->kind == Kind::List)
                t->items.push_back(v);
            break;
        }
        case 'e': {
            std::vector<ObjPtr> items = popMark();
            ObjPtr& t = top();
            if (t && t->kind == Kind::List)
                t->items.insert(t->items.end(), items.begin(), items.end());
            break;
        }
        case '}': stack.push_back(makeObj(Kind::Dict)); break;
        case 's': {
            ObjPtr v = pop();
            ObjPtr k = pop();
            setItems(top(), { k, v });
            break;
        }
        case 'u': { std::vector<ObjPtr> items = popMark(); setItems(top(), items); break; }
        // Module and name are two newline-terminated lines, joined with a dot to the form
        // reduceCall compares, such as collections.OrderedDict.
        case 'c': {
            const std::string module = line();
            const std::string name = line();
            ObjPtr o = makeObj(Kind::Global);
            o->text = module + "." + name;
            stack.push_back(o);
            break;
        }
        case 0x93: {
            ObjPtr name = pop();
            ObjPtr module = pop();
            ObjPtr o = makeObj(Kind::Global);
            o->text = (module ? module->text : std::string()) + "." + (name ? name->text : std::string());
            stack.push_back(o);
            break;
        }
        case 'R':
        case 0x81: {
            ObjPtr args = pop();
            ObjPtr callable = pop();
            stack.push_back(reduceCall(callable, args));
            break;
        }
        // Drops the state that would be applied to the object and leaves the object on the stack;
        // top() makes sure there is one.
        case 'b': pop(); top(); break;
        // A persistent id describes a storage: item 1 is its type and item 2 the key that names
        // its data entry. Other storage types stay Unsupported, which matters only if such a
        // tensor is converted.
        case 'Q': {
            ObjPtr pid = pop();
            ObjPtr s = makeObj(Kind::Storage);
            if (pid && pid->kind == Kind::Tuple && pid->items.size() >= 3) {
                const ObjPtr& type = pid->items[1];
                if (type && type->kind == Kind::Global) {
                    if (type->text == "torch.FloatStorage")
                        s->dtype = DType::Float32;
                    else if (type->text == "torch.HalfStorage")
                        s->dtype = DType::Float16;
                    else if (type->text == "torch.BFloat16Storage")
                        s->dtype = DType::BFloat16;
                }
                const ObjPtr& key = pid->items[2];
                if (key && key->kind == Kind::String)
                    s->text = key->text;
            }
            stack.push_back(s);
            break;
        }
        case 'q': memo[std::uint32_t(le(need(1), 1))] = top(); break;
        case 'r': memo[std::uint32_t(le(need(4), 4))] = top(); break;
        // The implicit memo number is the current entry count, so the first object gets 0, the
        // next 1.
        case 0x94: { ObjPtr t = top(); memo[std::uint32_t(memo.size())] = t; break; }
        case 'h': memoGet(std::uint32_t(le(need(1), 1))); break;
        case 'j': memoGet(std::uint32_t(le(need(4), 4))); break;
        default: fail("pickle: unsupported opcode " + std::to_string(int(op)));
        }
    }
    fail("pickle: no STOP");
}

bool loadCheckpoint(const std::filesystem::path& path, std::map<std::string, Tensor>& out, std::string* error)
{
    try {
        Archive archive;
        {
            std::ifstream file(path, std::ios::binary | std::ios::ate);
            if (!file)
                fail("cannot open " + path.string());
            // The file was opened at its end, so tellg gives its size. A failed query is negative
            // and becomes 0, which readZipDirectory then rejects.
            const std::streamoff size = file.tellg();
            archive.bytes.resize(std::size_t(std::max<std::streamoff>(size, 0)));
            file.seekg(0);
            file.read(reinterpret_cast<char*>(archive.bytes.data()), std::streamsize(archive.bytes.size()));
        }
        readZipDirectory(archive);
        std::string prefix;
        bool found = false;
        for (const auto& [name, entry] : archive.entries) {
            const std::size_t at = name.find("/data.pkl");
            // The match has to end the name. In archive/data.pkl it is found at 7, and 7 + 9 is
            // the full length of 16, so the prefix is archive, which also leads the storage names.
            if (name.size() > 8 && at != std::string::npos && at + 9 == name.size()) {
                prefix = name.substr(0, at);
                found = true;
                break;
            }
        }
        if (!found || prefix.empty())
            fail("no data.pkl in the archive (not a torch.save zip)");
        // Storages are read little-endian; a big-endian file would be misread.
        if (auto it = archive.entries.find(prefix + "/byteorder"); it != archive.entries.end()) {
            const std::string order(reinterpret_cast<const char*>(archive.bytes.data() + it->second.offset),
                                    std::size_t(it->second.size));
            if (order == "big")
                fail("big-endian checkpoints are not supported");
        }
        const ZipEntry& pkl = archive.entries.at(prefix + "/data.pkl");
        ObjPtr root = unpickle(archive.bytes.data() + pkl.offset, std::size_t(pkl.size));
        ObjPtr dict;
        if (hasTensorValue(root)) {
            dict = root;
        } else if (root && root->kind == Kind::Dict) {
            // A training checkpoint may keep the state dict under one of these keys. The first
            // match in stored order is taken.
            for (const auto& [k, v] : root->entries) {
                if (k && k->kind == Kind::String
                    && (k->text == "state_dict" || k->text == "model" || k->text == "model_state_dict")
                    && hasTensorValue(v)) {
                    dict = v;
                    break;
                }
            }
        }
        if (!dict)
            fail("no dict of tensors found in the checkpoint");
        // A failure before this point leaves out as the caller passed it. A failure further down
        // leaves the tensors converted so far in it.
        out.clear();
        for (const auto& [k, v] : dict->entries) {
            if (!k || k->kind != Kind::String || !v || v->kind != Kind::Tensor)
                continue;
            const std::string& name = k->text;
            auto storage = archive.entries.find(prefix + "/data/" + v->storageKey);
            if (storage == archive.entries.end())
                fail("missing storage " + v->storageKey + " for " + name);
            int element = 0;
            switch (v->dtype) {
            case DType::Float32: element = 4; break;
            case DType::Float16:
            case DType::BFloat16: element = 2; break;
            case DType::Unsupported: fail("unsupported dtype for " + name);
            }
            if (v->storageOffset < 0)
                fail("negative storage offset for " + name);
            // Starting from 1 gives a tensor without dimensions its single element, while a size
            // of 0 yields an empty tensor.
            std::int64_t count = 1;
            for (std::int64_t s : v->sizes) {
                if (s < 0)
                    fail("negative size for " + name);
                count = mulChecked(count, s, name);
            }
            for (std::int64_t s : v->strides)
                if (s < 0)
                    fail("negative stride for " + name);
            const std::int64_t storageElements = std::int64_t(storage->second.size / std::uint64_t(element));
            const unsigned char* base = archive.bytes.data() + storage->second.offset;
            Tensor t;
            t.shape = v->sizes;
            t.data.resize(std::size_t(count));
            const std::size_t dims = v->sizes.size();
            std::vector<std::int64_t> index(dims, 0);
            for (std::int64_t e = 0; e < count; ++e) {
                // The storage position is the offset plus index times stride over the dimensions.
                // With sizes 2, 3 and strides 1, 2, a transposed view, the elements come from
                // positions 0, 2, 4, 1, 3, 5, so the output is row-major whatever the storage
                // order.
                std::int64_t position = v->storageOffset;
                for (std::size_t d = 0; d < dims; ++d)
                    if (d < v->strides.size())
                        position = addChecked(position, mulChecked(index[d], v->strides[d], name), name);
                if (position < 0 || position >= storageElements)
                    fail("storage too short for " + name);
                const unsigned char* p = base + position * element;
                float value = 0.0f;
                // Copied bytewise because a stored entry can begin at an address that is not
                // aligned for a float.
                if (v->dtype == DType::Float32)
                    std::memcpy(&value, p, 4);
                else if (v->dtype == DType::Float16)
                    value = halfToFloat(std::uint16_t(p[0] | (p[1] << 8)));
                else
                    value = bfloat16ToFloat(std::uint16_t(p[0] | (p[1] << 8)));
                t.data[std::size_t(e)] = value;
                // Counts up like an odometer with the last dimension fastest: a dimension that
                // reaches its size returns to 0 and carries into the one before it.
                for (std::size_t d = dims; d-- > 0;) {
                    if (++index[d] < v->sizes[d])
                        break;
                    index[d] = 0;
                }
            }
            out[name] = std::move(t);
        }
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace septorch
