// A loaded project's automation lanes, freezing a track and the engine put back
// after a strip render, through a real window with the renderer as a seam.

// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/InHouseBlock.h"
#include "support/PluginBackendsShutdown.h"

#include "engine/graph/PluginBackend.h"
#include "engine/mixer/MixerState.h"
#include "engine/sequencer/SequencerThread.h"
#include "model/AudioFile.h"
#include "model/ClipData.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/audiotools/RenderRunner.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginWindowReopen.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <stdexcept>
#include <vector>

using morvellan::plugins::InHousePluginHost;

namespace {

// Drives a real MainWindow through loading automation lanes and plug-ins, freezing tracks,
// rendering strips and patterns, and changing settings. Small builders make the saved state that
// applyProjectState takes, and the tests read the outcome back from lanes, header items, status
// text and engine values. FreezeFixture replaces the window's strip renderer, while the pattern
// test leaves rendering to the window. Cases that load in-house plug-ins register the backends
// before their window exists and shut them down once its scope has ended.
constexpr int kLaneRole = 317;

// The id doubles as the sort key, so tracks keep their id order. The colour stays empty unless
// given, which lets a test tell a colour taken from the track from a default one.
morvellan::TrackState track(int id, const QString& name, const QString& colour = {})
{
    morvellan::TrackState t;
    t.trackId = id;
    t.trackName = name;
    t.sortKey = id;
    t.trackColorHex = colour;
    return t;
}

// Makes a lane with the range 0 to 2 and one four-second clip of two points. The parent is written
// to trackIndex as well, so the lane targets the track it sits under; a plug-in lane needs its
// plug-in and parameter fields set afterwards.
morvellan::AutomationLaneState lane(int id, const QString& name, int parent, int kind)
{
    morvellan::AutomationLaneState l;
    l.laneId = id;
    l.name = name;
    l.parentTrack = parent;
    l.trackIndex = parent;
    l.targetKind = kind;
    l.minValue = 0.0;
    l.maxValue = 2.0;
    morvellan::AutomationClipState c;
    c.startSeconds = 0.0;
    c.durationSeconds = 4.0;
    c.points = { { 0.0, 0.5 }, { 2.0, 0.25 } };
    l.clips = { c };
    return l;
}

/** Four lanes: one by index on a plug-in that is not there, two of track 1 (one collapsed),
    one of track 2 without a colour; and two whose ids cannot be used as saved. */
morvellan::ProjectState laneSong()
{
    morvellan::ProjectState s;
    s.metadata.activeTrackCount = 8;
    s.tracks = { track(0, QStringLiteral("Drums")), track(1, QStringLiteral("Bass")),
                 track(2, QStringLiteral("Keys"), QStringLiteral("#5aa469")) };
    morvellan::AutomationLaneState cutoff = lane(3, QStringLiteral("Cutoff"), 0, Automation::PluginParam);
    // The song lists no plug-ins, so reference 7 cannot resolve to anything. With paramId 0, the
    // index 4 is what has to survive until the project is saved again.
    cutoff.pluginRefId = 7;
    cutoff.paramIndex = 4;
    cutoff.paramId = 0;
    morvellan::AutomationLaneState open = lane(5, QStringLiteral("Volume"), 1, Automation::TrackVolume);
    morvellan::AutomationLaneState shut = lane(6, QStringLiteral("Pan"), 1, Automation::TrackPan);
    shut.expanded = false;
    morvellan::AutomationLaneState keys = lane(8, QStringLiteral("Width"), 2, Automation::TrackWidth);
    // Id 0 is below the lowest id a lane may have, and the next record repeats the 5 of "Volume".
    // Both lanes must be kept under new ids, not dropped.
    morvellan::AutomationLaneState zero = lane(0, QStringLiteral("Zero"), 0, Automation::TrackVolume);
    morvellan::AutomationLaneState twice = lane(5, QStringLiteral("Twice"), 2, Automation::TrackPan);
    s.automation = { cutoff, open, shut, keys, zero, twice };
    return s;
}

// Searches the whole header list for the item that carries the lane id, and returns null if there
// is none. An item without this data reads as 0, so the id passed in must be 1 or higher.
QListWidgetItem* headerItemOf(const MainWindow& w, int laneId)
{
    for (int i = 0; i < w.trackHeaderList->count(); ++i)
        if (w.trackHeaderList->item(i)->data(kLaneRole).toInt() == laneId)
            return w.trackHeaderList->item(i);
    return nullptr;
}

// The folder is made first because saving an image does not create missing directories.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QDir(QStringLiteral(UI_ARTEFACT_DIR)).filePath(name);
}

} // namespace

