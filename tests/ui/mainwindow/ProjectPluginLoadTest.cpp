// Opening a project's plug-ins: the crash guard and its box, the stepped restore
// on a fake clock, progress and the load overlay, id remapping and the idle
// routine of ready copies.
#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/load/Relocations.h"
#include "plugins/readycopy/ReadyCopyPlan.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/readycopy/SlowLoads.h"
#include "services/crash/CrashReports.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/shared/ProjectOpenIndicator.h"
#include "ui/plugins/CrashGuard.h"
#include "ui/timeline/TimelineView.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Makes the folder first, so a grab can be saved on a fresh build tree; mkpath also succeeds when
// the folder is already there.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// The slot follows refId, so records with distinct ids get distinct slots, while several records
// sharing one id, such as the refused 99, also share a slot.
morvellan::PluginState plugin(int refId, const QString& path, const QString& name = QString(), int channel = 0)
{
    morvellan::PluginState p;
    p.refId = refId;
    p.path = path;
    p.name = name;
    p.mixerChannel = channel;
    p.slotIndex = refId;
    return p;
}

// Builds the suspect from the record itself: the hash covers path, stock uid and AU id, the same
// parts that make up the plug-in's key, so the guard can match it to the project. An unnamed
// record takes the file's base name, so /opt/x/Gone.vst3 becomes "Gone". The time is now, which
// keeps the suspect inside the age limit.
CrashGuard::Suspect suspectFor(const morvellan::PluginState& p, const QString& kind = QStringLiteral("crash"))
{
    CrashGuard::Suspect s;
    s.hash = crashHash(crash::pluginKey(p.path, p.stockUid, p.auId));
    s.module = QFileInfo(p.path).fileName();
    s.name = p.name.isEmpty() ? QFileInfo(p.path).completeBaseName() : p.name;
    s.format = crash::pluginFormat(p.path, p.stockUid, p.auId);
    s.operation = QStringLiteral("load");
    s.kind = kind;
    s.time = QDateTime::currentMSecsSinceEpoch();
    return s;
}

} // namespace

// Checks the box that asks about a crashed plug-in, once with the separate-process choice and once
// without it.
TEST(CrashGuardBox, BothButtonSets)
{
    morvellan::PluginState zam = plugin(1, QStringLiteral("/usr/lib/vst3/ZamComp.vst3"), QStringLiteral("ZamComp"));
    const CrashGuard::Suspect s = suspectFor(zam);
    for (const bool isolate : {true, false}) {
        QMessageBox* box = makeCrashedPluginBox(nullptr, s, QStringLiteral("ZamComp"), isolate);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Plugin Problem Last Time"));
        EXPECT_EQ(box->text(), QStringLiteral("Morvellan closed unexpectedly while ZamComp was loading."));
        EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("This project uses ZamComp. You can leave it out")));
        QStringList texts;
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        // Offering isolation adds one button and makes it the default. Escape stays on "Leave It
        // Out for Now" in both sets, so dismissing the box never starts the load.
        EXPECT_EQ(texts.size(), isolate ? 3 : 2);
        EXPECT_EQ(texts.contains(QStringLiteral("Load It in a Separate Process")), isolate);
        EXPECT_EQ(box->defaultButton()->text(),
                  isolate ? QStringLiteral("Load It in a Separate Process") : QStringLiteral("Leave It Out for Now"));
        EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Leave It Out for Now"));
        box->show();
        // Gives the event loop a moment to lay out and paint the box before it is grabbed.
        QTest::qWait(20);
        EXPECT_TRUE(box->grab().save(artefact(isolate ? QStringLiteral("crash-guard-isolate.png")
                                                       : QStringLiteral("crash-guard-leave-only.png"))));
        // The box was made without a parent, so the test has to delete it.
        delete box;
    }
}

