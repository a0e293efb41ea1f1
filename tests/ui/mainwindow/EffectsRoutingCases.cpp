// A plug-in's outputs and sidechain through a stand-in engine, the strip
// menu's extras, placement labels and the bottom pane's plug-in.
#include "tests/ui/mainwindow/EffectsWindowFixture.h"

#include "ui/mainwindow/plugins/PluginRouting.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mixer/RackPage.h"
#include "ui/mainwindow/tracks/MixerHooks.h"
#include "ui/mixer/MixerSends.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUndoStack>

namespace {

/** The engine side of routing for one plug-in: bus count, sidechain, targets, and what was asked of it. */
struct StandInEngine {
    std::int32_t id = 900100;
    // Counts the outputs besides the main one: 2 gives the menu entries Kick and Output 3.
    int buses = 2;
    bool sidechain = false;
    // A track index, or -1 for no sidechain source.
    int source = -1;
    // Entry i is the track that extra output i plays to, with -1 for off. The position carries
    // meaning, so an off before a routed output has to stay in the list.
    QList<int> targets;
    // One entry for each call that reached the engine, so a test can tell a skipped call from one
    // that set the same routes again.
    QList<QList<int>> routeCalls;
    QList<int> sidechainCalls;

    StandInEngine()
    {
        pluginrouting::EngineCalls& e = pluginrouting::engineCalls();
        e.acceptsSidechain = [this](std::int32_t p) { return p == id && sidechain; };
        e.sidechainSource = [this](std::int32_t p) { return p == id ? source : -1; };
        e.setSidechainSource = [this](std::int32_t, int t) {
            source = t;
            sidechainCalls.append(t);
        };
        e.outputBusCount = [this](std::int32_t p) { return p == id ? buses : 0; };
        // The blanks around Kick check that names are trimmed before they are shown. The other
        // outputs have an empty name and get a numbered one: index 1 becomes Output 3, because the
        // main output is number 1 and index 0 is number 2.
        e.busName = [](std::int32_t, int bus) { return bus == 0 ? QStringLiteral("  Kick ") : QString(); };
        e.outputTargets = [this](std::int32_t p) { return p == id ? targets : QList<int>(); };
        e.setOutputRoutes = [this](std::int32_t, const QList<int>& t) {
            targets = t;
            routeCalls.append(t);
        };
    }
    // The callbacks point into this object, so they have to leave the shared table before it goes.
    ~StandInEngine() { pluginrouting::resetEngineCalls(); }
};

// Gives null both when no entry has the title and when the entry has no menu, so callers check it
// before they look inside.
QMenu* submenu(const QMenu* menu, const QString& title)
{
    QAction* a = entryNamed(menu, title);
    return a ? a->menu() : nullptr;
}

} // namespace

