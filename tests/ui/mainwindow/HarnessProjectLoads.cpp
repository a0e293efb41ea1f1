// A project's real plug-ins through the main window in the headless harness:
// ZamComp as VST3 in process and in its host program, Kars as VST2, ZamComp as
// CLAP, the dynamic equaliser, and a missing plug-in that crashed last time.
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/ReadyCopies.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"

#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "engine/graph/PluginSlots.h"
#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/load/LoadProgress.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "tests/plugins/router/BlockPosition.h"
#include "devtools/harness/ProjectRender.h"
#include "devtools/harness/ShotHarness.h"
#include "services/crash/CrashReports.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/mainwindow/plugins/PluginRestoreJob.h"
#include "ui/timeline/TimelineView.h"
#include "support/PluginBackendsShutdown.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QtTest/QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace morvellan::plugins;

namespace {

// SetUp() skips the fixture's cases when one of these paths does not exist. They are fixed places,
// so a copy installed elsewhere is not found.
constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kZamClap = "/usr/lib/clap/ZamComp.clap";
// Both the largest block announced to the CLAP host and the length of each block play() sends, so
// the two stay in step.
constexpr int kFrames = 512;

// Fixture that restores a project of saved plug-in ids 11 to 16 and follows each one to its live
// instance. A case calls addClips(), hands project() to applyProjectState(), waits for the restore
// if it is stepped, and then calls check(), which looks the saved ids up in pluginIdMap and plays
// the effects. The clips, the block clock and the first-block flag are members because these steps
// share them.
class HarnessLoads : public ::testing::Test
{
protected:
    // The skip comes before any variable or host is touched. GoogleTest still calls TearDown()
    // after a skip, so the cleanup there also runs when no backend was registered here.
    void SetUp() override
    {
        dynEq = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
        if (!QFileInfo::exists(kZamVst3) || !QFileInfo::exists(kKars) || !QFileInfo::exists(kZamClap) ||
            !QFileInfo::exists(dynEq))
            GTEST_SKIP() << "zam-plugins or the built dynamic equaliser missing";
        ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
        ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
        ::setenv("MORVELLAN_CRASH_GUARD_ANSWER", "leave", 1);
        // The engine and both hosts get the 48 kHz that play() assumes when it computes its tone;
        // change them together.
        engine::setSampleRate(48000);
        ClapHost::setSampleRate(48000.0);
        ClapHost::setMaxBlockSize(kFrames);
        InHousePluginHost::instance().setSampleRate(48000.0);
        registerPluginBackends();
    }
    // Only the crash guard's answer is removed. The two host program paths stay in the
    // environment, and the next SetUp() overwrites them.
    void TearDown() override
    {
        ::unsetenv("MORVELLAN_CRASH_GUARD_ANSWER");
        testsupport::shutdownPluginBackends();
    }

