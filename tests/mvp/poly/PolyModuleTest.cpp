// The shipped MorvPoly.mvp: its exports, loaded directly, and its sound,
// state and real-time behaviour through the in-house host.
#include "PolyTestHost.h"

#include "mvp/poly/FactorySounds.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "support/CountingNew.h"
#include "support/TestSandbox.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <vector>

using morvellan::plugins::InHousePluginHost;
using namespace morvellan::mvp;
using mpolytest::TestHost;
using testsupport::gAllocations;
using testsupport::gCounting;

namespace {

// Keeps the module mapped for as long as the object lives. Instances made through it must be
// destroyed first, since their code goes away with dlclose. RTLD_LOCAL keeps its symbols out of
// the lookup of other libraries.
struct Module {
    Module() { handle = ::dlopen(MPOLY_MODULE, RTLD_NOW | RTLD_LOCAL); }
    ~Module()
    {
        if (handle)
            ::dlclose(handle);
    }
    // Gives null for a name the module does not export, so callers check before calling. Fn has to
    // match the export's real signature; the cast cannot tell.
    template <typename Fn> Fn get(const char* name) const { return reinterpret_cast<Fn>(::dlsym(handle, name)); }
    void* handle = nullptr;
};

// Renders frames of one instance through the host in blocks of block.
std::vector<float> renderThroughHost(InHousePluginHost& host, morvellan::plugins::PluginId id, int frames, int block,
                                     std::vector<float>* right = nullptr)
{
    const auto count = std::size_t(frames);
    std::vector<float> l(count), r(count), silence(count);
    for (int at = 0; at < frames; at += block) {
        const int n = std::min(block, frames - at);
        // Positions count from 0 again in each call, so two renders of the same events see the
        // same timeline. The last block is cut to the frames that remain: 48000 in blocks of 512
        // ends with one of 384.
        host.setBlockPosition(std::uint64_t(at), std::uint32_t(n));
        float* in[2] = { silence.data(), silence.data() };
        float* out[2] = { l.data() + at, r.data() + at };
        EXPECT_TRUE(host.processInChain(id, in, out, nullptr, n, false));
    }
    if (right)
        *right = r;
    return l;
}

void setSound(InHousePluginHost& host, morvellan::plugins::PluginId id, int row)
{
    // Writes the whole parameter set, so nothing set earlier on the instance survives.
    const auto values = mpoly::factorySoundValues(row);
    for (int i = 0; i < mpoly::kParamCount; ++i)
        host.setParameter(id, i, values[std::size_t(i)]);
}

} // namespace

TEST(PolyModule, ExportsOnlyItsThreeEntryPoints)
{
    QProcess nm;
    // Lists the dynamic symbols the module itself defines. The name is the last column, and
    // sorting makes the order of nm's output irrelevant. One stray visible C++ symbol is enough to
    // fail the comparison.
    nm.start("nm", { "-D", "--defined-only", MPOLY_MODULE });
    ASSERT_TRUE(nm.waitForFinished(60000));
    QStringList names;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', -1);
    names.sort();
    EXPECT_EQ(names, (QStringList { "bootstrapMorvellanPlugin", "mvpAbiVersion", "mvpQueryDescriptors" }));

    Module m;
    ASSERT_NE(m.handle, nullptr) << ::dlerror();
    auto abi = m.get<MvpAbiVersionFn>(kExportAbiVersion);
    auto query = m.get<MvpQueryDescriptorsFn>(kExportQueryDescriptors);
    ASSERT_TRUE(abi && query);
    EXPECT_EQ(abi(), 6);
    EXPECT_EQ(query(nullptr, 0), 1);
    MvpDescriptor d;
    // A fill pattern shows whether the query writes at all. The return value is the number of
    // descriptors on offer, 1 even for a null buffer or a capacity of 0, so a caller can ask for
    // the count first.
    std::memset(&d, 0x33, sizeof d);
    EXPECT_EQ(query(&d, 0), 1);
    EXPECT_EQ(std::uint8_t(d.id[0]), 0x33); // capacity 0 fills nothing
    EXPECT_EQ(query(&d, 1), 1);
    EXPECT_STREQ(d.id, "morvellan.poly");
    EXPECT_STREQ(d.name, "MorvPoly");
    EXPECT_STREQ(d.vendor, "Morvellan");
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.fixedValue, 100);
    EXPECT_EQ(d.paramCount, 73);
}

