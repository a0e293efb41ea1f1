// The window's plug-in placement: assigning to a track, recording an added
// instance and removing one as undo steps, the adopted and hidden ids, where an
// instance sits, what scripts see and the parameter list (the shipped dynamic EQ).
#include "EffectsWindowFixture.h"

#include "engine/instances/PluginInstances.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/tracks/MixerHooks.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUndoStack>

using morvellan::plugins::InHousePluginHost;

namespace {

// Gives the id of a new, independent EQ instance on each call. Cases use several of them as
// effects or as pretended instruments; the fixture takes an id below 900000 as a failure.
std::int32_t makeDynEq()
{
    return InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
}

// Asks the engine's list afresh each time, so it follows instances that undo and redo unload or
// load again.
bool live(std::int32_t id)
{
    for (const auto& [each, name] : listEnginePlugins())
        if (each == id)
            return true;
    return false;
}

// Member order matters: the back ends are registered before the window is built and, as members
// are destroyed in reverse, unregistered only after it is gone. The EQ comes last, when both are
// in place. Each case gets a fresh set.
struct Placement : ::testing::Test {
    // The back ends take part, so that removing an instance reaches the in-house host.
    struct Backends {
        Backends() { morvellan::plugins::registerPluginBackends(); }
        ~Backends() { morvellan::plugins::unregisterPluginBackends(); }
    } backends;
    EffectsWindow f;
    PluginController* controller = f.window.pluginController();
    std::int32_t eq = makeDynEq();

    // A failed assertion here keeps the case's body from running, so no case works with an invalid
    // id.
    void SetUp() override { ASSERT_GE(eq, 900000) << "the shipped dynamic EQ is needed in " MVP_PLUGIN_DIR; }
    void TearDown() override
    {
        // The steps go first, so that none is left that refers to an instance unloaded below. The
        // loop then removes what the case left in the in-house id range, including the extra EQs
        // it made.
        f.window.undoStack->clear();
        for (const auto& [id, name] : listEnginePlugins())
            if (id >= 900000)
                engine::removePlugin(id);
    }
    /** The instance a track holds as its one effect; 0 when none. */
    std::int32_t effectOn(int track) const
    {
        // Two or more effects also give 0, so a positive answer proves that the track holds
        // exactly one.
        const QList<std::int32_t> ids = f.mixer->stripInsertIds(track);
        return ids.size() == 1 ? ids.first() : 0;
    }
};

} // namespace

TEST_F(Placement, AssigningIsOneUndoStepAndTheSameTrackPushesNothing)
{
    // Tracks are counted from 0 here and from 1 in texts: index 1 reads "Track 2" in the undo
    // step.
    EXPECT_TRUE(f.window.assignPluginToTrack(eq, 1));
    EXPECT_EQ(f.window.undoStack->count(), 1);
    const QString shown = pluginui::instanceDisplayName(eq); // the engine's name of an unnamed instance
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Assign %1 to Track 2").arg(shown));
    EXPECT_EQ(f.mixer->trackForInstrument(eq), 1);
    EXPECT_FALSE(f.window.assignPluginToTrack(eq, 1)); // already there
    EXPECT_EQ(f.window.undoStack->count(), 1);

    // A name given by the user replaces the engine's name in the text of later steps. The table is
    // shared by the whole program, so the entry is taken out again further down.
    pluginui::instanceNames().insert(eq, QStringLiteral("Dyn"));
    EXPECT_TRUE(f.window.assignPluginToTrack(eq, -1));
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Assign Dyn to global"));
    EXPECT_EQ(f.mixer->trackForInstrument(eq), -1);
    // Two steps are on the stack, -1 to 1 and 1 to -1. The first undo gives 1, the second -1; the
    // two redos pass through 1 and end on -1 again.
    f.window.undoStack->undo();
    EXPECT_EQ(f.mixer->trackForInstrument(eq), 1);
    f.window.undoStack->undo();
    EXPECT_EQ(f.mixer->trackForInstrument(eq), -1);
    f.window.undoStack->redo();
    f.window.undoStack->redo();
    EXPECT_EQ(f.mixer->trackForInstrument(eq), -1);
    pluginui::instanceNames().remove(eq);

    // Without a mixer the window declines and the controller moves it directly.
    f.window.mixerViewWidget = nullptr;
    EXPECT_FALSE(f.window.assignPluginToTrack(eq, 2));
}

