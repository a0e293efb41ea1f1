// Duplicating a track that holds pattern clips: the copy plays a new pattern
// with its own instrument and pattern effect, as one undo step that parks the
// clones, brings the same ids back and unloads them once dropped undone;
// automation lanes follow the copy where their targets were copied.
// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/PluginBackendsShutdown.h"

#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginInstances.h"
#include "model/AutomationState.h"
#include "model/ClipData.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUndoStack>

using morvellan::plugins::InHousePluginHost;

namespace {

// Collects the track's clips in the order the view holds them, passing over empty entries. The
// pointers stay the view's own, so the list has to be fetched again after an undo or redo.
QList<morvellan::ClipData*> clipsOn(const TimelineView& view, int track)
{
    QList<morvellan::ClipData*> out;
    for (morvellan::ClipData* c : view.clips)
        if (c && c->trackIndex == track)
            out.append(c);
    return out;
}

} // namespace

// The instrument is named by the strip, the pattern and its note, the effect only by a controller
// point. The copy must replace each of these ids with a clone's, and the sources must come out of
// every step unchanged.
TEST(WindowTrackPatternCopy, TheCopyPlaysANewPatternWithItsOwnInstrumentAndEffectThroughUndoAndRedo)
{
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    {
        MainWindow w;
        w.headless = true;
        TimelineView* view = w.timeline.data();
        MixerView* mixer = w.mixerView();
        ASSERT_TRUE(view && mixer && w.pluginController());
        // Both instances are of the same plug-in and differ only in their role: one becomes the
        // track's instrument, the other is driven by the pattern.
        const std::int32_t instrument = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
        const std::int32_t effect = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
        ASSERT_GT(instrument, 0);
        ASSERT_GT(effect, 0);
        ASSERT_TRUE(mixer->setTrackInstrument(1, instrument, QStringLiteral("Shaper")));
        // The effect is put on no strip. The window adopts it, and duplicating can find it only
        // through the pattern's controller point below.
        w.adoptPlugin(effect);
        w.renameTrack(1, QStringLiteral("Lead"));

        const QString source = w.createPattern(QColor(), QString());
        ASSERT_FALSE(source.isEmpty());
        {
            morvellan::PatternLibraryEntry& e = w.patterns[source];
            e.name = QStringLiteral("Riff");
            e.pluginId = instrument;
            morvellan::Note n;
            // The note carries an instrument id of its own beside the pattern's, so changing the
            // pattern alone would leave the copy's note on the source instrument.
            n.pluginId = instrument;
            e.notes = { n };
            e.controllerPoints = { morvellan::MidiCcPoint { -2, 0.0, 1, effect } };
        }
        ASSERT_TRUE(patternclips::placeClipAt(w, source, 1, 0.0, false));
        // A second clip of the same pattern shows whether the copy makes one new pattern or one
        // for each clip.
        ASSERT_TRUE(patternclips::placeClipAt(w, source, 1, 8.0, false));
        const int rows = view->tree.count();
        const int steps = w.undoStack->count();

        ASSERT_TRUE(duplicateWindowTracks(w, { 1 }));
        EXPECT_EQ(w.statusText, QStringLiteral("Duplicated Lead"));
        EXPECT_EQ(w.undoStack->count(), steps + 1) << "one undo step for tracks, patterns and clones";
        // The new row goes to the end, so the old row count is its index.
        const int copy = rows;
        const std::int32_t clone = mixer->ownInstrumentOf(copy);
        EXPECT_GT(clone, 0);
        EXPECT_NE(clone, instrument);
        EXPECT_TRUE(engine::pluginExists(clone));
        EXPECT_EQ(mixer->ownInstrumentOf(1), instrument);

        const QList<morvellan::ClipData*> copies = clipsOn(*view, copy);
        ASSERT_EQ(copies.size(), 2);
        const QString made = copies[0]->patternId;
        EXPECT_NE(made, source);
        EXPECT_EQ(copies[1]->patternId, made) << "two clips of one pattern share one new pattern";
        const morvellan::PatternLibraryEntry* entry = w.patternBook.find(made);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, QStringLiteral("Riff 2"));
        EXPECT_EQ(copies[0]->name, QStringLiteral("Riff 2"));
        EXPECT_EQ(entry->pluginId, clone);
        EXPECT_EQ(copies[0]->pluginId, clone);
        ASSERT_EQ(entry->notes.size(), 1u);
        EXPECT_EQ(entry->notes[0].pluginId, clone) << "the note lane plays the clone";
        ASSERT_EQ(entry->controllerPoints.size(), 1u);
        const std::int32_t fx = entry->controllerPoints[0].pluginId;
        EXPECT_NE(fx, effect);
        EXPECT_TRUE(engine::pluginExists(fx));
        EXPECT_TRUE(w.adoptedPluginIds.contains(fx));
        // The new pattern is listed directly after its source, not at the end.
        const QStringList order = w.patternBook.orderedIds();
        EXPECT_EQ(order.indexOf(made), order.indexOf(source) + 1);
        EXPECT_EQ(w.patterns[source].pluginId, instrument) << "the source pattern is left as it was";
        for (const morvellan::ClipData* c : clipsOn(*view, 1))
            EXPECT_EQ(c->patternId, source);

        // Undo parks both clones and removes the pattern no clip plays any more.
        w.undoStack->undo();
        TrackSlots* held = windowTrackSlots(w);
        ASSERT_TRUE(held);
        // The row is not removed but marked as vacated, so `copy` stays a valid index and redo can
        // fill the same row.
        EXPECT_EQ(view->tree.kind(copy), TrackTree::Vacated);
        EXPECT_FALSE(w.patternBook.find(made));
        EXPECT_TRUE(held->parkedPlugins.contains(clone));
        EXPECT_TRUE(held->parkedPlugins.contains(fx)) << "the pattern effect's clone is parked too";
        // Parked does not mean unloaded: the clone is still running under its id, and that is what
        // lets redo bring back the same one.
        EXPECT_TRUE(engine::pluginExists(clone));
        EXPECT_TRUE(w.patternBook.find(source));

        // Redo brings back the same pattern, clips and ids.
        w.undoStack->redo();
        // Looked up again because undo removed the entry that the earlier pointer referred to.
        entry = w.patternBook.find(made);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, QStringLiteral("Riff 2"));
        EXPECT_EQ(entry->pluginId, clone);
        EXPECT_EQ(entry->controllerPoints[0].pluginId, fx);
        // The clips are fetched anew for the same reason; the list from before the undo must not
        // be used here.
        const QList<morvellan::ClipData*> back = clipsOn(*view, copy);
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ(back[0]->patternId, made);
        EXPECT_EQ(mixer->ownInstrumentOf(copy), clone);
        EXPECT_FALSE(held->parkedPlugins.contains(clone));
        EXPECT_FALSE(held->parkedPlugins.contains(fx));

        // Dropped while undone: both clones go, the sources stay.
        w.undoStack->undo();
        w.undoStack->clear();
        EXPECT_FALSE(engine::pluginExists(clone));
        EXPECT_FALSE(engine::pluginExists(fx));
        EXPECT_TRUE(engine::pluginExists(instrument));
        EXPECT_TRUE(engine::pluginExists(effect));
    }
    // Comes after the window's scope, since the window still held plug-in instances until it
    // ended.
    testsupport::shutdownPluginBackends();
}

