// The plug-in controller with the real back ends: each one loads onto a track
// through the placeholder, places the instance and captures it; a plug-in that
// crashes while loading is caught and remembered; a killed VST2 host is reported
// and reloaded; the watch reports an effect that swallows its input and one that
// would not switch on.

// The back ends' headers name members "slots": before any Qt header.
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "engine/EngineSettings.h"
#include "engine/graph/PluginBackend.h"
#include "engine/graph/PluginSlots.h"
#include "engine/instances/PluginInstances.h"
#include "engine/Vst3EngineHooks.h"
#include "model/PluginState.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/InstanceFacts.h"
#include "plugins/router/ProjectLoads.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/vst3/PluginFaults.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "tests/plugins/vst3/FaultPluginControl.h"
#include "tests/plugins/router/BlockPosition.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginPages.h"
#include "ui/plugins/InstanceNames.h"
#include "support/PluginBackendsShutdown.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <map>
#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

using namespace morvellan::plugins;

namespace {

// Fixed install paths of the plug-ins under test. SetUp skips the test when a Zam or Kars file is
// absent, so the test bodies use these paths without checking them again.
constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kZamClap = "/usr/lib/clap/ZamComp.clap";
constexpr const char* kZamVst2 = "/usr/lib/vst/ZamComp-vst.so";
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";

// Stands in for the mixer: the two placing calls write into one map and findPluginSlot answers
// from it, so the controller finds an instance again where it put it. The remaining calls are
// fixed answers or do nothing.
struct PlacingMixer : PluginMixerAccess
{
    // Instance id to role and zero-based track. Placing the same id again replaces its entry, so
    // an instance has one place at a time.
    QHash<std::int32_t, QPair<QString, int>> placed;
    // Each output may be null and is then skipped. For an id that was never placed the answer is
    // false and the outputs stay as they were.
    bool findPluginSlot(std::int32_t id, QString* role, int* track, int* slot, bool* bypassed) const override
    {
        if (!placed.contains(id))
            return false;
        if (role)
            *role = placed.value(id).first;
        if (track)
            *track = placed.value(id).second;
        // An effect is reported in slot 0 whatever else sits on the track; an instrument has no
        // insert slot and gets -1.
        if (slot)
            *slot = placed.value(id).first == QLatin1String("effect") ? 0 : -1;
        if (bypassed)
            *bypassed = false;
        return true;
    }
    bool isRouteChosen(std::int32_t) const override { return false; }
    bool findRackSlot(std::int32_t, int*, int*) const override { return false; }
    bool insertPlugin(std::int32_t, int, bool, const QString&, const QString&, bool) override { return true; }
    bool appendInsert(int track, std::int32_t id, const QString&, const QString&) override
    {
        placed.insert(id, {QStringLiteral("effect"), track});
        return true;
    }
    bool routeInstrumentToTrack(int track, std::int32_t id, const QString&) override
    {
        placed.insert(id, {QStringLiteral("instrument"), track});
        return true;
    }
    bool setTrackInstrument(int track, std::int32_t id, const QString& n) override { return routeInstrumentToTrack(track, id, n); }
    // True only when the id had been placed, so a second removal of the same id reports false.
    bool removeInstance(std::int32_t id) override { return placed.remove(id) > 0; }
    void removeInsertAt(int, int) override {}
    QList<QPair<std::int32_t, QString>> insertNames(int) const override { return {}; }
    void showAddEffectMenu(int, const QPoint&) override {}
};

class ControllerRealLoads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dynEq = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
        // GoogleTest skips the test body after a skip in SetUp but still calls TearDown, so the
        // shutdown there also runs when no back end was registered.
        if (!QFileInfo::exists(kZamVst3) || !QFileInfo::exists(kKars) || !QFileInfo::exists(kZamClap) ||
            !QFileInfo::exists(kZamVst2) || !QFileInfo::exists(dynEq))
            GTEST_SKIP() << "zam-plugins or the built dynamic equaliser missing";
        ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
        ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
        // noted() searches the blackbox lines, so the log is opened before a test loads anything.
        blackbox::open();
        // The engine, the CLAP host and the in-house host are told the same 48000 Hz that run()
        // and runSlot() use for their sine; the block size of 512 below matches their kFrames.
        engine::setSampleRate(48000);
        ClapHost::setSampleRate(48000.0);
        ClapHost::setMaxBlockSize(512);
        InHousePluginHost::instance().setSampleRate(48000.0);
        registerPluginBackends();
    }
    void TearDown() override
    {
        testsupport::shutdownPluginBackends();
    }
    /** Runs blocks of a sine through the instance's back end; the output's peak. */
    float run(std::int32_t id, int blocks)
    {
        constexpr int kFrames = 512;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            // Announced before the clock moves on, so the position is that of the block's first
            // frame: 0, then 512, then 1024. The sine uses the same clock and therefore has no
            // jump in phase between blocks.
            announceBlock(clock, kFrames);
            std::vector<float> l(kFrames), ol(kFrames, 0.0f), orr(kFrames, 0.0f);
            for (int n = 0; n < kFrames; ++n)
                l[std::size_t(n)] = float(0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(clock + n) / 48000.0));
            clock += kFrames;
            std::vector<float> r = l;
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            // Looked up anew for each block. An id without a back end, or a back end without a
            // process call, leaves ok false, and the block then adds 0 to the peak instead of
            // crashing.
            const engine::PluginBackend* be = engine::backendFor(id);
            const bool ok = be && be->process && be->process(be->user, id, in, out, kFrames, first, nullptr, nullptr);
            // Only the first block of a test carries the flag as true; the fixture is built anew
            // for each test, which sets it again.
            first = false;
            engine::countProcessedBlock();
            // Only the left output is measured; both inputs carry the same sine.
            for (float v : ol)
                peak = std::max(peak, ok ? std::fabs(v) : 0.0f);
            // Runs the event loop between blocks, which also gives a back end in another process
            // time to answer.
            QTest::qWait(2);
        }
        return peak;
    }
    /** Runs blocks of a sine through the engine's insert slot, as a track's chain does. */
    void runSlot(std::int32_t id, int blocks, float amplitude)
    {
        constexpr int kFrames = 512;
        // The state is made on first use and kept per instance, so several calls for one id
        // continue as a single stream, as the three runs in the swallowing test need.
        engine::ChannelSlotState& slot = slotStates[id];
        std::vector<float> a(kFrames), b(kFrames), c(kFrames), d(kFrames);
        for (int k = 0; k < blocks; ++k) {
            announceBlock(clock, kFrames);
            // Both channels are filled again for each block, because processSlot gets them as
            // writable buffers and may leave its output there.
            for (int n = 0; n < kFrames; ++n)
                a[std::size_t(n)] = b[std::size_t(n)] =
                    float(amplitude * std::sin(2.0 * 3.14159265358979 * 440.0 * double(clock + n) / 48000.0));
            clock += kFrames;
            // Set afresh for each block, so no change processSlot makes to them reaches the next
            // one.
            float* curL = a.data();
            float* curR = b.data();
            float* scrL = c.data();
            float* scrR = d.data();
            engine::processSlot(slot, id, curL, curR, scrL, scrR, kFrames, nullptr);
            engine::countProcessedBlock();
        }
    }
    /** The name the watch gives an instance in its messages. */
    static QString shownName(PluginController* c, std::int32_t id)
    {
        // A live instance is named from the name the controller lists it with; for one no longer
        // listed the lookup gets an empty name.
        for (const auto& e : c->live())
            if (e.first == id)
                return c->crashDisplayName(id, e.second);
        return c->crashDisplayName(id, QString());
    }
    std::map<std::int32_t, engine::ChannelSlotState> slotStates;
    // Frames run so far, shared by run() and runSlot() so that block positions never go backwards
    // within a test.
    std::uint64_t clock = 0;
    bool first = true;

    // Matches a part of a line, so whatever else the log writes around the text does not matter.
    // Lines from earlier loads count as well.
    static bool noted(const std::string& text)
    {
        for (const std::string& line : blackbox::lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    QString dynEq;
};

} // namespace

