// The plug-in controller with a fake mixer: placement and assignment messages,
// load failures by back end, the recent list, queued states and pending loads,
// the crash poll's batches and report sets, the crash guard, advisories.

#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"

#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/vst3/PluginFaults.h"
#include "services/crash/CrashReports.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QSettings>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

namespace {

// The folder is made first, because saving a picture does not create it.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Stands in for the mixer: it answers slot questions from the maps a test fills and accepts or
// refuses placements by one switch. The three placement methods note different roles, which tells
// apart the ways the controller can take.
struct FakeMixer : PluginMixerAccess
{
    bool accept = true;
    QString placedRole;
    // The start value differs from the -1 for no track and from the -1000 the tests use for the
    // master.
    int placedTrack = -100;
    QHash<std::int32_t, QString> roles;
    QHash<std::int32_t, int> tracks;
    QHash<std::int32_t, bool> bypass;
    QList<QPair<std::int32_t, QString>> inserts;
    QList<int> removedAt;
    // An id missing from roles is on no slot, and the outputs are then left untouched. Each output
    // pointer may be null, so a caller can ask for just the parts it needs.
    bool findPluginSlot(std::int32_t id, QString* role, int* track, int* slot, bool* bypassed) const override
    {
        if (!roles.contains(id))
            return false;
        if (role)
            *role = roles.value(id);
        if (track)
            *track = tracks.value(id);
        if (slot)
            *slot = 0;
        if (bypassed)
            *bypassed = bypass.value(id);
        return true;
    }
    bool isRouteChosen(std::int32_t) const override { return false; }
    bool findRackSlot(std::int32_t, int*, int*) const override { return false; }
    bool insertPlugin(std::int32_t, int target, bool, const QString&, const QString&, bool) override
    {
        placedTrack = target;
        // Taking a plug-in off its track, target -1, works even while placements are refused,
        // because a full track cannot stand in the way of leaving it.
        return accept || target == -1;
    }
    bool appendInsert(int track, std::int32_t, const QString&, const QString&) override
    {
        placedRole = QStringLiteral("effect");
        placedTrack = track;
        return accept;
    }
    bool routeInstrumentToTrack(int track, std::int32_t, const QString&) override
    {
        placedRole = QStringLiteral("instrument");
        placedTrack = track;
        return accept;
    }
    bool setTrackInstrument(int track, std::int32_t, const QString&) override
    {
        placedRole = QStringLiteral("pattern");
        placedTrack = track;
        return accept;
    }
    bool removeInstance(std::int32_t) override { return true; }
    void removeInsertAt(int, int slot) override { removedAt.append(slot); }
    QList<QPair<std::int32_t, QString>> insertNames(int) const override { return inserts; }
    void showAddEffectMenu(int, const QPoint&) override {}
};

// A real window whose controller has its mixer, clock and editor opener replaced. The hooks
// capture this, so they reach the lists and the clock of this very object, and what a test changes
// there counts from the next call on.
struct Fixture
{
    MainWindow window;
    PluginController* c = nullptr;
    FakeMixer mixer;
    QStringList statuses;
    QList<QPair<QString, int>> toasts;
    // Milliseconds that move only when a test adds to them, so deadlines and batching windows pass
    // without waiting.
    qint64 clock = 1'000'000;
    Fixture()
    {
        c = window.pluginController();
        c->mixerAccess = [this] { return &mixer; };
        c->clock = [this] { return clock; };
        // Does nothing, so a load that succeeds opens no editor window.
        c->editorOpener = [](std::int32_t, const QString&) {};
        QObject::connect(c, &PluginController::statusMessage, [this](const QString& t) { statuses << t; });
        QObject::connect(c, &PluginController::toastRequested,
                         [this](const QString& t, int ms) { toasts.append({t, ms}); });
    }
};

} // namespace