// With an answer in the environment the guard decides without a box. The answer here has spaces
// and capitals, so it has to be trimmed and compared without regard to case.
TEST(CrashGuard, HarnessAnswerLeavesOutEveryMatchAndKeepsTheRecord)
{
    ::setenv("MORVELLAN_CRASH_GUARD_ANSWER", "  LEAVE ", 1);
    const morvellan::PluginState gone = plugin(5, QStringLiteral("/opt/x/Gone.vst3"), QString(), 2);
    // A second instance of the same file: the paths are equal, so one suspect and one answer must
    // cover both refId 5 and refId 6.
    morvellan::PluginState again = gone;
    again.refId = 6;
    again.slotIndex = 7;
    const morvellan::PluginState other = plugin(7, QStringLiteral("/opt/x/Other.clap"));
    // No record of the project uses this file, so its suspect must outlive the decision and be
    // there for a project that does.
    CrashGuard::Suspect unused = suspectFor(plugin(9, QStringLiteral("/elsewhere/Unused.vst3")));
    CrashGuard::saveSuspects({suspectFor(gone), unused});

    MainWindow w;
    w.headless = true;
    QStringList loaded;
    // Real ids are 40 plus refId, so the one record that loads becomes 47, far from the
    // placeholder range that starts at 1900000000.
    w.projectPluginLoader = [&](const morvellan::PluginState& p, QList<int>*) {
        loaded << p.path;
        return 40 + p.refId;
    };
    morvellan::ProjectState state;
    state.plugins = {gone, other, again};
    w.applyProjectState(state);

    // The guard's answer, then one not-loaded note per instance it left out.
    const QString leftOut = QStringLiteral("plugin not loaded: Gone (VST3): Left out for now, as you chose after it "
                                           "took Morvellan down last time; it will be tried again the next time this "
                                           "project opens");
    EXPECT_EQ(w.harnessNotes, QStringList({QStringLiteral("crash guard: Gone left out for now (it took Morvellan down "
                                                          "last time)"),
                                           leftOut, leftOut}));
    // Left-out records never reach the loader; the other plug-in is loaded as if nothing had
    // happened.
    EXPECT_EQ(loaded, QStringList{QStringLiteral("/opt/x/Other.clap")});
    ASSERT_EQ(w.notLoadedPlugins.size(), 2);
    const MainWindow::NotLoadedPlugin& n = w.notLoadedPlugins[0];
    EXPECT_EQ(n.name, QStringLiteral("Gone"));
    EXPECT_EQ(n.tag, QStringLiteral("VST3"));
    EXPECT_EQ(n.why, QStringLiteral("Left out for now, as you chose after it took Morvellan down last time; it will be "
                                    "tried again the next time this project opens"));
    EXPECT_FALSE(n.locatable);
    EXPECT_TRUE(n.searchable);
    ASSERT_TRUE(w.pluginIdMap);
    // Each record that is not loaded gets the next placeholder id, counted up from 1900000000:
    // refId 5 gets the first and 6 the second. The two instances stay apart although they share a
    // path.
    EXPECT_EQ(w.pluginIdMap->value(5), 1900000000);
    EXPECT_EQ(w.pluginIdMap->value(6), 1900000001);
    EXPECT_EQ(w.pluginIdMap->value(7), 47);
    EXPECT_EQ(w.missingPlugins.value(1900000000).path, gone.path);
    // The kept record carries its placeholder as refId instead of the project's 5, so the record
    // and the key it is stored under agree.
    EXPECT_EQ(w.missingPlugins.value(1900000000).refId, 1900000000);
    // Answered suspects go; the one this project does not use stays.
    const QList<CrashGuard::Suspect> left = CrashGuard::loadSuspects();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].module, QStringLiteral("Unused.vst3"));
    ::unsetenv("MORVELLAN_CRASH_GUARD_ANSWER");
}

// Follows the same two suspects through a headless window with no answer set, then through a
// window with a scripted asker, and last through a repeat after isolation was chosen.
TEST(CrashGuard, QuestionsIsolationAndTheHarnessWithoutAnAnswer)
{
    ::unsetenv("MORVELLAN_CRASH_GUARD_ANSWER");
    const morvellan::PluginState zam = plugin(1, QStringLiteral("/usr/lib/vst3/ZamComp.vst3"));
    // A caught fault has no hash, only a module name. It must still match the project's Kars.so,
    // which sits in some other folder and is spelled with a capital.
    CrashGuard::Suspect caught;
    caught.module = QStringLiteral("kars.so");
    caught.name = QStringLiteral("Kars");
    caught.kind = QStringLiteral("caught");
    caught.operation = QStringLiteral("sound");
    caught.time = QDateTime::currentMSecsSinceEpoch();
    CrashGuard::saveSuspects({suspectFor(zam), caught});
    morvellan::ProjectState state;
    state.plugins = {zam, plugin(2, QStringLiteral("/somewhere/else/Kars.so"))};

    {
        // Without an answer a headless run asks nothing and decides nothing: no note is written
        // and both suspects stay, so a later session can still ask about them. The block ends this
        // window before the next one is made.
        MainWindow headless;
        headless.headless = true;
        headless.projectPluginLoader = [](const morvellan::PluginState&, QList<int>*) { return 1; };
        headless.applyProjectState(state);
        EXPECT_TRUE(headless.harnessNotes.isEmpty());
        EXPECT_EQ(CrashGuard::loadSuspects().size(), 2);
    }

    MainWindow w;
    QList<bool> offered;
    // Stands in for the box: 2 picks the separate process and 0 loads the plug-in as usual. The
    // asker is told whether isolation may be offered and answers 2 only then.
    w.crashGuardAsker = [&](const CrashGuard::Suspect&, const QString&, bool offer) {
        offered << offer;
        return offer ? 2 : 0;
    };
    CrashGuard::decide(w, state);
    // One question per suspect: the VST3 can be isolated, the .so file cannot.
    EXPECT_EQ(offered, (QList<bool>{true, false}));
    EXPECT_EQ(isolatedHostModeFor(zam.path), 1);
    EXPECT_TRUE(w.leftOutKeys.isEmpty());
    EXPECT_TRUE(CrashGuard::loadSuspects().isEmpty());
    // When the last suspect is answered the key itself is removed, so no empty list stays in the
    // settings.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("crashGuard/suspects")));
    QTest::qWait(10); // the toast comes on the next pass
    EXPECT_EQ(w.statusText, QStringLiteral("Kars loaded as usual after last time's crash"));

    // An isolated VST3 is not offered isolation again; a suspect 30 days and 1 ms old is dropped.
    CrashGuard::Suspect old = suspectFor(zam);
    // The answer 2 above has already put this path into isolated mode, and that setting is still
    // in force here, so the same suspect now comes up without the offer.
    CrashGuard::saveSuspects({old});
    offered.clear();
    CrashGuard::decide(w, state);
    EXPECT_EQ(offered, QList<bool>{false});
    // 30 days are 30 × 86,400,000 = 2,592,000,000 ms; one more puts the suspect just past the
    // limit, so saving and loading it again gives an empty list.
    old.time = QDateTime::currentMSecsSinceEpoch() - 2592000001ll;
    CrashGuard::saveSuspects({old});
    EXPECT_TRUE(CrashGuard::loadSuspects().isEmpty());
}