TEST_F(ControllerRealLoads, EachBackEndLoadsPlacesAndCaptures)
{
    struct Case {
        QString path;
        QString uid;
        bool isolate;
        // The id range shows which back end took the load. The same VST3 file appears twice below:
        // in process it must land in 1 to 99999, isolated in 200000 to 699999.
        std::int32_t low, high;
        const char* fileName;
        bool hasState;
    };
    const QList<Case> cases = {
        {dynEq, QStringLiteral("morvellan.dynamiceq"), false, 900000, INT32_MAX, "MorvellanDynamicEq.mvp", true},
        {QString::fromUtf8(kZamClap), QString(), false, 810000, 899999, "ZamComp.clap", false},
        {QString::fromUtf8(kZamVst3), QString(), false, 1, 99999, "ZamComp.vst3", true},
        {QString::fromUtf8(kZamVst3), QString(), true, 200000, 699999, "ZamComp.vst3", true},
        {QString::fromUtf8(kZamVst2), QString(), false, 100000, 199999, "ZamComp-vst.so", true},
        {QString::fromUtf8(kKars), QString(), false, 100000, 199999, "Kars-vst.so", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fileName);
        // Set before the load, because it decides which VST3 host takes the file, and cleared at
        // the end of the loop so that the choice does not outlive its case.
        readycopy::setIsolatedHost(k.path, k.isolate);
        // A new window for each case starts the placeholder count again, which the checks for 0
        // and -1 below rely on.
        MainWindow w;
        PluginController* c = w.pluginController();
        PlacingMixer mixer;
        c->mixerAccess = [&] { return &mixer; };
        c->editorOpener = [](std::int32_t, const QString&) {};
        QStringList statuses;
        QObject::connect(c, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
        // Must exist before loadPlugin: an in-house load is not deferred and may signal before the
        // call returns.
        QSignalSpy made(c, &PluginController::instrumentInstantiated);
        c->loadPlugin(k.path, 2, k.uid);
        // Tracks are zero-based in the calls and one-based in texts, so track 2 is logged as track
        // 3. The first case gives "load plugin MorvellanDynamicEq.mvp uid morvellan.dynamiceq
        // (track 3)"; without a uid that part is left out.
        EXPECT_TRUE(noted(QStringLiteral("load plugin %1%2 (track 3)")
                              .arg(QString::fromUtf8(k.fileName),
                                   k.uid.isEmpty() ? QString() : QStringLiteral(" uid ") + k.uid)
                              .toStdString()));
        const bool inHouse = k.path.endsWith(QLatin1String(".mvp"));
        // Placeholder ids count down from 0, so the first deferred load gets -1 and cannot be
        // mistaken for a real instance, whose ids are positive.
        EXPECT_EQ(c->nextPlaceholderId, inHouse ? 0 : -1) << "in-house loads are never deferred";
        if (!inHouse)
            EXPECT_NE(c->containerWindowFor(-1), nullptr) << "the placeholder shows for the 240 ms";
        // The size is tested first because wait() only sees signals that arrive after it starts;
        // one sent during loadPlugin would otherwise cost the full minute and fail.
        ASSERT_TRUE(made.size() > 0 || made.wait(60000));
        const std::int32_t id = made[0][0].toInt();
        EXPECT_GE(id, k.low);
        EXPECT_LE(id, k.high);
        ASSERT_TRUE(mixer.placed.contains(id));
        // The instance's display name: its back end's name, else its file's.
        QString name = pluginui::instanceDisplayName(id);
        if (name.isEmpty())
            name = QFileInfo(k.path).completeBaseName();
        // Whether the instance is an effect or an instrument is the controller's decision, read
        // back from the mixer; the status must use the wording for that same role.
        const QString placedText = mixer.placed.value(id).first == QLatin1String("effect")
                                       ? QStringLiteral("%1 added to Track 3's FX chain").arg(name)
                                       : QStringLiteral("%1 routed to Track 3").arg(name);
        EXPECT_TRUE(statuses.contains(placedText)) << statuses.join(QLatin1Char('|')).toStdString();

        // The peak is ignored here. The blocks only let the instance run before its state is
        // captured.
        run(id, 40);
        QList<morvellan::PluginState> records;
        c->captureAllPluginStates(records);
        // Found by id, not by position in the list. The ids gathered below serve the failure
        // message alone: first the captured ones, then the live ones with their module paths.
        const auto it = std::find_if(records.begin(), records.end(), [id](const auto& r) { return r.refId == id; });
        QStringList ids;
        for (const auto& r : records)
            ids << QString::number(r.refId);
        for (const auto& e : c->live())
            ids << QStringLiteral("live %1 %2").arg(e.first).arg(c->modulePath(e.first));
        ASSERT_NE(it, records.end()) << ids.join(QLatin1Char(' ')).toStdString();
        // Goes through JSON and back, so the checks below cover what a saved project would hold
        // and not just the record in memory.
        const morvellan::PluginState back = morvellan::PluginState::fromJson(it->toJson());
        EXPECT_EQ(back.refId, id);
        // Compares two truths, so it also fails when a plug-in without state suddenly delivers a
        // chunk.
        EXPECT_EQ(back.stateChunk.isEmpty(), !k.hasState) << "ZamComp's CLAP has no state extension";
        EXPECT_EQ(back.stateChunk, it->stateChunk);
        // The record keeps the zero-based track given to loadPlugin, not the 3 shown in the texts.
        EXPECT_EQ(back.mixerChannel, 2);
        EXPECT_EQ(back.slotIndex, it->slotIndex);
        if (inHouse)
            EXPECT_EQ(back.stockUid, QStringLiteral("morvellan.dynamiceq"));
        if (k.path.endsWith(QLatin1String(".clap")))
            EXPECT_EQ(back.clapPluginId, QStringLiteral("com.zamaudio.ZamComp"));
        c->unloadPlugin(id);
        EXPECT_FALSE(engine::pluginExists(id));
        readycopy::setIsolatedHost(k.path, false);
    }
}

TEST_F(ControllerRealLoads, AClassUidLoadKeepsItsClassThroughCapture)
{
    // Loaded past the controller just to read the class id from the bundle itself, then removed
    // before the load under test.
    const std::int32_t probe = loadVst3(kZamVst3, -1, 0);
    std::uint8_t cid[16] = {};
    ASSERT_TRUE(vst3host::instanceClassId(probe, cid));
    removePluginInstance(probe);
    // Sixteen bytes become 32 upper-case digits; a byte 0x0A gives "0A". The lookups below depend
    // on the case.
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(cid), 16).toHex().toUpper());
    MainWindow w;
    PluginController* c = w.pluginController();
    PlacingMixer mixer;
    c->mixerAccess = [&] { return &mixer; };
    c->editorOpener = [](std::int32_t, const QString&) {};
    QSignalSpy made(c, &PluginController::instrumentInstantiated);
    QStringList statuses;
    QObject::connect(c, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    // A fresh class listing of the bundle names the instance.
    pluginscan::storeShellClasses(QString::fromUtf8(kZamVst3),
                                  {{hex.toLower(), QStringLiteral("Not This One"), QString(), QString()},
                                   {hex, QStringLiteral("Zam Listed Compressor"), QStringLiteral("Fx"), QString()}});
    // The listing holds the same id in lower case first, under another name. Getting this name
    // shows that the match is exact and does not ignore case.
    EXPECT_EQ(vst3ClassName(QString::fromUtf8(kZamVst3), hex), QStringLiteral("Zam Listed Compressor"));
    // One digit short: a prefix of a class id must find nothing.
    EXPECT_EQ(vst3ClassName(QString::fromUtf8(kZamVst3), hex.left(31)), QString());
    EXPECT_EQ(vst3ClassName(QString::fromUtf8(kZamClap), hex), QString()) << "no listing of another file";
    // The class travels inside the path, after a line break and "vst3:", so the separate uid
    // argument stays empty.
    c->loadPlugin(QString::fromUtf8(kZamVst3) + QStringLiteral("\nvst3:") + hex, 0, QString());
    ASSERT_TRUE(made.wait(60000));
    const std::int32_t id = made[0][0].toInt();
    // Ids of in-process VST3 instances end at 99999; an isolated one would start at 200000.
    EXPECT_LT(id, 100000) << "a class always loads in process";
    EXPECT_TRUE(statuses.contains(QStringLiteral("Zam Listed Compressor added to Track 1's FX chain")) ||
                statuses.contains(QStringLiteral("Zam Listed Compressor routed to Track 1")))
        << statuses.join(QLatin1Char('|')).toStdString();
    // Empties the cache and marks it as not loaded, so the records made up above are no longer in
    // it when the state is captured.
    pluginscan::shellsCache().records.clear();
    pluginscan::shellsCache().loaded = false;
    morvellan::PluginState record;
    ASSERT_TRUE(c->capturePluginState(id, QStringLiteral("ZamComp"), record));
    EXPECT_EQ(morvellan::PluginState::fromJson(record.toJson()).vst3ClassId, hex);
    c->unloadPlugin(id);
}

