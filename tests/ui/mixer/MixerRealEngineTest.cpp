// The mixer on the real engine (render only) with real plug-ins: ZamComp as
// VST3, CLAP and VST2 and the dynamic equaliser, added, racked, grouped and
// ungrouped, give the channel records and rack configurations expected; a sine
// on track 0 reaches the master only through its send to track 1.
// The VST2 client first: its shared blocks name members "slots".
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/Engine.h"
#include "engine/clips/ArrangementClip.h"
#include "engine/instances/PluginInstances.h"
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
#include "ui/mainwindow/tracks/MixerHooks.h"
#include "ui/mixer/InsertCardWidget.h"
#include "ui/mixer/InsertWalks.h"
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

using namespace morvellan::plugins;

namespace {

// The sine's samples, the engine and the CLAP and in-house hosts are given this same rate, so
// sample counts and seconds agree: one second is 48000 frames.
constexpr int kRate = 48000;
const char* const kVst3 = "/usr/lib/vst3/ZamComp.vst3";
const char* const kClap = "/usr/lib/clap/ZamComp.clap";
const char* const kVst2 = "/usr/lib/vst/ZamComp-vst.so";

// The path serves as an existence check before a test starts. The equaliser itself is loaded
// through its in-house id, not through this path.
QString dynEqModule()
{
    return QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
}

// Fills in name and path alone. A caller that needs a class, a CLAP id, an in-house id or a kind
// sets it on the result before loading.
PluginDescriptor entry(const QString& name, const QString& path)
{
    PluginDescriptor d;
    d.name = name;
    d.path = path;
    return d;
}

// Builds a 220 Hz tone as interleaved 16-bit stereo with the same value left and right. sine(1.5)
// makes 72000 frames, so 144000 samples.
std::shared_ptr<const engine::ClipSampleData> sine(double seconds)
{
    auto data = std::make_shared<engine::ClipSampleData>();
    const int frames = int(seconds * kRate);
    data->samples.resize(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // The peak is 0.3 * 32767, rounded to 9830, which reads back as about 0.3 of full scale.
        // The meter test compares its peaks with that figure, so a change here changes what it
        // expects.
        const auto v = std::int16_t(std::lround(0.3 * 32767.0 * std::sin(2.0 * std::numbers::pi * 220.0 * i / kRate)));
        data->samples[std::size_t(i) * 2] = v;
        data->samples[std::size_t(i) * 2 + 1] = v;
    }
    return data;
}

// Renders from the start of the arrangement and returns the root mean square over both channels
// together. The unprocessed sine would give about 0.3 / sqrt(2), or 0.21, which is the scale for
// the thresholds in the tests. The render is finished before returning, so calls can follow one
// another.
double renderRms(double seconds)
{
    EXPECT_TRUE(engine::beginOfflineRender(0.0, seconds, 0.0, false));
    std::vector<float> chunk(2 * 4096);
    double sum = 0.0;
    std::size_t n = 0;
    // The guard bounds the loop should the renderer keep delivering frames. 1000 blocks of 4096
    // frames are about 85 seconds, far above the single second asked for here, which takes about
    // 12 full blocks.
    for (int guard = 0; guard < 1000; ++guard) {
        const int got = engine::renderOffline(chunk.data(), 4096);
        if (got < 1)
            break;
        // A block may be shorter than 4096 frames, so the sum runs over the frames delivered, two
        // samples to a frame, and never over leftovers of the block before.
        for (int i = 0; i < 2 * got; ++i)
            sum += double(chunk[std::size_t(i)]) * chunk[std::size_t(i)];
        n += std::size_t(2 * got);
    }
    engine::finishOfflineRender();
    // A render that delivers no frames counts as silence instead of dividing by zero.
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// A copy of the engine's mixer state at one moment. It does not follow later edits, so the tests
// take a new one after a change.
struct Published {
    std::array<engine::MixerChannelRecord, engine::kMaxChannels> records {};
    std::array<engine::ChannelMask, engine::kMaxChannels> masks {};
    engine::EffectRackConfig racks[engine::kRackCount] {};
};

// The lock is held across both copies, so channel records and rack configurations belong to the
// same state and a rack id in a chain can be matched with its rack.
std::unique_ptr<Published> published()
{
    auto p = std::make_unique<Published>();
    std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
    engine::copyMixerStructure(p->records.data(), p->masks.data());
    engine::copyRackConfigs(p->racks);
    return p;
}

// The record's id array has a fixed size and insertCount says how much of it is in use. A rack
// takes one entry, kRackIdBase plus its engine slot; its members are listed in the rack
// configuration instead.
QList<int> chainOf(const engine::MixerChannelRecord& r)
{
    return QList<int>(r.insertIds, r.insertIds + r.insertCount);
}

QList<int> rackChain(const engine::EffectRackConfig& rack, int chain)
{
    return QList<int>(rack.chains[chain].ids, rack.chains[chain].ids + rack.chains[chain].count);
}

// Every host's instances gone, so the next test starts from an empty engine.
void unloadAllPlugins()
{
    // VST2 plug-ins are reached through process objects, so these are shut down one by one. The
    // other hosts drop their instances with a single call each.
    for (Vst2OopProcess* proc : vst2Processes())
        proc->shutdown();
    ClapHost::removeAllInstances();
    InHousePluginHost::instance().removeAllInstances();
    unregisterPluginBackends();
    vst3host::shutdownAll();
}

} // namespace

TEST(MixerRealEngine, FourKindsOfPlugInRackedAndRoutedThroughASend)
{
    // The skips come before the engine or a host is touched, so a skipped test has nothing to put
    // back.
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
    // These three hooks record what the view reports: the text of a layout edit, the id of a
    // placed plug-in and status messages. The lists are compared below, so an edit reported twice
    // or not at all shows up.
    view.insertLayoutHook = [&](int, const QList<MixerInsert>&, const QString& text, int) { layouts.append(text); };
    view.pluginPlacedHook = [&](int, std::int32_t id) { placed.append(id); };
    view.statusHook = [&](const QString& t) { statuses.append(t); };

    // ZamComp as VST3 by its class, as CLAP and as VST2, then the equaliser on the Mid chain of a rack.
    PluginDescriptor vst3 = entry(QStringLiteral("ZamComp"), QString::fromLatin1(kVst3));
    view.addCatalogEffect(0, vst3);
    // QList::value gives a default insert when the strip is empty, so a failed load ends at the
    // assertion below and not in an access out of range.
    const std::int32_t vst3Id = view.stripInserts(0).value(0).pluginId;
    ASSERT_GT(vst3Id, 0);
    std::uint8_t cls[16] = {};
    // The class id is read from the running instance and then used to load the same plug-in once
    // more by class, so the test needs no class id written into it.
    ASSERT_TRUE(vst3host::instanceClassId(vst3Id, cls));
    vst3.vst3ClassId = QStringLiteral("vst3:") + QString::fromLatin1(QByteArray(reinterpret_cast<char*>(cls), 16).toHex());
    // 16 bytes make 32 hex digits; with the five characters of "vst3:" that is 37.
    EXPECT_EQ(vst3.vst3ClassId.size(), 37);
    const int byClass = instantiatePlugin(vst3, 2);
    ASSERT_GT(byClass, 0);
    std::uint8_t again[16] = {};
    ASSERT_TRUE(vst3host::instanceClassId(byClass, again));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(again), 16), QByteArray(reinterpret_cast<char*>(cls), 16));
    // An instance that already runs is put on strip 2. It does not go through the catalogue, and
    // the placed list checked below holds strip 0's three ids alone.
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
    // Ids are compared in chain order, so this checks both that each load was reported once and
    // that the inserts stand in the order they were added.
    EXPECT_EQ(placed, ids);

    // The strip holds three inserts, so the new rack lands at index 3. Its mode, 2, is what the
    // engine's rack configuration must show later.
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
    // The CLAP insert at index 1 is replaced by a rack that holds it. Engine slot 0 belongs to the
    // rack added before, so the new one gets slot 1.
    ASSERT_TRUE(view.groupIntoRack(0, 1));

    auto p = published();
    // A rack's engine slot follows the order in which slots were handed out, not its place in the
    // chain: the rack at index 1 has slot 1 and the one at index 3 has slot 0.
    EXPECT_EQ(chainOf(p->records[0]),
              QList<int>({ ids[0], engine::kRackIdBase + 1, ids[2], engine::kRackIdBase + 0 }));
    EXPECT_EQ(chainOf(p->records[2]), QList<int>({ byClass }));
    EXPECT_EQ(p->racks[0].mode, 2);
    EXPECT_EQ(rackChain(p->racks[0], 0), QList<int>({ eqId }));
    EXPECT_TRUE(rackChain(p->racks[0], 1).isEmpty());
    EXPECT_EQ(p->racks[1].mode, 0);
    // Grouping gives two chains: the first takes the CLAP insert and the second starts empty.
    EXPECT_EQ(p->racks[1].chainCount, 2);
    EXPECT_EQ(rackChain(p->racks[1], 0), QList<int>({ ids[1] }));

    // The grouped rack loses its empty chain and is taken apart again.
    view.rackChainsAt(0, 1)->chains.removeLast();
    // The chain was removed straight from the rack the view shares out. Ungrouping then puts the
    // member back at the rack's old index and publishes the result, with no separate call from the
    // test.
    ASSERT_TRUE(view.ungroupRack(0, 1));
    p = published();
    EXPECT_EQ(chainOf(p->records[0]), QList<int>({ ids[0], ids[1], ids[2], engine::kRackIdBase + 0 }));
    EXPECT_EQ(p->racks[1].enabled, 0) << "the rack's engine slot is free again";
    // Only the three rack edits are reported by text. Adding effects to the strip or to a rack
    // chain leaves no entry here.
    EXPECT_EQ(layouts, QStringList({ "Add Effect Rack", "Put in an Effect Rack", "Ungroup Effect Rack" }));
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join(QLatin1Char('|')).toStdString();

    // A sine on track 0 leaves only through its send to track 1.
    engine::clearArrangementClips();
    // The clip lasts 1.5 seconds and the renders one second, so its end does not fall inside the
    // measurement and lower the level.
    ASSERT_TRUE(engine::addAudioClip(0, 0.0, sine(1.5), 2, kRate, -1, {}, 1, 0));
    // The last argument turns the main output off. With it off, track 0 can be heard only where
    // its sends lead, which is what makes the two renders below comparable.
    view.setStripSends(0, { SendState { 1, 1.0, false } }, false);
    p = published();
    ASSERT_EQ(p->records[0].sendCount, 1);
    EXPECT_EQ(p->records[0].sends[0].target, 1);
    EXPECT_EQ(p->records[0].mainOutput, 0);
    const double through = renderRms(1.0);
    // The sine passes strip 0's effects first, so the bound is far below its plain level of about
    // 0.21 and leaves room for what they do to it.
    EXPECT_GT(through, 0.02) << "the sine reaches the master through track 1";
    view.setStripSends(0, {}, false);
    const double cut = renderRms(1.0);
    // The second level is judged against the first: at a through level of 0.2, the cut one must
    // stay below 0.002.
    EXPECT_LT(cut, through * 0.01) << "without the send nothing is heard";

    // Clips and plug-in instances live in the engine and the hosts, not in the view, so they would
    // otherwise outlast this test.
    engine::clearArrangementClips();
    view.resetAllStrips();
    unloadAllPlugins();
}