namespace {

// Drives the restore by hand: the clock moves only when the fake loader adds to it, and scheduled
// steps are written down instead of being run. Each case therefore decides when a pass happens and
// how long a load appears to take, with no waiting and no real plug-in.
class SteppedRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both kinds of state belong to the process and would otherwise carry over from the cases
        // run before.
        readycopy::resetProcessStateForTests();
        readycopy::resetSlowLoadStateForTests();
        w.loadingProject = true; // an opening project restores across passes
        w.restoreClock = [this] { return clock; };
        w.scheduleRestoreStep = [this](int delay, qint64 job) { steps.append({delay, job}); };
        // A load costs the milliseconds set in work, or 1 if none are set. refId 99 is the record
        // that always refuses; the others get 100 plus their refId.
        w.projectPluginLoader = [this](const morvellan::PluginState& p, QList<int>*) {
            ++loads;
            clock += work.value(p.refId, 1);
            return p.refId == 99 ? -1 : 100 + p.refId;
        };
    }

    /** Runs the last scheduled step. */
    void step()
    {
        // A failed ASSERT here leaves only this helper, not the case that called it.
        ASSERT_FALSE(steps.isEmpty());
        w.continueAsyncPluginRestore(steps.last().second);
    }

    MainWindow w;
    // Fake time in milliseconds, moved only by the loader.
    qint64 clock = 1000;
    // Each scheduled step as its delay in milliseconds and its job number, oldest first. Entries
    // stay after they have run, so a case can compare the delays.
    QList<QPair<int, qint64>> steps;
    // How long the load of a record takes on the fake clock, by refId.
    QHash<int, qint64> work;
    int loads = 0;
};

} // namespace

// The restore yields between records and makes a real pause only once the loads have used up 40
// ms.
TEST_F(SteppedRestore, OneRecordPerPassWithPausesAfterFortyMs)
{
    // The first load leaves 10 ms of work, so the next step comes at once. The second brings it to
    // 45, past 40, so the next waits 20 ms. The last two each pass 40 on their own.
    work = {{1, 10}, {2, 35}, {3, 3000}, {4, 2999}};
    morvellan::ProjectState state;
    // Channels and slots run against the list order. The records load as 1, 2, 3, 4 although the
    // project stores them as 4, 3, 2, 1.
    state.plugins = {plugin(4, QStringLiteral("/p/Second.vst3"), QStringLiteral("Second"), 3),
                     plugin(3, QStringLiteral("/p/Slow.vst3"), QStringLiteral("Slow"), 2),
                     plugin(2, QStringLiteral("/p/B.clap"), QString(), 1),
                     plugin(1, QStringLiteral("/p/A.vst3"), QStringLiteral("A"), 0)};
    bool done = false;
    w.applyProjectState(state);
    ASSERT_TRUE(w.pendingRestore);
    w.whenPluginsLoaded([&] { done = true; });
    // Applying the state loads nothing yet: it only schedules the first pass, with no delay.
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].first, 0);
    // Record 4 stands first in the project and gets the base id, record 1 stands last and gets
    // base plus 3. These pending ids are kept apart from the 1900000000 range of plug-ins that
    // were not loaded.
    EXPECT_EQ(w.pluginIdMap->value(4), 1980000000); // pending placeholders in project order
    EXPECT_EQ(w.pluginIdMap->value(1), 1980000003);
    EXPECT_FALSE(w.projectLoadOverlay()->isHidden());

    QList<int> delays;
    for (int i = 0; i < 4; ++i) {
        step();
        EXPECT_EQ(loads, i + 1); // one record per pass
        delays << steps.last().first;
    }
    EXPECT_EQ(delays, (QList<int>{0, 20, 20, 20}));
    EXPECT_EQ(w.pluginIdMap->value(1), 101);
    // Name and count are set before a record loads, so during the fourth load the overlay shows
    // that record's name and the 3 finished before it.
    EXPECT_EQ(w.projectLoadOverlay()->text(), QStringLiteral("Second"));
    EXPECT_EQ(w.projectLoadOverlay()->done(), 3);
    EXPECT_EQ(w.projectLoadOverlay()->total(), 4);
    EXPECT_FALSE(done);

    // 3,000 ms is a slow load, 2,999 is not.
    const QVariantMap slow = QSettings().value(QStringLiteral("plugins/slowLoads")).toMap();
    EXPECT_EQ(slow.keys(), QStringList{QStringLiteral("/p/Slow.vst3")});

    // A fifth step is needed after four loads: it finds no record left, runs the waiting callback
    // and drops the pending restore.
    step(); // the list is done
    EXPECT_TRUE(done);
    EXPECT_FALSE(w.pendingRestore);
    EXPECT_TRUE(w.projectLoadOverlay()->isHidden()); // nothing left to wait for
    EXPECT_EQ(loads, 4);
}

