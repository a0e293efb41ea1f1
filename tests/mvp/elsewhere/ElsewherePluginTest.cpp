// The Elsewhere plug-in object, its Tour and offline pass-through, and the
// shipped MorvellanElsewhere.mvp.
#include "mvp/MvpInterface.h"
#include "mvp/elsewhere/ElsewherePlugin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <QVariant>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace mvew;
using namespace morvellan::mvp;

namespace {

// Runs the plug-in object directly, then the built module through dlopen, against a host that
// reports a transport set by the test and records what the plug-in tells it. Optional host
// services reach the plug-in as function addresses in properties of qApp, so a test declares
// ServiceProperties before its plug-in and they stay in place until the plug-in is destroyed. The
// service functions answer from globals that outlive a test, so a test that changes them puts them
// back. Device checks go through deviceAt, which plays one short block at a chosen position and
// reads which device the simulator settled on.
struct FakeHost final : IMorvellanHost {
    MvpTransport transport { 48000.0, 120.0, 0.0, 1, 0 };
    int versionAsked = 0;
    std::int32_t version = 6;
    std::vector<std::pair<int, float>> touched;
    std::int32_t abiVersion() override
    {
        ++versionAsked;
        return version;
    }
    void getTransport(MvpTransport* out) override { *out = transport; }
    void parameterTouched(std::int32_t id, float value) override { touched.emplace_back(id, value); }
    void reserved() override {}
    std::uint32_t accentColour() override { return 0xff808080u; }
};

// Ends the plug-in through its own destroy() rather than delete, as a host would, so the tests
// exercise the real end of its life.
struct Deleter {
    void operator()(ElsewherePlugin* p) const { p->destroy(); }
};
using PluginPtr = std::unique_ptr<ElsewherePlugin, Deleter>;

// Read on each call of offlineRender, so a test can switch between offline and live while the
// plug-in is running. Zero means live.
std::int32_t gOffline = 0;
std::int32_t offlineRender()
{
    return gOffline;
}

double gBarStart = 0.0;
std::int32_t gNumerator = 4, gDenominator = 4;
// Ignores the position it is asked about and answers from the globals. A device change in a test
// can then come from nothing but the bar start and the time signature.
std::int32_t musicalPosition(double, double, double, MvpMusicalPosition* out)
{
    out->beats = gBarStart;
    out->barStart = gBarStart;
    out->numerator = gNumerator;
    out->denominator = gDenominator;
    return 1;
}

struct ServiceProperties {
    explicit ServiceProperties(bool musical)
    {
        // A QVariant has no direct form for a function pointer, so the address travels as a 64-bit
        // integer and has to be cast back by its reader.
        qApp->setProperty("mvpHostOfflineRender", QVariant::fromValue(qulonglong(reinterpret_cast<std::uintptr_t>(&offlineRender))));
        if (musical)
            qApp->setProperty("mvpHostMusicalPosition",
                              QVariant::fromValue(qulonglong(reinterpret_cast<std::uintptr_t>(&musicalPosition))));
    }
    ~ServiceProperties()
    {
        // An invalid QVariant removes a dynamic property, so plug-ins made by later tests in this
        // process do not find these services.
        qApp->setProperty("mvpHostOfflineRender", QVariant());
        qApp->setProperty("mvpHostMusicalPosition", QVariant());
    }
};

// The same seed gives the same samples, and two seeds give channels that differ, so swapped or
// mixed channels would show in a comparison.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 mt(seed);
    std::uniform_real_distribution<float> d(-0.3f, 0.3f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(mt);
    return v;
}

// Plays 64 frames in place, with the same pointers for input and output. The position stays in the
// host afterwards, as do its tempo and playing flag, so consecutive calls share that state.
int deviceAt(ElsewherePlugin& p, FakeHost& host, double position)
{
    host.transport.position = position;
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    float* io[2] = { l.data(), r.data() };
    p.process(io, io, 64);
    return p.simulator().currentDevice.load();
}

// Builds a saved state by hand: tag at byte 0, version at 4, count at 8, then 8 bytes a row from
// byte 16, the id first and the value 4 bytes later. The count is passed apart from the rows so
// that a test can make the two disagree with the length it hands over.
std::vector<std::uint8_t> blob(std::uint32_t version, std::int32_t count, const std::vector<std::pair<std::int32_t, float>>& rows)
{
    // The vector starts zeroed, which leaves bytes 12 to 15 of the header at zero.
    std::vector<std::uint8_t> b(16 + 8 * rows.size());
    std::memcpy(b.data(), "MVEW", 4);
    std::memcpy(b.data() + 4, &version, 4);
    std::memcpy(b.data() + 8, &count, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::memcpy(b.data() + 16 + 8 * i, &rows[i].first, 4);
        std::memcpy(b.data() + 20 + 8 * i, &rows[i].second, 4);
    }
    return b;
}

} // namespace