// Each row places a plug-in on track index 2, which messages show as Track 3. The status names the
// outcome, and the signals tell whether the track is renamed, an instrument was routed and the
// project changed.
TEST(PluginControllerPlacement, EachPlacementSaysWhereThePluginWent)
{
    struct Case {
        const char* path;    // the kind comes from the name rules
        // Marks the track as waiting for a pattern instrument, so an instrument is set as the
        // track's player and not routed to it.
        bool pattern;
        const char* trackName;
        bool accept;
        const char* status;
        const char* renamedTo;  // null: no rename
        bool routed;
    };
    // An accepted instrument gives its name to a track still titled Track 3, but Lead was chosen
    // by the user and stays. An effect neither renames nor counts as routed, and a refusal does
    // neither for an instrument.
    const Case cases[] = {
        {"/p/ZamComp.vst3", false, "", true, "ZamComp added to Track 3's FX chain", nullptr, false},
        {"/p/ZamComp.vst3", false, "", false, "ZamComp loaded, but Track 3's FX chain is full (128)", nullptr, false},
        {"/p/Kars Synth.vst3", false, "", true, "Kars Synth routed to Track 3", "Kars Synth", true},
        {"/p/Kars Synth.vst3", false, "", false, "Kars Synth loaded - Track 3 already has an instrument", nullptr, false},
        {"/p/Kars Synth.vst3", true, "Track 3", true, "Kars Synth now plays Track 3", "Kars Synth", true},
        {"/p/Kars Synth.vst3", true, "Lead", true, "Kars Synth now plays Lead", nullptr, true},
        {"/p/Kars Synth.vst3", true, "", false, "Kars Synth is loaded, but this track's input is audio", nullptr, false},
    };
    for (const Case& k : cases) {
        // A new fixture for each row, so that track names, marks and messages do not carry over.
        Fixture f;
        f.mixer.accept = k.accept;
        if (k.pattern)
            f.c->pendingPatternTracks.insert(2);
        if (*k.trackName)
            f.window.renameTrack(2, QString::fromUtf8(k.trackName));
        QSignalSpy renamed(f.c, &PluginController::trackRenameRequested);
        QSignalSpy routed(f.c, &PluginController::instrumentRoutedToTrack);
        QSignalSpy dirty(f.c, &PluginController::projectDirty);
        const QString path = QString::fromUtf8(k.path);
        const bool effect = pluginKindForPath(path) != 0;
        f.c->announcePlacement(910001, 2, QString(), path);
        ASSERT_FALSE(f.statuses.isEmpty()) << k.status;
        EXPECT_EQ(f.statuses.last(), QString::fromUtf8(k.status)) << effect;
        EXPECT_EQ(f.c->instanceTracks.value(910001, -1), 2) << "recorded whatever the mixer says";
        EXPECT_EQ(renamed.size(), k.renamedTo ? 1 : 0) << k.status;
        if (k.renamedTo && !renamed.isEmpty())
            EXPECT_EQ(renamed[0][1].toString(), QString::fromUtf8(k.renamedTo));
        EXPECT_EQ(routed.size(), k.routed ? 1 : 0) << k.status;
        // Only an accepted pattern instrument marks the project as changed here; the plain
        // placements do not send the signal.
        EXPECT_EQ(dirty.size(), k.pattern && k.accept ? 1 : 0) << k.status;
        EXPECT_FALSE(f.c->pendingPatternTracks.contains(2)) << "a pattern mark is used up";
    }
}

// The refusal must leave the assignment signal silent, while leaving a track and joining one send
// it once each, which makes the two counted at the end.
TEST(PluginControllerPlacement, AssignmentsReportMovesAndRefusals)
{
    Fixture f;
    f.c->modulePathOf = [](std::int32_t) { return QStringLiteral("/p/ZamComp.vst3"); };
    QSignalSpy moved(f.c, &PluginController::pluginTrackAssignmentChanged);
    f.mixer.accept = false;
    // Index 4 is shown as Track 5. The id has no recorded name yet, so the message falls back to
    // "That plug-in".
    f.c->assignInstanceToTrack(910002, 4);
    EXPECT_EQ(f.statuses.last(), QStringLiteral("That plug-in could not be assigned to Track 5 - that track already "
                                                "has an instrument, or its FX chain is full (128)"));
    EXPECT_EQ(moved.size(), 0);
    // The name table is shared by the whole process, so the entry is removed again at the end of
    // the test.
    pluginui::instanceNames().insert(910002, QStringLiteral("Comp"));
    // accept is still false; the fake mixer takes this one because the target is -1.
    f.c->assignInstanceToTrack(910002, -1);
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Comp is no longer on a track - it sums straight to the master"));
    f.mixer.accept = true;
    f.c->assignInstanceToTrack(910002, 1);
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Comp assigned to Track 2"));
    EXPECT_EQ(moved.size(), 2);
    EXPECT_EQ(f.c->instanceTracks.value(910002), 1);
    f.c->assignPluginToTrack(0, 1); // nothing for id 0
    EXPECT_EQ(moved.size(), 2);
    pluginui::instanceNames().remove(910002);
}