TEST(PluginRouting, EveryOutputToNewTracksIsOneUndoStepAndTheEngineSeesOnlyChanges)
{
    EffectsWindow f;
    StandInEngine engine;
    QMenu menu;
    // The entries are made from the engine's state at this moment. A menu does not follow later
    // changes, so the test builds a new one whenever it needs fresh texts.
    f.window.attachPluginRoutingMenu(&menu, engine.id);
    EXPECT_EQ(entryTexts(&menu), (QStringList { "Outputs" })); // no sidechain input
    QMenu* outputs = submenu(&menu, "Outputs");
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(entryTexts(outputs), (QStringList { "Main  ->  this track", "--", "Kick", "Output 3", "--",
                                                  "Route Every Output to a New Track", "Turn All Outputs Off" }));
    // Nothing is routed yet, so there is nothing to turn off.
    EXPECT_FALSE(entryNamed(outputs, "Turn All Outputs Off")->isEnabled());
    // The bus menu: off, a new track, then every track but the plug-in's own (track 0).
    EXPECT_EQ(entryTexts(submenu(outputs, "Output 3")),
              (QStringList { "Off (stays inside the plug-in)", "New Track", "--", "Track 2", "3  -  Vox", "Track 4" }));

    entryNamed(outputs, "Route Every Output to a New Track")->trigger();
    ASSERT_EQ(engine.targets.size(), 2);
    // Track 0 holds the plug-in itself, so the search ends at tracks 1 and 2, and output i takes
    // the i-th of them.
    EXPECT_EQ(engine.targets, (QList<int> { 1, 2 })); // the first unused tracks
    // The track takes the trimmed output name, and both the mixer strip and the window's header
    // must show it.
    EXPECT_EQ(f.mixer->trackName(1), QStringLiteral("Kick"));
    EXPECT_EQ(f.window.trackName(1), QStringLiteral("Kick"));
    EXPECT_EQ(f.window.trackName(2), QStringLiteral("Output 3"));
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Route Every Output to a New Track"));
    EXPECT_TRUE(f.window.projectModified);

    f.window.undoStack->undo();
    EXPECT_TRUE(engine.targets.isEmpty());
    f.window.undoStack->redo();
    EXPECT_EQ(engine.targets, (QList<int> { 1, 2 }));

    // Applying what the engine already has, trailing offs aside, changes nothing.
    const int calls = int(engine.routeCalls.size());
    // The list is compared without its trailing -1 entries: { 1, 2, -1, -1 } equals the { 1, 2 }
    // the engine has, so no call may go out.
    pluginrouting::applyPluginOutputs(engine.id, -1, { 1, 2, -1, -1 });
    EXPECT_EQ(engine.routeCalls.size(), calls);

    QMenu again;
    f.window.attachPluginRoutingMenu(&again, engine.id);
    QMenu* routed = submenu(&again, "Outputs");
    ASSERT_NE(routed, nullptr);
    // A routed output shows its target after the arrow. Here the track was named after the output,
    // hence the same word twice.
    EXPECT_NE(entryNamed(routed, "Kick  ->  Kick"), nullptr);
    EXPECT_TRUE(entryNamed(routed, "Turn All Outputs Off")->isEnabled());
    entryNamed(submenu(routed, "Kick  ->  Kick"), "Off (stays inside the plug-in)")->trigger();
    // The first entry becomes -1 and is not removed, or output 3 would slide into the place of
    // Kick.
    EXPECT_EQ(engine.targets, (QList<int> { -1, 2 }));
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Turn Kick Off"));
    entryNamed(routed, "Turn All Outputs Off")->trigger();
    // With each output off the whole list is trailing offs, and it shrinks to empty.
    EXPECT_TRUE(engine.targets.isEmpty());
    f.window.undoStack->undo();
    EXPECT_EQ(engine.targets, (QList<int> { -1, 2 }));

    const QString artefacts = QStringLiteral(UI_ARTEFACT_DIR);
    QDir().mkpath(artefacts);
    QMenu shown;
    f.window.attachPluginRoutingMenu(&shown, engine.id);
    QMenu* out = submenu(&shown, "Outputs");
    // popup returns at once where exec would wait for a choice; the events still have to run
    // before the menu can be grabbed.
    out->popup(QPoint(40, 40));
    settleEvents();
    EXPECT_TRUE(out->grab().save(artefacts + QStringLiteral("/plugin_outputs_menu.png")));
    out->hide();
}

TEST(PluginRouting, OneBusRoutedStoresOffsBeforeItAndFortyBusesOfferThirtyOne)
{
    EffectsWindow f;
    StandInEngine engine;
    engine.buses = 40;
    // The hooks for the plug-in on track 0; they carry the undo step that routeOutput records.
    pluginrouting::RoutingMenuHooks hooks = f.window.routingMenuHooks(0);
    pluginrouting::routeOutput(engine.id, 3, 2, hooks);
    // Output index 3 needs three offs in front of it. The undo text counts the main output too, so
    // index 3 reads Output 5.
    EXPECT_EQ(engine.targets, (QList<int> { -1, -1, -1, 2 }));
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Route Output 5"));
    pluginrouting::routeOutput(engine.id, 3, -1, hooks);
    // Turning off the only routed output leaves nothing but offs, which are cut away.
    EXPECT_TRUE(engine.targets.isEmpty());

    QMenu menu;
    f.window.attachPluginRoutingMenu(&menu, engine.id);
    QMenu* outputs = submenu(&menu, "Outputs");
    ASSERT_NE(outputs, nullptr);
    int buses = 0;
    // Only outputs that can be routed have a submenu, so the main output's entry and the two
    // commands are not counted.
    for (QAction* a : outputs->actions())
        buses += a->menu() ? 1 : 0;
    // 31 of the 40 are offered; with the main output that makes 32.
    EXPECT_EQ(buses, 31);
    // The plug-in's name goes in front of the output's. An empty one adds nothing, not even a
    // blank.
    EXPECT_EQ(pluginrouting::newTrackNameForOutput(QStringLiteral("Synth"), QStringLiteral("Output 4")),
              QStringLiteral("Synth Output 4"));
    EXPECT_EQ(pluginrouting::newTrackNameForOutput(QString(), QStringLiteral("Output 4")), QStringLiteral("Output 4"));
}