TEST_F(Placement, RemovingIsOneUndoStepThatSurvivesUndoAndRedo)
{
    ASSERT_TRUE(f.window.assignPluginToTrack(eq, 2));
    // The assignment pushed a step of its own; without it the count of 1 below belongs to the
    // removal alone.
    f.window.undoStack->clear();
    QSignalSpy status(controller, &PluginController::statusMessage);

    EXPECT_TRUE(f.window.removePluginWithUndo(eq));
    EXPECT_EQ(f.window.undoStack->count(), 1);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Remove Plug-in"));
    EXPECT_FALSE(live(eq));           // the push's redo did not run a second time
    EXPECT_EQ(effectOn(2), 0);
    // An insert goes through its mixer slot: the controller unloads nothing.
    for (const QList<QVariant>& message : status)
        EXPECT_FALSE(message.value(0).toString().startsWith(QLatin1String("Unloaded plug-in")));

    f.window.undoStack->undo();
    // Undo loads the plug-in anew, so its id may differ from eq and has to be read from the track.
    const std::int32_t back = effectOn(2);
    ASSERT_GT(back, 0);
    EXPECT_TRUE(live(back));
    f.window.undoStack->redo();
    // The redo has to take away the instance that undo made, not look for the id the step was
    // first pushed with.
    EXPECT_FALSE(live(back));
    EXPECT_EQ(effectOn(2), 0);
    f.window.undoStack->undo();
    EXPECT_GT(effectOn(2), 0);

    // Without an undo stack the host slot declines.
    QUndoStack* stack = f.window.undoStack;
    f.window.undoStack = nullptr;
    EXPECT_FALSE(f.window.removePluginWithUndo(effectOn(2)));
    // The pointer has to be back before the case ends, because TearDown clears the stack through
    // it.
    f.window.undoStack = stack;
}

TEST_F(Placement, AnAddedInstanceIsOneStepWhoseRedoLoadsItAgain)
{
    // The EQ is already running when it is noted: the step records something that has happened,
    // and so must not load a second one when pushed.
    f.window.notePluginAdded(eq);
    EXPECT_EQ(f.window.lastAddedPluginId, eq);
    ASSERT_EQ(f.window.undoStack->count(), 1);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Add Plug-in"));
    EXPECT_TRUE(live(eq)); // the first redo is skipped
    // A redo may bring the plug-in back under another id, so the case compares the number of
    // instances from here on.
    const int before = int(listEnginePlugins().size());

    f.window.undoStack->undo();
    EXPECT_FALSE(live(eq));
    EXPECT_EQ(int(listEnginePlugins().size()), before - 1);
    f.window.undoStack->redo();
    EXPECT_EQ(int(listEnginePlugins().size()), before);

    // An id of 0 stands for no instance and pushes nothing.
    f.window.notePluginAdded(0);
    EXPECT_EQ(f.window.undoStack->count(), 1);
}

TEST_F(Placement, RemovingAnAdoptedIdDropsOneCopyFromTheHiddenList)
{
    std::vector<std::int32_t>& hidden = hiddenPluginIds();
    // The hidden list may hold one id several times. With two entries, removing the adopted
    // instance has to leave one, not clear both.
    hidden.push_back(eq);
    hidden.push_back(eq);
    f.window.adoptedPluginIds.append(eq);
    f.window.removePluginInstance(eq);
    EXPECT_FALSE(f.window.adoptedPluginIds.contains(eq));
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), eq), 1);
    // The reference leads to the program's shared list, so the remaining entry is taken out before
    // other cases read it.
    hidden.erase(std::remove(hidden.begin(), hidden.end(), eq), hidden.end());
    EXPECT_FALSE(live(eq));
}

