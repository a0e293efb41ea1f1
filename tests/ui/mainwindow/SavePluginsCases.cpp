// Saving a project with real plug-ins: MorvPoly, two ZamComps (VST3 in process)
// and an LSP compressor (VST2 in its host program) inside an effect rack are
// saved with their sound and places and come back so in a fresh window, and
// the autosave and the kept version carry the same records; a plug-in that did
// not load or is still loading is saved as it was opened; the next project
// starts without the last one's plug-ins.

// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/PluginBackendsShutdown.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginInstances.h"
#include "model/ProjectState.h"
#include "model/SessionFolder.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/KeptVersions.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using morvellan::plugins::InHousePluginHost;

namespace {

constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kLspCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

QString polyPath()
{
    return QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvPoly.mvp");
}

PluginDescriptor entry(const QString& name, const QString& path, const QString& inHouseId = {})
{
    PluginDescriptor d;
    d.name = name;
    d.path = path;
    d.inHouseId = inHouseId;
    return d;
}

/** The instance's parameter of that name; a VST2 host program's list comes once its plug-in is up. */
std::optional<MainWindow::PluginParameter> parameterNamed(MainWindow& w, std::int32_t id, const QString& name)
{
    QElapsedTimer clock;
    clock.start();
    do {
        for (const MainWindow::PluginParameter& p : w.pluginParameterList(id))
            if (p.name == name)
                return p;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (clock.elapsed() < 20000);
    return std::nullopt;
}

/** Runs blocks of quiet sound through the instance, so that its processor takes the edits. */
void runBlocks(std::int32_t id)
{
    constexpr int kFrames = 256;
    std::vector<float> l(kFrames, 0.01f), r(kFrames, 0.01f), ol(kFrames), orr(kFrames);
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    const engine::PluginBackend* b = engine::backendFor(id);
    for (int i = 0; b && b->process && i < 8; ++i) {
        b->process(b->user, id, in, out, kFrames, i == 0, nullptr, nullptr);
        engine::countProcessedBlock();
    }
}

/** Moves the parameter as an automation lane or a control surface would, normalised. */
void turn(MainWindow& w, std::int32_t id, const QString& name, double normalised)
{
    const std::optional<MainWindow::PluginParameter> p = parameterNamed(w, id, name);
    ASSERT_TRUE(p) << name.toStdString();
    ASSERT_TRUE(engine::setPluginParamNormalized(id, std::int32_t(p->id), normalised)) << name.toStdString();
    runBlocks(id);
}

/** The normalised value of an instance in this process. */
double valueOf(MainWindow& w, std::int32_t id, const QString& name)
{
    const std::optional<MainWindow::PluginParameter> p = parameterNamed(w, id, name);
    double v = std::nan("");
    if (!p || !engine::pluginParamNormalized(id, std::int32_t(p->id), &v))
        return std::nan("");
    return v;
}

/** The state the instance gives now (the VST2 host program saves afresh). */
QByteArray soundOf(MainWindow& w, std::int32_t id)
{
    QList<morvellan::PluginState> records;
    w.pluginController()->captureAllPluginStates(records);
    for (const morvellan::PluginState& p : records)
        if (p.refId == id)
            return p.stateChunk;
    return {};
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

morvellan::ProjectState stateOf(const QByteArray& bytes)
{
    bool ok = false;
    morvellan::ProjectState s = morvellan::readProjectDocument(bytes, &ok);
    EXPECT_TRUE(ok);
    return s;
}

/** What a record says about its plug-in, its place and its sound. */
QString described(const morvellan::PluginState& p)
{
    return QStringLiteral("%1 %2 %3 ch%4 slot%5 rack%6.%7 %8")
        .arg(QFileInfo(p.path).fileName(), p.stockUid, p.role)
        .arg(p.mixerChannel)
        .arg(p.slotIndex)
        .arg(p.rackChain)
        .arg(p.rackSlot)
        .arg(QString::fromLatin1(QCryptographicHash::hash(p.stateChunk, QCryptographicHash::Md5).toHex()));
}

std::string describedAll(const QList<morvellan::PluginState>& plugins)
{
    QStringList out;
    for (const morvellan::PluginState& p : plugins)
        out << described(p);
    out.sort();
    return out.join(QLatin1Char('\n')).toStdString();
}

const morvellan::PluginState* recordAt(const morvellan::ProjectState& s, int channel, int slot, int chain = -1)
{
    for (const morvellan::PluginState& p : s.plugins)
        if (p.mixerChannel == channel && p.slotIndex == slot && p.rackChain == chain)
            return &p;
    return nullptr;
}

class SavedPlugins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kZamComp) || !QFileInfo::exists(kLspCompressor) || !QFileInfo::exists(polyPath()))
            GTEST_SKIP() << "zam-plugins, lsp-plugins or the built MorvPoly missing";
        ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
        engine::setSampleRate(48000);
        InHousePluginHost::instance().setSampleRate(48000.0);
        morvellan::plugins::registerPluginBackends();
    }
    void TearDown() override { testsupport::shutdownPluginBackends(); }
};

} // namespace