TEST(PluginRouting, TracklessOutputsAndTheSidechainList)
{
    EffectsWindow f;
    StandInEngine engine;
    engine.id = 900555; // on no strip
    QMenu trackless;
    f.window.attachPluginRoutingMenu(&trackless, engine.id);
    // Without a strip there is no track to route from, so a single disabled entry gives the reason
    // in place of the submenu.
    ASSERT_EQ(entryTexts(&trackless), (QStringList { "Outputs (put the instrument on a track first)" }));
    EXPECT_FALSE(trackless.actions()[0]->isEnabled());

    engine.id = 900100;
    // No extra outputs, so the Outputs entry is missing and the sidechain stands alone.
    engine.buses = 0;
    engine.sidechain = true;
    f.timeline->setTrackKind(3, TimelineView::NoPlugins);
    QMenu menu;
    f.window.attachPluginRoutingMenu(&menu, engine.id);
    EXPECT_EQ(entryTexts(&menu), (QStringList { "Sidechain Input" }));
    QMenu* side = submenu(&menu, "Sidechain Input");
    ASSERT_NE(side, nullptr);
    // Its own track and the row that takes no plug-ins are left out.
    EXPECT_EQ(entryTexts(side), (QStringList { "None", "--", "Track 2", "3  -  Vox" }));
    EXPECT_TRUE(entryNamed(side, "None")->isChecked());
    // The label counts tracks from 1 and the engine gets the index, so 3 becomes 2.
    entryNamed(side, "3  -  Vox")->trigger();
    EXPECT_EQ(engine.source, 2);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Sidechain from 3  -  Vox"));
    EXPECT_TRUE(engine.routeCalls.isEmpty()); // the outputs were left alone
    // The sidechain has an undo step of its own, which puts back the earlier source, here none.
    f.window.undoStack->undo();
    EXPECT_EQ(engine.source, -1);

    QMenu none;
    // Id 0 stands for no plug-in. The second call names a real one with neither outputs nor a
    // sidechain input. Both must leave the menu without even a separator.
    f.window.attachPluginRoutingMenu(&none, 0);
    engine.sidechain = false;
    f.window.attachPluginRoutingMenu(&none, engine.id);
    EXPECT_TRUE(none.actions().isEmpty());
}

TEST(MixerMenus, StripExtrasFindAPlugInAndRouteTheInstrument)
{
    EffectsWindow f;
    StandInEngine engine;
    QMenu plain;
    f.window.mixerStripMenuExtras(&plain, 2); // no instrument: no routing, no second separator
    const QStringList texts = entryTexts(&plain);
    // Stops here if the menu is shorter, so the checks of single entries below speak of real ones.
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.mid(0, 2), (QStringList { "Find a Plug-in for This Track...", "--" }));
    EXPECT_FALSE(texts.contains("Outputs"));
    EXPECT_EQ(texts.value(2), QStringLiteral("Add Automation..."));
    // The request lands in the fixture's handler, which writes it down instead of opening a
    // picker.
    entryNamed(&plain, "Find a Plug-in for This Track...")->trigger();
    ASSERT_EQ(f.requests.size(), 1);
    EXPECT_EQ(f.requests[0].targetTrack, 2);
    EXPECT_EQ(f.requests[0].mode, 0);
    EXPECT_TRUE(f.requests[0].title.isEmpty());

    QMenu withInstrument;
    f.window.mixerStripMenuExtras(&withInstrument, 0);
    // Strip 0 has the instrument, so the routing entry comes in with a separator after it, and the
    // automation entry moves from place 2 to place 4.
    EXPECT_EQ(entryTexts(&withInstrument).mid(0, 5),
              (QStringList { "Find a Plug-in for This Track...", "--", "Outputs", "--", "Add Automation..." }));

    QMenu none;
    // -1 is no strip, and the menu stays as it was.
    f.window.mixerStripMenuExtras(&none, -1);
    EXPECT_TRUE(none.actions().isEmpty());
}