TEST_F(Placement, LocationTextsAndTheScriptList)
{
    // The mixer addresses its master strip as -1000, and the location lookup hands the same number
    // back.
    ASSERT_TRUE(f.mixer->addLoadedInsert(-1000, eq, QStringLiteral("Dyn EQ"), QString()));
    int track = 0;
    EXPECT_EQ(f.window.pluginLocationText(eq, &track), QStringLiteral("on the master"));
    EXPECT_EQ(track, -1000);
    EXPECT_EQ(f.window.pluginLocationText(900100, &track), QStringLiteral("on Bass"));
    EXPECT_EQ(track, 0);
    // An unknown id gives an empty text and also overwrites the track with -1, so the 0 of the
    // lookup before it does not linger.
    EXPECT_EQ(f.window.pluginLocationText(4242, &track), QString());
    EXPECT_EQ(track, -1);

    // The script list stays empty until the window is ready, as the last check shows by clearing
    // the flag again.
    f.window.ready = true;
    // The two hooks fix which instances exist, in which order, and which one is an instrument.
    // 4242 sits on no strip but still gets a row.
    f.window.scripting.livePlugins = [this] { return QList<std::int32_t> { 900100, eq, 4242 }; };
    f.window.scripting.isInstrument = [](std::int32_t id) { return id == 900100; };
    const QList<Scripts::PluginRow> rows = f.window.scriptPluginList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].role, QStringLiteral("instrument"));
    EXPECT_EQ(rows[0].track, 0);
    EXPECT_TRUE(rows[0].instrument);
    EXPECT_EQ(rows[1].role, QStringLiteral("master"));
    // Scripts see -1 for the master, not the mixer's -1000. Since an unplaced plug-in is not on a
    // track either, the role and the slot tell them apart: slot 0 on the master, -1 for the global
    // one.
    EXPECT_EQ(rows[1].track, -1);
    EXPECT_EQ(rows[1].slot, 0);
    EXPECT_EQ(rows[1].format, QStringLiteral("stock"));
    EXPECT_EQ(rows[2].role, QStringLiteral("global"));
    EXPECT_EQ(rows[2].slot, -1);
    EXPECT_EQ(rows[2].format, QStringLiteral("vst3"));
    f.window.ready = false;
    EXPECT_TRUE(f.window.scriptPluginList().isEmpty());
}

TEST_F(Placement, TheParameterListCarriesDefaultsAndPresentValues)
{
    const QList<MainWindow::PluginParameter> list = f.window.pluginParameterList(eq);
    ASSERT_FALSE(list.isEmpty());
    morvellan::mvp::ParameterInfo info {};
    // The host describes a parameter by its index, here 0, but reads its value by the id found in
    // that description. The two numbers need not be equal.
    ASSERT_TRUE(InHousePluginHost::instance().parameterInfo(eq, 0, info));
    EXPECT_EQ(list[0].id, std::uint32_t(info.id));
    EXPECT_DOUBLE_EQ(list[0].defaultValue, double(info.defaultValue));
    EXPECT_DOUBLE_EQ(list[0].value, double(InHousePluginHost::instance().getParameter(eq, info.id)));
    EXPECT_TRUE(f.window.pluginParameterList(0).isEmpty());
}

TEST_F(Placement, APatternClipsInstrumentIsRoutedToATrackAndOffIt)
{
    morvellan::ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.name = QStringLiteral("Riff");
    pattern.pluginId = eq;
    // This is the track the clip lies on, not the mixer track its instrument plays on: the route
    // is still -1 after placing it.
    pattern.trackIndex = 1;
    morvellan::ClipData* clip = f.place(pattern);
    EXPECT_EQ(f.window.instrumentRouteTrack(clip), -1);
    f.window.routePluginToTrack(clip, 2);
    EXPECT_EQ(f.mixer->instrumentPluginOf(2), eq);
    EXPECT_EQ(f.window.instrumentRouteTrack(clip), 2);
    EXPECT_EQ(f.window.statusText, QStringLiteral("Riff routed to Track 3"));
    // A track of -1 takes the instrument off its strip without unloading it.
    f.window.routePluginToTrack(clip, -1);
    EXPECT_EQ(f.mixer->instrumentPluginOf(2), 0);
    EXPECT_EQ(f.window.instrumentRouteTrack(clip), -1);
    EXPECT_EQ(f.window.statusText, QStringLiteral("Riff is no longer routed to a mixer track"));
    EXPECT_TRUE(live(eq)); // the instance stays loaded
    f.window.routePluginToTrack(nullptr, 1); // nothing happens
    // With no instrument in the clip there is nothing to route, so strip 1 stays empty.
    clip->pluginId = 0;
    f.window.routePluginToTrack(clip, 1);
    EXPECT_EQ(f.mixer->instrumentPluginOf(1), 0);
}

