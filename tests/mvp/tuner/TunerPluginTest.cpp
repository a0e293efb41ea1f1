// The tuner plug-in object and the shipped MorvellanTuner.mvp.
#include "mvp/MvpInterface.h"
#include "mvp/tuner/TunerPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace mvtu;
using namespace morvellan::mvp;

namespace {

// Stands in for the host. version can change between bootstrap calls, versionAsked can prove that
// the host was not asked, and touched keeps each notification's id and value in order.
struct FakeHost final : IMorvellanHost {
    std::int32_t version = 6;
    int versionAsked = 0;
    std::vector<std::pair<int, float>> touched;
    std::int32_t abiVersion() override
    {
        ++versionAsked;
        return version;
    }
    void getTransport(MvpTransport* out) override { std::memset(out, 0, sizeof *out); }
    void parameterTouched(std::int32_t id, float value) override { touched.emplace_back(id, value); }
    void reserved() override {}
    std::uint32_t accentColour() override { return 0xff808080u; }
};

// The plug-in is released through destroy() rather than delete, so unique_ptr needs its own
// deleter.
struct Deleter {
    void operator()(TunerPlugin* p) const { p->destroy(); }
};
using PluginPtr = std::unique_ptr<TunerPlugin, Deleter>;

// Builds a state blob: a 16-byte header, then 8 bytes a row with the index at 16 + 8i and the
// value at 20 + 8i. count is passed apart from rows so that the two can disagree.
std::vector<std::uint8_t> blob(std::uint32_t version, std::int32_t count,
                               const std::vector<std::pair<std::int32_t, float>>& rows, const char* tag = "MVTU")
{
    // The vector starts zeroed, so header bytes 12 to 15, which are not written below, stay 0. Two
    // rows give 32 bytes.
    std::vector<std::uint8_t> b(16 + 8 * rows.size());
    std::memcpy(b.data(), tag, 4);
    std::memcpy(b.data() + 4, &version, 4);
    std::memcpy(b.data() + 8, &count, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::memcpy(b.data() + 16 + 8 * i, &rows[i].first, 4);
        std::memcpy(b.data() + 20 + 8 * i, &rows[i].second, 4);
    }
    return b;
}

} // namespace

TEST(TunerPlugin, DescriptorAndParameterRows)
{
    PluginPtr p(new TunerPlugin(nullptr));
    MvpDescriptor d;
    // With every byte preset to 0xAB, a field or padding byte that getDescriptor leaves unwritten
    // fails a check below.
    std::memset(&d, 0xAB, sizeof d);
    p->getDescriptor(&d);
    EXPECT_STREQ(d.id, "morvellan.tuner");
    EXPECT_STREQ(d.name, "Morvellan Tuner");
    EXPECT_STREQ(d.vendor, "Morvellan");
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.fixedValue, 100);
    EXPECT_EQ(d.paramCount, 5);
    EXPECT_EQ(d.reserved, 0);
    // The id must be zero-filled to the end of its 64 bytes, not merely terminated: it has 15
    // characters, so bytes 15 to 63 are checked.
    for (std::size_t i = std::strlen(d.id); i < 64; ++i)
        ASSERT_EQ(d.id[i], 0);

    struct Row {
        const char* name;
        const char* unit;
        float min, max, def;
        int stepped;
    };
    // A row's position is both the index passed in and the id expected back, and its def is also
    // what a new plug-in must hold.
    const Row rows[] = { { "Reference", "Hz", 415, 466, 440, 0 }, { "Instrument", "", 0, 8, 0, 1 },
                         { "Note", "", 0, 12, 0, 1 }, { "String", "", 0, 6, 0, 1 }, { "Mute", "", 0, 1, 0, 1 } };
    for (int i = 0; i < 5; ++i) {
        ParameterInfo info;
        ASSERT_TRUE(p->getParameterInfo(i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, rows[i].name);
        EXPECT_STREQ(info.unit, rows[i].unit);
        EXPECT_EQ(info.min, rows[i].min);
        EXPECT_EQ(info.max, rows[i].max);
        EXPECT_EQ(info.defaultValue, rows[i].def);
        EXPECT_EQ(info.stepped, rows[i].stepped);
        EXPECT_EQ(p->getParameter(i), rows[i].def);
    }
    ParameterInfo info;
    // Outside 0 to 4 the info call refuses, while getParameter answers 0.
    EXPECT_FALSE(p->getParameterInfo(5, &info));
    EXPECT_FALSE(p->getParameterInfo(-1, &info));
    EXPECT_EQ(p->getParameter(9), 0.f);
}