TEST(LoadedProjectAutomation, LanesComeToLifeWithTheirColoursHeadersAndWarning)
{
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    w.applyProjectState(laneSong());
    QApplication::processEvents();
    TimelineView* view = w.timeline;
    ASSERT_TRUE(view);

    EXPECT_EQ(w.statusText, QStringLiteral("1 automation lane(s) drive nothing until their plugin loads: Cutoff"));
    // Every record is a lane: the unusable ids got fresh ones.
    QStringList names;
    QSet<int> ids;
    for (const Automation::Lane& l : std::as_const(view->automationLanes)) {
        names << l.name;
        ids.insert(l.laneId);
        EXPECT_GE(l.laneId, 1);
    }
    ASSERT_EQ(view->automationLanes.size(), 6) << names.join(QLatin1Char(',')).toStdString();
    // The set drops repeats, so six entries mean six different ids; had the second 5 been kept,
    // there would be five.
    EXPECT_EQ(ids.size(), 6);
    EXPECT_TRUE(names.contains(QStringLiteral("Zero")) && names.contains(QStringLiteral("Twice")));

    // One collapsed lane hides both lanes of track 1; track 2's lane takes the track's colour.
    for (int id : { 5, 6 }) {
        const TimelineRows::Row* row = view->trackRows.laneRow(id);
        ASSERT_TRUE(row) << id;
        EXPECT_TRUE(row->hidden) << id;
    }
    ASSERT_TRUE(view->laneForId(8));
    EXPECT_EQ(view->laneForId(8)->color.name(), QStringLiteral("#5aa469"));
    // The live target is bound to no plug-in although the lane was saved with reference 7. That
    // reference therefore has to be kept apart from the target, which the save at the end of this
    // test checks.
    EXPECT_EQ(view->laneForId(3)->target.pluginId, 0);

    // Header items: lane id under role 317, 180 px wide, one row high, not selectable.
    for (int id : { 3, 5, 6, 8 }) {
        QListWidgetItem* item = headerItemOf(w, id);
        ASSERT_TRUE(item) << id;
        EXPECT_EQ(item->sizeHint().width(), 180);
        EXPECT_EQ(item->sizeHint().height(), view->trackRows.laneRow(id)->height);
        EXPECT_FALSE(item->flags() & Qt::ItemIsSelectable);
    }
    EXPECT_TRUE(headerItemOf(w, 5)->isHidden());
    EXPECT_FALSE(headerItemOf(w, 8)->isHidden());
    w.grab().save(artefact(QStringLiteral("automation-headers.png")));

    // A removed lane's header goes at the next sync.
    view->automationLanes.removeIf([](const Automation::Lane& l) { return l.laneId == 8; });
    // The lane and its row are separate records, so the row must be taken out as well; the header
    // list catches up in the sync that follows.
    view->trackRows.removeAutomationRow(8);
    w.syncAutomationHeaders();
    EXPECT_FALSE(headerItemOf(w, 8));

    // Saved again, the lane of the missing plug-in keeps its plug-in and its index.
    const morvellan::ProjectState saved = w.buildProjectState();
    bool found = false;
    for (const morvellan::AutomationLaneState& l : saved.automation)
        if (l.name == QStringLiteral("Cutoff")) {
            found = true;
            EXPECT_EQ(l.pluginRefId, 7);
            EXPECT_EQ(l.paramIndex, 4);
        }
    EXPECT_TRUE(found);
}