TEST(MixerRealEngine, InspectorEditsOnRealInstancesAreUndoStepsThatPutTheEngineBack)
{
    const char* const kars = "/usr/lib/vst/Kars-vst.so";
    for (const char* path : { kVst3, kClap, kars })
        if (!QFileInfo::exists(QString::fromLatin1(path)))
            GTEST_SKIP() << path << " is not installed";
    mvphost::publishHostServices(qApp);
    engine::setSampleRate(kRate);
    engine::setChannelCount(16);
    ClapHost::setSampleRate(kRate);
    ClapHost::setMaxBlockSize(512);
    registerPluginBackends();
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);

    MixerView view(nullptr, 4);
    QUndoStack stack;
    // From here on, edits the hooks cover go to the stack. The counts below rely on it being empty
    // at this point.
    installMixerUndoHooks(&view, &stack, {});
    QStringList statuses;
    view.statusHook = [&](const QString& t) { statuses.append(t); };
    QHash<std::int32_t, bool> engineBypass;
    // This replaces the view's call to the engine, so the test sees which ids were switched and to
    // what, while the plug-ins themselves are left as they are.
    view.bypassInEngine = [&](std::int32_t id, bool on) { engineBypass[id] = on; };

    // Kars plays track 0; a load that fails keeps it and says so.
    PluginDescriptor synth = entry(QStringLiteral("Kars"), QString::fromLatin1(kars));
    synth.kind = 0;
    view.loadStripInstrument(0, synth);
    const std::int32_t karsId = view.strips[0].pluginId;
    ASSERT_GT(karsId, 0) << statuses.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(view.strips[0].kind, 2);
    EXPECT_TRUE(engine::pluginExists(karsId));
    // The file does not exist, so the load must fail. Both the strip's id and the running instance
    // are checked, because keeping the id of an instance already removed would pass the first
    // check alone.
    view.loadStripInstrument(0, entry(QStringLiteral("Broken"), QStringLiteral("/nonexistent/Broken-vst.so")));
    EXPECT_EQ(view.strips[0].pluginId, karsId) << "the working instrument stays";
    EXPECT_TRUE(engine::pluginExists(karsId));
    // One message in total: the successful load before it said nothing.
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses[0].startsWith(QStringLiteral("Broken could not be loaded")));

    // Track 1: ZamComp as VST3, CLAP and VST2, and a rack of two more.
    PluginDescriptor vst3 = entry(QStringLiteral("ZamComp"), QString::fromLatin1(kVst3));
    PluginDescriptor clap = entry(QStringLiteral("ZamComp CLAP"), QString::fromLatin1(kClap));
    clap.clapId = QStringLiteral("com.zamaudio.ZamComp");
    view.addCatalogEffect(1, vst3);
    view.addCatalogEffect(1, clap);
    view.addCatalogEffect(1, entry(QStringLiteral("ZamComp VST2"), QString::fromLatin1(kVst2)));
    ASSERT_EQ(view.addRack(1, 0, QString()), 3);
    view.addToRackChain(1, 3, 0, vst3);
    view.addToRackChain(1, 3, 1, clap);
    const QList<MixerInsert> chain = view.stripInserts(1);
    ASSERT_EQ(chain.size(), 4);
    const std::int32_t a = chain[0].pluginId, b = chain[1].pluginId, c = chain[2].pluginId;
    // The members' ids are taken through value(0), so an empty chain yields a default insert and
    // stops at the check below. Both chains exist as soon as the rack is added.
    const std::int32_t m0 = chain[3].rack->chains[0].inserts.value(0).pluginId;
    const std::int32_t m1 = chain[3].rack->chains[1].inserts.value(0).pluginId;
    for (const std::int32_t id : { a, b, c, m0, m1 })
        ASSERT_GT(id, 0);
    // The entry is worked out from the slot the rack was given, so the expected chains below do
    // not depend on which slot that is.
    const int rackEntry = engine::kRackIdBase + chain[3].rack->engineRackId;
    EXPECT_EQ(chainOf(published()->records[1]), QList<int>({ a, b, c, rackEntry }));
    // Loading the instrument and adding effects to the strip or the rack leave no step, so the
    // later counts start from 1.
    EXPECT_EQ(stack.count(), 1) << "adding the rack is one step";

    // The inspector: cards, a scripted drag of the first card below the third.
    view.resize(1600, 900);
    view.show();
    view.selectStrip(1);
    // The drag needs the cards' real positions on screen. Nested layouts can settle over several
    // passes, so posted layout requests and events are worked through a few times before
    // measuring.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    // A reference to the inspector's own list: the signals emitted after the drag go to the cards
    // it holds by then, not to those from before the move.
    QList<QPointer<InsertCardWidget>>& cards = view.inspector.cards;
    ASSERT_EQ(cards.size(), 4);
    QWidget* grip = cards[0]->grip;
    // The drop point lies halfway between the middles of the third card and the rack's card, past
    // the one and short of the other. The first insert therefore ends up third: a, b, c, rack
    // becomes b, c, a, rack.
    const int target = (cards[2]->mapToGlobal(QPoint(0, cards[2]->height() / 2)).y() +
                        cards[3]->mapToGlobal(QPoint(0, cards[3]->height() / 2)).y()) / 2;
    const QPoint from = grip->rect().center();
    // Converts the drop height into the grip's own coordinates. With the press at local 10 and
    // global 100 and a target of 400, the local height is 10 + 400 - 100 = 310.
    const QPoint to(from.x(), from.y() + target - grip->mapToGlobal(from).y());
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, from);
    // The event carries the left button as held. Without it the move would look like plain
    // hovering and not like a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), grip->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, to);
    QCoreApplication::processEvents();
    EXPECT_EQ(chainOf(published()->records[1]), QList<int>({ b, c, a, rackEntry }));

    // Rename, and the head's counts with a plain slot and the rack bypassed.
    view.renameSheetHook = [](QDialog* sheet, QLineEdit* edit) {
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Rename Insert"));
        edit->setText(QStringLiteral("  Bus Comp "));
        // Accepting is put off to the event loop so that the hook returns first. The sheet is also
        // the timer's context, so the call is dropped if the sheet is gone by then.
        QTimer::singleShot(0, sheet, [sheet] { sheet->accept(); });
    };
    emit cards[1]->renameRequested();
    // After the drag, index 1 holds c. The spaces typed around the name are trimmed.
    EXPECT_EQ(view.stripInserts(1)[1].name, QStringLiteral("Bus Comp"));
    view.rackChainsAt(1, 3)->chains[0].inserts[0].bypassed = true; // the member's own flag
    emit cards[0]->bypassToggled(true);
    emit cards[3]->bypassToggled(true);
    // The three plain inserts and the rack's two members make 5; the rack itself is not counted.
    // Off are b, m0 and m1, and m0 counts once although both its own flag and the rack's apply.
    EXPECT_EQ(view.inspector.countNumber->text(), QStringLiteral("5"));
    EXPECT_EQ(view.inspector.countNoun->text(), QStringLiteral("effects"));
    EXPECT_EQ(view.inspector.countBypassed->text(), QStringLiteral("3 off"));
    EXPECT_TRUE(engineBypass.value(m0));
    EXPECT_TRUE(engineBypass.value(m1));
    // Switching the rack back on must not switch on a member that is bypassed by itself. That
    // leaves b and m0, hence "2 off".
    emit cards[3]->bypassToggled(false);
    EXPECT_TRUE(engineBypass.value(m0)) << "its own flag comes back";
    EXPECT_FALSE(engineBypass.value(m1));
    EXPECT_EQ(view.inspector.countBypassed->text(), QStringLiteral("2 off"));

    // Chain edits: each one step; undo and redo put the engine's chain back.
    ASSERT_TRUE(view.groupIntoRack(1, 0));
    // The count goes from 1 to 2, so the drag, the rename and the bypass toggles in between left
    // no step of their own.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.text(1), QStringLiteral("Put in an Effect Rack"));
    const QList<int> grouped = chainOf(published()->records[1]);
    // The new rack takes b's place, so the chain keeps its length and b is now found inside the
    // rack.
    EXPECT_EQ(grouped.size(), 4);
    EXPECT_FALSE(grouped.contains(b));
    stack.undo();
    EXPECT_EQ(chainOf(published()->records[1]), QList<int>({ b, c, a, rackEntry }));
    stack.redo();
    // Length and the absence of b are checked here, not the exact list, so the test does not fix
    // which engine slot the rack gets on redo.
    EXPECT_EQ(chainOf(published()->records[1]).size(), 4);
    EXPECT_FALSE(chainOf(published()->records[1]).contains(b));
    stack.undo();

    // An undo keeps every instance that still runs, whatever its back end, and drops one that was unloaded.
    const QList<MixerInsert> saved = copyInsertsDeep(view.stripInserts(1));
    // The instance is removed in the engine while the strip and the saved layout still name it.
    // Applying that layout then has to sort out which ids still run.
    engine::removePlugin(c);
    view.applyInsertLayout(1, saved);
    QList<std::int32_t> kept;
    // A rack has no instance id to compare, so -1 stands for it.
    for (const MixerInsert& s : view.stripInserts(1))
        kept.append(s.rack ? -1 : s.pluginId);
    // The engine is asked whether c still exists, and the expected chain follows its answer: four
    // entries with c, three without.
    if (engine::pluginExists(c))
        EXPECT_EQ(kept, QList<std::int32_t>({ b, c, a, -1 }));
    else
        EXPECT_EQ(kept, QList<std::int32_t>({ b, a, -1 })) << "the unloaded VST2 instance is dropped";
    // The rack is last in either case, at index 3 or 2. Its member is looked up too, because the
    // check for running instances also has to get racks right.
    EXPECT_EQ(view.rackChainsAt(1, kept.size() - 1)->chains[1].inserts.value(0).pluginId, m1) << "a CLAP member stays";

    view.hide();
    view.resetAllStrips();
    unloadAllPlugins();
}