TEST_F(ControllerRealLoads, ACrashWhileLoadingIsCaughtRememberedAndAskedAbout)
{
    // The dynamic loader gives one shared copy per file in a process, so the control reached
    // through this handle is the one the plug-in uses when the controller loads the bundle in
    // process. The handle is never closed, which keeps the library and its settings in memory.
    void* handle = ::dlopen((std::string(FAULT_PLUGIN_BUNDLE) + "/Contents/x86_64-linux/FaultPlugin.so").c_str(),
                            RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto* control = reinterpret_cast<FaultPluginControl* (*)()>(::dlsym(handle, "faultPluginControl"))();
    // Arms the crash for the named step; an empty name further down disarms it.
    setFaultPluginCrash(control, "initialize");
    const QString path = QString::fromUtf8(FAULT_PLUGIN_BUNDLE);

    MainWindow w;
    w.resize(900, 600);
    w.show();
    PluginController* c = w.pluginController();
    QStringList statuses;
    QObject::connect(c, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    c->loadPlugin(path, 0, QString());
    // The load is deferred, so it happens while this macro runs the event loop, not inside
    // loadPlugin.
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(QStringLiteral("FaultPlugin crashed while loading; Morvellan kept running")),
                             20000);
    EXPECT_TRUE(c->failedPluginPaths.contains(path));
    // The first placeholder of this window is -1. After a crash no real instance replaces it, so
    // the window is still found under that id.
    PluginContainerWindow* window = c->containerWindowFor(-1);
    ASSERT_NE(window, nullptr) << "the placeholder tab shows the crashed page";
    PluginCrashedPage* page = nullptr;
    // The page is picked by its C++ type, which dynamic_cast can do without Qt meta-object data
    // for that class.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<PluginCrashedPage*>(child))
            page = p;
    ASSERT_NE(page, nullptr);
    // The text has the Windows form on Linux too, and names the bundle, not the shared object
    // inside it.
    EXPECT_EQ(page->detail.toStdString(), "Access violation (0xC0000005) in FaultPlugin.vst3");
    const QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].module, QStringLiteral("FaultPlugin.vst3"));
    EXPECT_EQ(list[0].kind, QStringLiteral("caught"));

    // The next add asks first: "leave" abandons it, "isolate" marks a separate process.
    setFaultPluginCrash(control, "");
    // An unchanged counter shows that the load was given up before it took a placeholder.
    const int placeholders = c->nextPlaceholderId;
    // Answers the question from the environment, so no dialog waits for a person.
    qputenv("MORVELLAN_CRASH_GUARD_ANSWER", "leave");
    c->loadPlugin(path, 0, QString());
    EXPECT_EQ(c->nextPlaceholderId, placeholders);
    // Leaving the plug-in out does not clear it: it stays a suspect and the next add asks again.
    // Choosing isolation below takes it off the list.
    EXPECT_EQ(CrashGuard::loadSuspects().size(), 1);
    qputenv("MORVELLAN_CRASH_GUARD_ANSWER", "isolate");
    c->loadPlugin(path, 0, QString());
    EXPECT_EQ(isolatedHostModeFor(path), 1);
    EXPECT_TRUE(CrashGuard::loadSuspects().isEmpty());
    // The environment and the isolation choice belong to the whole process, so both are put back
    // for the tests that follow.
    qunsetenv("MORVELLAN_CRASH_GUARD_ANSWER");
    readycopy::setIsolatedHost(path, false);
    QTest::qWait(400); // the isolated load's timer, before the window goes
}