// Covers a step left over from a replaced project, and a load that throws in the middle of a pass.
TEST_F(SteppedRestore, StaleStepsDoNothingAndAThrowingLoadPutsTheWindowBack)
{
    morvellan::ProjectState first;
    first.plugins = {plugin(1, QStringLiteral("/p/A.vst3"))};
    w.applyProjectState(first);
    // Kept now because the second project schedules a step of its own, after which steps.last()
    // gives the new job.
    const qint64 oldJob = steps.last().second;
    morvellan::ProjectState second;
    second.plugins = {plugin(2, QStringLiteral("/p/B.vst3")), plugin(99, QStringLiteral("/p/Broken.vst3"))};
    w.mediaBaseFolder = QStringLiteral("/projects/second");
    w.applyProjectState(second);
    // The old job no longer matches the running restore, so the step must return without touching
    // the second project's records.
    w.continueAsyncPluginRestore(oldJob);
    EXPECT_EQ(loads, 0);

    // Changed after the second project was applied, so the folder the restore started with differs
    // from the one the window has now. The window's current value must be the one that remains
    // after the throw.
    w.mediaBaseFolder = QStringLiteral("/elsewhere");
    w.projectPluginLoader = [](const morvellan::PluginState&, QList<int>*) -> int {
        throw std::runtime_error("load failed");
    };
    // The exception passes through the restore step to the caller, so the folder and the restoring
    // flag have to be put right on the way out, not at the normal end of the pass.
    EXPECT_THROW(step(), std::runtime_error);
    EXPECT_EQ(w.mediaBaseFolder, QStringLiteral("/elsewhere"));
    EXPECT_FALSE(w.restoringPlugin);
}

// Five records the loader refuses, each with a different reason, format tag and set of ways to
// find the plug-in again.
TEST_F(SteppedRestore, RecordsThatDoNotLoadKeepTheirPlaceAndReason)
{
    QTemporaryDir dir;
    // An empty file is enough: whether the path exists decides between "Installed, but it refused
    // to load" and "Not installed".
    const QString present = dir.path() + QStringLiteral("/Refuses.vst3");
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    morvellan::ProjectState state;
    morvellan::PluginState refuses = plugin(99, present);
    morvellan::PluginState missing = plugin(99, QStringLiteral("/opt/x/Missing.dll"));
    morvellan::PluginState nowhere = plugin(99, QString(), QStringLiteral("Nowhere"));
    morvellan::PluginState au = plugin(99, QString(), QStringLiteral("AU"));
    // With no path to show, the AU id takes its place in the reason, and the record counts as
    // installed.
    au.auId = QStringLiteral("aufx:dcmp:appl");
    morvellan::PluginState stock = plugin(99, QStringLiteral("/p/Dyn.mvp"), QStringLiteral("Dyn"));
    // The headless flag wins over the fixture's loadingProject, so all records are handled inside
    // applyProjectState and no step has to be run.
    w.headless = true; // in-line pass
    // All five share channel and slot, so the checks below also need records with equal places to
    // keep the project's order.
    state.plugins = {refuses, missing, nowhere, au, stock};
    w.applyProjectState(state);
    ASSERT_EQ(w.notLoadedPlugins.size(), 5);
    const QStringList why = {QStringLiteral("Installed, but it refused to load (%1)").arg(present),
                             QStringLiteral("Not installed. The project expected it at /opt/x/Missing.dll"),
                             QStringLiteral("The project does not say where it is installed"),
                             QStringLiteral("Installed, but it refused to load (aufx:dcmp:appl)"),
                             QStringLiteral("Not installed. The project expected it at /p/Dyn.mvp")};
    // The tag comes from the file ending or the AU id: .dll gives VST2 and .mvp gives Morvellan.
    // With neither a path nor an AU id it stays empty.
    const QStringList tags = {QStringLiteral("VST3"), QStringLiteral("VST2"), QString(), QStringLiteral("AU"),
                              QStringLiteral("Morvellan")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w.notLoadedPlugins[i].why, why[i]) << i;
        EXPECT_EQ(w.notLoadedPlugins[i].tag, tags[i]) << i;
    }
    EXPECT_TRUE(w.notLoadedPlugins[0].locatable);
    EXPECT_FALSE(w.notLoadedPlugins[3].locatable);
    EXPECT_FALSE(w.notLoadedPlugins[4].searchable);
    // The five records share refId 99, yet none overwrites another, because they are stored under
    // their placeholder ids.
    EXPECT_EQ(w.missingPlugins.size(), 5);
}