// Track numbers are shown one higher than their index, so 0 reads Track 1, while -1000 stands for
// the master. A placement on the master gives no valid colour, also when the same variable was
// passed for a track just before.
TEST(PluginControllerPlacement, PlacementTextNamesTrackRoleAndBypass)
{
    Fixture f;
    f.mixer.roles.insert(5, QStringLiteral("effect"));
    f.mixer.tracks.insert(5, 0);
    f.mixer.bypass.insert(5, true);
    f.mixer.roles.insert(6, QStringLiteral("instrument"));
    f.mixer.tracks.insert(6, -1000);
    QString text;
    QColor colour;
    f.c->describePlacement(5, &text, &colour);
    EXPECT_EQ(text, QStringLiteral("Track 1 \u00B7 insert (bypassed)"));
    f.c->describePlacement(6, &text, &colour);
    EXPECT_EQ(text, QStringLiteral("Master \u00B7 instrument"));
    EXPECT_FALSE(colour.isValid());
    f.c->describePlacement(0, &text, &colour);
    EXPECT_EQ(text, QStringLiteral("Not on a track"));
}

// The loader hook returns a chosen code, and the status has to follow from that code together with
// the file type. Every failure marks its path, except the one with no path to mark.
TEST(PluginControllerLoads, FailuresGiveOneStatusAndMarkThePath)
{
    struct Case {
        const char* path;
        int code;
        const char* status;
    };
    // Code -8 asks the user to try again, and -9 is a caught crash, named as such for VST3 and
    // CLAP. The last row returns a positive 5 and is still a failure, because the path is empty.
    const Case cases[] = {
        {"/p/Comp.vst3", -8, "Another plugin is still being set up; try adding Comp.vst3 again in a moment"},
        {"/p/Comp.vst3", -1, "Plugin failed to load: Comp.vst3"},
        {"/p/Comp.so", -9, "Plugin failed to load: Comp.so"},  // a caught crash is reported for VST3 and CLAP only
        {"/p/Comp.clap", -2, "CLAP plugin failed to load: Comp.clap"},
        {"/p/Comp.clap", -9, "Comp crashed while loading; Morvellan kept running"},
        {"/p/Comp.vst3", -9, "Comp crashed while loading; Morvellan kept running"},
        {"", 5, "Status: Engine not ready for plugin host"},
    };
    for (const Case& k : cases) {
        Fixture f;
        // The suspect list outlasts a fixture, so it is emptied for each row; otherwise the size
        // of 1 checked below would also count earlier rows.
        CrashGuard::saveSuspects({});
        const QString path = QString::fromUtf8(k.path);
        f.c->backEndLoader = [&k](const QString&, int, const QString&) { return k.code; };
        QSignalSpy dismissed(f.c, &PluginController::loadingOverlayDismissed);
        // The last argument is the placeholder id. With 0 there is no tab that could show the
        // failure, so a caught crash is told in a toast.
        f.c->instantiatePlugin(path, 1, QString(), 0);
        ASSERT_FALSE(f.statuses.isEmpty()) << k.status;
        EXPECT_EQ(f.statuses.last(), QString::fromUtf8(k.status));
        EXPECT_EQ(f.c->failedPluginPaths.contains(path), !path.isEmpty()) << k.status;
        if (k.code == -9 && !path.endsWith(QLatin1String(".so"))) {
            const QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
            ASSERT_EQ(list.size(), 1);
            EXPECT_EQ(list[0].module, QFileInfo(path).fileName());
            EXPECT_EQ(list[0].kind, QStringLiteral("caught"));
            EXPECT_TRUE(list[0].hash.isEmpty());
            EXPECT_EQ(f.toasts.size(), 1) << "no placeholder: the caught crash is a toast";
        }
    }
    // A later success clears the mark.
    Fixture f;
    f.c->failedPluginPaths.insert(QStringLiteral("/p/Comp.mvp"));
    f.c->backEndLoader = [](const QString&, int, const QString&) { return 910005; };
    f.c->instantiatePlugin(QStringLiteral("/p/Comp.mvp"), -1, QStringLiteral("morvellan.comp"), 0);
    EXPECT_FALSE(f.c->failedPluginPaths.contains(QStringLiteral("/p/Comp.mvp")));
}

