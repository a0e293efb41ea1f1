// Linked pattern clips under the linear workflow: making every clip unique is
// one step whose undo and redo refresh once, a fork switches copies of the
// pattern's effects of its own, and a deleted clip the piano roll showed lets
// the roll and the active clip go to another clip of its pattern.
// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/PluginBackendsShutdown.h"

#include "app/core/ActionRegistry.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/actions/WorkflowCommands.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

using morvellan::ClipData;

namespace {

// Linked pattern clips of one pattern placed straight onto the timeline.
QList<ClipData*> linkedClips(TimelineView& view, const QString& patternId, const QList<double>& starts)
{
    // The list gets one entry per start, null where no item came back, so clips[i] always belongs
    // to starts[i]. Callers assert on each pointer before they use it.
    QList<ClipData*> out;
    for (double start : starts) {
        ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.name = QStringLiteral("Lead");
        clip.patternId = patternId;
        clip.trackIndex = 0;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = 2.0;
        // The tests follow the item's own ClipData; the local one ends with this turn of the loop.
        ClipItem* item = view.createClipFromData(clip, false);
        out.append(item ? item->clip : nullptr);
    }
    return out;
}

} // namespace

// Four clips share one pattern. The command leaves the first on it and gives the other three a
// pattern each, all in one undo step. sequencerSnapshots serves as the refresh counter: it is read
// just before each undo or redo and must grow by exactly one, although three clips change.
TEST(PatternForks, MakingEveryClipUniqueRefreshesOnceEachWayAndLeavesNoBatch)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    // At 120 beats a minute a bar of four beats lasts 2 seconds, so the clip at 12.0 s starts bar
    // 12 / 2 + 1 = 7, the number expected in its name below.
    view->setTempo(120.0);
    // The hook is replaced by a constant, so the test does not depend on whichever workflow would
    // otherwise be active.
    w.activeWorkflow = [] { return 1; };
    const QString lead = w.createPattern(QColor(), QString());
    w.patterns[lead].name = QStringLiteral("Lead");
    const QList<ClipData*> clips = linkedClips(*view, lead, { 0.0, 4.0, 8.0, 12.0 });
    for (ClipData* c : clips)
        ASSERT_TRUE(c);
    // Steps left by the setup would count too; with an empty stack, count() below measures the
    // command alone.
    w.undoStack->clear();
    const std::size_t patterns = w.patterns.size();

    patternclips::makeEveryClipUnique(w);
    ASSERT_EQ(w.statusText, QStringLiteral("3 clips have notes of their own now"));
    EXPECT_EQ(w.undoStack->count(), 1);
    // The flag is read without naming a window, so one left set would outlast the command. It is
    // checked again after each undo and redo for that reason.
    EXPECT_FALSE(patternBatchFlag());
    // The new ids are kept because a redo has to bring back these very patterns, not make three
    // more under other ids.
    QStringList forks;
    for (const ClipData* c : clips.mid(1))
        forks.append(c->patternId);
    EXPECT_EQ(w.patterns.size(), patterns + 3);

    // The second round shows that the first undo and redo used up nothing the step still needs.
    for (int round = 0; round < 2; ++round) {
        int before = w.sequencerSnapshots;
        w.undoStack->undo();
        EXPECT_EQ(w.sequencerSnapshots, before + 1) << "one refresh for the whole undo";
        EXPECT_FALSE(patternBatchFlag());
        for (const ClipData* c : clips)
            EXPECT_EQ(c->patternId, lead);
        EXPECT_EQ(w.patterns.size(), patterns) << "the forks' patterns go";

        before = w.sequencerSnapshots;
        w.undoStack->redo();
        EXPECT_EQ(w.sequencerSnapshots, before + 1) << "one refresh for the whole redo";
        EXPECT_FALSE(patternBatchFlag());
        // forks starts at the second clip, so clips[i] pairs with forks[i - 1]: the clip at 12.0
        // s, clips[3], has forks[2].
        for (int i = 1; i < clips.size(); ++i)
            EXPECT_EQ(clips[i]->patternId, forks[i - 1]);
        EXPECT_EQ(clips[3]->name, QStringLiteral("Lead (bar 7)"));
        EXPECT_EQ(w.patterns.size(), patterns + 3);
    }
}