TEST(LoadProgress, TheOverlayAndTheIndicatorFollowTheLoads)
{
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    auto* card = new projectopen::Card(&w);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    card->show();
    projectopen::Indicator indicator(card);
    // With a total of 0 there is nothing to report, so the call changes no text.
    w.showPluginLoadProgress(0, 0, QStringLiteral("nothing"));
    EXPECT_EQ(card->text(), QString());
    w.showPluginLoadProgress(3, 12, QStringLiteral("Kars"));
    // Three are finished, so the card speaks of the fourth, the one now loading. The overlay's own
    // line further down keeps the plain count of 3.
    EXPECT_EQ(card->text(), QStringLiteral("Loading Kars (4 of 12)"));
    // Plug-ins fill the card's bar from 0.35 to 0.95: 3 of 12 gives 0.35 + 0.15 = 0.5.
    EXPECT_DOUBLE_EQ(card->fraction(), 0.35 + 0.6 * 3 / 12);
    // The overlay takes over from the card, so only one of the two is on screen at a time.
    EXPECT_TRUE(indicator.suppressed());
    EXPECT_FALSE(card->isVisible());
    ProjectLoadOverlay* overlay = w.projectLoadOverlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->pos(), QPoint((w.width() - 320) / 2, (w.height() - 74) / 2));
    EXPECT_EQ(overlay->detailLine(), QStringLiteral("Kars  (3 / 12)"));
}

TEST(LoadOverlay, PaintedAtItsSizes)
{
    QWidget parent;
    parent.resize(640, 400);
    parent.show();
    // Declared after its parent and so destroyed first; the other way round the parent would
    // delete an object that lives on the stack.
    ProjectLoadOverlay overlay(&parent);
    EXPECT_FALSE(overlay.isVisible());
    // A total of 0 is raised to 1, which is why the line reads (0 / 1).
    overlay.begin(0);
    EXPECT_EQ(overlay.size(), QSize(320, 74));
    // Centred in the parent: (640 - 320) / 2 = 160 and (400 - 74) / 2 = 163.
    EXPECT_EQ(overlay.pos(), QPoint(160, 163));
    EXPECT_EQ(overlay.detailLine(), QStringLiteral("Initializing  (0 / 1)"));
    EXPECT_TRUE(overlay.grab().save(artefact(QStringLiteral("load-overlay-empty.png"))));

    overlay.setText(QStringLiteral("ZamComp"));
    overlay.setProgress(3, 12);
    EXPECT_EQ(overlay.detailLine(), QStringLiteral("ZamComp  (3 / 12)"));
    EXPECT_TRUE(overlay.grab().save(artefact(QStringLiteral("load-overlay-3-of-12.png"))));

    // Only the saving is checked here; how the long name fits the card has to be judged from the
    // picture.
    overlay.setText(QStringLiteral("A Very Long Plug-in Name From A Maker Who Likes Words (Stereo, 64-bit)"));
    EXPECT_TRUE(overlay.grab().save(artefact(QStringLiteral("load-overlay-long-name.png"))));
    overlay.setProgress(14, 12); // more than the total: a full bar, both numbers unchanged
    EXPECT_EQ(overlay.total(), 12);
    EXPECT_TRUE(overlay.detailLine().endsWith(QStringLiteral("(14 / 12)")));
    EXPECT_TRUE(overlay.grab().save(artefact(QStringLiteral("load-overlay-full.png"))));
}

TEST(LoadOverlay, TheWaitingPhaseEndsWhenEveryPluginIsInOrAtTheDeadline)
{
    MainWindow w;
    w.resize(800, 600);
    PluginController* controller = w.pluginController();
    // An instance that is not ready keeps its queued state waiting, and that state in turn holds
    // the overlay open.
    controller->instanceReady = [](std::int32_t) { return false; };
    controller->queuePendingState(5, "state", QDateTime::currentMSecsSinceEpoch() + 40000);
    // Puts the window into the waiting phase by hand: one preset at the start, and a deadline far
    // enough away that it cannot end the wait during the case.
    w.projectLoadOverlay()->begin(1);
    w.overlayWaiting = true;
    w.presetsAtStart = 1;
    w.overlayDeadlineMs = QDateTime::currentMSecsSinceEpoch() + 40000;
    w.tickProjectLoadOverlay();
    EXPECT_EQ(w.projectLoadOverlay()->text(), QStringLiteral("Restoring presets"));
    // One preset at the start and one still queued make 0 done.
    EXPECT_EQ(w.projectLoadOverlay()->done(), 0);
    EXPECT_TRUE(w.overlayWaiting);
    controller->instanceReady = [](std::int32_t) { return true; };
    QByteArray applied;
    controller->applyState = [&](std::int32_t, const QByteArray& s) {
        applied = s;
        return true;
    };
    // Empties the queue now that the instance is ready. The next tick then finds nothing to wait
    // for and closes the overlay long before its deadline.
    controller->applyPendingStates();
    EXPECT_EQ(applied, QByteArray("state"));
    w.tickProjectLoadOverlay();
    EXPECT_FALSE(w.overlayWaiting);
    EXPECT_FALSE(w.projectLoadOverlay()->isVisible());

    // An id that never answers holds it open only until the deadline.
    w.projectLoadOverlay()->begin(1);
    w.overlayWaiting = true;
    // No plug-in with this id exists, so only the deadline, already 1 ms past, can end the wait.
    // The tick must also forget the id.
    w.overlayPendingIds = {77777};
    w.overlayDeadlineMs = QDateTime::currentMSecsSinceEpoch() - 1;
    w.tickProjectLoadOverlay();
    EXPECT_FALSE(w.overlayWaiting);
    EXPECT_TRUE(w.overlayPendingIds.isEmpty());
}