TEST(ElsewherePlugin, DescriptorRowsAndState)
{
    PluginPtr p(new ElsewherePlugin(nullptr));
    MvpDescriptor d;
    // Filling the struct with a non-zero pattern makes a field that getDescriptor forgets to write
    // show up, where zeroed memory could hide it.
    std::memset(&d, 0xAB, sizeof d);
    p->getDescriptor(&d);
    EXPECT_STREQ(d.id, "morvellan.devicecheck");
    EXPECT_STREQ(d.name, "Elsewhere");
    EXPECT_STREQ(d.vendor, "Morvellan");
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.fixedValue, 100);
    EXPECT_EQ(d.paramCount, 3);
    ParameterInfo info;
    ASSERT_TRUE(p->getParameterInfo(2, &info));
    EXPECT_STREQ(info.name, "Output");
    EXPECT_STREQ(info.unit, "dB");
    EXPECT_EQ(info.min, -24.f);
    EXPECT_EQ(info.max, 12.f);
    EXPECT_EQ(info.stepped, 0);
    ASSERT_TRUE(p->getParameterInfo(1, &info));
    EXPECT_STREQ(info.name, "Tour");
    EXPECT_EQ(info.max, 4.f);
    EXPECT_EQ(info.stepped, 1);
    // Valid indexes are 0 to 2. One past the end and a negative index must both be refused.
    EXPECT_FALSE(p->getParameterInfo(3, &info));
    EXPECT_FALSE(p->getParameterInfo(-1, &info));

    p->setParameter(0, 4.f);
    p->setParameter(1, 2.f);
    p->setParameter(2, -3.5f);
    // One byte less than the full state, which is a 16-byte header and three 8-byte rows: 16 + 3 *
    // 8 = 40. The call must report the size it needs and leave the short buffer alone, with no
    // partial write.
    std::uint8_t small[39];
    std::memset(small, 0x5A, sizeof small);
    EXPECT_EQ(p->getState(small, 39), 40);
    for (std::uint8_t b : small)
        ASSERT_EQ(b, 0x5A);
    std::vector<std::uint8_t> state(40);
    ASSERT_EQ(p->getState(state.data(), 40), 40);
    EXPECT_EQ(std::memcmp(state.data(), "MVEW", 4), 0);
    float output;
    // Offset 36 is the value of the third row: 16 + 2 * 8 for the row, and 4 more to pass its id.
    std::memcpy(&output, state.data() + 36, 4);
    EXPECT_EQ(output, -3.5f);

    // Entries are applied over the current values; nothing is reset first.
    PluginPtr q(new ElsewherePlugin(nullptr));
    q->setParameter(2, 6.f);
    // The header promises three rows, but only 24 bytes are handed over below, which is the header
    // and one row. Parameter 0 becomes 5, while 1 keeps its default of 0 and 2 keeps the 6 set
    // above.
    const auto one = blob(1, 3, { { 0, 5.f }, { 1, 3.f }, { 2, 1.f } });
    ASSERT_TRUE(q->setState(one.data(), 24));
    EXPECT_EQ(q->getParameter(0), 5.f);
    EXPECT_EQ(q->getParameter(1), 0.f);
    EXPECT_EQ(q->getParameter(2), 6.f);
    // A version above 1 is refused, and so is a blob of 15 bytes, which is shorter than the
    // header. Neither may change a value, so parameter 0 still reads 5 afterwards.
    const auto newer = blob(2, 1, { { 0, 1.f } });
    EXPECT_FALSE(q->setState(newer.data(), int(newer.size())));
    EXPECT_FALSE(q->setState(one.data(), 15));
    EXPECT_EQ(q->getParameter(0), 5.f);
    ASSERT_TRUE(q->setState(state.data(), 40));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q->getParameter(i), p->getParameter(i));
}