// loadPlugin() returns with a placeholder tab open and loads a little later. The negative
// placeholder id then gives way to the real one, or the tab goes if the load fails.
TEST(PluginControllerLoads, APlaceholderWaitsThenTakesTheRealIdOrGoes)
{
    Fixture f;
    f.c->backEndLoader = [](const QString&, int, const QString&) { return -1; };
    f.c->loadPlugin(QStringLiteral("/p/Gone.vst3"), 2, QString());
    ASSERT_NE(f.c->containerWindowFor(-1), nullptr) << "the first placeholder is -1";
    // After the first load the counter reads the id just handed out.
    EXPECT_EQ(f.c->nextPlaceholderId, -1);
    // The delayed load needs a running event loop, which this macro provides while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(f.c->containerWindowFor(-1) == nullptr, 10000); // after 240 ms, the load failed
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Plugin failed to load: Gone.vst3"));

    // A class uid after a line feed: the tab takes the real id, the class is recorded.
    f.c->backEndLoader = [](const QString&, int, const QString&) { return 200017; };
    f.c->loadPlugin(QStringLiteral("/p/Later.vst3\nvst3:0123456789ABCDEF0123456789ABCDEF"), -1, QString());
    QTRY_VERIFY_WITH_TIMEOUT(f.c->containerWindowFor(200017) != nullptr, 10000);
    // The class is recorded without its vst3: prefix, while the recent list below keeps the prefix
    // and adds id: in front. It goes by the class and not by the path, since one file can hold
    // several classes.
    EXPECT_EQ(f.c->vst3ClassIds.value(200017), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_EQ(recentPluginIds().first(), QStringLiteral("id:vst3:0123456789ABCDEF0123456789ABCDEF"));
}

// Of 25 plug-ins the oldest, Plug0, falls off. Remembering Plug10 again moves its entry to the
// front and adds no second one, so the size stays 24. Keys hold the path in lower case, so /P/ and
// /p/ are one place.
TEST(PluginControllerLoads, TheRecentListKeepsTwentyFourNewestFirst)
{
    // The call hands out the shared list itself, so clearing it here removes what earlier tests
    // left.
    recentPluginIds().clear();
    for (int i = 0; i < 25; ++i)
        rememberRecentPlugin(recentPluginKey(QStringLiteral("/P/Plug%1.vst3").arg(i), QString()));
    rememberRecentPlugin(recentPluginKey(QStringLiteral("/P/Plug10.vst3"), QString()));
    const QStringList list = recentPluginIds();
    EXPECT_EQ(list.size(), 24);
    EXPECT_EQ(list.first(), QStringLiteral("path:/p/plug10.vst3"));
    EXPECT_EQ(list.count(QStringLiteral("path:/p/plug10.vst3")), 1);
    EXPECT_FALSE(list.contains(QStringLiteral("path:/p/plug0.vst3")));
    // The list must already be in the settings, in the same order, without a separate save.
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    EXPECT_EQ(settings.value(QStringLiteral("plugins/recent")).toStringList(), list);
    EXPECT_TRUE(recentPluginKey(QString(), QString()).isEmpty());
}

// A queued state waits until its instance is ready, and each tick applies at most one. It is
// dropped without being applied when the instance is unloaded, when its module has changed or when
// its deadline has passed.
TEST(PluginControllerStates, OneStateATickNewestFirstAndOnlyForItsPlugin)
{
    Fixture f;
    QSet<std::int32_t> up;
    QList<QPair<std::int32_t, QByteArray>> applied;
    QHash<std::int32_t, QString> modules{{1, QStringLiteral("/p/A.vst3")}, {2, QStringLiteral("/p/B.vst3")},
                                         {3, QStringLiteral("/p/C.vst3")}};
    // Looked up live in the map, so the test can change the module behind an id after a state was
    // queued for it.
    f.c->modulePathOf = [&](std::int32_t id) { return modules.value(id); };
    f.c->instanceReady = [&](std::int32_t id) { return up.contains(id); };
    f.c->applyState = [&](std::int32_t id, const QByteArray& s) {
        applied.append({id, s});
        return s != "refused";
    };
    // Deadlines are points on the fake clock: 1,000,000 + 40,000 gives 1,040,000.
    const qint64 deadline = f.clock + 40000;
    f.c->queuePendingState(1, "old", deadline);
    f.c->queuePendingState(2, "b", deadline);
    // The queue now reads 2, 1, and after the next call 2, 1, 3. Taken from the newest end, that
    // gives 3, 1 and 2, the order checked below.
    f.c->queuePendingState(1, "new", deadline); // a later state of the same id replaces the older one
    f.c->queuePendingState(3, "c", deadline);
    EXPECT_EQ(f.c->pendingStateCount(), 3);
    up = {1, 2, 3};
    f.c->periodicUpdate();
    f.c->periodicUpdate();
    f.c->periodicUpdate();
    ASSERT_EQ(applied.size(), 3);
    EXPECT_EQ(applied[0], (QPair<std::int32_t, QByteArray>{3, "c"}));
    EXPECT_EQ(applied[1], (QPair<std::int32_t, QByteArray>{1, "new"}));
    EXPECT_EQ(applied[2], (QPair<std::int32_t, QByteArray>{2, "b"}));
    EXPECT_TRUE(f.c->hasNoPendingStates());

    // Unloading drops the id's states; a reused id with another module gets none.
    applied.clear();
    // With no instance ready the next state stays queued, so it is the unload that removes it.
    up.clear();
    f.c->queuePendingState(2, "b2", deadline);
    f.c->unloadPlugin(2);
    EXPECT_TRUE(f.c->hasNoPendingStates());
    f.c->queuePendingState(3, "c2", deadline);
    // The state was queued while id 3 was /p/C.vst3. The id is ready but now belongs to another
    // file, and settings of one plug-in must not reach another.
    modules[3] = QStringLiteral("/p/Other.vst3");
    up = {3};
    f.c->periodicUpdate();
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(f.c->hasNoPendingStates());

    // A refused state names the instance; one past its deadline goes silently.
    modules.remove(3);
    f.statuses.clear();
    f.c->queuePendingState(3, "refused", deadline);
    f.c->periodicUpdate();
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Saved preset could not be restored: Plugin 3 is on its default patch"));
    up.clear();
    // The deadline is already 1 ms past and the id is not ready, so the next tick removes the
    // state, without a message this time.
    f.c->queuePendingState(4, "late", f.clock - 1);
    f.statuses.clear();
    f.c->periodicUpdate();
    EXPECT_TRUE(f.c->hasNoPendingStates());
    EXPECT_TRUE(f.statuses.isEmpty());
}

// One tick ends both loads, the first because its instance is ready and the second because its
// time is up, and the overlay is dismissed once for the two. The second then comes up late and
// must still be announced as a new instrument.
TEST(PluginControllerStates, PendingLoadsEndOnceAndALateOneStillFinishes)
{
    Fixture f;
    QSet<std::int32_t> up;
    f.c->instanceReady = [&](std::int32_t id) { return up.contains(id); };
    QSignalSpy dismissed(f.c, &PluginController::loadingOverlayDismissed);
    QSignalSpy made(f.c, &PluginController::instrumentInstantiated);
    f.c->pendingLoads.insert(200001, {QStringLiteral("/p/Up.vst3"), f.clock + 40000});
    // Due 10 ms from now; the clock moves by 100 below, which passes this deadline but not the
    // 40,000 ms of the other load.
    f.c->pendingLoads.insert(200002, {QStringLiteral("/p/Slow.vst3"), f.clock + 10});
    up = {200001};
    f.clock += 100;
    f.c->periodicUpdate();
    EXPECT_TRUE(f.c->pendingLoads.isEmpty());
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(made.size(), 1);
    EXPECT_TRUE(f.c->crashedIds.contains(200002));
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Plugin failed to load: Slow.vst3"));
    // It comes up after all: finished as a success, its failure marks taken back.
    up.insert(200002);
    f.c->periodicUpdate();
    EXPECT_EQ(made.size(), 2);
    EXPECT_FALSE(f.c->crashedIds.contains(200002));
    EXPECT_FALSE(f.c->failedPluginPaths.contains(QStringLiteral("/p/Slow.vst3")));
}

// Three plug-ins fail at fake times 0, 5 and 30 seconds. The second is within twenty seconds of
// the first, so its toast names both; the third comes 25 seconds after the second and is told
// alone.
TEST(PluginControllerCrashes, InProcessFaultsAreBatchedWithinTwentySeconds)
{
    Fixture f;
    QList<QPair<std::int32_t, QString>> live{{810001, QStringLiteral("Alpha")}, {810002, QStringLiteral("Beta")},
                                             {810003, QStringLiteral("Gamma")}};
    f.c->livePlugins = [&] { return live; };
    f.c->modulePathOf = [](std::int32_t id) { return QStringLiteral("/p/P%1.clap").arg(id); };
    QSet<std::int32_t> down;
    // A fault stays reported for as long as its id is in down, so a later poll sees it again and
    // has to keep quiet about it.
    f.c->faultQuery = [&](std::int32_t id) { return down.contains(id); };
    CrashGuard::saveSuspects({});
    f.c->pollPluginCrashes();
    EXPECT_TRUE(f.toasts.isEmpty());
    // The reason is recorded before the id goes down, so the poll that notices the fault finds it.
    // It chooses the wording: making sound, opening its window, or just running.
    recordPluginFault(810001, kFaultProcessing);
    down.insert(810001);
    f.c->pollPluginCrashes();
    ASSERT_EQ(f.toasts.size(), 1);
    EXPECT_TRUE(f.toasts[0].first.startsWith(QStringLiteral("Alpha crashed while making sound, so Morvellan disabled it")));
    EXPECT_TRUE(f.toasts[0].first.contains(QStringLiteral(" Its saved sound")));
    EXPECT_EQ(f.toasts[0].second, 12000);
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Plugin crashed while making sound and was disabled: Alpha"));
    f.c->pollPluginCrashes();
    EXPECT_EQ(f.toasts.size(), 1) << "reported once";
    f.clock += 5000;
    // The joint toast takes its reason from this newer fault, so it speaks of the window for Alpha
    // too.
    recordPluginFault(810002, kFaultEditor);
    down.insert(810002);
    f.c->pollPluginCrashes();
    ASSERT_EQ(f.toasts.size(), 2);
    EXPECT_TRUE(f.toasts[1].first.startsWith(QStringLiteral("Alpha, Beta crashed while opening its window, so "
                                                            "Morvellan disabled them")));
    EXPECT_TRUE(f.toasts[1].first.contains(QStringLiteral(" Their saved sound")));
    // Longer than the twenty seconds, so the batch with Alpha and Beta is closed.
    f.clock += 25000;
    recordPluginFault(810003, kFaultOther);
    down.insert(810003);
    f.c->pollPluginCrashes();
    ASSERT_EQ(f.toasts.size(), 3);
    EXPECT_TRUE(f.toasts[2].first.startsWith(QStringLiteral("Gamma crashed while it was running, so Morvellan disabled it")));
    // Each caught fault is a suspect.
    QStringList modules;
    for (const CrashGuard::Suspect& s : CrashGuard::loadSuspects())
        modules << s.module;
    for (const char* m : {"P810001.clap", "P810002.clap", "P810003.clap"})
        EXPECT_TRUE(modules.contains(QString::fromUtf8(m))) << m;
}

// What was reported is remembered per id, and forgotten when the id leaves the live list or its
// fault clears. Without that, an instance that fails again, or a new one under a used id, would
// fail unannounced.
TEST(PluginControllerCrashes, ReportSetsFollowTheLiveIds)
{
    Fixture f;
    // The empty name makes the messages fall back to "Plugin 200017".
    QList<QPair<std::int32_t, QString>> live{{200017, QString()}};
    f.c->livePlugins = [&] { return live; };
    f.c->modulePathOf = [](std::int32_t) { return QStringLiteral("/p/Comp.vst3"); };
    bool down = true;
    f.c->faultQuery = [&](std::int32_t) { return down; };
    f.c->pollPluginCrashes();
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Plugin crashed in its own process, Morvellan is fine: Plugin 200017"));
    ASSERT_NE(f.window.toastLabel, nullptr);
    EXPECT_TRUE(f.window.toastLabel->text().contains(QStringLiteral("Plugin 200017 crashed in its own process. Morvellan is fine.")));
    EXPECT_TRUE(f.window.toastLabel->text().contains(QStringLiteral("Reload it")));
    f.statuses.clear();
    f.c->pollPluginCrashes();
    EXPECT_TRUE(f.statuses.isEmpty()) << "reported once";
    // A state-read fault of an id that leaves and comes back is reported again.
    f.c->stateFailReported.insert(200017);
    live.clear();
    f.c->pollPluginCrashes();
    EXPECT_FALSE(f.c->stateFailReported.contains(200017));
    EXPECT_FALSE(f.c->seenIds.contains(200017));
    // The fault clears, then returns: reported again.
    live = {{200017, QStringLiteral("Comp")}};
    // The poll between the two changes matters: it has to see the instance working, or the second
    // fault would pass for the one already reported.
    down = false;
    f.c->pollPluginCrashes();
    down = true;
    f.c->pollPluginCrashes();
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Plugin crashed in its own process, Morvellan is fine: Comp"));
    // The polls may have started checks in the background; they are waited for before the fixture
    // is destroyed.
    EXPECT_TRUE(f.c->waitForDataChecks(10000));
}

TEST(PluginControllerCrashes, MissingDataIsAnnouncedOncePerFile)
{
    Fixture f;
    const QString message = QStringLiteral("Maize cannot play: its samples are missing");
    f.c->reportMissingPluginData(200001, QStringLiteral("/p/Maize.vst3"), message);
    // The folder's case and the part after the tab are ignored, so this is the same file and gives
    // no second toast. The message is still stored for the second instance.
    f.c->reportMissingPluginData(200002, QStringLiteral("/P/Maize.vst3\tclass"), message);
    EXPECT_EQ(f.toasts.size(), 1);
    EXPECT_EQ(f.toasts[0].second, 20000);
    // The status keeps just the part before the colon; the toast carries the rest.
    EXPECT_EQ(f.statuses.last(), QStringLiteral("Maize cannot play"));
    EXPECT_EQ(f.c->dataMissingById.value(200002), message);
    EXPECT_EQ(f.c->dataMissingById.size(), 2);
}

// The environment variable stands in for the user's answer, so no box opens. Leaving refuses the
// add and keeps the entry, while the other answers allow it and clear the entry of this plug-in
// alone.
TEST(PluginControllerCrashGuard, TheAnswerSwitchDecidesAndClearsTheEntry)
{
    struct Case {
        const char* answer;
        const char* path;
        bool allowed;
        bool isolated;
        bool entryKept;
    };
    CrashGuard::saveSuspects({});
    // The same answer, isolate, lets the CLAP file load but sets no separate process for it, as
    // only a VST3 can run in one.
    const Case cases[] = {
        {"leave", "/a/Synth.vst3", false, false, true},
        {"isolate", "/a/Synth.vst3", true, true, false},
        {"isolate", "/a/Synth.clap", true, false, false},
        {"yes", "/b/SYNTH.vst3", true, false, false}, // a caught-crash entry matches by file name, any folder or case
    };
    for (const Case& k : cases) {
        const QString path = QString::fromUtf8(k.path);
        // Recorded under /x/ but asked for under /a/ or /b/, so only the file name can match. The
        // entry for Other.vst3 must survive: two entries remain after leave, one after the other
        // answers.
        recordCaughtCrash(QStringLiteral("/x/") + QFileInfo(path).fileName(), QStringLiteral("load"), QString());
        recordCaughtCrash(QStringLiteral("/x/Other.vst3"), QStringLiteral("load"), QString());
        qputenv("MORVELLAN_CRASH_GUARD_ANSWER", k.answer);
        EXPECT_EQ(crashGuardAllowsAdd(nullptr, path, QString(), QString()), k.allowed) << k.answer;
        EXPECT_EQ(isolatedHostModeFor(path) == 1, k.isolated) << k.answer;
        EXPECT_EQ(CrashGuard::loadSuspects().size(), k.entryKept ? 2 : 1) << k.answer;
        // The variable, the suspects and the separate-process choice all outlast a row, and two
        // rows use the same path.
        qunsetenv("MORVELLAN_CRASH_GUARD_ANSWER");
        CrashGuard::saveSuspects({});
        readycopy::setIsolatedHost(path, false);
    }
    // No entry: no question.
    EXPECT_TRUE(crashGuardAllowsAdd(nullptr, QStringLiteral("/a/Clean.vst3"), QString(), QString()));
    // Nine caught crashes keep eight; the same plug-in again replaces its entry.
    for (int i = 0; i < 9; ++i)
        recordCaughtCrash(QStringLiteral("/p/P%1.vst3").arg(i), QStringLiteral("load"), QString());
    // Of P0 to P8 the oldest is gone, leaving P8 down to P1. This entry has another folder but the
    // same file name, so it replaces P8 at the front; P1 stays last and the size stays eight.
    recordCaughtCrash(QStringLiteral("/q/P8.vst3"), QStringLiteral("sound"), QString());
    const QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list[0].module, QStringLiteral("P8.vst3"));
    EXPECT_EQ(list[0].operation, QStringLiteral("sound"));
    EXPECT_EQ(list[7].module, QStringLiteral("P1.vst3"));
}