TEST(TunerPlugin, ParametersClampRoundAndFallBack)
{
    PluginPtr p(new TunerPlugin(nullptr));
    struct Case {
        int index;
        float value, stored;
    };
    // Stepped parameters round and stay in range: 3.5 becomes 4, and 12.7 ends at the maximum of
    // 12, not 13. The reference keeps its fraction. NaN and infinity give the default instead of
    // the nearest limit or the previous value, so infinity stores 0 for the instrument, not 8.
    const Case cases[] = { { 0, 500.f, 466.f }, { 0, 400.f, 415.f }, { 0, 441.3f, 441.3f },
                           { 1, 3.5f, 4.f }, { 1, 2.49f, 2.f }, { 2, 12.7f, 12.f }, { 3, -1.f, 0.f },
                           { 4, 0.5f, 1.f }, { 0, std::numeric_limits<float>::quiet_NaN(), 440.f },
                           { 1, std::numeric_limits<float>::infinity(), 0.f } };
    for (const Case& c : cases) {
        p->setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(p->getParameter(c.index), c.stored) << c.index << " " << c.value;
    }
    p->setParameter(7, 3.f); // ignored
}

TEST(TunerPlugin, StateBlobRoundTripsAndRefusesBadOnes)
{
    PluginPtr p(new TunerPlugin(nullptr));
    p->setParameter(0, 442.5f);
    p->setParameter(1, 5.f);
    p->setParameter(4, 1.f);
    // One byte less than the 16 + 5 * 8 = 56 needed. getState must still return 56 and leave the
    // buffer alone, so a caller can ask for the size first.
    std::uint8_t small[55];
    std::memset(small, 0x5A, sizeof small);
    EXPECT_EQ(p->getState(small, 55), 56);
    for (std::uint8_t b : small)
        ASSERT_EQ(b, 0x5A);
    EXPECT_EQ(p->getState(nullptr, 0), 56);
    std::vector<std::uint8_t> state(56);
    ASSERT_EQ(p->getState(state.data(), 56), 56);
    EXPECT_EQ(std::memcmp(state.data(), "MVTU", 4), 0);
    std::uint32_t version;
    std::int32_t count, extra, index;
    float value;
    std::memcpy(&version, state.data() + 4, 4);
    std::memcpy(&count, state.data() + 8, 4);
    std::memcpy(&extra, state.data() + 12, 4);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(extra, 0);
    for (int k = 0; k < 5; ++k) {
        std::memcpy(&index, state.data() + 16 + 8 * k, 4);
        std::memcpy(&value, state.data() + 20 + 8 * k, 4);
        EXPECT_EQ(index, k);
        EXPECT_EQ(value, p->getParameter(k));
    }

    PluginPtr q(new TunerPlugin(nullptr));
    // q starts at its defaults, so 442.5, 5 and 1 can only have come from the blob.
    ASSERT_TRUE(q->setState(state.data(), 56));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(q->getParameter(k), p->getParameter(k));

    // Refusals change nothing.
    const auto wrongTag = blob(1, 1, { { 0, 420.f } }, "MVDE");
    const auto newer = blob(2, 1, { { 0, 420.f } });
    EXPECT_FALSE(q->setState(nullptr, 56));
    // 15 bytes is one short of a header. The refused blobs below carry 420, a valid reference, so
    // applying one even partly would disturb the 442.5 checked after them.
    EXPECT_FALSE(q->setState(state.data(), 15));
    EXPECT_FALSE(q->setState(wrongTag.data(), int(wrongTag.size())));
    EXPECT_FALSE(q->setState(newer.data(), int(newer.size())));
    EXPECT_EQ(q->getParameter(0), 442.5f);

    // A bare header resets everything; values are clamped, rounded, defaulted.
    const auto bare = blob(0, 0, {});
    // Version 0 loads like version 1, whereas 2 was refused above.
    ASSERT_TRUE(q->setState(bare.data(), 16));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(q->getParameter(k), k == 0 ? 440.f : 0.f);
    // The count of 9 exceeds the four rows, and index 11 names no parameter; neither makes the
    // load fail. 500 is clamped to 466, 3.5 rounds to 4 and NaN becomes the note's default.
    const auto odd = blob(1, 9, { { 0, 500.f }, { 1, 3.5f }, { 2, std::numeric_limits<float>::quiet_NaN() }, { 11, 1.f } });
    ASSERT_TRUE(q->setState(odd.data(), int(odd.size())));
    EXPECT_EQ(q->getParameter(0), 466.f);
    EXPECT_EQ(q->getParameter(1), 4.f);
    EXPECT_EQ(q->getParameter(2), 0.f);
    // A count beyond the rows present reads only what fits; a negative count applies none.
    const auto cut = blob(1, 3, { { 3, 2.f }, { 4, 1.f } });
    // Only 24 of the 32 bytes are passed: the header and the first row. The string is set to 2,
    // and mute stays 0 although its row exists in the vector.
    ASSERT_TRUE(q->setState(cut.data(), 24));
    EXPECT_EQ(q->getParameter(3), 2.f);
    EXPECT_EQ(q->getParameter(4), 0.f);
    const auto negative = blob(1, -2, { { 0, 450.f } });
    // A negative count is not a refusal: the call returns true and the reference is 440, not 450.
    ASSERT_TRUE(q->setState(negative.data(), int(negative.size())));
    EXPECT_EQ(q->getParameter(0), 440.f);
}