// The device is the chosen one plus the number of whole tour steps since position 0, wrapped at
// eight. From device 6 with two bars a step, bar 5 gives 6 + 5 / 2 = 8, which wraps to 0.
TEST(ElsewherePlugin, TourStepsThroughTheDevicesByBars)
{
    ServiceProperties services(false);
    FakeHost host;
    PluginPtr p(new ElsewherePlugin(&host));
    p->prepare(48000, 2048);
    p->setParameter(0, 6.f); // Club PA
    p->setParameter(1, 2.f); // every 2 bars
    const double bar = 96000.0; // 4 beats at 120 bpm, 48 kHz
    const int expected[] = { 6, 6, 7, 7, 0, 0, 1 };
    for (int b = 0; b < 7; ++b)
        EXPECT_EQ(deviceAt(*p, host, b * bar + 100), expected[b]) << "bar " << b;

    p->setParameter(1, 1.f); // every bar: a change every 96000 samples
    p->setParameter(0, 0.f);
    // This block starts one sample before the bar line and runs 63 samples past it, yet it still
    // plays device 0. The position at the start of a block decides for the whole block.
    EXPECT_EQ(deviceAt(*p, host, 95999), 0);
    EXPECT_EQ(deviceAt(*p, host, 96000), 1);
    EXPECT_EQ(deviceAt(*p, host, 192000), 2);

    host.transport.playing = 0; // stopped: the chosen device plays
    EXPECT_EQ(deviceAt(*p, host, 192000), 0);
    host.transport.playing = 1;
    // Without a tempo no bar length can be worked out, so the tour must fall back to the chosen
    // device instead of dividing by zero. With the tour running, this position would give device
    // 2.
    host.transport.tempo = 0;
    EXPECT_EQ(deviceAt(*p, host, 192000), 0);
    host.transport.tempo = 120;
    p->setParameter(1, 0.f);
    EXPECT_EQ(deviceAt(*p, host, 192000), 0);
}

// With the service present, the bar number is the bar start divided by the bar's length in quarter
// notes. In 6/8 that length is 6 * 4 / 8 = 3, so a start of 21 is bar 7 and a start of 24 is bar
// 8, which wraps to device 0.
TEST(ElsewherePlugin, TourReadsBarsFromTheMusicalPosition)
{
    ServiceProperties services(true);
    FakeHost host;
    PluginPtr p(new ElsewherePlugin(&host));
    ASSERT_NE(p->musicalPositionService(), nullptr);
    p->prepare(48000, 2048);
    p->setParameter(1, 1.f);
    gNumerator = 6;
    gDenominator = 8; // bars of three quarter notes
    struct Case {
        double barStart;
        int device;
    };
    for (const Case& c : { Case { 0.0, 0 }, Case { 3.0, 1 }, Case { 6.0, 2 }, Case { 21.0, 7 }, Case { 24.0, 0 } }) {
        gBarStart = c.barStart;
        // The transport position stays at 0 for each case, so a plug-in that counted bars from the
        // transport would stay on device 0 and fail.
        EXPECT_EQ(deviceAt(*p, host, 0), c.device) << c.barStart;
    }
    // The globals are shared with other tests in this process, so they go back to 4/4 at bar 0.
    gNumerator = 4;
    gDenominator = 4;
    gBarStart = 0;
}