TEST_F(SavedPlugins, AProjectReopensWithEveryPluginItsSoundItsSlotAndItsRack)
{
    QString file;
    QByteArray saved;
    QByteArray autosaved;
    QByteArray lspSound;
    QList<std::int32_t> firstIds;
    {
        MainWindow w;
        w.headless = true;
        w.askNameSheet = [](const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("Night Drive"));
        };
        MixerView* mixer = w.mixerViewWidget;
        ASSERT_TRUE(mixer);
        // MorvPoly plays track 1; track 2 runs ZamComp, a rack holding the LSP compressor, ZamComp.
        const int poly =
            instantiatePlugin(entry(QStringLiteral("MorvPoly"), polyPath(), QStringLiteral("morvellan.poly")), 0);
        ASSERT_GT(poly, 0);
        mixer->assignInstrument(0, poly, QStringLiteral("MorvPoly"), false);
        const int first = mixer->addInsert(1, entry(QStringLiteral("ZamComp"), QString::fromUtf8(kZamComp)));
        ASSERT_EQ(mixer->addRack(1, 0, QStringLiteral("Glue")), 1);
        mixer->addToRackChain(1, 1, 1, entry(QStringLiteral("Compressor"), QString::fromUtf8(kLspCompressor)));
        const int second = mixer->addInsert(1, entry(QStringLiteral("ZamComp"), QString::fromUtf8(kZamComp)));
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        ASSERT_EQ(mixer->rackChainsAt(1, 1)->chains[1].inserts.size(), 1);
        const std::int32_t lsp = mixer->rackChainsAt(1, 1)->chains[1].inserts[0].pluginId;
        ASSERT_GT(lsp, 0);
        firstIds = { poly, first, second, lsp };

        // The sound as the musician left it: ZamComp's Threshold -18 dB (of -60..0) and Ratio
        // 7.8 (of 1..20) on the first, Threshold -30 dB on the second; MorvPoly's Cutoff and
        // the LSP compressor's ratio ("cr") moved off their defaults.
        constexpr double kThreshold18 = 42.0 / 60.0, kRatio78 = 6.8 / 19.0, kThreshold30 = 30.0 / 60.0;
        turn(w, first, QStringLiteral("Threshold"), kThreshold18);
        turn(w, first, QStringLiteral("Ratio"), kRatio78);
        turn(w, second, QStringLiteral("Threshold"), kThreshold30);
        turn(w, poly, QStringLiteral("Cutoff"), 0.3);
        ASSERT_TRUE(parameterNamed(w, lsp, QStringLiteral("cr"))) << "the host program has the plug-in up";
        const QByteArray lspBefore = soundOf(w, lsp);
        turn(w, lsp, QStringLiteral("cr"), 0.6);
        ASSERT_NEAR(valueOf(w, first, QStringLiteral("Threshold")), kThreshold18, 1e-3);
        lspSound = soundOf(w, lsp);
        ASSERT_FALSE(lspBefore.isEmpty());
        ASSERT_NE(lspSound, lspBefore) << "the ratio is part of the LSP compressor's state";

        w.projectModified = true;
        w.saveProjectAs();
        file = w.currentProjectPath;
        ASSERT_FALSE(file.isEmpty());
        saved = readFile(file);

        QTemporaryDir sessions;
        w.sessionRecord = std::make_unique<SessionSnapshot>(sessions.path());
        w.projectModified = true;
        ASSERT_TRUE(w.writeAutosaveRound());
        QElapsedTimer clock;
        clock.start();
        while (w.sessionRecord->guard()->busy.load() && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        autosaved = readFile(w.sessionRecord->folder() + QStringLiteral("/snapshot.morvellan"));
        w.sessionRecord->drop();
        // The engine is the process's: the first window's instances go with it.
        for (const std::int32_t id : firstIds)
            engine::removePlugin(id);
    }

    const morvellan::ProjectState s = stateOf(saved);
    EXPECT_EQ(s.metadata.projectName, QStringLiteral("Night Drive"));
    ASSERT_EQ(s.plugins.size(), 4) << describedAll(s.plugins);
    const morvellan::PluginState* synth = recordAt(s, 0, -1);
    ASSERT_TRUE(synth);
    EXPECT_EQ(synth->stockUid, QStringLiteral("morvellan.poly"));
    EXPECT_EQ(synth->role, QStringLiteral("instrument"));
    for (const int slot : { 0, 2 }) {
        const morvellan::PluginState* zam = recordAt(s, 1, slot);
        ASSERT_TRUE(zam) << slot;
        EXPECT_EQ(zam->role, QStringLiteral("effect"));
        EXPECT_EQ(QFileInfo(zam->path).fileName(), QStringLiteral("ZamComp.vst3"));
        EXPECT_FALSE(zam->stateChunk.isEmpty());
    }
    const morvellan::PluginState* inRack = recordAt(s, 1, 1, 1);
    ASSERT_TRUE(inRack);
    EXPECT_EQ(inRack->rackSlot, 0);
    EXPECT_EQ(inRack->stateChunk, lspSound) << "the host program saved it afresh";
    ASSERT_EQ(s.effectRacks.size(), 1);
    EXPECT_EQ(s.effectRacks[0].name, QStringLiteral("Glue"));
    EXPECT_EQ(s.effectRacks[0].mixerChannel, 1);
    EXPECT_EQ(s.effectRacks[0].slotIndex, 1);

    // The autosave and the version kept at the save carry the same plug-ins.
    EXPECT_EQ(describedAll(stateOf(autosaved).plugins), describedAll(s.plugins));
    const QList<versions::Entry> kept = versions::list(file);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(describedAll(stateOf(versions::readVersionFile(kept.first().path)).plugins), describedAll(s.plugins));

    // A fresh window opens it with each plug-in on its place and with its sound.
    MainWindow again;
    again.headless = true;
    again.loadProjectFromFile(file);
    EXPECT_EQ(describedAll(again.buildProjectState().plugins), describedAll(s.plugins))
        << "sounds still on their way to the plug-ins are saved as they came";
    MixerView* mixer = again.mixerViewWidget;
    ASSERT_TRUE(mixer);
    const std::int32_t poly = mixer->instrumentPluginOf(0);
    const QList<MixerInsert> inserts = mixer->stripInserts(1);
    ASSERT_EQ(inserts.size(), 3);
    ASSERT_TRUE(inserts[1].rack);
    EXPECT_EQ(inserts[1].name, QStringLiteral("Glue"));
    ASSERT_EQ(inserts[1].rack->chains.size(), s.effectRacks[0].chains.size());
    ASSERT_EQ(inserts[1].rack->chains[1].inserts.size(), 1);
    const std::int32_t lsp = inserts[1].rack->chains[1].inserts[0].pluginId;
    ASSERT_GT(poly, 0);
    ASSERT_GT(lsp, 0);
    ASSERT_TRUE(parameterNamed(again, lsp, QStringLiteral("cr"))) << "the host program has the plug-in up";
    again.pluginController()->applyPendingStates();
    EXPECT_TRUE(again.pluginController()->hasNoPendingStates());
    EXPECT_NEAR(valueOf(again, inserts[0].pluginId, QStringLiteral("Threshold")), 42.0 / 60.0, 1e-3);
    EXPECT_NEAR(valueOf(again, inserts[0].pluginId, QStringLiteral("Ratio")), 6.8 / 19.0, 1e-3);
    EXPECT_NEAR(valueOf(again, inserts[2].pluginId, QStringLiteral("Threshold")), 30.0 / 60.0, 1e-3);
    EXPECT_NEAR(valueOf(again, poly, QStringLiteral("Cutoff")), 0.3, 1e-3);
    EXPECT_EQ(soundOf(again, lsp), lspSound);
    // Saved again, the same records come out: nothing was lost on the way.
    EXPECT_EQ(describedAll(again.buildProjectState().plugins), describedAll(s.plugins));
}