TEST(MixerRealEngine, MetersTakeTheEnginesPeaksOfAnOfflineRender)
{
    engine::setSampleRate(kRate);
    engine::setMasterVolume(1.0f);
    engine::setChannelCount(16);
    MixerView view(nullptr, 4);
    // Publishes the view's empty strips, so routes left in the engine by another test do not
    // affect the levels.
    view.syncEngineRouting();
    engine::clearArrangementClips();
    ASSERT_TRUE(engine::addAudioClip(2, 0.0, sine(1.0), 2, kRate, -1, {}, 1, 0));
    view.meterState.advance(0.0); // whatever was held before
    renderRms(0.5);
    // The tick is called directly, so the reading happens right after the render and does not wait
    // for a timer.
    view.onMeterTick();
    // A reference, so the values read after the next advance are the new ones. That is why the old
    // peak is copied before it.
    const MixerMeterState& m = view.meterState;
    EXPECT_NEAR(m.peakL[2], 0.3f, 0.03f) << "the sine's peak on its track";
    EXPECT_NEAR(m.peakR[2], 0.3f, 0.03f);
    // On the first reading the hold equals the peak. Track 1 has no clip and reads exactly zero.
    EXPECT_EQ(m.holdL[2], m.peakL[2]);
    EXPECT_EQ(m.peakL[1], 0.0f);
    EXPECT_GT(m.masterPeakL, 0.1f);
    EXPECT_EQ(m.clip[2], 0);
    // The peaks were taken: the next step sees silence and falls.
    const float peak = m.peakL[2];
    // A step of 0.1 with no new peaks lowers the level but leaves the hold where it was, so the
    // two, equal until now, come apart.
    view.meterState.advance(0.1);
    EXPECT_LT(m.peakL[2], peak);
    EXPECT_EQ(m.holdL[2], peak) << "the hold waits";
    engine::clearArrangementClips();
}