// The open tabs arrive in the order 2, 0, 1 as references 12, 10 and 11. The lookup adds 100, so
// sorting by tabOrder gives 110, 111, 112. Orders 0 and 2 both claim to be active, and the later
// one, 112, goes to the front. Reference 20 does not set tabOpen and maps to 0, so it must stay
// out of the queue.
TEST(LoadedProjectAutomation, OpenTabsQueueInTabOrderWithTheLastActiveInFront)
{
    QList<morvellan::PluginState> plugins;
    for (int order : { 2, 0, 1 }) {
        morvellan::PluginState p;
        p.refId = 10 + order;
        p.tabOpen = true;
        p.tabOrder = order;
        p.tabActive = order == 0 || order == 2;
        plugins.append(p);
    }
    morvellan::PluginState closed;
    closed.refId = 20;
    plugins.append(closed);
    PluginWindowReopen reopen;
    reopen.fill(plugins, [](std::int32_t ref) { return ref == 20 ? 0 : ref + 100; });
    EXPECT_EQ(reopen.queue, (QList<std::int32_t> { 110, 111, 112 }));
    EXPECT_EQ(reopen.front, 112);
}

TEST(LoadedProjectAutomation, TheControllerLearnsEachLoadedInstancesTabAliasAndTrack)
{
    const QString dynEq = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
    if (!QFileInfo::exists(dynEq))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    {
        morvellan::ProjectState state;
        state.tracks = { track(0, QStringLiteral("Drums")), track(1, QStringLiteral("Bass")),
                         track(2, QStringLiteral("Keys")) };
        morvellan::PluginState named;
        named.refId = 21;
        named.path = dynEq;
        named.stockUid = QStringLiteral("morvellan.dynamiceq");
        named.role = QStringLiteral("instrument");
        named.tabAlias = QStringLiteral("Bright EQ");
        named.mixerChannel = 2;
        // The copy shares the path, the uid and the role. Only the reference, the alias and the
        // channel differ, so any difference in the results comes from those.
        morvellan::PluginState global = named;
        global.refId = 22;
        global.tabAlias.clear();
        global.mixerChannel = -1;
        state.plugins = { named, global };
        MainWindow w;
        w.headless = true;
        // Fetched and checked before the state is applied, so the controller is there when the
        // plug-ins load.
        PluginController* controller = w.pluginController();
        ASSERT_TRUE(controller);
        w.applyProjectState(state);
        // The map leads from the saved reference to the id of the live instance. A missing map or
        // entry gives 0, which the assertions below reject.
        const std::int32_t a = w.pluginIdMap ? w.pluginIdMap->value(21) : 0;
        const std::int32_t b = w.pluginIdMap ? w.pluginIdMap->value(22) : 0;
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        EXPECT_EQ(pluginui::instanceNames().value(a), QStringLiteral("Bright EQ"));
        EXPECT_FALSE(pluginui::instanceNames().contains(b));
        // The default -7 is neither a real track nor the saved -1, so it shows that nothing was
        // stored at all.
        EXPECT_EQ(controller->instanceTracks.value(a, -7), 2);
        EXPECT_EQ(controller->instanceTracks.value(b, -7), -7) << "no track of its own";
        morvellan::PluginState captured;
        ASSERT_TRUE(controller->capturePluginState(a, QString(), captured));
        EXPECT_EQ(captured.tabAlias, QStringLiteral("Bright EQ")) << "saved again with its alias";
    }
    testsupport::shutdownPluginBackends();
}

// A volume of 1.5 in the range 0 to 2 must read as (1.5 - 0) / (2 - 0) = 0.75. The later steps
// take away one precondition after another: a usable range, an output pointer, a valid track and a
// target kind that can be read.
TEST(LoadedProjectAutomation, TargetValuesReadNormalised)
{
    MainWindow w;
    ASSERT_TRUE(w.mixerViewWidget);
    w.mixerViewWidget->setStripVolume(1, 1.5f);
    Automation::Target t;
    t.kind = Automation::TrackVolume;
    t.trackIndex = 1;
    t.minimum = 0.0;
    t.maximum = 2.0;
    // Starts outside the normalised range, so a read that reports success without writing a value
    // is noticed.
    double v = -1.0;
    ASSERT_TRUE(w.readAutomationTargetValue(t, &v));
    EXPECT_NEAR(v, 0.75, 1e-6);
    // Minimum and maximum are now both 0, which leaves no span to divide by. The read still
    // succeeds and gives 0.
    t.maximum = 0.0;
    ASSERT_TRUE(w.readAutomationTargetValue(t, &v));
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(w.readAutomationTargetValue(t, nullptr));
    t.trackIndex = -1;
    EXPECT_FALSE(w.readAutomationTargetValue(t, &v));
    Automation::Target param;
    param.kind = Automation::PluginParam;
    param.pluginId = 5;
    param.paramIndex = 2;
    EXPECT_FALSE(w.readAutomationTargetValue(param, &v)) << "addressed by index";
    param.kind = Automation::Tempo;
    EXPECT_FALSE(w.readAutomationTargetValue(param, &v));
}