    /** The class reference of ZamComp's VST3, read from an instance. */
    QString zamClassReference()
    {
        // A temporary instance is loaded only to ask for its 16-byte class id, and is removed
        // before the project is restored. The result is "vst3:" followed by 32 upper-case hex
        // digits. A failed read is recorded by the EXPECT, but a string is still returned.
        const std::int32_t id = loadVst3(kZamVst3, -1, 0);
        std::uint8_t cid[16] = {};
        EXPECT_TRUE(vst3host::instanceClassId(id, cid));
        removePluginInstance(id);
        return QStringLiteral("vst3:") +
               QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(cid), 16).toHex().toUpper());
    }

    // Does more than build the state: it also saves a crash suspect and sets the isolated-host
    // choice for ZamComp. Both have to be in place before the restore starts, which holds because
    // the cases call it before applyProjectState() runs.
    morvellan::ProjectState project()
    {
        auto record = [](int refId, const QString& path, int channel, int slot) {
            morvellan::PluginState p;
            p.refId = refId;
            p.path = path;
            p.mixerChannel = channel;
            p.slotIndex = slot;
            return p;
        };
        morvellan::ProjectState s;
        morvellan::PluginState inProcess = record(11, QString::fromUtf8(kZamVst3), 0, 0);
        inProcess.vst3ClassId = zamClassReference(); // a named class always loads in process
        // The same file as record 11 but with no class reference, so the isolated-host choice at
        // the end of this function decides where it loads. check() tells the two apart by their
        // live ids.
        morvellan::PluginState isolated = record(12, QString::fromUtf8(kZamVst3), 0, 1);
        morvellan::PluginState kars = record(13, QString::fromUtf8(kKars), 1, -1);
        kars.role = QStringLiteral("instrument");
        morvellan::PluginState clap = record(14, QString::fromUtf8(kZamClap), 2, 0);
        morvellan::PluginState eq = record(15, dynEq, 2, 1);
        eq.stockUid = QStringLiteral("morvellan.dynamiceq");
        morvellan::PluginState gone = record(16, QStringLiteral("/opt/x/Gone.vst3"), 3, 0);
        s.plugins = {inProcess, isolated, kars, clap, eq, gone};
        morvellan::PatternState pattern; // played by the CLAP
        pattern.id = QStringLiteral("pattern_1");
        // A saved id, naming record 14. The restore replaces it with the live id, which check()
        // compares with the CLAP's entry in the map.
        pattern.pluginId = 14;
        s.patterns = {pattern};

        CrashGuard::Suspect suspect;
        // The hash is made from the path of record 16, which is what ties the suspect to that
        // plug-in. Change the path in one place only and the guard has nothing to leave out.
        suspect.hash = crashHash(crash::pluginKey(gone.path, QString(), QString()));
        suspect.module = QStringLiteral("Gone.vst3");
        suspect.name = QStringLiteral("Gone");
        suspect.format = QStringLiteral("vst3");
        suspect.operation = QStringLiteral("load");
        suspect.kind = QStringLiteral("crash");
        suspect.time = QDateTime::currentMSecsSinceEpoch();
        CrashGuard::saveSuspects({suspect});
        readycopy::setIsolatedHost(QString::fromUtf8(kZamVst3), true);
        return s;
    }

    /** Blocks through the engine's table until the instance gives sound; the peak. */
    float play(std::int32_t id)
    {
        // Stays at 0 until a processed block holds a non-zero sample in the left output, which
        // ends the loop. Early silent blocks, such as those of a plug-in with latency, are
        // therefore tolerated; after 20 seconds without sound the caller gets 0.
        float peak = 0.0f;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (peak <= 0.0f && std::chrono::steady_clock::now() < deadline) {
            // The block is announced at the old clock and the tone is computed from the advanced
            // one: the first block is announced at 4096 and holds samples 4608 to 5119, the next
            // starts at 5120. The sine stays continuous, also from one play() call to the next.
            announceBlock(clock, kFrames);
            clock += kFrames;
            std::vector<float> l(kFrames), ol(kFrames, 0.0f), orr(kFrames, 0.0f);
            for (int n = 0; n < kFrames; ++n)
                l[std::size_t(n)] = float(0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(clock + n) / 48000.0));
            std::vector<float> r = l;
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            // Looked up anew for each block. A missing backend, or one without a process function,
            // makes ok false, and the block then adds 0 to the peak instead of crashing the test.
            const engine::PluginBackend* b = engine::backendFor(id);
            const bool ok = b && b->process && b->process(b->user, id, in, out, kFrames, first, nullptr, nullptr);
            // Cleared for the rest of the test, not per instance: when check() plays four effects
            // in turn, only the first block of the first one is sent with the flag set.
            first = false;
            engine::countProcessedBlock();
            for (float v : ol)
                peak = std::max(peak, ok ? std::fabs(v) : 0.0f);
            // Shorter than the 10.7 ms that 512 frames last at 48 kHz, so the loop outruns real
            // time but still leaves the processor to other threads and host processes.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return peak;
    }

    void check(MainWindow& w)
    {
        EXPECT_TRUE(w.harnessNotes.contains(
            QStringLiteral("crash guard: Gone left out for now (it took Morvellan down last time)")));
        // Fatal because the map is dereferenced next. The failure returns from check() only, so
        // the calling case still goes on to empty the timeline.
        ASSERT_TRUE(w.pluginIdMap);
        const auto& map = *w.pluginIdMap;
        const std::int32_t inProcess = map.value(11), isolated = map.value(12), kars = map.value(13);
        const std::int32_t clap = map.value(14), eq = map.value(15), gone = map.value(16);
        // The id range shows which backend took a plug-in. That is how the ZamComp in process (1
        // to 99999) is told from the isolated one (200000 to 699999), although both come from one
        // file.
        EXPECT_GE(inProcess, 1);
        EXPECT_LE(inProcess, 99999);
        EXPECT_GE(isolated, 200000);
        EXPECT_LE(isolated, 699999);
        EXPECT_GE(kars, 100000);
        EXPECT_LE(kars, 199999);
        EXPECT_GE(clap, 810000);
        EXPECT_LE(clap, 899999);
        EXPECT_GE(eq, 900000);
        // A plug-in that was left out still gets an id, in a range of its own, and missingPlugins
        // is keyed by it.
        EXPECT_GE(gone, 1900000000);
        ASSERT_EQ(w.notLoadedPlugins.size(), 1);
        EXPECT_EQ(w.notLoadedPlugins[0].name, QStringLiteral("Gone"));
        EXPECT_TRUE(w.notLoadedPlugins[0].why.startsWith(QStringLiteral("Left out for now")));
        EXPECT_EQ(w.missingPlugins.value(gone).path, QStringLiteral("/opt/x/Gone.vst3"));

        // Clips and patterns now name the live instances.
        EXPECT_EQ(noteClip.pluginId, kars);
        EXPECT_EQ(noteClip.midiNotes[0].pluginId, kars);
        EXPECT_EQ(patternClip.pluginId, clap);
        EXPECT_EQ(w.patterns[QStringLiteral("pattern_1")].pluginId, clap);

        // The effects pass sound; Kars is an instrument and is only checked to run.
        for (const std::int32_t id : {inProcess, isolated, clap, eq}) {
            SCOPED_TRACE(id);
            EXPECT_GT(play(id), 0.0f);
        }
        const engine::PluginBackend* b = engine::backendFor(kars);
        EXPECT_TRUE(b && b->process);
    }

    // Has to run before applyProjectState(), since the clips carry the saved id 13 and the restore
    // rewrites it in place. The timeline gets pointers to the fixture's members, not copies.
    void addClips(MainWindow& w)
    {
        auto* timeline = new TimelineView(&w);
        w.timeline = timeline;
        noteClip.kind = QStringLiteral("midi");
        noteClip.pluginId = 13;
        noteClip.midiNotes = {morvellan::Note()};
        noteClip.midiNotes[0].pluginId = 13;
        // No plug-in id is set here. check() expects the CLAP's live id, which the clip can get
        // only by way of pattern_1.
        patternClip.kind = QStringLiteral("pattern");
        patternClip.patternId = QStringLiteral("pattern_1");
        timeline->clips = {&noteClip, &patternClip};
    }

    QString dynEq;
    std::uint64_t clock = 4096;
    bool first = true;
    morvellan::ClipData noteClip, patternClip;
};

} // namespace