TEST(MixerRealEngine, ABypassedInsertIsSwitchedOffInTheEngineAndBackOnWithItsOwnFlag)
{
    if (!QFileInfo::exists(dynEqModule()))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    mvphost::publishHostServices(qApp);
    engine::setSampleRate(kRate);
    engine::setMasterVolume(1.0f);
    engine::setChannelCount(16);
    InHousePluginHost::instance().setSampleRate(kRate);
    registerPluginBackends();

    // The view's own bypass call reaches the engine (nothing replaces it here).
    MixerView view(nullptr, 4);
    PluginDescriptor eq;
    eq.name = QStringLiteral("Morvellan Dynamic EQ");
    eq.inHouseId = QStringLiteral("morvellan.dynamiceq");
    view.addCatalogEffect(0, eq);
    const std::int32_t eqId = view.stripInserts(0).value(0).pluginId;
    // Checks the id range an in-house instance is expected in; the CLAP instance in the first test
    // is checked against 810000.
    ASSERT_GE(eqId, 900000);
    // With zero gain the insert is silent while it works, so whether it is bypassed can be heard.
    // An equaliser left at its start values might sound much the same either way.
    engine::setPluginGain(eqId, 0.0f); // the insert silences what passes through it
    engine::clearArrangementClips();
    ASSERT_TRUE(engine::addAudioClip(0, 0.0, sine(1.5), 2, kRate, -1, {}, 1, 0));
    view.syncEngineRouting();

    const double silenced = renderRms(1.0);
    // Each switch is followed by a new render, so the check is on the sound that results and not
    // just on the flag in the strip.
    view.setInsertBypassed(0, 0, true);
    const double bypassed = renderRms(1.0);
    EXPECT_GT(bypassed, 0.02) << "a bypassed insert lets the sine through";
    EXPECT_LT(silenced, bypassed * 0.01);
    view.setInsertBypassed(0, 0, false);
    EXPECT_LT(renderRms(1.0), bypassed * 0.01) << "switched on again";

    // The insert walk without a call of its own goes to the engine: forced off, then its own flag.
    applyInsertBypass(view.stripInserts(0), true);
    // The walk forces the bypass although the slot's own flag is off. Passing false afterwards
    // goes back to that flag, so the insert silences the sine once more.
    EXPECT_GT(renderRms(1.0), 0.02);
    applyInsertBypass(view.stripInserts(0), false);
    EXPECT_LT(renderRms(1.0), bypassed * 0.01);

    engine::clearArrangementClips();
    view.resetAllStrips();
    unloadAllPlugins();
}