TEST_F(SavedPlugins, RecordsThatCannotBeReadNowAreSavedAsTheyWereOpened)
{
    auto eq = [](std::int32_t refId, int channel, const QString& role) {
        morvellan::PluginState p;
        p.refId = refId;
        p.path = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
        p.stockUid = QStringLiteral("morvellan.dynamiceq");
        p.role = role;
        p.mixerChannel = channel;
        p.slotIndex = channel < 0 ? -1 : 0;
        return p;
    };
    morvellan::ProjectState opened;
    const morvellan::PluginState patternFx = eq(10, -1, QStringLiteral("patternEffect"));
    const morvellan::PluginState loads = eq(11, 0, QStringLiteral("effect"));
    morvellan::PluginState gone = eq(12, 1, QStringLiteral("effect"));
    gone.path = QStringLiteral("/opt/x/Gone.vst3");
    gone.stockUid.clear();
    gone.name = QStringLiteral("Gone");
    gone.stateChunk = "the sound of a missing plug-in";
    morvellan::PluginState pending = eq(13, 2, QStringLiteral("effect"));
    pending.stateChunk = "not loaded yet";
    opened.plugins = { patternFx, loads, gone, pending };
    // An audio clip with an effect of its own, and a lane on the missing plug-in.
    morvellan::TrackState take;
    take.trackId = 3;
    morvellan::ClipState clip;
    clip.filePath = QStringLiteral("/tmp/none/take.wav");
    clip.trackIndex = 3;
    clip.clipLengthSeconds = 4.0;
    clip.clipId = 1;
    clip.effects = { eq(0, -1, QStringLiteral("clipEffect")) };
    take.clips = { clip };
    opened.tracks = { take };
    morvellan::AutomationLaneState lane;
    lane.laneId = 1;
    lane.name = QStringLiteral("Gone Mix");
    lane.parentTrack = 1;
    lane.trackIndex = 1;
    lane.targetKind = Automation::PluginParam;
    lane.pluginRefId = 12;
    lane.paramId = 3;
    opened.automation = { lane };

    MainWindow w;
    w.headless = true;
    w.backgroundRestoreAllowed = true; // one plug-in per pass, as an opening project
    QList<qint64> passes;
    w.scheduleRestoreStep = [&](int, qint64 job) { passes << job; };
    w.applyProjectState(opened);
    for (int i = 0; i < 3; ++i) // the pattern effect, the one that loads, the missing one
        w.continueAsyncPluginRestore(passes.last());
    ASSERT_TRUE(w.pendingRestore);

    auto withRole = [](const morvellan::ProjectState& s, const QString& role) {
        QList<morvellan::PluginState> out;
        for (const morvellan::PluginState& p : s.plugins)
            if (p.role == role)
                out << p;
        return out;
    };
    const morvellan::ProjectState midway = w.buildProjectState();
    ASSERT_EQ(midway.plugins.size(), 4) << describedAll(midway.plugins);
    EXPECT_TRUE(withRole(midway, QStringLiteral("clipEffect")).isEmpty()) << "clip effects go with their clips";
    ASSERT_EQ(midway.tracks.size(), 1);
    ASSERT_EQ(midway.tracks[0].clips.size(), 1);
    EXPECT_EQ(midway.tracks[0].clips[0].effects.size(), 1);
    const QList<morvellan::PluginState> fx = withRole(midway, QStringLiteral("patternEffect"));
    ASSERT_EQ(fx.size(), 1);
    EXPECT_EQ(fx[0].mixerChannel, -1);
    EXPECT_EQ(fx[0].refId, w.pluginIdMap->value(10));
    const morvellan::PluginState* live = recordAt(midway, 0, 0);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->refId, w.pluginIdMap->value(11));
    EXPECT_FALSE(live->stateChunk.isEmpty()) << "read from the instance";
    // The missing one and the one still loading: as opened, under the ids the window gives them.
    struct Kept {
        const morvellan::PluginState& opened;
        std::int32_t id;
    };
    for (const Kept& k : { Kept { gone, 1900000000 }, Kept { pending, 1980000003 } }) {
        const morvellan::PluginState* back = recordAt(midway, k.opened.mixerChannel, 0);
        ASSERT_TRUE(back) << k.id;
        morvellan::PluginState expected = k.opened;
        expected.refId = k.id;
        EXPECT_EQ(*back, expected) << k.id;
    }

    // Restored to the end and saved, the missing plug-in and its lane still go together.
    while (w.pendingRestore)
        w.continueAsyncPluginRestore(passes.last());
    const morvellan::ProjectState done = w.buildProjectState();
    ASSERT_EQ(done.plugins.size(), 4) << describedAll(done.plugins);
    const morvellan::PluginState* missing = recordAt(done, 1, 0);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->stateChunk, gone.stateChunk);
    ASSERT_EQ(done.automation.size(), 1);
    EXPECT_EQ(done.automation[0].pluginRefId, missing->refId);
}

TEST_F(SavedPlugins, TheNextProjectStartsWithoutTheLastOnesPlugins)
{
    MainWindow w;
    w.headless = true;
    MixerView* mixer = w.mixerViewWidget;
    ASSERT_TRUE(mixer);
    const PluginDescriptor dynamicEq =
        entry(QStringLiteral("Dynamic EQ"), QString(), QStringLiteral("morvellan.dynamiceq"));
    const int insert = mixer->addInsert(1, dynamicEq);
    ASSERT_EQ(mixer->addRack(1, 0, QString()), 1);
    mixer->addToRackChain(1, 1, 0, dynamicEq);
    ASSERT_GT(insert, 0);
    ASSERT_EQ(w.buildProjectState().plugins.size(), 2);

    // Opening, a new project and going back to a version all apply a state.
    w.applyProjectState(morvellan::ProjectState());
    EXPECT_FALSE(engine::pluginExists(insert));
    EXPECT_TRUE(mixer->stripInserts(1).isEmpty());
    const morvellan::ProjectState next = w.buildProjectState();
    EXPECT_TRUE(next.plugins.isEmpty()) << describedAll(next.plugins);
    EXPECT_TRUE(next.effectRacks.isEmpty());
}