TEST_F(Placement, OpeningAnInstrumentsEditorMakesItTheFocusButNotAnEffectsOrAHiddenOnes)
{
    controller->editorOpener = [](std::int32_t, const QString&) {}; // no window needed here
    // The flag alone decides whether the EQ passes for an effect or an instrument, so one plug-in
    // serves for both halves of the case.
    controller->instrumentFlags.insert(eq, false);
    f.window.showPluginEditor(eq);
    EXPECT_EQ(f.window.instrumentFocus.pluginId, 0);
    controller->instrumentFlags.insert(eq, true);
    f.window.showPluginEditor(eq);
    EXPECT_EQ(f.window.instrumentFocus.pluginId, eq);
    // The number moves only with an accepted focus: the effect opened before did not count, and it
    // is still 1 after the hidden instance and the id 0 further down.
    EXPECT_EQ(f.window.instrumentFocus.sequence, 1);
    EXPECT_GT(f.window.instrumentFocus.atMs, 0);

    const std::int32_t twin = makeDynEq();
    // Flagged as an instrument, so that being hidden is the only reason left for the focus to stay
    // with the first one.
    controller->instrumentFlags.insert(twin, true);
    hiddenPluginIds().push_back(twin);
    f.window.showPluginEditor(twin);
    EXPECT_EQ(f.window.instrumentFocus.pluginId, eq);
    // Takes off the entry pushed above, so the shared list is left as it was found.
    hiddenPluginIds().pop_back();
    f.window.showPluginEditor(0);
    EXPECT_EQ(f.window.instrumentFocus.sequence, 1);

    EXPECT_FALSE(f.window.mvpCloseEditor()); // no docked editor in front
}

TEST_F(Placement, DisplayNamesTellInstancesApartAndHiddenOnesKeepTheirOwn)
{
    QString own;
    // Read while this is the only EQ, so the engine's plain name is known before a second one
    // makes it a repeat.
    for (const auto& [id, name] : listEnginePlugins())
        if (id == eq)
            own = name;
    ASSERT_FALSE(own.isEmpty());
    const std::int32_t second = makeDynEq();
    // Numbers follow the ids: the lower one keeps the plain name and the higher one gets " #2",
    // which the checks below rely on.
    ASSERT_GT(second, eq);
    EXPECT_EQ(pluginui::instanceDisplayName(eq), own);
    EXPECT_EQ(pluginui::instanceDisplayName(second), own + QStringLiteral(" #2"));
    pluginui::instanceNames().insert(second, QStringLiteral("Glue"));
    EXPECT_EQ(pluginui::instanceDisplayName(second), QStringLiteral("Glue"));
    EXPECT_EQ(pluginui::instanceDisplayName(eq), own); // no longer a repeat
    pluginui::instanceNames().remove(second);
    // A hidden instance is not listed: its own name, without a number.
    hiddenPluginIds().push_back(second);
    EXPECT_EQ(pluginui::instanceDisplayName(second), own);
    hiddenPluginIds().pop_back();
    EXPECT_EQ(pluginui::instanceDisplayName(4242), QString());
    EXPECT_EQ(pluginui::instanceDisplayName(0), QString());
}