// After the ids are remapped every pattern's first clip carries its content to the
// clips and definition clip linked to it, as one sync per pattern does.
TEST(IdRemapping, EachPatternsFirstClipSyncsItsLinkedClipsInOnePass)
{
    MainWindow w;
    auto* timeline = new TimelineView(&w);
    w.timeline = timeline;
    // Owns the clips, while the timeline holds plain pointers to them.
    std::vector<std::unique_ptr<morvellan::ClipData>> owned;
    // Appends the pointer before ownership moves into the vector; moving a unique_ptr leaves the
    // clip at its address, so the timeline's pointer stays valid.
    auto clipOf = [&](const QString& id, int note, int pluginId) {
        auto c = std::make_unique<morvellan::ClipData>();
        c->kind = QStringLiteral("pattern");
        c->patternId = id;
        c->pluginId = pluginId;
        c->midiNotes = {morvellan::Note()};
        c->midiNotes[0].note = note;
        timeline->clips.append(c.get());
        owned.push_back(std::move(c));
        return owned.back().get();
    };
    // Patterns interleaved on the timeline; the first clip of each differs from the rest.
    clipOf(QStringLiteral("a"), 60, 42);
    clipOf(QStringLiteral("b"), 70, 43);
    clipOf(QStringLiteral("a"), 61, 42)->mutedUntilInstrument = true;
    clipOf(QStringLiteral("b"), 71, 43);
    clipOf(QStringLiteral("a"), 62, 42);
    w.patterns[QStringLiteral("a")].pluginId = 42;
    w.patterns[QStringLiteral("b")].pluginId = 43;
    // Fetched before the remap, so the check below looks at the same object and shows that it was
    // updated in place.
    morvellan::ClipData* defA = w.detachedPatternClip(QStringLiteral("a"));
    ASSERT_NE(defA, nullptr);
    w.pluginIdMap = std::make_shared<QMap<std::int32_t, std::int32_t>>(QMap<std::int32_t, std::int32_t>{{42, 7}, {43, 8}});
    const auto revisions = w.editRevisions;

    w.remapPluginIds(false);
    for (const auto& c : owned) {
        // Pattern a starts with the notes 60, 61 and 62, pattern b with 70 and 71; afterwards each
        // clip has the note of its pattern's first clip.
        const bool a = c->patternId == QLatin1String("a");
        EXPECT_EQ(c->midiNotes.value(0).note, a ? 60 : 70);
        EXPECT_EQ(c->pluginId, a ? 7 : 8);
        EXPECT_FALSE(c->mutedUntilInstrument) << "a placement muted for want of a sound plays again";
    }
    EXPECT_EQ(defA->midiNotes.value(0).note, 60);
    EXPECT_EQ(w.patterns[QStringLiteral("a")].notes.size(), 1u);
    EXPECT_EQ(w.patterns[QStringLiteral("b")].notes.at(0).note, 70);
    EXPECT_EQ(w.patternLibrary[QStringLiteral("a")].pluginId, 7);
    EXPECT_EQ(w.patternLibrary[QStringLiteral("b")].pluginId, 8);
    // Five clips but two patterns: the count rises by 2, so the sync does not run once for each
    // clip.
    EXPECT_EQ(w.editRevisions[0], revisions[0] + 2) << "one sync per pattern";
    EXPECT_TRUE(w.patternHashes.contains(QStringLiteral("b")));
    // The clips are destroyed before the window and its timeline, so the timeline must drop its
    // pointers first.
    timeline->clips.clear();
}