TEST(TunerPlugin, PrepareAtTheSameRateOnlyResets)
{
    PluginPtr p(new TunerPlugin(nullptr));
    EXPECT_FALSE(p->prepared());
    p->prepare(48000, 2048);
    EXPECT_TRUE(p->prepared());
    // Kept to tell, after the second prepare, whether the ring was allocated again.
    const float* ring = p->engine().detector.ring.data();
    std::vector<float> x(4096, 0.3f);
    // The right input is missing, yet the detector must still be fed, as the ring's write position
    // shows. Both outputs share the input's buffer.
    float* in[2] = { x.data(), nullptr };
    float* out[2] = { x.data(), x.data() };
    p->process(in, out, 512);
    EXPECT_GT(p->engine().detector.ringWrite, 0);
    p->prepare(48000, 512);
    // The same address means the storage was kept, and the write position of 0 shows the reset.
    // The smaller block size makes no difference.
    EXPECT_EQ(p->engine().detector.ring.data(), ring);
    EXPECT_EQ(p->engine().detector.ringWrite, 0);
    p->prepare(44100, 512);
    // Decimating 44100 by 7 leaves 6300 samples a second.
    EXPECT_EQ(p->engine().detector.decimation, 7);
    // Absent pairs or left pointers do nothing.
    float* none[2] = { nullptr, nullptr };
    p->process(none, out, 64);
    p->process(in, nullptr, 64);
}

TEST(TunerPlugin, EditorSetterTellsTheHostTheStoredValue)
{
    FakeHost host;
    PluginPtr p(new TunerPlugin(&host));
    p->setParameterFromEditor(0, 470.f);
    p->setParameterFromEditor(1, 2.6f);
    // One notification for each set, carrying the value after clamping or rounding: 470 arrives as
    // 466 and 2.6 as 3.
    ASSERT_EQ(host.touched.size(), 2u);
    EXPECT_EQ(host.touched[0], std::make_pair(0, 466.f));
    EXPECT_EQ(host.touched[1], std::make_pair(1, 3.f));
}

TEST(TunerModule, ExportsOnlyTheEntryPointsAndRefusesInOrder)
{
    // RTLD_NOW resolves the functions the module needs at load, so a missing one fails here and
    // not at a later call.
    void* lib = dlopen(MVTU_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto abi = reinterpret_cast<MvpAbiVersionFn>(dlsym(lib, kExportAbiVersion));
    auto query = reinterpret_cast<MvpQueryDescriptorsFn>(dlsym(lib, kExportQueryDescriptors));
    auto boot = reinterpret_cast<MvpBootstrapFn>(dlsym(lib, kExportBootstrap));
    ASSERT_TRUE(abi && query && boot);
    // The mangled name of TunerPlugin::process, which must not be visible outside the module.
    EXPECT_EQ(dlsym(lib, "_ZN4mvtu11TunerPlugin7processEPPfS2_i"), nullptr);
    EXPECT_EQ(abi(), 6);
    MvpDescriptor d {};
    // The query returns how many descriptors exist whatever the capacity, but writes no more than
    // the capacity allows: with 0, the zeroed d stays empty.
    EXPECT_EQ(query(nullptr, 0), 1);
    EXPECT_EQ(query(&d, 0), 1);
    EXPECT_EQ(d.id[0], 0);
    EXPECT_EQ(query(&d, 1), 1);
    EXPECT_STREQ(d.id, "morvellan.tuner");

    FakeHost host;
    EXPECT_EQ(boot(nullptr, "morvellan.tuner", kBootstrapTag), nullptr);
    EXPECT_EQ(boot(&host, "morvellan.tuner", fourCharTag("MVP2")), nullptr);
    EXPECT_EQ(host.versionAsked, 0); // the tag is checked before the host is asked
    // Tag and id are now right, so version 5 alone must cause the refusal. Going back to 6 leaves
    // the id as the only reason for the next two.
    host.version = 5;
    EXPECT_EQ(boot(&host, "morvellan.tuner", kBootstrapTag), nullptr);
    host.version = 6;
    EXPECT_EQ(boot(&host, nullptr, kBootstrapTag), nullptr);
    EXPECT_EQ(boot(&host, "morvellan.dynamiceq", kBootstrapTag), nullptr);
    IMorvellanPlugin* plugin = boot(&host, "morvellan.tuner", kBootstrapTag);
    ASSERT_NE(plugin, nullptr);
    plugin->prepare(48000, 2048);
    std::vector<float> l(256, 0.1f), r(256, 0.2f);
    float* io[2] = { l.data(), r.data() };
    plugin->process(io, io, 256);
    // The left channel holds 0.1, so 0.2 here shows that in-place processing kept the right
    // channel apart.
    EXPECT_EQ(r[10], 0.2f);
    // destroy() has to come before dlclose, because its code lives in the module being unloaded.
    plugin->destroy();
    dlclose(lib);
}
