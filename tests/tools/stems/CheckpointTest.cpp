// The torch checkpoint reader against files from the generator script, some
// of them patched byte by byte into broken archives.
#include "tools/stems/Checkpoint.h"

#include "StemsTestSupport.h"

#include <cmath>
#include <cstring>

namespace {

using septorch::Tensor;
using TensorMap = std::map<std::string, Tensor>;

// The suite setup has the generator write its case files into dir once, and the tests then share
// them. Good files go through load, expected failures through loadError, and patched derives a
// broken copy from a good file. A patched copy needs a name of its own, because other tests still
// read the source.
class CheckpointTest : public ::testing::Test
{
protected:
    static std::filesystem::path dir;
    static bool generated;
    static void SetUpTestSuite()
    {
        dir = stemstest::workDir("checkpoint-cases");
        generated = stemstest::generator("cases '" + dir.string() + "'");
    }
    // A fatal failure in SetUp keeps the test body from running, so a failed generator shows up as
    // this message and not as a row of files that cannot be opened.
    void SetUp() override { ASSERT_TRUE(generated) << "the checkpoint generator failed"; }

    // Folds success and the error text into one string, so a single comparison checks both.
    // Without out the tensors land in a local map and are dropped.
    static std::string loadError(const std::filesystem::path& p, TensorMap* out = nullptr)
    {
        TensorMap local;
        std::string error;
        const bool ok = septorch::loadCheckpoint(p, out ? *out : local, &error);
        return ok ? std::string("ok") : error;
    }
    static TensorMap load(const std::string& name)
    {
        TensorMap m;
        std::string error;
        // ASSERT needs a void function, so a failed load is only recorded here and the map is
        // still returned. A caller's at() then throws if the name is absent.
        EXPECT_TRUE(septorch::loadCheckpoint(dir / name, m, &error)) << name << ": " << error;
        return m;
    }
    // The file with its bytes changed by fn, under a new name.
    template <typename Fn>
    static std::filesystem::path patched(const std::string& from, const std::string& to, Fn fn)
    {
        std::vector<unsigned char> b = stemstest::readBytes(dir / from);
        // fn gets the whole buffer by reference and may resize it as well as change bytes.
        fn(b);
        stemstest::writeBytes(dir / to, b);
        return dir / to;
    }
    // Scans backward for the bytes 50 4B 05 06, starting 22 bytes before the end, which is the
    // length of an end record without a comment. The buffer must have at least 22 bytes and
    // contain a record, since finding it is the one way out of the loop.
    static std::size_t endRecord(const std::vector<unsigned char>& b)
    {
        for (std::size_t i = b.size() - 22;; --i)
            if (b[i] == 0x50 && b[i + 1] == 0x4B && b[i + 2] == 5 && b[i + 3] == 6)
                return i;
    }
};

std::filesystem::path CheckpointTest::dir;
bool CheckpointTest::generated = false;

TEST_F(CheckpointTest, ReadsTensorsOfBothProtocolsAlike)
{
    const TensorMap two = load("proto2.pt");
    const TensorMap four = load("proto4.pt");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two.at("a").shape, (std::vector<std::int64_t> { 2, 3 }));
    // Exact comparison works because these values have exact float representations.
    EXPECT_EQ(two.at("a").data, (std::vector<float> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(two.at("b").data, (std::vector<float> { 0.5f, -1, 2, 8 }));
    for (const auto& [name, t] : two) {
        ASSERT_TRUE(four.count(name));
        EXPECT_EQ(four.at(name).shape, t.shape);
        EXPECT_EQ(four.at(name).data, t.data);
    }
    // Another folder name, no byteorder entry, a plain tensor without parameter wrapping.
    EXPECT_EQ(load("folder.pt").at("a").data, two.at("a").data);
    EXPECT_EQ(load("nobyteorder.pt").size(), 2u);
    EXPECT_EQ(load("plain.pt").at("p").data, (std::vector<float> { 1, 2 }));
}

TEST_F(CheckpointTest, ConvertsHalfAndBfloat16Exactly)
{
    const std::vector<float> h = load("half.pt").at("h").data;
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0], 1.0f);
    EXPECT_EQ(h[1], -2.0f);
    // The smallest positive half is a subnormal, mantissa 1 times 2^-24. As a float it is a normal
    // number, so the conversion has to renormalise it.
    EXPECT_EQ(h[2], std::ldexp(1.0f, -24));
    EXPECT_EQ(h[3], 0.0f);
    // Negative zero compares equal to 0.0f, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(h[3]));
    EXPECT_TRUE(std::isinf(h[4]) && h[4] > 0);
    EXPECT_TRUE(std::isnan(h[5]));
    EXPECT_EQ(load("bf16.pt").at("h").data, (std::vector<float> { 1.0f }));
}