namespace {

/** A window whose renderer writes a short file and lets the window place it as decoded audio. */
struct FreezeFixture {
    MainWindow w;
    QTemporaryDir dir;
    int renders = 0;
    // The latest request, kept so that a test can check its titles and delete the file it names.
    patternbounce::StripRender asked;
    // Called in the middle of a render, before any output is written. A test can look at the
    // engine from here or throw.
    std::function<void()> during;
    QString error;
    bool ok = true;

    FreezeFixture()
    {
        w.stripRenderer = [this](const patternbounce::StripRender& r) {
            ++renders;
            asked = r;
            if (during)
                during();
            patternbounce::CaptureResult out;
            out.ok = ok;
            out.error = error;
            if (!ok)
                return out;
            // The file only has to exist. Its four bytes are no readable audio, so the decoded
            // entry inserted below has to stand in for them.
            QFile f(r.outputPath);
            f.open(QIODevice::WriteOnly);
            f.write("RIFF");
            AudioFile audio;
            audio.path = r.outputPath;
            // 882 samples are 441 frames of two channels, or 0.01 s at 44.1 kHz, in line with the
            // duration below.
            audio.samples.assign(2 * 441, 0);
            audio.durationSeconds = 0.01;
            audio.ok = true;
            w.audioClips().decodedAudio.insert(QDir::cleanPath(r.outputPath), audio);
            // Comes back in the status text of a freeze as "3 blocks waited".
            out.lateBlocks = 3;
            return out;
        };
    }
};

} // namespace

// The steps build on each other and reuse tracks, so their order matters. Track 2 is first empty
// and then a return; track 1 can first be frozen and is then blocked by changes to its only clip.
TEST(Freezing, BlockersInTheirOrder)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline && w.mixerViewWidget);
    EXPECT_EQ(w.whyTrackCannotFreeze(-1), QStringLiteral("No such track"));
    EXPECT_EQ(w.whyTrackCannotFreeze(2), QStringLiteral("There is nothing on this track to freeze"));
    w.timeline->setTrackKind(4, TrackTree::Vca);
    EXPECT_EQ(w.whyTrackCannotFreeze(4),
              QStringLiteral("Only an ordinary track can be frozen (not a folder, a VCA or a take lane)"));
    // Track 2 is still empty, yet the reason changes once strip 3 sends into it: being a return is
    // reported ahead of having nothing to freeze.
    w.mixerViewWidget->setStripSends(3, { morvellan::SendState { 2, 1.0, false } }, true);
    EXPECT_EQ(w.whyTrackCannotFreeze(2),
              QStringLiteral("%1 sends into this track, so it is a return: freeze the tracks that feed it instead")
                  .arg(w.mixerViewWidget->trackName(3)));
    ASSERT_TRUE(patternclips::addMidiPatternClip(w, 1, 0.0, false));
    morvellan::ClipData* clip = w.timeline->clips.last();
    clip->name = QStringLiteral("Riff");
    EXPECT_TRUE(w.whyTrackCannotFreeze(1).isEmpty());
    // One rerouted clip blocks two tracks, track 1 because its clip sounds elsewhere and track 6
    // because a clip from another track sounds there.
    clip->targetMixerChannel = 6;
    EXPECT_EQ(w.whyTrackCannotFreeze(1), QStringLiteral("\"Riff\" on this track is routed to another track's mixer strip"));
    EXPECT_EQ(w.whyTrackCannotFreeze(6), QStringLiteral("\"Riff\" on another track is routed into this track's mixer strip"));
    // Undoes the routing, so the next reason can come only from the clip's plug-in id.
    clip->targetMixerChannel = -1;
    clip->pluginId = 800000;
    EXPECT_EQ(w.whyTrackCannotFreeze(1), QStringLiteral("A Pad Sampler take cannot be frozen yet"));
    EXPECT_EQ(w.whyTrackCannotFreeze(7), QStringLiteral("There is nothing on this track to freeze"));

    // freezeTrack refuses for the same reason that whyTrackCannotFreeze gives, and puts its own
    // prefix before it.
    w.freezeTrack(7);
    EXPECT_EQ(w.statusText, QStringLiteral("Cannot freeze this track: There is nothing on this track to freeze"));
}