// One of two linked clips is forked, and everything hung on the pattern id is followed: switch
// events, the pattern book, the MIDI effect chain and the instrument. The effect named by the
// events must be loaded a second time for the fork, while the source clip goes on naming the first
// instance.
TEST(PatternForks, AForkSwitchesCopiesOfThePatternsEffectsThroughUndoAndRedo)
{
    // The skip comes before the back ends are registered, so a skipped run has nothing to shut
    // down.
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    using morvellan::plugins::InHousePluginHost;
    InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    {
        // The window lives in a block of its own, so it and its mixer are gone before
        // shutdownPluginBackends() runs.
        MainWindow w;
        w.headless = true;
        TimelineView* view = w.timeline.data();
        MixerView* mixer = w.mixerView();
        ASSERT_TRUE(view && mixer && w.pluginController());
        QList<std::pair<std::int32_t, bool>> bypasses;
        // The hook only records the calls, in order. Each check below compares the whole list, so
        // an extra call fails as surely as a missing one.
        mixer->bypassInEngine = [&bypasses](std::int32_t id, bool on) { bypasses.append({ id, on }); };
        const std::int32_t effect = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
        ASSERT_GT(effect, 0);
        w.adoptPlugin(effect);
        const std::int32_t gone = 424242; // switched by the steps, but not loaded

        const QString lead = w.createPattern(QColor(), QString());
        const QList<ClipData*> clips = linkedClips(*view, lead, { 0.0, 4.0 });
        ASSERT_TRUE(clips[0] && clips[1]);
        // Three events use controller -2 and name a plug-in in their last field: two the loaded
        // effect, which must end up sharing one copy, and one the id that is not loaded. The
        // fourth is a plain controller 7 with id 0 and has to come through the fork unchanged.
        const QList<morvellan::MidiCcPoint> events { { -2, 0.0, 1, effect },
                                                     { -2, 4.0, 0, effect },
                                                     { -2, 8.0, 1, gone },
                                                     { 7, 0.0, 100, 0 } };
        for (ClipData* c : clips)
            c->midiEvents = events;
        const midifx::Chain chain { midifx::Effect { 3, true, {} } };
        w.midiFxChainsByKey.insert(lead, chain);
        w.patternInstruments.insert(lead, { 0, QStringLiteral("/samples/lead.wav") });
        w.activeWorkflow = [] { return 1; };
        w.undoStack->clear();

        ClipData* fork = clips[1];
        patternclips::makePatternClipUnique(w, fork);
        const QString made = fork->patternId;
        ASSERT_NE(made, lead);
        const std::int32_t copy = fork->midiEvents[0].pluginId;
        EXPECT_NE(copy, effect);
        EXPECT_TRUE(engine::pluginExists(copy));
        EXPECT_TRUE(w.adoptedPluginIds.contains(copy));
        EXPECT_EQ(fork->midiEvents[1].pluginId, copy) << "every switch of the effect names the copy";
        EXPECT_EQ(fork->midiEvents[2].pluginId, gone) << "an effect that is not loaded is not copied";
        EXPECT_EQ(fork->midiEvents[3], events[3]);
        ASSERT_TRUE(w.patternBook.find(made));
        // The clip keeps its events in a QList and the pattern book in a std::vector, hence the
        // conversion. Both have to name the copy, or the clip and its pattern would switch
        // different instances.
        EXPECT_EQ(w.patternBook.find(made)->controllerPoints,
                  std::vector<morvellan::MidiCcPoint>(fork->midiEvents.begin(), fork->midiEvents.end()));
        EXPECT_EQ(clips[0]->midiEvents, events) << "the source keeps its own effect";
        EXPECT_EQ(w.midiFxChainsByKey.value(made), chain);
        EXPECT_EQ(w.patternInstruments.value(made), w.patternInstruments.value(lead));
        // Making the fork sends no bypass; the undo and redo below send one each.
        EXPECT_TRUE(bypasses.isEmpty());

        for (int round = 0; round < 2; ++round) {
            // Emptied before each direction, so that the undo is seen to bypass the copy once and
            // the redo to switch it on again once.
            bypasses.clear();
            w.undoStack->undo();
            EXPECT_EQ(fork->patternId, lead);
            EXPECT_EQ(fork->midiEvents, events);
            EXPECT_FALSE(w.patternBook.find(made));
            EXPECT_FALSE(w.midiFxChainsByKey.contains(made));
            EXPECT_FALSE(w.patternInstruments.contains(made));
            EXPECT_EQ(bypasses, (QList<std::pair<std::int32_t, bool>> { { copy, true } }));
            EXPECT_TRUE(engine::pluginExists(copy)) << "the copy stays loaded for the redo";

            bypasses.clear();
            w.undoStack->redo();
            EXPECT_EQ(fork->patternId, made);
            EXPECT_EQ(fork->midiEvents[0].pluginId, copy);
            ASSERT_TRUE(w.patternBook.find(made));
            EXPECT_EQ(w.patternBook.find(made)->controllerPoints[1].pluginId, copy);
            EXPECT_EQ(w.midiFxChainsByKey.value(made), chain);
            EXPECT_TRUE(w.patternInstruments.contains(made));
            EXPECT_EQ(bypasses, (QList<std::pair<std::int32_t, bool>> { { copy, false } }));
        }
        EXPECT_EQ(w.midiFxChainsByKey.value(lead), chain);
        // The steps go while the window, the mixer and the list behind the bypass hook are all
        // alive; at the end of the block bypasses is destroyed before w.
        w.undoStack->clear();
    }
    testsupport::shutdownPluginBackends();
}