TEST(PolyModule, BootstrapRefusesAnythingButItsOwnHostTagAndId)
{
    Module m;
    auto boot = m.get<MvpBootstrapFn>(kExportBootstrap);
    ASSERT_TRUE(boot);
    TestHost good, old;
    // One below the version the module reports, which must be enough for a refusal.
    old.version = 5;
    struct Case {
        const char* what;
        IMorvellanHost* host;
        const char* id;
        std::uint32_t tag;
        bool made;
    } cases[] = {
        { "null host", nullptr, "morvellan.poly", kBootstrapTag, false },
        { "wrong tag", &good, "morvellan.poly", fourCharTag("MVP2"), false },
        { "host ABI 5", &old, "morvellan.poly", kBootstrapTag, false },
        { "null id", &good, nullptr, kBootstrapTag, false },
        { "another id", &good, "morvellan.dynamiceq", kBootstrapTag, false },
        { "longer id", &good, "morvellan.polyx", kBootstrapTag, false },
        { "its own", &good, "morvellan.poly", kBootstrapTag, true },
    };
    // Each refused row differs from the accepted last one in a single argument. The longer id
    // catches a comparison that stops at the length of the module's own id.
    for (const Case& c : cases) {
        IMorvellanPlugin* p = boot(c.host, c.id, c.tag);
        EXPECT_EQ(p != nullptr, c.made) << c.what;
        if (p) {
            // Latency and state size are already valid before prepare. A null buffer asks getState
            // only for the size it needs.
            EXPECT_EQ(p->latency(), 10);
            EXPECT_EQ(p->getState(nullptr, 0), 600);
            p->destroy();
        }
    }
}

TEST(PolyModule, ProcessingAllocatesNothing)
{
    Module m;
    auto boot = m.get<MvpBootstrapFn>(kExportBootstrap);
    TestHost host;
    // The counting operator new sees the module's allocations (here: making an instance).
    gAllocations = 0;
    // Counting runs only around the call itself, because the test's own assertions may allocate. A
    // count above 0 here proves that the counter reaches into the module; without it the 0
    // expected below would prove nothing.
    gCounting = true;
    IMorvellanPlugin* p = boot(&host, "morvellan.poly", kBootstrapTag);
    gCounting = false;
    ASSERT_NE(p, nullptr);
    EXPECT_GT(gAllocations.load(), 0);

    // Comes before the counting, so buffers may be allocated here. 2048 is the largest block the
    // loop sends.
    p->prepare(48000.0, 2048);
    const auto values = mpoly::factorySoundValues(7); // eight-voice unison with chorus
    for (int i = 0; i < mpoly::kParamCount; ++i)
        p->setParameter(i, values[std::size_t(i)]);
    std::vector<float> l(2048), r(2048);
    float* out[2] = { l.data(), r.data() };
    float* mono[2] = { l.data(), nullptr };
    gAllocations = 0;
    gCounting = true;
    for (int block = 0; block < 60; ++block) {
        p->noteOn(40 + block % 30, 0.8f, block % 17);
        p->controlChange(1, block, 3);
        p->pitchBend(float(block % 5) * 0.3f, 5);
        // Some releases meet notes that have not started: block 0 releases 50, first played at
        // block 10. Later ones end real notes: block 21 releases 41, played at block 1.
        if (block % 3 == 0)
            p->noteOff(40 + (block + 10) % 30, 30);
        // The voice mode here and the arpeggiator at block 40 change while notes are held, so the
        // switches themselves are counted too.
        if (block == 20)
            p->setParameter(mpoly::VoiceMode, 0.f);
        if (block == 40)
            p->setParameter(mpoly::Arp, 1.f);
        // Lengths jump about between 1 and 2048: block 0 has 1 frame, block 1 has 390, block 6 has
        // 287. There is no input, and each seventh block has no right channel.
        p->process(nullptr, block % 7 == 0 ? mono : out, 1 + (block * 389) % 2048);
    }
    p->allNotesOff();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    p->destroy();
}

