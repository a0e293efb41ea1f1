// The mixer on the real engine (render only) with real plug-ins: ZamComp as
// VST3, CLAP and VST2 and the dynamic equaliser, added, racked, grouped and
// ungrouped, give the channel records and rack configurations expected; a sine
// on track 0 reaches the master only through its send to track 1.
// The VST2 client first: its shared blocks name members "slots".
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/Engine.h"
#include "engine/clips/ArrangementClip.h"
#include "engine/mixer/ChannelRouting.h"
#include "engine/mixer/MixerState.h"
#include "engine/mixer/SideTables.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/TransportControl.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/HostServices.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/vst3/ReadyCopies.h"
#include "plugins/vst3/Vst3Host.h"
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

using namespace morvellan::plugins;

namespace {

constexpr int kRate = 48000;
const char* const kVst3 = "/usr/lib/vst3/ZamComp.vst3";
const char* const kClap = "/usr/lib/clap/ZamComp.clap";
const char* const kVst2 = "/usr/lib/vst/ZamComp-vst.so";

QString dynEqModule()
{
    return QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
}

PluginDescriptor entry(const QString& name, const QString& path)
{
    PluginDescriptor d;
    d.name = name;
    d.path = path;
    return d;
}

std::shared_ptr<const engine::ClipSampleData> sine(double seconds)
{
    auto data = std::make_shared<engine::ClipSampleData>();
    const int frames = int(seconds * kRate);
    data->samples.resize(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(std::lround(0.3 * 32767.0 * std::sin(2.0 * std::numbers::pi * 220.0 * i / kRate)));
        data->samples[std::size_t(i) * 2] = v;
        data->samples[std::size_t(i) * 2 + 1] = v;
    }
    return data;
}

double renderRms(double seconds)
{
    EXPECT_TRUE(engine::beginOfflineRender(0.0, seconds, 0.0, false));
    std::vector<float> chunk(2 * 4096);
    double sum = 0.0;
    std::size_t n = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        const int got = engine::renderOffline(chunk.data(), 4096);
        if (got < 1)
            break;
        for (int i = 0; i < 2 * got; ++i)
            sum += double(chunk[std::size_t(i)]) * chunk[std::size_t(i)];
        n += std::size_t(2 * got);
    }
    engine::finishOfflineRender();
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

struct Published {
    std::array<engine::MixerChannelRecord, engine::kMaxChannels> records {};
    std::array<engine::ChannelMask, engine::kMaxChannels> masks {};
    engine::EffectRackConfig racks[engine::kRackCount] {};
};

std::unique_ptr<Published> published()
{
    auto p = std::make_unique<Published>();
    std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
    engine::copyMixerStructure(p->records.data(), p->masks.data());
    engine::copyRackConfigs(p->racks);
    return p;
}

QList<int> chainOf(const engine::MixerChannelRecord& r)
{
    return QList<int>(r.insertIds, r.insertIds + r.insertCount);
}

QList<int> rackChain(const engine::EffectRackConfig& rack, int chain)
{
    return QList<int>(rack.chains[chain].ids, rack.chains[chain].ids + rack.chains[chain].count);
}

} // namespace