TEST_F(Placement, InstrumentStripsFollowTheTracksTheSequencerPlaysThemOn)
{
    // The EQ stands in for an instrument on the unnamed strip of track 2 (index 1).
    f.mixer->setStripInstrument(1, eq, QStringLiteral("Lead"), QString(), false);
    // A strip with a name keeps its pattern effects when the instrument leaves, so the name has to
    // be empty for the move to happen.
    f.mixer->stripFor(1)->name.clear();
    ASSERT_EQ(f.mixer->instrumentPluginOf(1), eq);
    const std::int32_t switched = makeDynEq();
    const std::int32_t other = makeDynEq();
    // Both effects sit on the old strip, but only the first is named in the pattern's regions.
    // That one has to travel with the instrument while the other stays.
    ASSERT_TRUE(f.mixer->addLoadedInsert(1, switched, QStringLiteral("Switched"), QString()));
    ASSERT_TRUE(f.mixer->addLoadedInsert(1, other, QStringLiteral("Other"), QString()));
    // A pattern of the instrument on track 4 switches one of the two effects.
    morvellan::ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.name = QStringLiteral("Riff");
    pattern.pluginId = eq;
    pattern.trackIndex = 3;
    PatternFxRegions::setRegions(pattern.midiEvents, switched, { { switched, 0, -1, 127 } });
    f.place(pattern);

    // The map goes from instrument id to track index, so this asks for the EQ on index 3, the
    // track its pattern lies on.
    f.window.placeInstrumentStrips({ { eq, 3 } }); // the publisher hands its instrument tracks on
    EXPECT_EQ(f.mixer->instrumentPluginOf(3), eq);
    EXPECT_EQ(f.mixer->instrumentPluginOf(1), 0);
    EXPECT_EQ(f.mixer->stripInsertIds(3), QList<std::int32_t> { switched });
    EXPECT_EQ(f.mixer->stripInsertIds(1), QList<std::int32_t> { other });

    // Routed by hand: it stays.
    f.mixer->assignInstrument(3, eq, QStringLiteral("Lead"), true);
    // The map now asks for index 2, but the assignment by hand outranks it.
    f.window.followInstrumentRouting({ { eq, 2 } });
    EXPECT_EQ(f.mixer->instrumentPluginOf(3), eq);

    // The wanted track plays another instrument: the old strip only lets go.
    f.mixer->setStripInstrument(3, eq, QStringLiteral("Lead"), QString(), false);
    const std::int32_t vox = makeDynEq();
    f.mixer->setStripInstrument(2, vox, QStringLiteral("Vox"), QString(), false);
    // Index 2 belongs to the other EQ, which must not be pushed out. The first one ends up on no
    // strip, yet stays loaded.
    f.window.followInstrumentRouting({ { eq, 2 } });
    EXPECT_EQ(f.mixer->instrumentPluginOf(3), 0);
    EXPECT_EQ(f.mixer->instrumentPluginOf(2), vox);
    EXPECT_TRUE(live(eq));

    // Nothing while it runs already, for ids of 0 or negative tracks, or without a mixer.
    f.mixer->setStripInstrument(1, eq, QStringLiteral("Lead"), QString(), false);
    // Set by hand as if a call were in progress; a nested call has to return without moving
    // anything.
    f.window.followingInstrumentRouting = true;
    f.window.followInstrumentRouting({ { eq, 0 } });
    f.window.followingInstrumentRouting = false;
    f.window.followInstrumentRouting({ { 0, 0 }, { eq, -1 } });
    EXPECT_EQ(f.mixer->instrumentPluginOf(1), eq);
    f.window.mixerViewWidget = nullptr;
    f.window.followInstrumentRouting({ { eq, 0 } });
    f.window.mixerViewWidget = f.mixer;
    EXPECT_EQ(f.mixer->instrumentPluginOf(1), eq);
}