// remapPluginIds(true) touches only pending placeholder ids, remapPluginIds(false) looks up every
// id. In both, an id it handles that has no entry in the map becomes 0.
TEST(IdRemapping, ClipsNotesEventsAndPatterns)
{
    MainWindow w;
    auto* timeline = new TimelineView(&w);
    w.timeline = timeline;
    morvellan::ClipData plain, pattern, pending;
    plain.pluginId = 42;
    plain.midiNotes = {morvellan::Note()};
    plain.midiNotes[0].pluginId = 42;
    plain.midiEvents = {morvellan::MidiCcPoint()};
    plain.midiEvents[0].pluginId = 1980000001;
    pattern.kind = QStringLiteral("pattern");
    pattern.patternId = QStringLiteral("pattern_1");
    pending.pluginId = 1980000005; // not in the map
    timeline->clips = {&plain, &pattern, &pending};
    w.patterns[QStringLiteral("pattern_1")].pluginId = 1980000001;
    w.pluginIdMap = std::make_shared<QMap<std::int32_t, std::int32_t>>(
        QMap<std::int32_t, std::int32_t>{{42, 7}, {1980000001, 9}});

    w.remapPluginIds(true);
    // 42 has an entry in the map but is not a pending id, so this pass leaves it alone.
    EXPECT_EQ(plain.pluginId, 42);
    EXPECT_EQ(plain.midiEvents[0].pluginId, 9);
    EXPECT_EQ(pending.pluginId, 0);
    EXPECT_EQ(w.patterns[QStringLiteral("pattern_1")].pluginId, 9);
    EXPECT_EQ(pattern.pluginId, 9); // the pattern's instrument, taken before the pattern was remapped
    EXPECT_EQ(w.patternLibrary[QStringLiteral("pattern_1")].pluginId, 9);
    // One snapshot covers the whole pass, however many clips and patterns it changed.
    EXPECT_EQ(w.sequencerSnapshots, 1);

    // Safe to repeat: 9 is a real id by now, so a second pending-only pass does not look it up
    // again.
    w.remapPluginIds(true); // nothing pending is left
    EXPECT_EQ(plain.pluginId, 42);
    EXPECT_EQ(pattern.pluginId, 9);
    // Now every id is looked up, including those the first pass already replaced: 42 becomes 7,
    // but 9 is not a key of the map and falls to 0.
    w.remapPluginIds(false);
    EXPECT_EQ(plain.pluginId, 7);
    EXPECT_EQ(plain.midiNotes[0].pluginId, 7);
    EXPECT_EQ(pattern.pluginId, 0); // 9 has no entry
    timeline->clips.clear();
}

// Calls the idle routine by hand with faked input, memory and copy services, so each condition can
// be changed on its own.
TEST(ReadyCopyIdle, WaitsForQuietAndReleasesOnLowMemory)
{
    readycopy::resetProcessStateForTests();
    readycopy::resetPlanStateForTests();
    ::setenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", "0", 1);
    QTemporaryDir dir;
    // The file really exists; pinning it makes it the one candidate the plan can ask for.
    const QString pinned = dir.path() + QStringLiteral("/Pinned.vst3");
    QFile f(pinned);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QSettings().setValue(QStringLiteral("plugins/readyPinned"), QStringList{pinned});
    // 16 GiB free at first, so memory does not stand in the way until the case lowers it.
    std::uint64_t freeBytes = 16ull << 30;
    QStringList requested;
    int built = 0;
    readycopy::PlanServices s;
    s.availableMemory = [&] { return freeBytes; };
    s.moduleInUse = [](const QString&) { return false; };
    s.requestCopy = [&](const QString& p, bool) { requested << p; return true; };
    s.copyState = [&](const QString&) { return built; };
    s.releaseAll = [] {};
    readycopy::setPlanServicesForTests(s);

    MainWindow w;
    w.resize(800, 600);
    w.show();
    qint64 idle = 1000;
    w.inputIdleMs = [&] { return idle; };
    w.warmReadyCopiesWhenIdle();
    EXPECT_EQ(w.idleSinceMs, 0); // input 1 s ago
    // Three seconds without input are enough to start measuring the quiet time, but not to ask for
    // a copy.
    idle = 3000;
    w.warmReadyCopiesWhenIdle();
    EXPECT_GT(w.idleSinceMs, 0);
    w.warmReadyCopiesWhenIdle();
    EXPECT_TRUE(requested.isEmpty()); // not yet 5 s of quiet
    // Moves the start of the quiet time back 5 s instead of sleeping.
    w.idleSinceMs -= 5000;
    w.warmReadyCopiesWhenIdle();
    EXPECT_EQ(requested, QStringList{pinned});
    // The request clears the mark, so the next one needs a new stretch of quiet.
    EXPECT_EQ(w.idleSinceMs, 0);

    // Busy: a queued state keeps everything still.
    w.pluginController()->instanceReady = [](std::int32_t) { return false; };
    w.pluginController()->queuePendingState(3, "x", QDateTime::currentMSecsSinceEpoch() + 40000);
    w.warmReadyCopiesWhenIdle();
    EXPECT_EQ(w.idleSinceMs, 0);

    built = 2;
    // 512 MiB free counts as low. The queued state is still waiting, so this also shows that
    // letting go of copies does not depend on the window being idle.
    freeBytes = 512ull << 20;
    w.warmReadyCopiesWhenIdle();
    EXPECT_EQ(w.statusText, QStringLiteral("Memory is low, so Morvellan let go of the prepared Pinned for now. It is "
                                           "prepared again once memory frees up."));
    EXPECT_EQ(w.lastToast, w.statusText);

    // A queued first-time notice goes to the header's status line, also while the user types.
    idle = 0;
    readycopy::announcementQueue() << QStringLiteral("/p/KORG/M1.vst3");
    w.warmReadyCopiesWhenIdle();
    EXPECT_EQ(w.lastToast, readycopy::announcementText(QStringLiteral("/p/KORG/M1.vst3")));
    EXPECT_TRUE(readycopy::announcementQueue().isEmpty());
    ::unsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
}