// Three deletions make three undo steps: the clip the roll shows, the pattern's last placement,
// and a clip of another pattern. After each the roll must hold a clip that still exists, first the
// other placement, then the detached definition clip.
TEST(PatternForks, ADeletedClipTheRollShowsHandsTheRollOnThroughUndoAndRedo)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view && w.pianoRollView);
    const QString id = w.createPattern(QColor(), QString());
    ClipData* first = patternclips::placeClipAt(w, id, 0, 0.0, false);
    ClipData* second = patternclips::placeClipAt(w, id, 1, 4.0, false);
    ClipData* other = patternclips::placeClipAt(w, w.createPattern(QColor(), QString()), 2, 0.0, false);
    ASSERT_TRUE(first && second && other);
    // One note is enough to follow the pattern's content: it must still be counted after both
    // placements are gone.
    first->midiNotes = { morvellan::Note {} };
    patternclips::setActiveClip(w, first);
    w.pianoRollView->showPattern(first);
    w.undoStack->clear();
    // The loop finds the clips by id after each undo, so it does not rely on a restored clip being
    // the same object as before.
    const int firstId = first->id;
    const int secondId = second->id;
    // The roll shows a clip of the timeline or the pattern's definition clip, never one that left.
    const auto rollHoldsALiveClip = [&] {
        // The null check is needed: without a definition clip get() gives null, and an empty roll
        // would then match it. The other comparisons use addresses only and never read through the
        // pointer.
        ClipData* shown = w.pianoRollView->clip;
        return shown && (view->clips.contains(shown) || shown == w.detachedPatternClips.value(id).get());
    };

    // This deletion goes through the action, the later ones straight through the view; the roll
    // has to be handed on either way.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("clip.delete"), { { "uid", firstId } }));
    EXPECT_EQ(w.pianoRollView->clip, second) << "the roll goes to the pattern's other placement";
    EXPECT_EQ(patternclips::activeClip(w), second);
    EXPECT_EQ(w.patterns[id].notes.size(), 1u) << "the deleted clip's notes stay in the pattern";

    view->deleteClip(view->clipItemForId(secondId));
    ASSERT_TRUE(w.pianoRollView->clip);
    EXPECT_TRUE(w.pianoRollView->clip->detached) << "no placement is left: the definition clip";
    EXPECT_EQ(w.pianoRollView->clip->midiNotes.size(), 1u);
    EXPECT_TRUE(rollHoldsALiveClip());
    EXPECT_FALSE(patternclips::activeClip(w));

    // Deleting a clip the roll does not show leaves the roll alone.
    ClipData* shown = w.pianoRollView->clip;
    view->deleteClip(view->clipItemForId(other->id));
    EXPECT_EQ(w.pianoRollView->clip, shown);

    // The undos bring back other, second and first in that order, and the redos delete first,
    // second and other.
    for (int round = 0; round < 2; ++round) {
        w.undoStack->undo();
        w.undoStack->undo();
        w.undoStack->undo();
        ASSERT_TRUE(view->clipItemForId(firstId) && view->clipItemForId(secondId));
        EXPECT_TRUE(rollHoldsALiveClip());
        // The roll is put on the second clip, so the first redo deletes a clip it does not show
        // and the second redo deletes the one it does.
        patternclips::setActiveClip(w, view->clipItemForId(secondId)->clip);
        w.pianoRollView->showPattern(view->clipItemForId(secondId)->clip);

        w.undoStack->redo();
        EXPECT_EQ(w.pianoRollView->clip, view->clipItemForId(secondId)->clip) << "the roll was not on the first";
        w.undoStack->redo();
        EXPECT_FALSE(view->clipItemForId(secondId));
        EXPECT_TRUE(rollHoldsALiveClip()) << "redo lets the roll go again";
        EXPECT_FALSE(patternclips::activeClip(w));
        w.undoStack->redo();
        EXPECT_TRUE(rollHoldsALiveClip());
    }
}