TEST(Freezing, AFreezeClipReplacesTheTrackUntilUnfrozenAndSurvivesSaving)
{
    FreezeFixture f;
    MainWindow& w = f.w;
    ASSERT_TRUE(patternclips::addMidiPatternClip(w, 2, 0.0, false));
    const std::int32_t pattern = w.timeline->clips.last()->id;
    QList<std::pair<std::int32_t, bool>> bypasses;
    w.mixerViewWidget->bypassInEngine = [&bypasses](std::int32_t id, bool on) { bypasses.append({ id, on }); };

    w.freezeTrack(2);
    ASSERT_EQ(f.renders, 1);
    EXPECT_EQ(f.asked.dialogTitle, QStringLiteral("Freeze Track"));
    EXPECT_TRUE(f.asked.title.endsWith(QStringLiteral(" (frozen)")));
    EXPECT_TRUE(f.asked.outputPath.contains(QStringLiteral("/Bounces/")));
    const QString name = w.mixerViewWidget->trackName(2);
    EXPECT_EQ(w.statusText, QStringLiteral("Froze %1 - its plugins are off; right-click the track to unfreeze"
                                           " (some notes may be late: 3 blocks waited)").arg(name));
    EXPECT_TRUE(w.frozenTracks.contains(2));
    // freezeOfTrack names the track a clip stands in for, which tells the freeze clip from the
    // pattern it replaces.
    morvellan::ClipData* frozen = nullptr;
    for (morvellan::ClipData* c : w.timeline->clips)
        if (c && c->freezeOfTrack == 2)
            frozen = c;
    ASSERT_TRUE(frozen);
    // 20 * log10(4) = 12.0412 dB, a gain of four. It makes up for the strip volume of 0.25 at
    // which the render runs, as the strip render test further down shows.
    EXPECT_NEAR(frozen->gainDb, 12.0412, 1e-4);
    EXPECT_EQ(frozen->name, QStringLiteral("Frozen"));
    // The pattern's clip is hidden, not removed, which is what lets unfreezing bring it back.
    EXPECT_FALSE(w.timeline->clipItemForId(pattern)->isVisible());

    // Freezing again does nothing.
    w.freezeTrack(2);
    EXPECT_EQ(f.renders, 1);

    // The freeze clip is in the saved project and freezes the track when it is opened again.
    const morvellan::ProjectState saved = w.buildProjectState();
    // Counting the matches also catches a freeze clip that is saved twice.
    int stored = 0;
    for (const morvellan::TrackState& t : saved.tracks)
        for (const morvellan::ClipState& c : t.clips)
            stored += c.freezeOfTrack == 2 ? 1 : 0;
    EXPECT_EQ(stored, 1);

    w.unfreezeTrack(2);
    EXPECT_EQ(w.statusText, QStringLiteral("Unfroze %1").arg(name));
    EXPECT_FALSE(w.frozenTracks.contains(2));
    EXPECT_TRUE(w.timeline->clipItemForId(pattern)->isVisible());
    const QString before = w.statusText;
    w.unfreezeTrack(2);
    EXPECT_EQ(w.statusText, before) << "nothing to unfreeze: nothing said";
    // The window chose this path in its Bounces folder, not in the fixture's temporary directory,
    // so the test has to delete the file itself.
    QFile::remove(f.asked.outputPath);
}