// The box is built without being run, so its texts and buttons can be read without an answer.
TEST(PluginControllerCrashGuard, TheBoxOffersASeparateProcessOnlyForAVst3)
{
    CrashGuard::Suspect entry;
    entry.module = QStringLiteral("FaultPlugin.vst3");
    entry.name = QStringLiteral("FaultPlugin");
    entry.operation = QStringLiteral("load");
    entry.kind = QStringLiteral("caught");
    for (const bool isolate : {true, false}) {
        std::unique_ptr<QMessageBox> box(makeLastCrashBox(nullptr, entry, QStringLiteral("FaultPlugin"), isolate));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Plugin Problem Last Time"));
        EXPECT_EQ(box->text(), QStringLiteral("FaultPlugin crashed while it was loading."));
        const QList<QAbstractButton*> buttons = box->buttons();
        QStringList texts;
        for (QAbstractButton* b : buttons)
            texts << b->text();
        EXPECT_EQ(texts.contains(QStringLiteral("Load It in a Separate Process")), isolate);
        EXPECT_EQ(texts.contains(isolate ? QStringLiteral("Load As Usual") : QStringLiteral("Load It Anyway")), true);
        // Cancel is the default only when a separate process is not offered. The cast gives both
        // sides the same pointer type, as defaultButton() returns a QPushButton.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Cancel), !isolate);
        if (isolate) {
            box->resize(520, 220);
            box->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(box->grab().save(artefact(QStringLiteral("crash-guard-box.png"))));
        }
    }
}