TEST_F(ControllerRealLoads, AKilledVst2HostIsReportedAndReloaded)
{
    MainWindow w;
    PluginController* c = w.pluginController();
    PlacingMixer mixer;
    c->mixerAccess = [&] { return &mixer; };
    c->editorOpener = [](std::int32_t, const QString&) {};
    QStringList statuses;
    QObject::connect(c, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    QSignalSpy made(c, &PluginController::instrumentInstantiated);
    c->loadPlugin(QString::fromUtf8(kZamVst2), 0, QString());
    ASSERT_TRUE(made.wait(60000)) << statuses.join(QLatin1Char('|')).toStdString();
    const std::int32_t id = made[0][0].toInt();
    // One pointer serves all the kills below: a rebuilt host shows as a new hostPid() on the same
    // object.
    Vst2OopProcess* p = vst2ProcessOf(id);
    ASSERT_NE(p, nullptr);
    // The host's monitor rebuilds the first crashes of a window itself; killed
    // often enough, the instance stays faulted and the poll reports it.
    const QString crashed = QStringLiteral("Plugin crashed in its own process, Morvellan is fine: ");
    bool seen = false;
    // At most eight kills, each followed by up to 200 polls 25 ms apart, so about five seconds per
    // kill before the next is tried.
    for (int kill = 0; kill < 8 && !seen; ++kill) {
        // Kept to tell a rebuilt host from the killed one. The check for a positive pid matters:
        // kill() with 0 signals the test's own process group, and with -1 nearly every process it
        // may reach.
        const std::int32_t pid = p->hostPid();
        if (pid > 0)
            ::kill(pid, SIGKILL);
        for (int i = 0; i < 200 && !seen; ++i) {
            // Polled by hand, so the test does not depend on when the controller's own polling
            // runs.
            c->pollPluginCrashes();
            seen = std::any_of(statuses.begin(), statuses.end(), [&](const QString& t) { return t.startsWith(crashed); });
            // Rebuilt means a running host with another pid and an instance that is no longer
            // faulted. The pid alone is not enough, since the instance could still be marked as
            // faulted.
            if (!seen && p->hostPid() > 0 && p->hostPid() != pid && !engine::pluginFaulted(id))
                break; // rebuilt: kill again
            if (!seen)
                QTest::qWait(25);
        }
    }
    ASSERT_TRUE(seen) << statuses.join(QLatin1Char('|')).toStdString();
    // Exactly one entry, however many kills and polls it took.
    ASSERT_EQ(c->oopCrashIds, QList<std::int32_t>{id});
    ASSERT_NE(w.toastLabel, nullptr);
    EXPECT_TRUE(w.toastLabel->text().contains(QStringLiteral("Reload it")));
    c->reloadCrashedInstances(c->oopCrashIds, c->oopCrashNames);
    const bool reloaded = std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
        return s.startsWith(QStringLiteral("Plugin reloaded: "));
    });
    // The host's own crash monitor may have rebuilt it first; either way it is back.
    EXPECT_TRUE(reloaded || !engine::pluginFaulted(id)) << statuses.join(QLatin1Char('|')).toStdString();
    // The reload must bring the instance back under its old id, since that id is what the mixer
    // placement refers to. It may take a while, hence the repeated check.
    QTRY_VERIFY_WITH_TIMEOUT(!engine::pluginFaulted(id) && engine::pluginExists(id), 20000);
    EXPECT_TRUE(c->oopCrashIds.isEmpty());
}