TEST_F(CheckpointTest, TransposedStorageComesOutRowMajor)
{
    // The data has to follow the strides, not the storage order. For instance, storage 1, 4, 2, 5,
    // 3, 6 with strides 1 and 2 reads as 1, 2, 3 in row 0 and 4, 5, 6 in row 1.
    const Tensor t = load("transposed.pt").at("t");
    EXPECT_EQ(t.shape, (std::vector<std::int64_t> { 2, 3 }));
    EXPECT_EQ(t.data, (std::vector<float> { 1, 2, 3, 4, 5, 6 }));
    // An empty shape means a scalar with one element, while a zero among the dimensions means no
    // elements; the two must not be confused.
    const TensorMap z = load("zerosize.pt");
    EXPECT_TRUE(z.at("z").data.empty());
    EXPECT_EQ(z.at("s").data, (std::vector<float> { 4.5f }));
    EXPECT_TRUE(z.at("s").shape.empty());
}

TEST_F(CheckpointTest, ChoosesTheDictionaryOfTensors)
{
    EXPECT_EQ(load("wrapped.pt").size(), 2u);       // under "state_dict", beside an epoch
    EXPECT_EQ(load("model.pt").at("a").data.size(), 6u);
    EXPECT_EQ(load("mixed.pt").size(), 2u);         // other values of the top dict are skipped
    EXPECT_EQ(loadError(dir / "deep.pt"), "no dict of tensors found in the checkpoint");
}

TEST_F(CheckpointTest, RefusesBrokenFilesWithTheirMessages)
{
    // Messages are compared whole, so their wording, including the entry or tensor named, is fixed
    // by this table.
    struct Case
    {
        std::filesystem::path file;
        std::string message;
    };
    // The patched files are written while this list is built, before the loop runs. In the end
    // record, offset 10 is the entry count, where 0xFFFF sends the reader to zip64, and offset 16
    // is the position of the central directory. Flipping its lowest bit makes the reader look one
    // byte away from the entry signature.
    const std::vector<Case> cases = {
        { dir / "absent.pt", "cannot open " + (dir / "absent.pt").string() },
        { patched("proto2.pt", "tiny.pt", [](auto& b) { b.resize(10); }), "not a zip file" },
        { patched("proto2.pt", "noend.pt", [](auto& b) { b.assign(100, 0); }),
          "zip: no end-of-central-directory record" },
        { patched("proto2.pt", "nolocator.pt", [](auto& b) { b[endRecord(b) + 10] = 0xFF, b[endRecord(b) + 11] = 0xFF; }),
          "zip64: no locator" },
        { patched("proto2.pt", "badcentral.pt", [](auto& b) { b[endRecord(b) + 16] ^= 0x01; }),
          "zip: bad central directory entry" },
        { dir / "deflated.pt", "zip: entry 'archive/version' is compressed (only stored entries are read)" },
        { patched("proto2.pt", "badlocal.pt", [](auto& b) { b[0] = 0; }),
          "zip: bad local header for 'archive/data.pkl'" },
        { patched("proto2.pt", "pastend.pt",
                  [](auto& b) {
                      const std::size_t e = endRecord(b);
                      // Little-endian position of the central directory. The top byte is widened
                      // before the shift so that it cannot reach the sign bit of int.
                      const std::size_t c = b[e + 16] | b[e + 17] << 8 | b[e + 18] << 16 | std::size_t(b[e + 19]) << 24;
                      // With a top byte of 0 the size becomes 0xF0F0F0, or 15790320 bytes, far
                      // past the end of the file but still below the 0xFFFFFFFF that would mean
                      // zip64.
                      b[c + 24] = b[c + 25] = b[c + 26] = 0xF0; // uncompressed size of the first entry
                  }),
          "zip: entry 'archive/data.pkl' runs past the end" },
        { patched("proto2.pt", "badzip64.pt",
                  [](auto& b) {
                      const std::size_t e = endRecord(b);
                      b[e + 10] = b[e + 11] = 0xFF;
                      // The locator takes the 20 bytes directly before the end record, here
                      // overwriting what was there. Its signature is valid, so the reader gets
                      // past the locator check, but the zeroed offset leads to the start of the
                      // file, where a local header lies.
                      const std::size_t l = e - 20; // a locator pointing at no zip64 end record
                      b[l] = 0x50, b[l + 1] = 0x4B, b[l + 2] = 6, b[l + 3] = 7;
                      for (int i = 8; i < 16; ++i)
                          b[l + std::size_t(i)] = 0;
                  }),
          "zip64: bad end record" },
        { dir / "emptyprefix.pt", "no data.pkl in the archive (not a torch.save zip)" },
        { dir / "missingstorage.pt", "missing storage 7 for m" },
        { dir / "double.pt", "unsupported dtype for d" },
        { dir / "short.pt", "storage too short for u" },
        { dir / "bigendian.pt", "big-endian checkpoints are not supported" },
        { dir / "negative.pt", "negative size for n" },
        { dir / "negstride.pt", "negative stride for n" },
    };
    // EXPECT lets the remaining cases run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(loadError(c.file), c.message) << c.file;
}

