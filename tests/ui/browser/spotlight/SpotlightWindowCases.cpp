// The plug-in spotlight in the window: opening it from "plugins.find" over the
// installed plug-ins (ZamComp as VST3, CLAP and VST2, Kars), where picks go,
// placing Kars with the real controller and undoing it, the destination hint,
// picker mode, the track limit, and the command palette over the real registry.

// The back ends' headers name members "slots": before any Qt header.
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "support/PluginBackendsShutdown.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "app/core/WorkflowState.h"
#include "engine/Vst3EngineHooks.h"
#include "plugins/scan/PluginCatalogue.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "ui/browser/spotlight/CommandPalette.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QUndoStack>

using spotlight::Overlay;

namespace {

// The tests also compare these paths with what a pick hands on and with the recent list, so each
// must match its catalogue entry exactly. Kars is present in one format and ZamComp in three,
// which is what gives the folding into one entry something to work on.
const QString kKars = QStringLiteral("/usr/lib/vst/Kars-vst.so");
const QString kZamVst3 = QStringLiteral("/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so");
const QString kZamClap = QStringLiteral("/usr/lib/clap/ZamComp.clap");
const QString kZamVst2 = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");

// All four files are needed: the entry counts and the list of other formats below would differ
// with any one of them missing.
bool installed()
{
    return QFileInfo::exists(kKars) && QFileInfo::exists(kZamVst3) && QFileInfo::exists(kZamClap)
           && QFileInfo::exists(kZamVst2);
}

// In a descriptor, kind 0 is an instrument and 1 an effect. The requests further down number
// differently: there 2 asks for instruments and 1 for effects. Fields not set here keep their
// defaults.
PluginDescriptor plugin(const QString& name, const QString& path, int kind)
{
    PluginDescriptor d;
    d.name = name;
    d.path = path;
    d.kind = std::uint32_t(kind);
    return d;
}

/** The catalogue as the scan would leave it for these files. */
void fillCatalogue()
{
    // This is a reference to the shared list, so the assignment below replaces the catalogue for
    // the whole process and drops whatever an earlier test appended.
    QList<PluginDescriptor>& list = pluginscan::catalogue();
    list = { plugin(QStringLiteral("Kars"), kKars, 0), plugin(QStringLiteral("ZamComp"), kZamVst3, 1),
             plugin(QStringLiteral("ZamComp"), kZamClap, 1), plugin(QStringLiteral("ZamComp"), kZamVst2, 1) };
    // No scan runs here, so the flags are set by hand. The instrument and effect lists are derived
    // from the catalogue and must be rebuilt after it has its new contents.
    pluginscan::catalogueFlags().loaded = true;
    pluginscan::catalogueFlags().lazyAdded = true;
    pluginscan::rebuildInstrumentAndEffectLists();
}

// Runs the event loop until the condition holds or the time is up, and returns whether it held.
// The condition is called again for the result, so it must give the same answer when repeated;
// side effects such as assigning a pointer are fine.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds costs no event
    // processing. Without WaitForMoreEvents the call returns once the queue is empty, so this loop
    // polls instead of sleeping.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The overlay may appear only on a later turn of the event loop, hence the wait. The result is
// null if none came within 5 seconds or if the widget is not an Overlay, so callers assert on it
// before use.
Overlay* openSpotlight(MainWindow& w, MainWindow::SpotlightRequest request = {})
{
    w.showPluginSpotlight(request);
    waitFor([&] { return !w.spotlightOverlay.isNull(); }, 5000);
    return dynamic_cast<Overlay*>(w.spotlightOverlay.data());
}

// The match is exact and the first one wins. Tests that check for absence use the -1; those that
// index with the result need the entry to be there. The index holds only until the entries are
// refilled.
int entryNamed(const Overlay* o, const QString& name)
{
    for (int i = 0; i < o->entries().size(); ++i)
        if (o->entries()[i].name == name)
            return i;
    return -1;
}

// Each call opens the same stored settings, so what one test writes is seen by the next. Returning
// by value works only because the object is built directly in the caller, as QSettings cannot be
// copied.
QSettings settings()
{
    return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
}

// There is no TearDown: changes to the catalogue, the workflow state, the settings or the
// environment outlive a test unless its own body puts them back.
class SpotlightWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so neither the setup below nor the test body runs.
        if (!installed())
            GTEST_SKIP() << "zam-plugins or Kars missing";
        ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
        ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
        blackbox::open();
        engine::setSampleRate(48000);
        fillCatalogue();
    }
};

} // namespace