TEST_F(ControllerRealLoads, TheWatchReportsASwallowingEffectAndARefusalToSwitchOnOnce)
{
    void* handle = ::dlopen((std::string(FAULT_PLUGIN_BUNDLE) + "/Contents/x86_64-linux/FaultPlugin.so").c_str(),
                            RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    // These settings last for the whole process, so each value changed below is put back before
    // the test ends.
    auto* control = reinterpret_cast<FaultPluginControl* (*)()>(::dlsym(handle, "faultPluginControl"))();
    const QString path = QString::fromUtf8(FAULT_PLUGIN_BUNDLE);
    MainWindow w;
    PluginController* c = w.pluginController();
    PlacingMixer mixer;
    c->mixerAccess = [&] { return &mixer; };
    c->editorOpener = [](std::int32_t, const QString&) {};
    QStringList statuses;
    QList<QPair<QString, int>> toasts;
    QObject::connect(c, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    QObject::connect(c, &PluginController::toastRequested, [&](const QString& t, int ms) { toasts.append({t, ms}); });
    QSignalSpy made(c, &PluginController::instrumentInstantiated);
    QSignalSpy swallowed(c, &PluginController::pluginsSwallowAudio);

    // A plug-in whose setActive(true) fails is loaded but never switched on.
    control->setActiveResult = 1; // kResultFalse
    c->loadPlugin(path, 0, QString());
    ASSERT_TRUE(made.size() > 0 || made.wait(60000)) << statuses.join(QLatin1Char('|')).toStdString();
    // Taking the signal out empties the spy, so the wait after the second load cannot be satisfied
    // by the first.
    const std::int32_t refused = made.takeFirst()[0].toInt();
    // The refusal has already happened, so the reset does not undo it; it lets the next load
    // switch on.
    control->setActiveResult = 0;
    // The control only reaches a plug-in in this process; an isolated host would have its own copy
    // of it.
    ASSERT_LT(refused, 100000) << "in process";
    EXPECT_TRUE(engine::pluginRefusedActivation(refused));
    // Polled twice on purpose: the counts of 1 below show that the second poll does not repeat the
    // report.
    c->pollPluginCrashes();
    c->pollPluginCrashes();
    const QString name = shownName(c, refused);
    EXPECT_EQ(statuses.count(QStringLiteral("%1 loaded but would not switch on, so it makes no sound").arg(name)), 1)
        << statuses.join(QLatin1Char('|')).toStdString();
    const QString refusal = QStringLiteral("%1 loaded but refused to switch on, so it makes no sound. Try removing it "
                                           "and adding it again, or load it in a separate process from its "
                                           "right-click menu.")
                                .arg(name);
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), qMakePair(refusal, 15000)), 1);
    c->unloadPlugin(refused);
    EXPECT_FALSE(engine::pluginRefusedActivation(refused)) << "gone";

    // Switched on, fed sound and silent (gain 0) for three seconds: swallowing.
    c->loadPlugin(path, 0, QString());
    ASSERT_TRUE(made.size() > 0 || made.wait(60000));
    const std::int32_t silent = made.takeFirst()[0].toInt();
    EXPECT_FALSE(engine::pluginRefusedActivation(silent));
    runSlot(silent, 8, 0.0f); // the first blocks carry the controller's values in; silence is not judged
    control->gain = 0.0;
    // 200 blocks of 512 frames at 48000 Hz are about 2.13 seconds. The 100 blocks after the next
    // check bring the sounding time to 3.2 seconds, past the limit.
    runSlot(silent, 200, 0.2f);
    EXPECT_FALSE(engine::pluginSwallowsAudio(silent)) << "not yet three seconds";
    runSlot(silent, 100, 0.2f);
    EXPECT_TRUE(engine::pluginSwallowsAudio(silent));
    c->pollPluginCrashes();
    c->pollPluginCrashes();
    // One signal after two polls, listing just the silent instance.
    ASSERT_EQ(swallowed.size(), 1);
    EXPECT_EQ(swallowed[0][0].value<QList<int>>(), QList<int>{silent});
    control->gain = 0.5;
    c->unloadPlugin(silent);

    // A compressor that passes its input is never listed, however long it runs.
    const std::int32_t zam = loadVst3(kZamVst3, -1, 0);
    ASSERT_GT(zam, 0);
    // 320 blocks are about 3.4 seconds, longer than it took the silent plug-in to be reported.
    runSlot(zam, 320, 0.2f);
    EXPECT_FALSE(engine::pluginSwallowsAudio(zam));
    EXPECT_FALSE(engine::pluginRefusedActivation(zam));
    removePluginInstance(zam);
}
