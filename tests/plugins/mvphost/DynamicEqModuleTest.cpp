// The shipped MorvellanDynamicEq.mvp, loaded from the program's plug-ins folder.
#include "MvpHostFixture.h"

#include "mvp/dynamiceq/DynEqParameters.h"
#include "plugins/PluginStateEntries.h"

#include <cmath>
#include <cstring>
#include <numbers>

using morvellan::plugins::InHousePluginHost;
using namespace morvellan::mvp;

namespace {

// Built from the compile-time plug-in folder. One test compares it with the path the host reports,
// another opens the library at this path directly.
const std::string kModule = std::string(MVP_PLUGIN_DIR) + "/MorvellanDynamicEq.mvp";

// The smallest host that bootstrap can be called with. version stays writable so that one object
// can pose as a matching and as a mismatching host.
struct FixedHost final : IMorvellanHost {
    std::int32_t version = 6;
    std::int32_t abiVersion() override { return version; }
    void getTransport(MvpTransport*) override {}
    void parameterTouched(std::int32_t, float) override {}
    void reserved() override {}
    std::uint32_t accentColour() override { return 0; }
};

} // namespace

TEST_F(MvpHostTest, ShippedModuleRendersPresetOneAndReportsItsState)
{
    // engine::getPluginState and applyPluginState take an id and no host, so the instance must
    // live in the shared host for them to find it.
    InHousePluginHost& host = InHousePluginHost::instance();
    const auto id = host.createInstance("morvellan.dynamiceq", 2);
    // Ids count up, so exactly 900000 means that the shared host has given out no id before this
    // one; the fresh instance further down gets 900001.
    ASSERT_EQ(id, 900000);
    EXPECT_EQ(host.modulePath(id), kModule);
    EXPECT_EQ(host.parameterCount(id), 89);
    ParameterInfo info;
    // Indices are zero-based: 88 is the last of the 89 parameters.
    ASSERT_TRUE(host.parameterInfo(id, 88, info));
    EXPECT_STREQ(info.name, "Output");

    const auto& preset = mvde::factoryPresetRows()[1];
    for (int i = 0; i < mvde::kParamCount; ++i)
        host.setParameter(id, i, preset.values[std::size_t(i)]);

    // A sine sweep from 20 Hz to 20 kHz, in blocks of 512.
    constexpr int kFrames = 48000;
    // The sweep below computes its phase for this same rate; if the two differed, the frequencies
    // in the comments would not hold.
    host.setSampleRate(48000.0);
    std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
    double phase = 0;
    for (int n = 0; n < kFrames; ++n) {
        // Exponential sweep: frame 0 gives 20 Hz, frame 24000 about 632 Hz, and the end approaches
        // 20 kHz.
        const double f = 20.0 * std::pow(1000.0, double(n) / kFrames);
        // The phase is summed step by step because the frequency changes with every frame; this
        // keeps the sine continuous.
        phase += 2.0 * std::numbers::pi * f / 48000.0;
        l[std::size_t(n)] = r[std::size_t(n)] = float(0.5 * std::sin(phase));
    }
    for (int at = 0; at < kFrames; at += 512) {
        // 48000 is not a multiple of 512: after 93 full blocks the last one has 384 frames.
        const int n = std::min(512, kFrames - at);
        host.setBlockPosition(std::uint64_t(at), std::uint32_t(n));
        float* in[2] = { l.data() + at, r.data() + at };
        float* out[2] = { ol.data() + at, orr.data() + at };
        ASSERT_TRUE(host.processInChain(id, in, out, nullptr, n, false));
    }
    // The Low Cut at 80 Hz takes the start of the sweep down; the top passes.
    double lowIn = 0, lowOut = 0;
    // At frame 2000 the sweep has reached about 27 Hz, so this whole stretch lies far below the
    // cut. The limit of 0.2 asks for a drop of roughly 14 dB.
    for (int n = 0; n < 2000; ++n) {
        lowIn += std::abs(l[std::size_t(n)]);
        lowOut += std::abs(ol[std::size_t(n)]);
    }
    EXPECT_LT(lowOut, lowIn * 0.2);
    // Both inputs are the same samples, so the outputs must match exactly, not just closely.
    EXPECT_EQ(ol, orr);

    // A null buffer asks for the size: 16 header bytes plus 89 records of 8 bytes make 728.
    const std::int32_t size = engine::getPluginState(id, nullptr, 0);
    ASSERT_EQ(size, 728);
    std::vector<std::uint8_t> state(728);
    ASSERT_EQ(engine::getPluginState(id, state.data(), 728), 728);
    const std::uint8_t header[16] = { 0x4d, 0x56, 0x44, 0x45, 1, 0, 0, 0, 0x59, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::memcmp(state.data(), header, 16), 0);
    float freq;
    // A value sits 4 bytes into its record, so index 13 is read at 16 + 104 + 4 = 124. memcpy
    // avoids any alignment demand on the byte buffer.
    std::memcpy(&freq, state.data() + 16 + 8 * (11 + 2) + 4, 4);
    EXPECT_EQ(freq, 6500.f);

    // Applying the default blob of a fresh instance switches the bands off again.
    const auto fresh = host.createInstance("morvellan.dynamiceq", 0);
    EXPECT_EQ(fresh, 900001);
    std::vector<std::uint8_t> defaults;
    ASSERT_TRUE(host.getState(fresh, defaults));
    ASSERT_TRUE(engine::applyPluginState(id, defaults.data(), std::int32_t(defaults.size())));
    EXPECT_EQ(host.getParameter(id, 0), 0.f);
    // No instance has this id: the size query answers -1 and applying answers false.
    EXPECT_EQ(engine::getPluginState(700000, nullptr, 0), -1);
    EXPECT_FALSE(engine::applyPluginState(700000, defaults.data(), 4));
    // The shared host outlives the test, so its instances are removed here and not left for the
    // next one.
    host.unloadAll();
}