TEST_F(SpotlightWindow, FindAPluginFoldsZamCompAndPlacesKarsWithUndo)
{
    // Only this test loads real plug-ins and so needs the back ends. The others replace the
    // loader, take the pick in their own function or never pick at all.
    morvellan::plugins::registerPluginBackends();
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    // An opener that does nothing keeps plug-in editors from appearing while placing is tested.
    // The picker part below replaces it with one that records the ids.
    w.pluginController()->editorOpener = [](std::int32_t, const QString&) {};
    ASSERT_TRUE(Actions::trigger(QStringLiteral("plugins.find")));
    Overlay* o = nullptr;
    ASSERT_TRUE(waitFor([&] { return (o = dynamic_cast<Overlay*>(w.spotlightOverlay.data())) != nullptr; }, 5000));
    // Four descriptors go in, one for Kars and three for ZamComp, and two entries come out.
    ASSERT_EQ(o->entries().size(), 2) << "ZamComp's three formats are one entry";
    const spotlight::Entry& zam = o->entries()[entryNamed(o, QStringLiteral("ZamComp"))];
    EXPECT_EQ(zam.format, QStringLiteral("VST3"));
    ASSERT_EQ(zam.otherFormats.size(), 2);
    EXPECT_EQ(zam.otherFormats[0].format, QStringLiteral("CLAP"));
    EXPECT_EQ(zam.otherFormats[1].format, QStringLiteral("VST2"));
    EXPECT_EQ(zam.category, QStringLiteral("dynamics"));
    EXPECT_EQ(o->kind(), 1) << "a default request starts on instruments";
    EXPECT_EQ(o->destinationText(), QStringLiteral("Global Plugins"));
    // A second request while the overlay lives is dropped.
    w.showPluginSpotlight();
    // A second overlay could be created on a later turn, so pending events run before the widgets
    // are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.findChildren<QWidget*>(QStringLiteral("PluginSpotlight")).size(), 1);

    // The spy and the list of existing instances must be in place before the pick: the spy would
    // miss an earlier signal, and the list is what tells the new instance from those already
    // there.
    QSignalSpy made(w.pluginController(), &PluginController::instrumentInstantiated);
    const QList<int> before = w.livePluginInstances();
    o->searchField()->setText(QStringLiteral("kars"));
    o->sendKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return w.spotlightOverlay.isNull(); }));
    EXPECT_EQ(w.statusText, QStringLiteral("Added Kars to Global Plugins"));
    EXPECT_EQ(w.lastToast, w.statusText);
    // The overlay closes and the message is set without waiting for the instance, so its signal
    // gets a limit of its own, longer because a real plug-in is loading.
    ASSERT_TRUE(waitFor([&] { return made.size() > 0; }, 60000));
    const int id = made[0][0].toInt();
    EXPECT_FALSE(before.contains(id));
    EXPECT_TRUE(w.livePluginInstances().contains(id));
    // A recent plug-in is stored as "path:" followed by the path in lower case, with the latest
    // first. On an empty list value(0) gives an empty string, so the check fails cleanly.
    EXPECT_EQ(recentPluginIds().value(0), QStringLiteral("path:") + kKars.toLower());

    ASSERT_TRUE(w.undoStack);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Add Plug-in"));
    w.undoStack->undo();
    EXPECT_FALSE(w.livePluginInstances().contains(id));
    // Redo loads the captured instance again, under a new id.
    w.undoStack->redo();
    // Zero means not found yet. The first instance was shown to be gone after the undo, so an id
    // outside the earlier list can only come from the redo.
    int again = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const int p : w.livePluginInstances())
                if (!before.contains(p))
                    again = p;
            return again > 0;
        },
        60000));
    w.undoStack->undo();
    EXPECT_FALSE(w.livePluginInstances().contains(again));

    // Picker mode: the instance the pick made gets its editor.
    QList<int> editors;
    w.pluginController()->editorOpener = [&](std::int32_t pluginId, const QString&) { editors << pluginId; };
    MainWindow::SpotlightRequest request;
    request.kind = 2;
    request.destinationLabel = QStringLiteral("Track 2");
    request.onPick = [&](const PluginDescriptor& d) { w.pluginController()->instantiatePlugin(d.path, 1, QString(), 0); };
    o = openSpotlight(w, request);
    ASSERT_TRUE(o);
    // Index 0 is Kars because a request of kind 2 lists instruments only and the catalogue holds
    // just one.
    o->addEntry(0, false);
    ASSERT_TRUE(waitFor([&] { return !editors.isEmpty(); }, 30000));
    EXPECT_TRUE(w.livePluginInstances().contains(editors.value(0)));
    EXPECT_EQ(w.statusText, QStringLiteral("Added Kars to Track 2"));
    // The back ends are shut down while the window still exists, before its destructor runs.
    testsupport::shutdownPluginBackends();
}