TEST(MixerRealEngine, FourKindsOfPlugInRackedAndRoutedThroughASend)
{
    for (const char* path : { kVst3, kClap, kVst2 })
        if (!QFileInfo::exists(QString::fromLatin1(path)))
            GTEST_SKIP() << "zam-plugins is not installed";
    if (!QFileInfo::exists(dynEqModule()))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    mvphost::publishHostServices(qApp);
    engine::setSampleRate(kRate);
    engine::setMasterVolume(1.0f);
    engine::setChannelCount(16);
    ClapHost::setSampleRate(kRate);
    ClapHost::setMaxBlockSize(512);
    InHousePluginHost::instance().setSampleRate(kRate);
    registerPluginBackends();
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);

    MixerView view(nullptr, 16);
    QStringList layouts;
    QList<std::int32_t> placed;
    QStringList statuses;
    view.insertLayoutHook = [&](int, const QList<MixerInsert>&, const QString& text, int) { layouts.append(text); };
    view.pluginPlacedHook = [&](int, std::int32_t id) { placed.append(id); };
    view.statusHook = [&](const QString& t) { statuses.append(t); };

    // ZamComp as VST3 by its class, as CLAP and as VST2, then the equaliser on the Mid chain of a rack.
    PluginDescriptor vst3 = entry(QStringLiteral("ZamComp"), QString::fromLatin1(kVst3));
    view.addCatalogEffect(0, vst3);
    const std::int32_t vst3Id = view.stripInserts(0).value(0).pluginId;
    ASSERT_GT(vst3Id, 0);
    std::uint8_t cls[16] = {};
    ASSERT_TRUE(vst3host::instanceClassId(vst3Id, cls));
    vst3.vst3ClassId = QStringLiteral("vst3:") + QString::fromLatin1(QByteArray(reinterpret_cast<char*>(cls), 16).toHex());
    EXPECT_EQ(vst3.vst3ClassId.size(), 37);
    const int byClass = instantiatePlugin(vst3, 2);
    ASSERT_GT(byClass, 0);
    std::uint8_t again[16] = {};
    ASSERT_TRUE(vst3host::instanceClassId(byClass, again));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(again), 16), QByteArray(reinterpret_cast<char*>(cls), 16));
    view.addLoadedInsert(2, byClass, QString(), QString::fromLatin1(kVst3));

    PluginDescriptor clap = entry(QStringLiteral("ZamComp CLAP"), QString::fromLatin1(kClap));
    clap.clapId = QStringLiteral("com.zamaudio.ZamComp");
    view.addCatalogEffect(0, clap);
    view.addCatalogEffect(0, entry(QStringLiteral("ZamComp VST2"), QString::fromLatin1(kVst2)));
    QList<std::int32_t> ids;
    for (const MixerInsert& s : view.stripInserts(0))
        ids.append(s.pluginId);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_GE(ids[1], 810000) << "a CLAP instance";
    EXPECT_TRUE(oophost::isVst2Instance(ids[2])) << ids[2];
    EXPECT_EQ(placed, ids);

    const int ms = view.addRack(0, 2, QString());
    ASSERT_EQ(ms, 3);
    PluginDescriptor eq;
    eq.name = QStringLiteral("Morvellan Dynamic EQ");
    eq.inHouseId = QStringLiteral("morvellan.dynamiceq");
    view.addToRackChain(0, ms, 0, eq);
    const std::shared_ptr<MixerRack> msRack = view.rackChainsAt(0, ms);
    ASSERT_EQ(msRack->chains[0].inserts.size(), 1);
    const std::int32_t eqId = msRack->chains[0].inserts[0].pluginId;
    EXPECT_GT(eqId, 0);
    ASSERT_TRUE(view.groupIntoRack(0, 1));

    auto p = published();
    EXPECT_EQ(chainOf(p->records[0]),
              QList<int>({ ids[0], engine::kRackIdBase + 1, ids[2], engine::kRackIdBase + 0 }));
    EXPECT_EQ(chainOf(p->records[2]), QList<int>({ byClass }));
    EXPECT_EQ(p->racks[0].mode, 2);
    EXPECT_EQ(rackChain(p->racks[0], 0), QList<int>({ eqId }));
    EXPECT_TRUE(rackChain(p->racks[0], 1).isEmpty());
    EXPECT_EQ(p->racks[1].mode, 0);
    EXPECT_EQ(p->racks[1].chainCount, 2);
    EXPECT_EQ(rackChain(p->racks[1], 0), QList<int>({ ids[1] }));

    // The grouped rack loses its empty chain and is taken apart again.
    view.rackChainsAt(0, 1)->chains.removeLast();
    ASSERT_TRUE(view.ungroupRack(0, 1));
    p = published();
    EXPECT_EQ(chainOf(p->records[0]), QList<int>({ ids[0], ids[1], ids[2], engine::kRackIdBase + 0 }));
    EXPECT_EQ(p->racks[1].enabled, 0) << "the rack's engine slot is free again";
    EXPECT_EQ(layouts, QStringList({ "Add Effect Rack", "Put in an Effect Rack", "Ungroup Effect Rack" }));
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join(QLatin1Char('|')).toStdString();

    // A sine on track 0 leaves only through its send to track 1.
    engine::clearArrangementClips();
    ASSERT_TRUE(engine::addAudioClip(0, 0.0, sine(1.5), 2, kRate, -1, {}, 1, 0));
    view.setStripSends(0, { SendState { 1, 1.0, false } }, false);
    p = published();
    ASSERT_EQ(p->records[0].sendCount, 1);
    EXPECT_EQ(p->records[0].sends[0].target, 1);
    EXPECT_EQ(p->records[0].mainOutput, 0);
    const double through = renderRms(1.0);
    EXPECT_GT(through, 0.02) << "the sine reaches the master through track 1";
    view.setStripSends(0, {}, false);
    const double cut = renderRms(1.0);
    EXPECT_LT(cut, through * 0.01) << "without the send nothing is heard";

    engine::clearArrangementClips();
    view.resetAllStrips();
    for (Vst2OopProcess* proc : vst2Processes())
        proc->shutdown();
    ClapHost::removeAllInstances();
    InHousePluginHost::instance().removeAllInstances();
    unregisterPluginBackends();
    vst3host::shutdownAll();
}