// The two inserts differ only in the user's own bypass. Both must stop while the track is frozen,
// so it takes the state after unfreezing to show that each got its own setting back: the first
// runs again and the second stays off.
TEST(Freezing, TheEngineSwitchesTheTracksPluginsOffAndUnfreezingGivesEachItsOwnBypass)
{
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    {
        FreezeFixture f;
        MainWindow& w = f.w;
        MixerView* mixer = w.mixerViewWidget.data();
        ASSERT_TRUE(patternclips::addMidiPatternClip(w, 2, 0.0, false));
        PluginDescriptor eq;
        eq.name = QStringLiteral("Morvellan Dynamic EQ");
        eq.inHouseId = QStringLiteral("morvellan.dynamiceq");
        mixer->addCatalogEffect(2, eq);
        mixer->addCatalogEffect(2, eq);
        const QList<std::int32_t> inserts = mixer->stripInsertIds(2);
        ASSERT_EQ(inserts.size(), 2);
        mixer->setInsertBypassed(2, 1, true); // the user's own bypass
        EXPECT_TRUE(testsupport::inHouseBlockRuns(inserts[0]));
        EXPECT_FALSE(testsupport::inHouseBlockRuns(inserts[1]));

        w.freezeTrack(2);
        ASSERT_TRUE(w.frozenTracks.contains(2)) << w.statusText.toStdString();
        EXPECT_FALSE(testsupport::inHouseBlockRuns(inserts[0])) << "a frozen track's insert is off in the engine";
        EXPECT_FALSE(testsupport::inHouseBlockRuns(inserts[1]));

        w.unfreezeTrack(2);
        EXPECT_TRUE(testsupport::inHouseBlockRuns(inserts[0])) << "back on";
        EXPECT_FALSE(testsupport::inHouseBlockRuns(inserts[1])) << "the user's bypass stays";
        QFile::remove(f.asked.outputPath);
    }
    testsupport::shutdownPluginBackends();
}

TEST(Freezing, AFreezeClipWithoutItsFileFreezesNothing)
{
    FreezeFixture f;
    MainWindow& w = f.w;
    ASSERT_TRUE(patternclips::addMidiPatternClip(w, 3, 0.0, false));
    w.freezeTrack(3);
    ASSERT_TRUE(w.frozenTracks.contains(3));
    // With the audio gone, applying the freeze state again must drop track 3 from the frozen
    // tracks. The status text names the file, so the user knows what to look for.
    QFile::remove(f.asked.outputPath);
    w.applyFreezeState();
    EXPECT_FALSE(w.frozenTracks.contains(3));
    EXPECT_TRUE(w.statusText.contains(QFileInfo(f.asked.outputPath).fileName())) << w.statusText.toStdString();
}

// Both outcomes arrive with ok set to false, and the error text tells them apart: an empty one
// counts as cancelled, any other is shown word for word.
TEST(Freezing, ACancelledOrFailedRenderLeavesTheTrackOrdinary)
{
    FreezeFixture f;
    MainWindow& w = f.w;
    ASSERT_TRUE(patternclips::addMidiPatternClip(w, 1, 0.0, false));
    f.ok = false;
    w.freezeTrack(1);
    EXPECT_EQ(w.statusText, QStringLiteral("Freeze cancelled."));
    f.error = QStringLiteral("Could not write to the file. Check free space and permissions.");
    w.freezeTrack(1);
    EXPECT_EQ(w.statusText, f.error);
    EXPECT_FALSE(w.frozenTracks.contains(1));
}