// Each new fault goes to the front of the list, a repeat replaces the earlier entry of its module,
// and the list stops at eight.
TEST(CrashGuard, CaughtFaultsBecomeSuspectsFirstInAListOfEight)
{
    recordCaughtPluginFault(QStringLiteral("/a/Kars.so"), QStringLiteral("window"), QStringLiteral("Kars"));
    // Another folder and other capitals, but the same module: the entry is replaced, and its
    // operation is now "sound".
    recordCaughtPluginFault(QStringLiteral("/b/KARS.so"), QStringLiteral("sound"), QStringLiteral("Kars"));
    QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
    ASSERT_EQ(list.size(), 1); // the same module, wherever it is installed
    EXPECT_EQ(list[0].operation, QStringLiteral("sound"));
    EXPECT_EQ(list[0].kind, QStringLiteral("caught"));
    // A caught fault is known by its module name alone, so the hash stays empty.
    EXPECT_EQ(list[0].hash, QString());
    EXPECT_EQ(crash::describePluginFault(list[0]), QStringLiteral("Kars crashed while restoring its saved sound"));
    // Nine more after Kars make ten entries. The newest eight, P8 down to P1, stay; P0 and Kars
    // drop off the end.
    for (int i = 0; i < 9; ++i)
        recordCaughtPluginFault(QStringLiteral("/c/P%1.vst3").arg(i), QStringLiteral("load"), QStringLiteral("P"));
    list = CrashGuard::loadSuspects();
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list[0].module, QStringLiteral("P8.vst3"));
}

// Starts from files that qualify and takes away one condition at a time; an empty path means the
// plug-in is loaded without background setup.
TEST(SteppedRestoreChoices, BackgroundSetUpOnlyForPlainVst3FilesThatMayRunFromACopy)
{
    readycopy::resetProcessStateForTests();
    QTemporaryDir dir;
    // The files are empty, since only their presence and the stored records count here. EXPECT is
    // used because ASSERT cannot return from a lambda that gives back a value.
    auto make = [&](const QString& name) {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    const QString m1 = make(QStringLiteral("M1.vst3"));
    const QString tested = make(QStringLiteral("Tested.vst3"));
    const QString untested = make(QStringLiteral("Untested.vst3"));
    readycopy::recordSafetyVerdict(tested, true, QString());
    MainWindow w;
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, m1)), m1); // a known slow loader
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, tested)), tested);
    // The file is there, but with no passed test and no known slow name nothing speaks for a
    // background setup.
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, untested)), QString());
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, dir.path() + QStringLiteral("/Absent.vst3"))), QString());
    morvellan::PluginState named = plugin(1, m1);
    // A record that names a class inside the file is not plain, so even the known slow loader is
    // refused.
    named.vst3ClassId = QStringLiteral("vst3:0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(w.backgroundSetupPath(named), QString());
    // Each refusal from here on is undone before the next is set, so the empty result can come
    // only from the condition under test.
    w.leftOutKeys.insert(crash::pluginKey(m1, QString(), QString()));
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, m1)), QString());
    w.leftOutKeys.clear();
    readycopy::setIsolatedHost(m1, true);
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, m1)), QString());
    readycopy::setIsolatedHost(m1, false);
    ::setenv("MORVELLAN_RESTORE_NO_BACKGROUND_SETUP", "1", 1);
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, m1)), QString());
    ::setenv("MORVELLAN_RESTORE_NO_BACKGROUND_SETUP", "0", 1);
    // "0" counts as not set. That the path comes back also shows that the refusals before it were
    // fully undone.
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, m1)), m1);
    ::unsetenv("MORVELLAN_RESTORE_NO_BACKGROUND_SETUP");
    // A failed test outweighs being a known slow loader. It comes last because the verdict is not
    // taken back.
    readycopy::recordSafetyVerdict(m1, false, QStringLiteral("window"));
    EXPECT_EQ(w.backgroundSetupPath(plugin(1, m1)), QString());
}

TEST(SteppedRestoreChoices, AMovedPluginLoadsFromItsNewPlaceButIsReportedByItsOldOne)
{
    QTemporaryDir dir;
    const QString moved = dir.path() + QStringLiteral("/Moved.clap");
    QFile f(moved);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Only the new place has a file; the project still names the old one.
    rememberPluginRelocation(QStringLiteral("/old/place/Moved.clap"), moved);
    MainWindow w;
    w.headless = true;
    QStringList tried;
    w.projectPluginLoader = [&](const morvellan::PluginState& p, QList<int>*) {
        tried << p.path;
        // Refused on purpose, so that the same case shows both the path that was tried and the
        // path that is reported.
        return -1;
    };
    morvellan::ProjectState state;
    state.plugins = {plugin(1, QStringLiteral("/old/place/Moved.clap"))};
    w.applyProjectState(state);
    EXPECT_EQ(tried, QStringList{moved});
    ASSERT_EQ(w.notLoadedPlugins.size(), 1);
    // The reason is judged by the project's own path, so it says "Not installed" although a file
    // exists at the new place.
    EXPECT_EQ(w.notLoadedPlugins[0].why, QStringLiteral("Not installed. The project expected it at /old/place/Moved.clap"));
    EXPECT_EQ(w.notLoadedPlugins[0].tag, QStringLiteral("CLAP"));
    EXPECT_TRUE(w.notLoadedPlugins[0].locatable);
}