TEST(PluginControllerCrashGuard, FaultCodesNameTheException)
{
    // The last code has no name of its own in the table and shows the general word Exception.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0xC0000005u, "Access violation"}, {0xC00000FDu, "Stack overflow"},
        {0xC0000094u, "Integer divide by zero"}, {0xC000001Du, "Illegal instruction"},
        {0xE06D7363u, "Unhandled C++ exception"}, {0x80000003u, "Breakpoint"},
        {0xE0AB0001u, "abort() called"}, {0xC0000409u, "Exception"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(exceptionNameForCode(code), QString::fromUtf8(name));
}

TEST(PluginControllerAdvisories, RowsMatchTheBaseNameAsWritten)
{
    struct Case {
        const char* path;
        int row; // -1 none, 0 interface, 1 stability
    };
    // Serum2 matches anywhere in the base name and in any case, so "My Serum2 x64" counts. Splice
    // Sounds has to be the whole base name, which rules out "Splice Sounds Beat". An empty base
    // name, as in /p/.vst3, matches nothing.
    const Case cases[] = {
        {"/p/SeRuM2.vst3", 0}, {"/p/My Serum2 x64.so", 0}, {"/p/Splice Sounds.vst3", 1},
        {"/p/splice sounds.clap", 1}, {"/p/Splice Sounds Beat.vst3", -1}, {"", -1}, {"/p/.vst3", -1},
    };
    for (const Case& k : cases) {
        const PluginAdvisory* row = findPluginAdvisory(QString::fromUtf8(k.path));
        EXPECT_EQ(row ? (row->interface ? 0 : 1) : -1, k.row) << k.path;
    }
    // Interface advisories wait for the end of the loads, once per path.
    Fixture f;
    f.c->noteInterfaceAdvisory(QStringLiteral("/p/Serum2.vst3"));
    // The doubled slash is cleaned away, so this is the path already waiting. The next one matches
    // a stability row and does not join the interface list.
    f.c->noteInterfaceAdvisory(QStringLiteral("/p//Serum2.vst3"));
    f.c->noteInterfaceAdvisory(QStringLiteral("/p/Splice Sounds.vst3"));
    EXPECT_EQ(f.c->interfaceAdvisoryPending, QStringList{QStringLiteral("/p/Serum2.vst3")});
    // With a load still pending the advisory must not be armed, even though a path is waiting.
    f.c->pendingLoads.insert(200001, {QStringLiteral("/p/X.vst3"), f.clock + 40000});
    f.c->scheduleInterfaceAdvisory();
    EXPECT_FALSE(f.c->interfaceAdvisoryArmed);
}

// The label follows from the number alone, with no instance behind it. 800000 is VST3 and 810000
// CLAP, so the boundary between them lies in that span, and small ids such as 12 count as VST3.
TEST(PluginControllerFacts, FormatLabelsByIdRange)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {900000, "Morvellan"}, {810000, "CLAP"}, {700000, "AU"}, {800000, "VST3"}, {12, "VST3"}, {200001, "VST3"},
    };
    for (const auto& [id, label] : cases)
        EXPECT_EQ(pluginui::formatLabelForInstance(id), QString::fromUtf8(label)) << id;
    // A class uid is the lower-case prefix vst3: and 32 hex digits; another case of the prefix or
    // a shorter number is refused.
    EXPECT_TRUE(isVst3ClassUid(QStringLiteral("vst3:0123456789ABCDEF0123456789ABCDEF")));
    EXPECT_FALSE(isVst3ClassUid(QStringLiteral("VST3:0123456789ABCDEF0123456789ABCDEF")));
    EXPECT_FALSE(isVst3ClassUid(QStringLiteral("vst3:0123")));
}