TEST(MixerMenus, LabelsAndTheBottomPanesPlugIn)
{
    uiprefs::current().animatePanels = false; // the pane takes its height at once, without its slide
    EffectsWindow f;
    struct Case {
        int target;
        const char* label;
    };
    // Track 0 takes the name on its header; track 1 has an empty name and is numbered from 1. -2
    // stands for a track still to be made, while -1 and the master's -1000 both read as global.
    for (const Case c : { Case { -2, "A new track" }, Case { 0, "Bass" }, Case { 1, "Track 2" },
                          Case { -1, "Global Plugins" }, Case { -1000, "Global Plugins" } })
        EXPECT_EQ(f.window.pluginTargetLabel(c.target), QString::fromLatin1(c.label)) << c.target;

    // The same window seen through the interface that the plug-in controller works with.
    PluginControllerHost& host = f.window;
    EXPECT_FALSE(host.isPluginInBottomPane(900100));
    f.window.resize(1200, 800);
    f.window.show();
    // Being docked is not enough to count as in the pane: the check above is false until the id is
    // set, the editor is marked as shown and the pane has some height.
    f.window.dockedPluginId = 900100;
    f.window.dockedEditorShown = true;
    ASSERT_TRUE(f.window.bottomPaneHost);
    f.window.openBottomPane(f.window.bottomPaneHost);
    f.window.bottomPaneHost->show();
    f.window.bottomPaneHost->resize(800, 200);
    EXPECT_TRUE(host.isPluginInBottomPane(900100));
    EXPECT_FALSE(host.isPluginInBottomPane(900101));
    host.closePluginInBottomPane(900101); // another plug-in: nothing
    EXPECT_TRUE(host.isPluginInBottomPane(900100));
    // The id and the flag are unchanged; the height alone decides here.
    f.window.bottomPaneHost->resize(800, 1); // collapsed
    EXPECT_FALSE(host.isPluginInBottomPane(900100));
}

TEST(MixerMenus, AnEffectAddedInTheMixerIsAnUndoStepNamedAfterItsStrip)
{
    EffectsWindow f;
    // The fixture swaps in its own mixer, so the undo hooks are connected to it by hand. This has
    // to come before the first effect is added.
    installMixerUndoHooks(f.mixer, f.window.undoStack, [] {});
    f.mixer->pluginLiveHook = [](std::int32_t id) { return id > 0; }; // no engine runs here
    f.window.connectMixerMenus(); // the mixer's insert-added callback records the step
    // -1000 is the master strip, which the undo text calls Master.
    f.mixer->addCatalogEffect(-1000, dynamicEq());
    ASSERT_EQ(f.mixer->insertNames(-1000).size(), 1);
    const std::int32_t eq = f.mixer->insertNames(-1000)[0].first;
    ASSERT_GT(eq, 0);
    // Named by the instance's display name (the engine's name of the unnamed instance).
    ASSERT_FALSE(pluginui::instanceDisplayName(eq).isEmpty());
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Add %1 to Master").arg(pluginui::instanceDisplayName(eq)));
    f.window.undoStack->undo();
    EXPECT_TRUE(f.mixer->insertNames(-1000).isEmpty());
    f.window.undoStack->redo();
    ASSERT_EQ(f.mixer->insertNames(-1000).size(), 1);
    // Redo must bring the insert back under the same id.
    EXPECT_EQ(f.mixer->insertNames(-1000)[0].first, eq);

    // A name given to the instance replaces the engine's in the undo text. The table is shared by
    // the whole process, so the entry is taken out again below.
    pluginui::instanceNames().insert(eq, QStringLiteral("Bus EQ"));
    // Calls the callback directly: it only records a step and adds no second insert.
    f.window.noteInsertAdded(-1000, eq);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Add Bus EQ to Master"));
    pluginui::instanceNames().remove(eq);

    const int count = f.window.undoStack->count();
    f.mixer->addCatalogEffect(2, dynamicEq());
    // Both the undo hooks and the insert-added callback are connected, yet one added effect must
    // make exactly one step.
    EXPECT_EQ(f.window.undoStack->count(), count + 1);
    const QList<std::int32_t> third = f.mixer->stripInsertIds(2);
    ASSERT_EQ(third.size(), 1);
    // The text numbers the strip from 1 and does not use its name, which is Vox.
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Add %1 to Track 3").arg(pluginui::instanceDisplayName(third[0])));
    f.window.undoStack->undo();
    EXPECT_TRUE(f.mixer->stripInsertIds(2).isEmpty());
}