TEST(StripRenders, TheEngineIsPutBackAlsoWhenTheRendererThrows)
{
    FreezeFixture f;
    MainWindow& w = f.w;
    MixerView* mixer = w.mixerViewWidget;
    ASSERT_TRUE(patternclips::addMidiPatternClip(w, 2, 0.0, false));
    // Each strip value differs from what the render is expected to set, so one that is not put
    // back shows up afterwards.
    mixer->setStripVolume(2, 0.1f);
    mixer->setStripPan(2, -1.0f);
    mixer->setStripWidth(2, 0.5f);
    mixer->setStripMuteSolo(2, true, true);
    // The render clears the solo of strip 2. A solo left on strip 4 would then keep strip 2 out of
    // the mix, so this one has to be cleared and restored too.
    mixer->setStripMuteSolo(4, false, true);
    // The order is volume, pan, width, mute and solo of strip 2, solo of strip 4, then the master
    // volume. The expected list and the indices below depend on it.
    auto snapshot = [] {
        return QList<float> { engine::channelVolume(2), engine::channelPan(2), engine::channelWidth(2),
                              float(engine::channelMutedFlag(2)), float(engine::channelSoloedFlag(2)),
                              float(engine::channelSoloedFlag(4)), engine::masterVolume() };
    };
    QList<float> inside;
    bool filtered = false;
    // Runs inside the replaced renderer, while the engine holds the render's settings and the lane
    // filter is set; once the call returns, both have been put back.
    f.during = [&] {
        inside = snapshot();
        filtered = bool(w.timeline->automationLaneFilter);
    };
    const patternbounce::Result r = w.renderStripPreFader(2, QStringLiteral("Bass"), QString(), QString(), false);
    ASSERT_TRUE(r.ok);
    const QList<float> after = snapshot();
    // None of the 0.1, -1.0 and 0.5 set above may reach the render, nor any mute or solo.
    EXPECT_EQ(inside, (QList<float> { 0.25f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f }));
    EXPECT_TRUE(filtered);
    // The expected volume is asked of the mixer, because the engine's gain need not equal the
    // fader's 0.1.
    EXPECT_FLOAT_EQ(after[0], mixer->stripGain(2));
    EXPECT_FLOAT_EQ(after[1], -1.0f);
    EXPECT_FLOAT_EQ(after[2], 0.5f);
    EXPECT_EQ(after[3], 1.0f);
    EXPECT_EQ(after[4], 1.0f);
    EXPECT_EQ(after[5], 1.0f);
    QFile::remove(r.path);

    // The exception leaves through renderStripPreFader itself, so the engine and the lane filter
    // must be restored while the stack unwinds and not just on the normal way out.
    f.during = [] { throw std::runtime_error("encoder failed"); };
    EXPECT_THROW(w.renderStripPreFader(2, QStringLiteral("Bass"), QString(), QString(), false), std::runtime_error);
    EXPECT_EQ(snapshot(), after);
    EXPECT_FALSE(w.timeline->automationLaneFilter);
}

namespace {

// Divides the frame count by the sample rate. A file that cannot be opened gives -1, which fails
// the lower bound in the test below.
double wavSeconds(const QString& path)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return -1.0;
    sf_close(f);
    return double(info.frames) / double(info.samplerate);
}

} // namespace