TEST(ElsewherePlugin, OfflineRenderLeavesTheTrackUntouched)
{
    ServiceProperties services(false);
    FakeHost host;
    PluginPtr p(new ElsewherePlugin(&host));
    ASSERT_NE(p->offlineRenderService(), nullptr);
    p->prepare(48000, 2048);
    // Settings that clearly change the sound when live: a device, a running tour and 9 dB of gain.
    // Untouched output can then be put down to the offline flag alone.
    p->setParameter(0, 0.f);
    p->setParameter(1, 3.f);
    p->setParameter(2, 9.f);
    const auto l = noise(4096, 1), r = noise(4096, 2);
    std::vector<float> ol = l, orr = r;
    float* io[2] = { ol.data(), orr.data() };
    gOffline = 1;
    for (int at = 0; at < 4096; at += 512) {
        float* block[2] = { ol.data() + at, orr.data() + at };
        // Jumps 512000 samples a block, more than five bars at this tempo, so the offline blocks
        // also cross many bar lines.
        host.transport.position = at * 1000.0;
        p->process(block, block, 512);
    }
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    // The buffers still equal the input here. Playing the same samples live has to change them,
    // which shows that the earlier match was no accident of the settings.
    gOffline = 0;
    p->process(io, io, 4096);
    EXPECT_NE(ol, l);
}

TEST(ElsewherePlugin, EditorSetterAndEditorLinks)
{
    FakeHost host;
    PluginPtr p(new ElsewherePlugin(&host));
    // 20 lies above the Output maximum, so the host must be told the limited value, 12, and told
    // it once.
    p->setParameterFromEditor(2, 20.f);
    ASSERT_EQ(host.touched.size(), 1u);
    EXPECT_EQ(host.touched[0], std::make_pair(2, 12.f));
    QWidget* e = p->createEditor(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(p->createEditor(nullptr), e);
    delete e; // the host deleted it
    EXPECT_EQ(p->editor(), nullptr);
    QWidget* e2 = p->createEditor(nullptr);
    // Makes the plug-in forget the widget without deleting it. The test still owns e2 and deletes
    // it itself two lines below.
    p->editorClosed();
    EXPECT_EQ(p->editor(), nullptr);
    delete e2;
    p->createEditor(nullptr); // left open: destroy deletes it
}

TEST(ElsewhereModule, ExportsAndRefusals)
{
    // RTLD_NOW resolves the module's symbols while loading, so a missing one fails here with a
    // message rather than at a later call.
    void* lib = dlopen(MVEW_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto abi = reinterpret_cast<MvpAbiVersionFn>(dlsym(lib, kExportAbiVersion));
    auto query = reinterpret_cast<MvpQueryDescriptorsFn>(dlsym(lib, kExportQueryDescriptors));
    auto boot = reinterpret_cast<MvpBootstrapFn>(dlsym(lib, kExportBootstrap));
    ASSERT_TRUE(abi && query && boot);
    EXPECT_EQ(abi(), 6);
    MvpDescriptor d {};
    EXPECT_EQ(query(&d, 1), 1);
    EXPECT_STREQ(d.id, "morvellan.devicecheck");
    FakeHost host;
    // A null host or a wrong tag is refused before the host is called at all, which the untouched
    // versionAsked counter confirms.
    EXPECT_EQ(boot(nullptr, "morvellan.devicecheck", kBootstrapTag), nullptr);
    EXPECT_EQ(boot(&host, "morvellan.devicecheck", 0), nullptr);
    EXPECT_EQ(host.versionAsked, 0);
    // The version must match the module's own 6. A newer host is refused as well.
    host.version = 7;
    EXPECT_EQ(boot(&host, "morvellan.devicecheck", kBootstrapTag), nullptr);
    host.version = 6;
    EXPECT_EQ(boot(&host, nullptr, kBootstrapTag), nullptr);
    EXPECT_EQ(boot(&host, "morvellan.tuner", kBootstrapTag), nullptr);
    IMorvellanPlugin* plugin = boot(&host, "morvellan.devicecheck", kBootstrapTag);
    ASSERT_NE(plugin, nullptr);
    plugin->prepare(44100, 2048);
    std::vector<float> l(256, 0.1f);
    // The second channel is null on both sides, so process has to cope with a mono track.
    float* in[2] = { l.data(), nullptr };
    float* out[2] = { l.data(), nullptr };
    plugin->process(in, out, 256);
    // The plug-in's code lives in the library, so it has to be destroyed before dlclose unloads
    // it.
    plugin->destroy();
    dlclose(lib);
}