TEST_F(SpotlightWindow, DestinationsFollowTheWorkflowTheChoiceAndShift)
{
    MainWindow w;
    w.resize(1280, 800);
    QList<std::tuple<QString, int, QString>> loads;
    w.pluginController()->pluginLoader = [&](const QString& path, int track, const QString& ref) {
        loads.append({ path, track, ref });
        return 0;
    };
    // Linear workflow: an instrument goes to a free track, which is reused before one is added.
    workflow::setActiveState(workflow::kLinear, true);
    // The row count is taken before the pick, so that an equal count afterwards shows that no
    // track was added.
    const int rows = w.timeline->tree.count();
    Overlay* o = openSpotlight(w);
    ASSERT_TRUE(o);
    const spotlight::Entry kars = o->entries()[entryNamed(o, QStringLiteral("Kars"))];
    const spotlight::Entry zam = o->entries()[entryNamed(o, QStringLiteral("ZamComp"))];
    // The hint says "a new track" even when, as here, the pick will end up on an existing track
    // that is free.
    EXPECT_EQ(o->hooks().destinationText(kars, false), QStringLiteral("a new track"));
    EXPECT_EQ(o->hooks().destinationText(zam, false), QStringLiteral("Track 1  \u203A  Inserts"));
    EXPECT_EQ(o->hooks().destinationText(zam, true), QStringLiteral("a new track")) << "Shift";
    const QList<spotlight::DestinationChoice> menu = o->hooks().destinations();
    ASSERT_GE(menu.size(), 2);
    EXPECT_EQ(menu[0].label, QStringLiteral("A new track"));
    EXPECT_TRUE(menu[0].current);
    EXPECT_TRUE(menu[0].separatorAfter);
    EXPECT_EQ(menu[1].label, QStringLiteral("Track 1"));
    o->addEntry(entryNamed(o, QStringLiteral("Kars")), false);
    ASSERT_TRUE(waitFor([&] { return !loads.isEmpty(); }));
    // The loader made no instance, so the chosen track still counts as unused and can be worked
    // out after the pick.
    const int free = w.mixerView()->firstUnusedTrack(w.occupiedTracks());
    EXPECT_EQ(std::get<1>(loads[0]), free);
    EXPECT_EQ(w.timeline->tree.count(), rows) << "a free track is reused";
    EXPECT_EQ(w.statusText, QStringLiteral("Added Kars to %1").arg(w.destinationName(free)));

    // Chosen from the menu: instruments and effects alike go to that track.
    o = openSpotlight(w);
    ASSERT_TRUE(o);
    o->hooks().destinations();
    // Menu index 0 is the new track, so index 2 is Track 2. The loader counts tracks from 0 and
    // therefore receives 1 in the check below.
    o->chooseDestinationFromMenu(2); // Track 2
    EXPECT_EQ(o->destinationText(), QStringLiteral("Track 2  \u203A  Instrument"));
    o->addEntry(entryNamed(o, QStringLiteral("ZamComp")), false);
    ASSERT_TRUE(waitFor([&] { return loads.size() == 2; }));
    EXPECT_EQ(std::get<1>(loads[1]), 1);
    // The folded entry loads its main format, the VST3 file, and not one of the other two.
    EXPECT_EQ(std::get<0>(loads[1]), kZamVst3);
    workflow::setActiveState(workflow::kDefault, true);

    // Every track holds an instrument and the project has 128: no free track.
    while (addWindowTrack(w) >= 0) {
    }
    // A strip with a plug-in id counts as taken. The 7 belongs to no loaded instance; it only has
    // to mark the strip as holding an instrument.
    for (auto& s : w.mixerView()->strips)
        s.pluginId = 7;
    o = openSpotlight(w);
    ASSERT_TRUE(o);
    o->addEntry(entryNamed(o, QStringLiteral("Kars")), true);
    ASSERT_TRUE(waitFor([&] { return w.spotlightOverlay.isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.statusText, QStringLiteral("No free track for Kars: the project has every track it can hold"));
    // Still the two earlier loads: the pick was turned down before the loader was reached.
    EXPECT_EQ(loads.size(), 2);
}

TEST_F(SpotlightWindow, FinderRequestsOpenOnTheNextTurnForTheirKindAndRefillWhileOpen)
{
    MainWindow w;
    w.resize(1280, 800);
    PluginEditorRequest instruments;
    // Requests use 2 for instruments and 1 for effects, unlike the descriptors' own kind.
    instruments.kind = 2;
    w.showPluginEditorWhenReady(instruments);
    EXPECT_TRUE(w.spotlightOverlay.isNull()); // after the menu that asked has closed
    ASSERT_TRUE(waitFor([&] { return !w.spotlightOverlay.isNull(); }, 5000));
    auto* o = dynamic_cast<Overlay*>(w.spotlightOverlay.data());
    ASSERT_TRUE(o);
    EXPECT_EQ(w.lastSpotlightKind, 2);
    EXPECT_GE(entryNamed(o, QStringLiteral("Kars")), 0);
    EXPECT_LT(entryNamed(o, QStringLiteral("ZamComp")), 0);
    // A request while a finder is open is dropped.
    PluginEditorRequest effects;
    effects.kind = 1;
    w.showPluginEditorWhenReady(effects);
    // Requests open the finder on a later turn, so several turns must pass before an unchanged
    // overlay proves that this one was dropped and is not merely pending.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(w.spotlightOverlay.data(), o);
    EXPECT_EQ(w.lastSpotlightKind, 2);
    // The open finder takes a changed catalogue for its kind.
    pluginscan::catalogue().append(plugin(QStringLiteral("Nekobi"), QStringLiteral("/usr/lib/vst/Nekobi-vst.so"), 0));
    pluginscan::catalogue().append(plugin(QStringLiteral("ZamGate"), QStringLiteral("/usr/lib/vst/ZamGate-vst.so"), 1));
    pluginscan::rebuildInstrumentAndEffectLists();
    // Rebuilding the lists does not touch the open finder; its entries change only with the
    // refresh that follows.
    EXPECT_LT(entryNamed(o, QStringLiteral("Nekobi")), 0);
    w.refreshPluginFinder();
    EXPECT_GE(entryNamed(o, QStringLiteral("Nekobi")), 0);
    EXPECT_LT(entryNamed(o, QStringLiteral("ZamGate")), 0);
    o->finish();
    ASSERT_TRUE(waitFor([&] { return w.spotlightOverlay.isNull(); }));
    w.refreshPluginFinder(); // no finder: nothing
    // Puts the catalogue back without the two appended plug-ins. Removing the hint key then lets
    // the next test see the hint on its first opening.
    fillCatalogue();
    settings().remove(QStringLiteral("plugins/spotlightDestinationHintSeen"));
}

// The first opening here needs the hint's key to be absent from the settings. Each later part sets
// up one reason for showing or hiding the hint and checks it alone.
TEST_F(SpotlightWindow, PickerModeAndTheDestinationHint)
{
    MainWindow w;
    w.resize(1280, 800);
    // The hint shows once per user, never in a headless run; the variable shows it always.
    Overlay* o = openSpotlight(w);
    ASSERT_TRUE(o);
    ASSERT_TRUE(o->destinationHint());
    EXPECT_EQ(o->destinationHint()->title, QStringLiteral("You choose where it goes"));
    EXPECT_EQ(o->destinationHint()->body,
              QStringLiteral("A plug-in can go on a track, or on no track (it waits in Global Plugins). Click here to "
                             "choose."));
    // The key is written as soon as the hint is shown, before the user has closed or answered it.
    EXPECT_TRUE(settings().value(QStringLiteral("plugins/spotlightDestinationHintSeen")).toBool());
    // Fixed sizes keep the saved picture the same from run to run, whatever size the window gave
    // the overlay.
    o->resize(900, 600);
    o->destinationHint()->resize(340, 96);
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    o->destinationHint()->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/spotlight_hint.png"));
    o->sendKey(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return w.spotlightOverlay.isNull(); }));
    o = openSpotlight(w);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->destinationHint());
    o->finish();
    waitFor([&] { return w.spotlightOverlay.isNull(); });
    // With the key gone, a missing hint in the next opening can only be due to the headless flag.
    settings().remove(QStringLiteral("plugins/spotlightDestinationHintSeen"));
    w.headless = true;
    o = openSpotlight(w);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->destinationHint());
    o->finish();
    waitFor([&] { return w.spotlightOverlay.isNull(); });
    qputenv("MORVELLAN_SPOTLIGHT_HINT", "1");
    o = openSpotlight(w);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->destinationHint());
    // The hint was forced by the variable, yet the key is still absent, so neither the headless
    // opening nor the forced one marks it as seen.
    EXPECT_FALSE(settings().contains(QStringLiteral("plugins/spotlightDestinationHintSeen")));
    // Only a finished ready copy of a VST3 file closes at once.
    EXPECT_FALSE(o->hooks().closeAtOnce(o->entries()[entryNamed(o, QStringLiteral("ZamComp"))]));
    // Kars is a VST2 file and fails on its format alone. ZamComp above is a VST3 file, so it is
    // refused for want of a finished ready copy.
    EXPECT_FALSE(o->hooks().closeAtOnce(o->entries()[entryNamed(o, QStringLiteral("Kars"))]));
    o->finish();
    waitFor([&] { return w.spotlightOverlay.isNull(); });
    qunsetenv("MORVELLAN_SPOTLIGHT_HINT");

    // Picker of instruments: the pick goes to its function, the message names its destination.
    QList<QString> picked;
    MainWindow::SpotlightRequest request;
    request.kind = 2;
    request.destinationLabel = QStringLiteral("Track 3");
    request.onPick = [&](const PluginDescriptor& d) { picked << d.path; };
    o = openSpotlight(w, request);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->entries().size(), 1);
    EXPECT_EQ(o->hooks().otherKindNames, QStringList{ "ZamComp" });
    // The caller fixed the destination with its label, so the picker has no new track to offer.
    EXPECT_FALSE(o->hooks().offersNewTrack);
    EXPECT_EQ(o->destinationText(), QStringLiteral("Track 3"));
    o->searchField()->setText(QStringLiteral("zam"));
    // "zam" matches nothing among the instruments, so the text is built from the names of the
    // other kind. The shortcut is read from the current binding, which keeps the check valid if
    // the default key changes.
    EXPECT_EQ(o->results()->emptyText,
              QStringLiteral("ZamComp is an effect - press %1 to add effects")
                  .arg(QKeySequence(Shortcuts::bindingFor(QStringLiteral("plugins.find"))).toString(QKeySequence::NativeText)));
    // The index counts the picker's entries, not the filtered rows: "zam" is still in the search
    // field and index 0 is still Kars. Shift is passed as true and must not change the fixed
    // destination.
    o->addEntry(0, true);
    ASSERT_TRUE(waitFor([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked, QStringList{ kKars });
    EXPECT_EQ(w.statusText, QStringLiteral("Added Kars to Track 3"));
}

TEST_F(SpotlightWindow, ACrashGuardRefusalSaysSoAndLeavesNoTrackOrStep)
{
    MainWindow w;
    w.resize(1280, 800);
    QList<int> loads;
    w.pluginController()->pluginLoader = [&](const QString&, int track, const QString&) {
        loads.append(track);
        return 0;
    };
    workflow::setActiveState(workflow::kLinear, true);
    for (auto& s : w.mixerView()->strips)
        s.pluginId = 7; // every track taken: a new one would be added
    const int rows = w.timeline->tree.count();
    // A window without an undo stack counts as having zero steps, both here and in the comparison
    // after the refusal.
    const int steps = w.undoStack ? w.undoStack->count() : 0;
    // The stored value is kept so the end of the test can restore it. An invalid value means the
    // key did not exist, and it is then removed instead of being written back.
    const QVariant hintSeen = settings().value(QStringLiteral("plugins/spotlightDestinationHintSeen"));
    // Starting from an empty list makes the caught crash for Kars the only suspect, which the
    // count of 1 after the refusal relies on.
    CrashGuard::saveSuspects({});
    recordCaughtCrash(kKars, QStringLiteral("load"), QString());
    // The variable answers the crash question in place of a user: "leave" refuses the plug-in and
    // "yes", used further down, lets it load.
    qputenv("MORVELLAN_CRASH_GUARD_ANSWER", "leave");
    Overlay* o = openSpotlight(w);
    ASSERT_TRUE(o);
    o->addEntry(entryNamed(o, QStringLiteral("Kars")), false);
    ASSERT_TRUE(waitFor([&] { return w.spotlightOverlay.isNull(); }));
    EXPECT_EQ(w.statusText, QStringLiteral("Kars was not added: it crashed Morvellan last time"));
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_EQ(w.timeline->tree.count(), rows) << "no track is left for the refused plug-in";
    EXPECT_EQ(w.undoStack ? w.undoStack->count() : 0, steps);
    // A refusal keeps the suspect on the list, so the next pick of the same plug-in is questioned
    // again.
    EXPECT_EQ(CrashGuard::loadSuspects().size(), 1);

    // Allowed: the entry is cleared once and the plug-in goes to a new track.
    qputenv("MORVELLAN_CRASH_GUARD_ANSWER", "yes");
    o = openSpotlight(w);
    ASSERT_TRUE(o);
    o->addEntry(entryNamed(o, QStringLiteral("Kars")), false);
    ASSERT_TRUE(waitFor([&] { return !loads.isEmpty(); }));
    EXPECT_TRUE(CrashGuard::loadSuspects().isEmpty());
    // Every strip was marked as taken, so the allowed pick cannot reuse a track and adds exactly
    // one row.
    EXPECT_EQ(w.timeline->tree.count(), rows + 1);
    EXPECT_EQ(w.statusText, QStringLiteral("Added Kars to %1").arg(w.destinationName(loads[0])));
    qunsetenv("MORVELLAN_CRASH_GUARD_ANSWER");
    workflow::setActiveState(workflow::kDefault, true);
    if (hintSeen.isValid())
        settings().setValue(QStringLiteral("plugins/spotlightDestinationHintSeen"), hintSeen);
    else
        settings().remove(QStringLiteral("plugins/spotlightDestinationHintSeen"));
}

// A plain test without the fixture, so it runs even where the plug-ins are not installed.
TEST(CommandPaletteWindow, ZoomRanksScopesAndTheActionRunsAfterTheDialog)
{
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    QStringList all;
    QStringList zoom;
    QStringList none;
    // These start at values the final checks reject. If the palette hook or the action never runs,
    // the test fails instead of passing on defaults.
    bool noneSelectable = true;
    int dialogsAtRun = -1;
    // The id contains "zoom" but the label does not, so a search for "zoom" can find this action
    // only through its id. When run, it counts the palettes still alive under the window.
    Actions::registerAction({ QStringLiteral("test.zoomLast"), QStringLiteral("Reset view"), 0, {}, true, {}, false,
                              QString(), [&](const QVariantMap&) {
                                  dialogsAtRun = int(w.findChildren<CommandPalette*>().size());
                                  return true;
                              } });
    // The hook drives the palette while it is open and copies the labels into outer variables,
    // because the dialog is gone by the time they are checked.
    w.paletteShown = [&](QDialog* d) {
        auto* p = static_cast<CommandPalette*>(d);
        const auto labels = [p] {
            QStringList out;
            for (int i = 0; i < p->list()->topLevelItemCount(); ++i)
                out << p->list()->topLevelItem(i)->text(0);
            return out;
        };
        all = labels();
        // The first row is already current, so Return works without moving the selection.
        EXPECT_EQ(p->list()->currentItem(), p->list()->topLevelItem(0));
        p->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/palette_all_640x440.png"));
        p->searchField()->setText(QStringLiteral("zoom"));
        zoom = labels();
        p->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/palette_zoom_640x440.png"));
        p->searchField()->setText(QStringLiteral("qqqq nothing"));
        none = labels();
        noneSelectable = p->list()->topLevelItem(0)->flags() & Qt::ItemIsSelectable;
        p->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/palette_none_640x440.png"));
        p->runCurrent(); // the inert row does nothing
        EXPECT_TRUE(p->isVisible());
        // The id was registered with a capital L, so this also shows that the search ignores case.
        p->searchField()->setText(QStringLiteral("test.zoomlast"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so an event on the stack is enough. It
        // goes to the search field, where the user's focus would be while typing.
        QCoreApplication::sendEvent(p->searchField(), &enter);
    };
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    const int steps = w.undoStack ? w.undoStack->count() : 0;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("palette.open")));
    // The action may run on a later turn than the trigger; a count of 0 or more replaces the
    // starting -1 as soon as it has run.
    ASSERT_TRUE(waitFor([&] { return dialogsAtRun >= 0; }, 10000));
    EXPECT_EQ(dialogsAtRun, 0) << "the action runs once the palette is gone";
    EXPECT_FALSE(w.paletteOpen);
    if (w.undoStack) {
        EXPECT_LE(w.undoStack->count(), steps + 1);
    }

    EXPECT_TRUE(all.contains(QStringLiteral("Find a Plug-in")));
    ASSERT_GE(zoom.size(), 2);
    // Actions whose labels start with the search word rank ahead of the one matched by id, which
    // comes last.
    EXPECT_TRUE(zoom[0].startsWith(QStringLiteral("Zoom")));
    EXPECT_TRUE(zoom[1].startsWith(QStringLiteral("Zoom")));
    EXPECT_EQ(zoom.last(), QStringLiteral("Reset view")) << "found through its id only";
    EXPECT_EQ(none, QStringList{ "No matching commands" });
    EXPECT_FALSE(noneSelectable);

    // Scopes: the palette lists what the scope test allows, in registry order.
    int globals = 0;
    for (const Actions::Action& a : Actions::registry())
        if (!a.hidden && (a.scope == 0 || a.scope == 1))
            ++globals;
    // The expected count comes from the registry itself, so adding an action needs no change here.
    // Hidden actions and scopes other than 0 and 1 are left out.
    EXPECT_EQ(all.size(), globals) << "timeline in front: global and timeline actions";
    for (const Actions::Action& a : Actions::registry())
        if (a.scope == 4 || a.scope == 5) {
            // The comparison is by label, so an action of scope 4 or 5 must not share its label
            // with one the palette lists here.
            EXPECT_FALSE(all.contains(a.label)) << a.label.toStdString();
        }
}