TEST_F(Placement, PatternEffectsStayWhileTheOldTrackHoldsAnythingElse)
{
    const std::int32_t switched = makeDynEq();
    morvellan::ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.pluginId = eq;
    pattern.trackIndex = 3;
    // The region ties the effect to this pattern, which is what makes it a candidate for moving
    // with the instrument.
    PatternFxRegions::setRegions(pattern.midiEvents, switched, { { switched, 0, -1, 127 } });
    f.place(pattern);
    ASSERT_TRUE(f.mixer->addLoadedInsert(1, switched, QStringLiteral("Switched"), QString()));
    // The strip's name keeps them.
    f.window.movePatternEffectsWithInstrument(eq, 1, 3);
    EXPECT_EQ(f.mixer->stripInsertIds(1), QList<std::int32_t> { switched });
    // The obstacles are removed one at a time. From here the name no longer holds the effect, so
    // the clip placed next is the only thing that can.
    f.mixer->stripFor(1)->name.clear();
    // So does a clip of its own.
    morvellan::ClipData own;
    own.kind = QStringLiteral("pattern");
    // The clip has no instrument of its own; lying on the old track is enough to keep the effects
    // there.
    own.trackIndex = 1;
    morvellan::ClipData* ownClip = f.place(own);
    f.window.movePatternEffectsWithInstrument(eq, 1, 3);
    EXPECT_EQ(f.mixer->stripInsertIds(1), QList<std::int32_t> { switched });
    ownClip->detached = true; // gone from the arrangement
    // With name and clip out of the way, only the arguments can stop these two calls: the same
    // track twice, and a negative old track.
    f.window.movePatternEffectsWithInstrument(eq, 1, 1);
    f.window.movePatternEffectsWithInstrument(eq, -1, 3);
    EXPECT_EQ(f.mixer->stripInsertIds(1), QList<std::int32_t> { switched });
    f.window.movePatternEffectsWithInstrument(eq, 1, 3);
    EXPECT_TRUE(f.mixer->stripInsertIds(1).isEmpty());
    EXPECT_EQ(f.mixer->stripInsertIds(3), QList<std::int32_t> { switched });
}

TEST_F(Placement, TheMixersEffectRemovalIsOneUndoStep)
{
    // Connected first, so that a removal started in the mixer ends up as a step on the window's
    // undo stack.
    f.window.connectMixerMenus();
    ASSERT_TRUE(f.mixer->addLoadedInsert(2, eq, QStringLiteral("Dyn"), QString()));
    f.mixer->removeInsert(2, 0);
    EXPECT_EQ(f.window.undoStack->count(), 1);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Remove Effect"));
    EXPECT_EQ(effectOn(2), 0);
    EXPECT_FALSE(live(eq));
    f.window.undoStack->undo();
    // Undo loaded a new instance into the slot; its id is kept to check that redo unloads exactly
    // this one.
    const std::int32_t back = effectOn(2);
    ASSERT_GT(back, 0);
    EXPECT_TRUE(live(back));
    f.window.undoStack->redo();
    EXPECT_EQ(effectOn(2), 0);
    EXPECT_FALSE(live(back));
    // Fills the slot once more, as the last part needs an effect to remove.
    f.window.undoStack->undo();
    ASSERT_GT(effectOn(2), 0);

    // Without an undo stack the mixer removes the slot itself.
    QUndoStack* stack = f.window.undoStack;
    f.window.undoStack = nullptr;
    const std::int32_t again = effectOn(2);
    f.mixer->removeInsert(2, 0);
    EXPECT_EQ(effectOn(2), 0);
    EXPECT_FALSE(live(again));
    f.window.undoStack = stack;
    // Still the one step from before: the removal without a stack pushed nothing.
    EXPECT_EQ(stack->count(), 1);
}