// Two lanes on one track differ in their target: the track's volume, which the copy has too, and a
// parameter of a plug-in that gets no clone. Only the first can be pointed at something on the
// copy.
TEST(WindowTrackPatternCopy, AutomationLanesFollowTheCopyOnlyWhereTheirTargetWasCopied)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view && w.mixerView());
    // Builds a collapsed lane with one clip of two points, so that the copy's folding and content
    // can be checked as well as its target.
    const auto laneOf = [](int kind, int track, std::int32_t plugin) {
        Automation::Lane lane;
        lane.target.kind = kind;
        lane.target.trackIndex = track;
        lane.target.pluginId = plugin;
        lane.parentTrack = track;
        lane.expanded = false;
        lane.clips = { Automation::Clip { QStringLiteral("a"), 0.0, 2.0, { { 0.0, 0.25 }, { 1.0, 0.75 } }, 0 } };
        return lane;
    };
    ASSERT_GT(view->addAutomationLane(laneOf(Automation::TrackVolume, 1, 0)), 0);
    ASSERT_GT(view->addAutomationLane(laneOf(Automation::PluginParam, 1, 424242)), 0) << "a plug-in that is not loaded";
    const int lanes = view->automationLanes.size();
    // Rows count from 0, so this is the index the duplicate will get.
    const int copy = view->tree.count();

    ASSERT_TRUE(duplicateWindowTracks(w, { 1 }));
    // Reads the view on each call, so the same lambda serves before and after undo and redo.
    const auto onCopy = [&] {
        QList<Automation::Lane> out;
        for (const Automation::Lane& l : view->automationLanes)
            if (l.parentTrack == copy)
                out.append(l);
        return out;
    };
    ASSERT_EQ(onCopy().size(), 1) << "the lane of a plug-in without a clone stays behind";
    // Held by value: the undo below removes the lane from the view, and its id is still needed
    // afterwards.
    const Automation::Lane made = onCopy().first();
    EXPECT_EQ(made.target.kind, int(Automation::TrackVolume));
    // The lane names its track twice, as parent and as target. `onCopy` has checked the parent;
    // this checks that the copied lane no longer drives the source's volume.
    EXPECT_EQ(made.target.trackIndex, copy);
    EXPECT_FALSE(made.expanded);
    ASSERT_EQ(made.clips.size(), 1);
    EXPECT_EQ(made.clips[0].points.size(), 2);
    // One lane more and not two, counted over the whole view, so the lane left behind was not put
    // on another row either.
    EXPECT_EQ(view->automationLanes.size(), lanes + 1);

    w.undoStack->undo();
    EXPECT_EQ(view->automationLanes.size(), lanes);
    EXPECT_TRUE(onCopy().isEmpty());
    w.undoStack->redo();
    ASSERT_EQ(onCopy().size(), 1);
    // The same id shows that redo puts the lane back instead of making a new one, so whatever
    // refers to the lane by id still finds it.
    EXPECT_EQ(onCopy().first().laneId, made.laneId) << "redo brings the same lane back";
}