// Without backgroundRestoreAllowed the whole restore happens inside applyProjectState(), so
// nothing is pending on return and check() can follow at once.
TEST_F(HarnessLoads, InLine)
{
    MainWindow w;
    w.headless = true;
    addClips(w);
    w.applyProjectState(project());
    EXPECT_FALSE(w.pendingRestore);
    check(w);
    // Drops the pointers to the fixture's clips while the window and its timeline still exist.
    w.timeline->clips.clear();
}

// The same project and checks as the in-line case, but the restore goes on from the event loop.
// qWaitFor() keeps events running until pendingRestore is cleared, for at most two minutes.
TEST_F(HarnessLoads, Stepped)
{
    MainWindow w;
    w.headless = true;
    w.backgroundRestoreAllowed = true; // forces the stepped pass
    addClips(w);
    w.applyProjectState(project());
    ASSERT_TRUE(w.pendingRestore);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.pendingRestore; }, 120000));
    // Six counts all the records, including Gone, which is left out and never loaded.
    EXPECT_TRUE(w.harnessNotes.last().startsWith(QStringLiteral("plugin restore across passes: 6 plug-ins in ")))
        << w.harnessNotes.last().toStdString();
    check(w);
    w.timeline->clips.clear();
}

TEST_F(HarnessLoads, ThreeZamCompsAcrossPasses)
{
    MainWindow w;
    w.headless = true;
    w.backgroundRestoreAllowed = true;
    readycopy::setIsolatedHost(QString::fromUtf8(kZamVst3), false); // in process, whatever an earlier case chose
    morvellan::ProjectState s;
    for (int i = 0; i < 3; ++i) {
        morvellan::PluginState p;
        p.refId = i < 2 ? 7 : 9; // two records share a saved id
        p.path = QString::fromUtf8(kZamVst3);
        p.name = QStringLiteral("ZamComp %1").arg(i + 1);
        p.role = QStringLiteral("effect");
        p.mixerChannel = i;
        p.slotIndex = 0;
        s.plugins << p;
    }
    w.applyProjectState(s);
    ASSERT_TRUE(w.pendingRestore);
    // Read before any event is processed, so the map still holds placeholders. They are numbered
    // by saved id, not by record: the two records with id 7 share 1980000000, and the third record
    // gets 1980000001.
    EXPECT_EQ(w.pluginIdMap->value(7), 1980000000);
    EXPECT_EQ(w.pluginIdMap->value(9), 1980000001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.pendingRestore; }, 120000));
    EXPECT_TRUE(w.harnessNotes.last().startsWith(QStringLiteral("plugin restore across passes: 3 plug-ins in ")))
        << w.harnessNotes.last().toStdString();
    for (const auto& n : w.notLoadedPlugins)
        ADD_FAILURE() << n.name.toStdString() << ": " << n.why.toStdString();
    const std::int32_t live = w.pluginIdMap->value(9);
    // Above 0 and below 1900000000 means a loaded instance: neither a placeholder nor the id of a
    // missing plug-in.
    EXPECT_GT(live, 0);
    EXPECT_LT(live, 1900000000);
    // A placeholder picked up during the restore must still lead to the live instance once the
    // restore is over.
    EXPECT_EQ(pluginrestore::resolvePlaceholder(1980000001), live);
    EXPECT_EQ(pluginrestore::resolvePlaceholder(1980000000), w.pluginIdMap->value(7));
    EXPECT_GT(play(live), 0.0f);
}