// A size query followed by a read must describe the same state, even if a parameter moves in
// between. The host side therefore keeps the queried blob for the next call with that id.
TEST_F(MvpHostTest, StateReadsWithoutRoomAreKeptForTheNextCall)
{
    InHousePluginHost& host = InHousePluginHost::instance();
    const auto a = host.createInstance("morvellan.dynamiceq", 0);
    const auto b = host.createInstance("morvellan.dynamiceq", 0);
    host.setParameter(a, 3, 5.f);
    EXPECT_EQ(engine::getPluginState(a, nullptr, 0), 728);
    host.setParameter(a, 3, 6.f); // the kept blob answers the next call
    std::vector<std::uint8_t> state(728);
    ASSERT_EQ(engine::getPluginState(a, state.data(), 728), 728);
    float gain;
    std::memcpy(&gain, state.data() + 16 + 8 * 3 + 4, 4);
    EXPECT_EQ(gain, 5.f);
    // Reading another id in between empties the cache.
    EXPECT_EQ(engine::getPluginState(a, nullptr, 0), 728);
    EXPECT_EQ(engine::getPluginState(b, nullptr, 0), 728);
    // The buffer still holds 5 from the first read, so finding 6 shows that this call wrote the
    // current state into it.
    ASSERT_EQ(engine::getPluginState(a, state.data(), 728), 728);
    std::memcpy(&gain, state.data() + 16 + 8 * 3 + 4, 4);
    EXPECT_EQ(gain, 6.f);
    host.unloadAll();
}

// Opens the library without the plug-in host and calls its three exports directly, so the refusals
// seen here are the module's own.
TEST_F(MvpHostTest, ShippedBootstrapChecksTagHostAndId)
{
    // RTLD_NOW resolves the symbols at once, so an unresolved one shows up here as a null handle
    // and not later in a call.
    void* handle = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto version = reinterpret_cast<MvpAbiVersionFn>(::dlsym(handle, "mvpAbiVersion"));
    auto query = reinterpret_cast<MvpQueryDescriptorsFn>(::dlsym(handle, "mvpQueryDescriptors"));
    auto bootstrap = reinterpret_cast<MvpBootstrapFn>(::dlsym(handle, "bootstrapMorvellanPlugin"));
    ASSERT_TRUE(version && query && bootstrap);
    EXPECT_EQ(version(), 6);
    EXPECT_EQ(query(nullptr, 0), 1);
    MvpDescriptor d[2];
    // The fill has no zero byte, so the id compares equal only if the module wrote the text and
    // its terminator.
    std::memset(d, 0x7F, sizeof d);
    EXPECT_EQ(query(d, 2), 1);
    EXPECT_STREQ(d[0].id, "morvellan.dynamiceq");
    EXPECT_EQ(d[0].paramCount, 89);

    FixedHost host;
    const std::uint32_t reversed = fourCharTag("1PVM");
    // Each refused call from here on differs from the accepted one at the end in a single point:
    // tag, host, id or host version.
    EXPECT_EQ(bootstrap(&host, "morvellan.dynamiceq", reversed), nullptr);
    EXPECT_EQ(bootstrap(nullptr, "morvellan.dynamiceq", kBootstrapTag), nullptr);
    EXPECT_EQ(bootstrap(&host, nullptr, kBootstrapTag), nullptr);
    // One id is longer and the next one shorter than the real id, which rules out a prefix
    // comparison in either direction.
    EXPECT_EQ(bootstrap(&host, "morvellan.dynamiceq.x", kBootstrapTag), nullptr);
    EXPECT_EQ(bootstrap(&host, "morvellan", kBootstrapTag), nullptr);
    host.version = 5;
    EXPECT_EQ(bootstrap(&host, "morvellan.dynamiceq", kBootstrapTag), nullptr);
    host.version = 6;
    IMorvellanPlugin* plugin = bootstrap(&host, "morvellan.dynamiceq", kBootstrapTag);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getState(nullptr, 0), 728);
    // The object's code lives in the library, so it has to be destroyed before dlclose.
    plugin->destroy();
    ::dlclose(handle);
}