TEST(PolyModule, WarmPadThroughTheRenderProgramHasLevelAndNoOffset)
{
    if (QStandardPaths::findExecutable("sox").isEmpty())
        GTEST_SKIP() << "sox is not installed";
    const QString wav = QString::fromStdString(testsupport::sandboxDir()) + "/warm-pad.wav";
    QProcess render;
    render.start(MPOLY_RENDER, { "--preset", "Warm Pad", "--notes", "60,64,67", "--seconds", "4", "--rate", "48000", wav });
    ASSERT_TRUE(render.waitForFinished(120000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();

    QProcess sox;
    sox.start("sox", { wav, "-n", "stat" });
    ASSERT_TRUE(sox.waitForFinished(60000));
    // The stat effect writes its report to standard error, not to standard output.
    const QString report = QString::fromUtf8(sox.readAllStandardError());
    // The name is used as a regular expression, hence the escaped brackets, and its inner spaces
    // have to match the padding in sox's report. A field that is not found reads as 0, which would
    // pass the check of the mean, so the match is expected separately.
    const auto field = [&](const char* name) {
        const auto match = QRegularExpression(QString(name) + R"(:\s+(\S+))").match(report);
        EXPECT_TRUE(match.hasMatch()) << name << "\n" << report.toStdString();
        return match.captured(1).toDouble();
    };
    EXPECT_NEAR(field("Length \\(seconds\\)"), 4.0, 1e-6);
    EXPECT_GT(field("RMS     amplitude"), 0.01);
    // The mean of all samples is the constant offset, which the RMS alone would not tell from
    // sound.
    EXPECT_LT(std::fabs(field("Mean    amplitude")), 1e-4);
}

TEST(PolyModule, RendersRepeatExactlyAfterAResetAndFromARestoredState)
{
    InHousePluginHost& host = InHousePluginHost::instance();
    const auto a = host.createInstance("morvellan.poly", 0);
    const auto b = host.createInstance("morvellan.poly", 1);
    ASSERT_GT(a, 0) << host.loadReport();
    ASSERT_GT(b, 0);
    EXPECT_EQ(host.modulePath(a), MPOLY_MODULE);
    EXPECT_EQ(host.latency(a), 10);
    setSound(host, a, 20); // "Unison Lead": stereo, with drift and vibrato
    // Moves one value off the factory sound, so b can only match if the state carries edited
    // values and not just the choice of a sound.
    host.setParameter(a, mpoly::Cutoff, 0.55f);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(host.getState(a, state));
    ASSERT_EQ(state.size(), 600u);
    EXPECT_EQ(std::memcmp(state.data(), "MVPY", 4), 0);
    ASSERT_TRUE(host.setState(b, state));
    EXPECT_EQ(host.getParameter(b, mpoly::Cutoff), 0.55f);

    const auto play = [&](morvellan::plugins::PluginId id, std::vector<float>* right) {
        // Events are queued before the render that plays them, and the same ones for each call, so
        // two renders can differ only through the instance.
        host.queueNoteOn(id, 62, 100);
        host.queueNoteOn(id, 69, 90, 700);
        host.queueNoteOff(id, 62, 30000);
        return renderThroughHost(host, id, 48000, 512, right);
    };
    host.setSampleRate(48000.0); // prepares: back to rest
    std::vector<float> firstRight, againRight, restoredRight;
    const auto first = play(a, &firstRight);
    const auto restored = play(b, &restoredRight);
    // Brings a back to rest after its first render. b needed no such step, as it had not played
    // since the first call.
    host.setSampleRate(48000.0);
    const auto again = play(a, &againRight);
    EXPECT_EQ(first, again);
    EXPECT_EQ(firstRight, againRight);
    EXPECT_EQ(first, restored);
    EXPECT_EQ(firstRight, restoredRight);
    // With equal channels the comparisons of the right side would add nothing.
    EXPECT_NE(first, firstRight);
    double energy = 0;
    for (float v : first)
        energy += double(v) * v;
    // Guards against matching silence: over 48000 samples an energy of 1 is an RMS of about
    // 0.0046.
    EXPECT_GT(energy, 1.0);
    // The host is one shared instance, so anything left in it would still be there for later
    // tests.
    host.removeInstance(a);
    host.removeInstance(b);
}