TEST_F(CheckpointTest, Zip64RecordsAreFollowed)
{
    // Move the directory offset into a zip64 end record with a locator in front of the end record.
    const auto path = patched("proto2.pt", "zip64.pt", [&](std::vector<unsigned char>& b) {
        const std::size_t end = endRecord(b);
        std::vector<unsigned char> endRec(b.begin() + std::ptrdiff_t(end), b.end());
        // This dir is the directory offset and hides the fixture's path of the same name inside
        // the lambda.
        const std::uint32_t dir = std::uint32_t(endRec[16] | endRec[17] << 8 | endRec[18] << 16 | endRec[19] << 24);
        const std::uint16_t count = std::uint16_t(endRec[10] | endRec[11] << 8);
        b.resize(end);
        // The zip64 record will start where the old end record was cut off, so this is taken after
        // the resize and before the inserts. The central directory itself stays put, which keeps
        // its old offset valid.
        const std::uint64_t rec = b.size();
        std::vector<unsigned char> z(56, 0);
        // Writes the low n bytes of x, lowest first: 0x06064B50 becomes 50 4B 06 06.
        auto put = [](std::vector<unsigned char>& v, std::size_t at, std::uint64_t x, int n) {
            for (int i = 0; i < n; ++i)
                v[at + std::size_t(i)] = (unsigned char)(x >> (8 * i));
        };
        put(z, 0, 0x06064B50, 4);
        // Offset 32 holds the total entry count and offset 48 the directory position. The fields
        // left at zero are ones the load is expected to succeed without.
        put(z, 32, count, 8);
        put(z, 48, dir, 8);
        std::vector<unsigned char> loc(20, 0);
        put(loc, 0, 0x07064B50, 4);
        put(loc, 8, rec, 8);
        // The count in the end record keeps its real value, so the offset marker alone has to
        // trigger the zip64 path.
        put(endRec, 16, 0xFFFFFFFF, 4);
        b.insert(b.end(), z.begin(), z.end());
        b.insert(b.end(), loc.begin(), loc.end());
        b.insert(b.end(), endRec.begin(), endRec.end());
    });
    TensorMap m;
    EXPECT_EQ(loadError(path, &m), "ok");
    EXPECT_EQ(m.at("a").data.size(), 6u);
}

TEST(Unpickle, MachineErrors)
{
    // Turns the exception from unpickle into its text, with "ok" for a normal return.
    auto error = [](std::vector<unsigned char> bytes) {
        try {
            septorch::unpickle(bytes.data(), bytes.size());
            return std::string("ok");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(error({ 0x80, 2, 0x8B, 0, 0, 0, 0 }), "pickle: unsupported opcode 139");
    EXPECT_EQ(error({ 0x80, 2, 'N' }), "pickle: no STOP");
    // An empty vector may hand over a null pointer, so the size has to be checked before any read.
    EXPECT_EQ(error({}), "pickle: no STOP");
    // J takes a four-byte integer and finds two bytes.
    EXPECT_EQ(error({ 'J', 1, 2 }), "pickle: truncated");
    EXPECT_EQ(error({ '0', '.' }), "pickle: stack underflow");
    EXPECT_EQ(error({ 't', '.' }), "pickle: no mark");
    // Memo slot 3 was never filled; any error will do, as the text is left open.
    EXPECT_NE(error({ 'h', 3, '.' }), "ok");
    EXPECT_EQ(error({ '.' }), "ok");
    // LONG1 sign extension and memo sharing.
    const std::vector<unsigned char> p = { 0x8A, 2, 0x00, 0xFF, '.' };
    // The two bytes give 0xFF00, or 65280. The top bit is set, so 65536 is subtracted, which
    // leaves -256.
    EXPECT_EQ(septorch::unpickle(p.data(), p.size())->intValue, -256);
    // The list is stored in memo slot 0 and fetched again, 5 is appended through the second
    // reference, and that reference is popped. The list returned is the first reference, so it
    // holds the 5 only if the memo shares the object instead of copying it.
    const std::vector<unsigned char> shared = { ']', 'q', 0, 'h', 0, 'K', 5, 'a', '0', '.' };
    const septorch::ObjPtr list = septorch::unpickle(shared.data(), shared.size());
    ASSERT_EQ(list->kind, septorch::Kind::List);
    EXPECT_EQ(list->items.size(), 1u);
}

TEST_F(CheckpointTest, RealTorchSaveReadsLikeItsGeneratedTwin)
{
    if (!stemstest::python("-c 'import torch' 2>/dev/null"))
        GTEST_SKIP() << "python3-torch is not installed; the generated checkpoints stand as the reference";
    const std::filesystem::path real = dir / "real.pt";
    // One value is a Parameter and the other a plain tensor, so both pickled forms come from the
    // real library.
    ASSERT_TRUE(stemstest::python(
        "-c \"import torch, collections; d = collections.OrderedDict(); "
        "d['a'] = torch.nn.Parameter(torch.tensor([[1., 2, 3], [4, 5, 6]])); d['b'] = torch.tensor([0.5, -1, 2, 8]); "
        "torch.save(d, '" + real.string() + "')\""));
    const TensorMap twin = load("proto2.pt");
    const TensorMap m = load("real.pt");
    // The loop runs over the twin's names, so an extra tensor in the real file would pass
    // unnoticed, while a missing one makes at() throw.
    for (const auto& [name, t] : twin)
        EXPECT_EQ(m.at(name).data, t.data) << name;
}

} // namespace