TEST(RackHooks, InertWithoutAMixerAndARackRemovalIsOneUndoStep)
{
    // A plain window without the fixture has no mixer, so each hook has to cope with a missing
    // rack.
    MainWindow bare;
    QList<PluginEditorRequest> asked;
    bare.pluginRequestHandler = [&asked](const PluginEditorRequest& r) {
        asked.append(r);
        return true;
    };
    bare.effectRackTrack = 1;
    bare.effectRackSlot = 0;
    rackpage::Hooks h = bare.effectRackHooks();
    EXPECT_EQ(h.rack(), nullptr);
    EXPECT_EQ(h.title(), QStringLiteral("Effect Rack"));
    // The edit would report a change, but without a rack it has nothing to work on and no undo
    // step may appear.
    h.applyEdit(QStringLiteral("Edit"), 0, [](MixerRack&) { return true; });
    h.removeEffect(900100);
    h.renameRack();
    h.closePage(); // not shown in the bottom pane: nothing
    EXPECT_EQ(bare.undoStack->count(), 0);
    // Chain index 1 is shown as Chain 2. Asking for an effect works without a mixer; only the
    // answer needs one.
    h.addEffect(1);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Effect Rack  ") + QChar(0x203A) + QStringLiteral("  Chain 2"));
    asked[0].chosen(dynamicEq()); // the answer finds no mixer: dropped

    EffectsWindow f;
    installMixerUndoHooks(f.mixer, f.window.undoStack, [] {});
    // A negative slot would mean the rack was not added.
    const int slot = f.mixer->addRack(2, 0, QString());
    ASSERT_GE(slot, 0);
    const int steps = f.window.undoStack->count();
    EXPECT_TRUE(f.window.removeEffectRackUndoable(2, slot));
    EXPECT_EQ(f.window.undoStack->count(), steps + 1);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Remove Effect Rack"));
    EXPECT_TRUE(f.mixer->stripInserts(2).isEmpty());
    f.window.undoStack->undo();
    // Undo has to restore the rack as a rack, not just an insert in its place.
    ASSERT_EQ(f.mixer->stripInserts(2).size(), 1);
    EXPECT_TRUE(f.mixer->stripInserts(2)[0].rack);
    EXPECT_FALSE(f.window.removeEffectRackUndoable(2, slot + 1)); // no rack there: no step
    EXPECT_EQ(f.window.undoStack->count(), steps + 1);
}

TEST(MixerMenus, TheBridgesPlugInRecordStartsAsAGlobalPlugIn)
{
    // A row left at its defaults describes a plug-in on no track and in no slot, so whoever fills
    // one only sets what differs.
    const Scripts::PluginRow row;
    EXPECT_EQ(row.id, 0);
    EXPECT_TRUE(row.name.isEmpty() && row.format.isEmpty());
    EXPECT_EQ(row.track, -1);
    EXPECT_EQ(row.role, QStringLiteral("global"));
    EXPECT_EQ(row.slot, -1);
    EXPECT_FALSE(row.instrument);
}

TEST(MixerMenus, TheSilentPlugInAnswerBypassesTheInsertsStillThere)
{
    EffectsWindow f;
    // The last list gives the strip's inserts; the 0 before it means no instrument.
    f.mixer->strips[1] = makeStripRecord(1, QStringLiteral("Keys"), 0, { 900201, 900202 });
    f.mixer->strips[2] = makeStripRecord(2, QStringLiteral("Vox"), 0, { 900203 });
    struct Case {
        QList<std::int32_t> answer; // empty: "Leave As Is"
        const char* toast;
    };
    // 900999 is on no strip, so three ids give a count of two. The cases share one window, so
    // bypasses add up from case to case.
    for (const Case& c : { Case { {}, "" }, Case { { 900201, 900202, 900999 }, "Bypassed 2 effects." },
                           Case { { 900203 }, "Bypassed 1 effect." } }) {
        SCOPED_TRACE(c.toast);
        // Filled again for each case, because any answer empties the list, including the empty
        // one.
        f.window.silentPluginIds = { 900201, 900202, 900203 };
        f.window.lastToast.clear();
        f.window.bypassSilentPlugins(c.answer);
        EXPECT_TRUE(f.window.silentPluginIds.isEmpty());
        // The empty answer changes nothing and so must show no message.
        EXPECT_EQ(f.window.lastToast, QString::fromLatin1(c.toast));
    }
    EXPECT_TRUE(f.mixer->stripInserts(1)[0].bypassed);
    EXPECT_TRUE(f.mixer->stripInserts(1)[1].bypassed);
    EXPECT_TRUE(f.mixer->stripInserts(2)[0].bypassed);
}