TEST(PatternRenders, TheOfflineRenderWritesTheBarAndItsTailOrIsCancelled)
{
    MainWindow w;
    const QString id = QStringLiteral("pattern_41");
    morvellan::PatternInfo hook;
    hook.id = id;
    hook.name = QStringLiteral("Hook");
    hook.beats = 4.0;
    w.patterns[id] = hook;
    // At half a second per beat, the four beats last 4 * 0.5 = 2.0 s, which is the shortest length
    // accepted below.
    ASSERT_NEAR(w.timeline->secondsPerBeat(), 0.5, 1e-9);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hook.wav"));
    QString title;
    patternbounce::BounceIdentity identity;
    const patternbounce::Result r = w.renderPatternToAudio(id, file, &title, &identity);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.path, file);
    EXPECT_EQ(title, QStringLiteral("Hook"));
    EXPECT_EQ(identity.patternId, id);
    EXPECT_TRUE(identity.pluginNames.isEmpty());
    const double seconds = wavSeconds(file);
    // The pattern itself must be there in full, but its tail may end early, so the length is
    // checked as a range.
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 4.0 + 0.1) << "2.0 s and at most the 2.0 s tail";
    EXPECT_FALSE(w.renderingPattern);

    // The dialog's button stops the render and says so while it does.
    QString pressed;
    // The hook receives the dialog when it is shown and presses its button. ASSERT_TRUE returns
    // from the lambda alone, so without a button the render would carry on to its end.
    audiotools::renderDialogShown = [&pressed](QWidget* dialog) {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("renderCancel"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
        button->click();
        pressed = button->text();
    };
    // 4000 beats at 0.5 s make 2000 s of audio, so there is plenty left to render when the button
    // is pressed.
    w.patterns[id].beats = 4000.0;
    const patternbounce::Result cancelled = w.renderPatternToAudio(id, dir.filePath(QStringLiteral("long.wav")), nullptr, nullptr);
    // The hook is global and refers to a local variable, so it must be cleared before that
    // variable goes out of scope.
    audiotools::renderDialogShown = nullptr;
    EXPECT_EQ(pressed, QStringLiteral("Cancelling\u2026"));
    // No success and no error text together mean cancelled, as they do for a freeze. No partial
    // file may be left behind.
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.error.isEmpty());
    EXPECT_EQ(w.statusText, QStringLiteral("Render cancelled."));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("long.wav"))));

    // A pattern without length and an id without a pattern are both refused, each with its own
    // status text.
    w.patterns[id].beats = 0.0;
    EXPECT_FALSE(w.renderPatternToAudio(id, file, nullptr, nullptr).ok);
    EXPECT_EQ(w.statusText, QStringLiteral("That pattern is empty - nothing to render."));
    EXPECT_FALSE(w.renderPatternToAudio(QStringLiteral("pattern_999"), file, nullptr, nullptr).ok);
    EXPECT_EQ(w.statusText, QStringLiteral("That pattern could not be resolved."));
    engine::stopSequencerThread(); // the renders published the pattern
}

TEST(SettingsReactions, TheWindowFollowsTheDialogWhileItIsOpen)
{
    MainWindow w;
    // The signals carry no value: the window reads the preference from this store. Each change is
    // therefore written and synced before its signal is sent.
    QSettings store(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    SettingsDialog* dialog = w.makeSettingsDialog();
    // The interval is held between 15 and 3600 s, so 5 rises to 15, 7200 falls to 3600 and 300
    // passes unchanged.
    for (const auto& [asked, taken] : { std::pair { 5, 15 }, { 7200, 3600 }, { 300, 300 } }) {
        store.setValue(QStringLiteral("saving/autosaveIntervalSeconds"), asked);
        store.sync();
        emit dialog->savingPreferencesChanged();
        EXPECT_EQ(w.autosaveIntervalSeconds, taken) << asked;
    }
    QTemporaryDir dir;
    const QString notLayout = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(notLayout);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a layout");
    // Closing writes out the buffered text, so the window finds it on disk.
    f.close();
    emit dialog->layoutApplyRequested(notLayout);
    EXPECT_EQ(w.statusText, QStringLiteral("That file is not a valid Morvellan layout"));
    emit dialog->layoutBuiltInRequested(QStringLiteral("Mixing"));
    EXPECT_EQ(w.engineStatusLabel->text(), QStringLiteral("Workspace: Mixing"));
    delete dialog;

    // Opened modally: a change made inside counts; once closed the dialog and its connections are gone.
    store.setValue(QStringLiteral("saving/autosaveIntervalSeconds"), 20);
    store.sync();
    // A QPointer becomes null when its object is destroyed, which tells a deleted dialog from one
    // that is merely hidden.
    QPointer<SettingsDialog> seen;
    // openSettings does not return while the dialog is open, so these steps are queued beforehand.
    // The timer fires in the dialog's event loop, finds the visible dialog, sends the signal and
    // rejects the dialog, which lets openSettings return.
    QTimer::singleShot(0, &w, [&seen] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<SettingsDialog*>(top); d && d->isVisible())
                seen = d;
        if (seen) {
            emit seen->savingPreferencesChanged();
            seen->reject();
        }
    });
    w.openSettings();
    EXPECT_EQ(w.autosaveIntervalSeconds, 20);
    EXPECT_TRUE(seen.isNull()) << "the dialog ends with openSettings";
    store.remove(QStringLiteral("saving/autosaveIntervalSeconds"));
}