TEST_F(Placement, ARacksRemovalTakesEachEffectAsItsOwnStepAndClosesItsPage)
{
    uiprefs::current().animatePanels = false;
    f.window.connectMixerMenus();
    installMixerUndoHooks(f.mixer, f.window.undoStack, [] {});
    const std::int32_t second = makeDynEq();
    // The returned slot addresses the rack in all later calls; a negative one means it was not
    // added.
    const int slot = f.mixer->addRack(2, 0, QString());
    ASSERT_GE(slot, 0);
    // The last three numbers are the rack's slot, the chain and the place within the chain: this
    // EQ opens chain 0, the next one chain 1.
    ASSERT_TRUE(f.mixer->placeLoadedPlugin(2, QStringLiteral("A"), QString(), eq, false, slot, 0, 0));
    ASSERT_TRUE(f.mixer->placeLoadedPlugin(2, QStringLiteral("B"), QString(), second, false, slot, 1, 0));
    // The page has to be open before the removal, since closing it is part of what is tested.
    f.window.openEffectRack(2, slot);
    ASSERT_TRUE(f.window.effectRackShown);
    ASSERT_FALSE(f.window.bottomPaneHost->isHidden());
    // Drops what building the rack may have pushed, so the count below covers the removal alone.
    f.window.undoStack->clear();

    /** The effects of chains 0 and 1, 0 for an empty chain; empty without the rack. */
    const auto chains = [this, slot]() {
        QList<std::int32_t> out;
        // Looks the rack up anew on each call, because removal and undo replace what an older
        // pointer would show.
        if (const std::shared_ptr<MixerRack> rack = f.mixer->rackChainsAt(2, slot))
            for (int c = 0; c < 2 && c < rack->chains.size(); ++c)
                out.append(rack->chains[c].inserts.isEmpty() ? 0 : rack->chains[c].inserts[0].pluginId);
        return out;
    };
    f.mixer->removeInsert(2, slot); // the mixer's rack removal reaches the window's hook
    ASSERT_EQ(f.window.undoStack->count(), 1);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Remove Effect Rack"));
    const QUndoCommand* step = f.window.undoStack->command(0);
    // Two effects and the rack make three children. Qt undoes children last to first, so the rack
    // is back before its effects are put into it; on redo the effects go first, while their chains
    // still exist.
    ASSERT_EQ(step->childCount(), 3);
    EXPECT_EQ(step->child(0)->text(), QStringLiteral("Remove Effect"));
    EXPECT_EQ(step->child(1)->text(), QStringLiteral("Remove Effect"));
    EXPECT_EQ(step->child(2)->text(), QStringLiteral("Remove Effect Rack"));
    EXPECT_TRUE(f.mixer->stripInserts(2).isEmpty());
    EXPECT_FALSE(live(eq));
    EXPECT_FALSE(live(second));
    // The pane slides shut.
    QElapsedTimer clock;
    clock.start();
    // Events have to be handled for the pane to close. The 10 seconds only bound the wait, and the
    // check after it decides.
    while (!f.window.bottomPaneHost->isHidden() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(f.window.bottomPaneHost->isHidden());

    // Undo puts the rack back with a running effect in each chain; redo takes all again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        f.window.undoStack->undo();
        ASSERT_EQ(f.mixer->stripInserts(2).size(), 1);
        // Read again in each round, since every undo loads the effects anew.
        const QList<std::int32_t> back = chains();
        ASSERT_EQ(back.size(), 2);
        EXPECT_TRUE(back[0] > 0 && live(back[0]));
        EXPECT_TRUE(back[1] > 0 && live(back[1]));
        f.window.undoStack->redo();
        EXPECT_TRUE(f.mixer->stripInserts(2).isEmpty());
        EXPECT_FALSE(live(back[0]) || live(back[1]));
    }
    EXPECT_EQ(f.window.undoStack->count(), 1);
}

TEST_F(Placement, ThePublishedInstrumentMapBecomesTheMixersRoutingTable)
{
    // Instruments on no strip play the track the map names.
    const std::int32_t other = makeDynEq();
    // Two instruments share index 3. The track then answers with the lower id, while looking up
    // the higher id still leads to the same track.
    f.window.placeInstrumentStrips({ { eq, 3 }, { other, 3 } });
    EXPECT_EQ(f.mixer->pluginForTrack(3), std::min(eq, other));
    EXPECT_EQ(f.mixer->resolveTrackForPlugin(std::max(eq, other)), 3);
    // The number tells whether the table was replaced: the same map again must leave it alone, a
    // different one must raise it.
    const int generation = f.mixer->routingGeneration();
    f.window.placeInstrumentStrips({ { eq, 3 }, { other, 3 } }); // unchanged: kept as it is
    EXPECT_EQ(f.mixer->routingGeneration(), generation);
    // The new map replaces the old one as a whole: the EQ is no longer in it, so index 3 answers 0
    // and only index 1 has an instrument.
    f.window.placeInstrumentStrips({ { other, 1 } });
    EXPECT_GT(f.mixer->routingGeneration(), generation);
    EXPECT_EQ(f.mixer->pluginForTrack(3), 0);
    EXPECT_EQ(f.mixer->pluginForTrack(1), other);
}