namespace {

/** A mono 16-bit WAV file of a 440 Hz tone at half scale. */
void writeTone(const QString& path, int rate, double seconds)
{
    const int frames = int(rate * seconds);
    QByteArray data;
    for (int n = 0; n < frames; ++n) {
        const auto v = qint16(std::lround(16000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * n / rate)));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size is 36 plus the sample bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header. One second at 48000 Hz gives 96000 sample bytes and a size of
    // 96036.
    QByteArray wav = "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                     u32(quint32(rate)) + u32(quint32(rate * 2)) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) +
                     data;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

} // namespace

// Goes through files first: the project and its tone are written to a folder, the harness renders
// them, and only its report is examined. The window then still holds the restored project, so the
// second half renders from it directly.
TEST_F(HarnessLoads, TheHarnessRendersTheProjectOfflineThroughItsPlugins)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeTone(folder.filePath(QStringLiteral("tone.wav")), 48000, 1.0);
    morvellan::ProjectState state = project();
    // A tone into the ZamComp chain (channel 0) and into the CLAP and the equaliser (channel 2).
    state.tracks.resize(4);
    for (int t : {0, 2}) {
        morvellan::ClipState clip;
        clip.kind = QStringLiteral("audio");
        clip.filePath = QStringLiteral("tone.wav"); // beside the project
        clip.trackIndex = t;
        clip.clipLengthSeconds = 1.0;
        state.tracks[t].clips.append(clip);
    }
    const QString path = folder.filePath(QStringLiteral("harness.morvellan"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(state.toJson()).toJson());
    // Closing writes out buffered data, so the harness reads a complete project.
    file.close();

    MainWindow w;
    const QString reportPath = folder.filePath(QStringLiteral("report.json"));
    runShotHarness(&w, path, reportPath, 1.0);
    QFile reportFile(reportPath);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(reportFile.readAll()).object();
    EXPECT_EQ(report.value(QStringLiteral("project")).toString(), path);
    EXPECT_TRUE(report.value(QStringLiteral("notes")).toArray().contains(
        QStringLiteral("crash guard: Gone left out for now (it took Morvellan down last time)")));
    const QJsonObject render = report.value(QStringLiteral("render")).toObject();
    EXPECT_TRUE(render.value(QStringLiteral("ok")).toBool()) << render.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(render.value(QStringLiteral("sampleRate")).toInt(), 48000);
    EXPECT_GE(render.value(QStringLiteral("frames")).toDouble(), 48000.0);
    EXPECT_EQ(render.value(QStringLiteral("clips")).toInt(), 2);
    EXPECT_GT(render.value(QStringLiteral("peak")).toDouble(), 0.05);
    // Both chains let the tone through; the channels without a clip stay silent.
    const QJsonObject channels = render.value(QStringLiteral("channelPeaks")).toObject();
    EXPECT_GT(channels.value(QStringLiteral("0")).toDouble(), 0.05);
    EXPECT_GT(channels.value(QStringLiteral("2")).toDouble(), 0.05);
    EXPECT_FALSE(channels.contains(QStringLiteral("3")));

    // The tone reaches the channels through the plug-ins: one of each chain turned down silences it.
    // (A first render lets the pipelined and look-ahead plug-ins let go of the earlier tone.)
    engine::setPluginGain(w.pluginIdMap->value(11), 0.0f);
    engine::setPluginGain(w.pluginIdMap->value(15), 0.0f);
    ASSERT_TRUE(harness::renderProject(w, 0.5, 48000, nullptr).ok);
    const harness::RenderResult quiet = harness::renderProject(w, 0.5, 48000, nullptr);
    ASSERT_TRUE(quiet.ok) << quiet.error.toStdString();
    EXPECT_EQ(quiet.clipsPublished, 0) << "the clips are in the engine already";
    EXPECT_LT(quiet.channelPeaks.value(0), 0.001f);
    EXPECT_LT(quiet.channelPeaks.value(2), 0.001f);
    engine::setPluginGain(w.pluginIdMap->value(11), 1.0f);
    engine::setPluginGain(w.pluginIdMap->value(15), 1.0f);
}

TEST(ProjectRender, MarkerLinesOfTheRenderMode)
{
    EXPECT_EQ(harness::renderProgressLine(QStringLiteral("settle"), 3, 100),
              QStringLiteral("MORVELLAN_RENDER_PROGRESS settle 3 100"));
    // These counts exceed 4294967295, so a line formatted through a 32-bit integer would fail
    // here.
    EXPECT_EQ(harness::renderProgressLine(QStringLiteral("render"), 5000000000ull, 6000000000ull),
              QStringLiteral("MORVELLAN_RENDER_PROGRESS render 5000000000 6000000000"));
    // The parent reads them back.
    RenderJobProgress job;
    job.sampleRate = 48000;
    // The line carries only frame counts, so the job needs its sample rate first: 1440000 / 48000
    // is 30 seconds and 2880000 / 48000 is 60.
    RenderProcess::onProgressLine(job, harness::renderProgressLine(QStringLiteral("render"), 1440000, 2880000));
    EXPECT_EQ(job.statusText, QStringLiteral("Rendering 0:30 of 1:00"));
}
