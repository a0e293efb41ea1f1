// The start-up flow on the offscreen platform with the real main window.
#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/ProjectOpenIndicator.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/StartControls.h"
#include "ui/mainwindow/startup/StartupFlowController.h"
#include "ui/startscreen/StartupTimingHooks.h"
#include "ui/theme/StartupTimingMarks.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QRegularExpression>
#include <QFile>
#include <QJsonDocument>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs StartupFlowController through its timers, paints, modal dialogs and dashboard signals, and
// checks which window is shown and which project it holds. The fixture replaces the controller's
// static hooks with counting ones, so tests can tell how often recovery ran and how many main
// windows were built. Those hooks, the process guards, the environment variable and the timing
// marks outlive a single test, so SetUp puts them in a known state. Most tests call settle first,
// then pick a card or path and emit `proceed`, or call openProject directly.
class StartupFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without this, a once-per-process step used up by an earlier test would not run again in
        // this one.
        StartupFlowController::resetProcessGuards();
        StartupFlowController::argumentOverride().clear();
        StartupFlowController::recoveryStep() = [this](StartupFlowController&) { ++recoveryRuns; };
        StartupFlowController::mainWindowFactory() = [this] {
            ++windowsBuilt;
            return new MainWindow();
        };
        // Some tests set this variable and do not restore it, so it is cleared before each test.
        qunsetenv("MORVELLAN_NO_PREWARM");
        uiprefs::current().animatePanels = true;
        startupTimingMarks().clear();
    }

    // The hooks capture the fixture or a test's locals, so they are emptied before those go out of
    // scope.
    void TearDown() override
    {
        StartupFlowController::recoveryStep() = {};
        StartupFlowController::mainWindowFactory() = {};
        StartupFlowController::argumentOverride().clear();
    }

    /** A small project file named `name` whose project is called `projectName`. */
    QString writeProject(const QString& name, const QString& projectName)
    {
        morvellan::ProjectState state;
        // The project name is kept apart from the file name, so a test can tell loaded content
        // from a name taken off the path.
        state.metadata.projectName = projectName;
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(state.toJson()).toJson());
        return path;
    }

    /** Shows the start screen and waits until the deferred work is ready. */
    void settle(StartupFlowController& flow)
    {
        flow.presentCentred();
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return flow.handOverReady; }, 5000));
    }

    QTemporaryDir dir;
    // GoogleTest builds a new fixture for each test, so both counters start from zero.
    int recoveryRuns = 0;
    int windowsBuilt = 0;
};

// Finds the fade by its object name; null means no fade was created, which the launch test relies
// on.
QPropertyAnimation* startFade(QWidget* dashboard)
{
    return dashboard->findChild<QPropertyAnimation*>(QStringLiteral("StartFade"));
}

} // namespace

TEST_F(StartupFlow, fadesTheStartScreenInForItsNaturalLengthOrAtOnceWithAnimationsOff)
{
    for (const bool animate : { true, false }) {
        uiprefs::current().animatePanels = animate;
        StartupFlowController flow;
        // The spy is connected before showDashboard because with animations off the signal is
        // emitted during that call.
        QSignalSpy complete(flow.dashboard, &MorvellanDashboard::loadingComplete);
        flow.showDashboard();
        QPropertyAnimation* fade = startFade(flow.dashboard);
        ASSERT_NE(fade, nullptr);
        // The natural length stays 250 in both passes; the preference changes just the duration
        // that is played.
        EXPECT_EQ(fade->property("morvellanNaturalMs").toInt(), 250);
        EXPECT_EQ(fade->duration(), animate ? 250 : 0);
        EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutCubic);
        // With no length the fade ends inside showDashboard.
        EXPECT_TRUE(complete.count() == 1 || complete.wait(3000));
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(flow.dashboard->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
        EXPECT_EQ(complete.count(), 1);
    }
}

TEST_F(StartupFlow, aProjectGivenAtLaunchOpensWithoutWaitingForTheFade)
{
    uiprefs::current().animatePanels = true;
    const QString song = writeProject(QStringLiteral("a.morvellan"), QStringLiteral("First"));
    StartupFlowController flow;
    QSignalSpy complete(flow.dashboard, &MorvellanDashboard::loadingComplete);
    // The path is handed over before the screen is shown, so showDashboard completes loading
    // within the call and creates no fade.
    flow.openProject(song);
    flow.showDashboard();
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(startFade(flow.dashboard), nullptr);
    // The main window itself comes later, from the event loop, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.mainWindow && flow.mainWindow->isVisible(); }, 8000));
    EXPECT_EQ(flow.mainWindow->currentProjectPath, song);
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("First"));
}

TEST_F(StartupFlow, offersRecoveryOnceAfterTheFirstPaintEvenWhenShownAgain)
{
    StartupFlowController flow;
    EXPECT_EQ(flow.windowTitle(), QStringLiteral("Morvellan"));
    EXPECT_EQ(flow.size(), QSize(1080, 660));
    EXPECT_EQ(flow.minimumSize(), QSize(900, 560));
    flow.presentCentred();
    EXPECT_FALSE(flow.isVisible()); // shown from the event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return recoveryRuns == 1; }, 3000));
    EXPECT_TRUE(flow.recoveryOffered);
    flow.showDashboard(); // Escape runs it again
    // Leaves time for a second offer to fire; checking at once would pass even if one were still
    // queued.
    QTest::qWait(1700);
    EXPECT_EQ(recoveryRuns, 1);
}

TEST_F(StartupFlow, preBuildsTheMainWindowOnlyAfterTheUserIdles)
{
    StartupFlowController flow;
    settle(flow);
    // Input resets the idle clock: right after a move the pre-build waits.
    for (int i = 0; i < 3; ++i) {
        // The position shifts from 100 to 102 over the rounds, so each one is a real move.
        QTest::mouseMove(flow.dashboard, QPoint(100 + i, 100));
        flow.prewarmMainWindow();
        EXPECT_EQ(windowsBuilt, 0);
        ASSERT_NE(flow.idleWatch, nullptr);
        // Shows that the clock restarted at the move instead of running on since the screen
        // settled.
        EXPECT_LT(flow.idleWatch->idleMs(), 700);
    }
    // Nothing calls prewarmMainWindow again here: the held-back attempt has to come back by itself
    // once the input stops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowsBuilt == 1; }, 5000));
    EXPECT_TRUE(flow.prewarmed);
    ASSERT_NE(flow.mainWindow, nullptr);
    EXPECT_FALSE(flow.mainWindow->isVisible());
    EXPECT_EQ(flow.idleWatch, nullptr);
}

TEST_F(StartupFlow, neverPreBuildsWithAnArgumentOrWhenSwitchedOff)
{
    struct Case {
        QStringList arguments;
        // Null leaves the variable unset, so in the first case the file argument alone must hold
        // the pre-build back. The hexadecimal case shows that a non-zero value need not be written
        // in decimal.
        const char* noPrewarm;
    };
    const Case cases[] = {
        { { QStringLiteral("Morvellan"), QStringLiteral("song.morvellan") }, nullptr },
        { {}, "1" },
        { {}, "0x10" },
    };
    for (const Case& c : cases) {
        StartupFlowController::argumentOverride() = c.arguments;
        if (c.noPrewarm)
            qputenv("MORVELLAN_NO_PREWARM", c.noPrewarm);
        else
            qunsetenv("MORVELLAN_NO_PREWARM");
        // Each round makes a new controller in the same process, so the guards are cleared again.
        StartupFlowController::resetProcessGuards();
        StartupFlowController flow;
        settle(flow);
        // Gives a pre-build time to happen, so that the zero below means it was held back.
        QTest::qWait(1200);
        EXPECT_EQ(windowsBuilt, 0) << c.noPrewarm;
    }
    // "0" does not switch it off.
    qputenv("MORVELLAN_NO_PREWARM", "0");
    StartupFlowController::argumentOverride().clear();
    StartupFlowController flow;
    settle(flow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowsBuilt == 1; }, 5000));
}

TEST_F(StartupFlow, preBuildWaitsOutAModalAndGivesUpAfterItsLimit)
{
    {
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        // The modal is up before the controller exists, so the very first pre-build attempt meets
        // it.
        modal.show();
        StartupFlowController flow;
        settle(flow);
        // Two counted retries show that a blocked attempt is put off and repeated, not dropped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return flow.prewarmRetries >= 2; }, 5000));
        EXPECT_EQ(windowsBuilt, 0);
        modal.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowsBuilt == 1; }, 5000));
    }
    // At the limit the pre-build gives up; the window comes when the user proceeds.
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    StartupFlowController late;
    // Starts the counter at the limit to spare the long wait: one blocked attempt takes it from
    // 120 to 121, and no further one is scheduled.
    late.prewarmRetries = 120;
    settle(late);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.prewarmRetries == 121; }, 5000));
    modal.hide();
    // The modal is gone, so a retry still pending would build a window during this wait.
    QTest::qWait(1500);
    // The one window counted is from the first block; `late` has added none.
    EXPECT_EQ(windowsBuilt, 1);
    EXPECT_EQ(late.mainWindow, nullptr);
    EXPECT_EQ(late.prewarmRetries, 121);
}

TEST_F(StartupFlow, aPathHandedOverUnderAModalOpensWhenItCloses)
{
    const QString song = writeProject(QStringLiteral("a.morvellan"), QStringLiteral("First"));
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.setWindowTitle(QStringLiteral("Busy"));
    modal.show();
    StartupFlowController flow;
    settle(flow);
    flow.openProject(song);
    QTest::qWait(500);
    // While the modal is up the path is parked here and no window is built.
    EXPECT_EQ(flow.pendingPath, song);
    EXPECT_EQ(flow.mainWindow, nullptr);
    modal.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.mainWindow && flow.mainWindow->isVisible(); }, 8000));
    // The parked path is cleared once it has been used.
    EXPECT_TRUE(flow.pendingPath.isEmpty());
    EXPECT_EQ(flow.mainWindow->currentProjectPath, song);
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("First"));
    EXPECT_FALSE(flow.isVisible());
}

TEST_F(StartupFlow, theOpenProjectPickedAgainIsNotReloaded)
{
    const QString song = writeProject(QStringLiteral("a.morvellan"), QStringLiteral("First"));
    StartupFlowController flow;
    settle(flow);
    // `proceed` carries no path of its own; the controller reads the dashboard's selection, so
    // that is set first.
    flow.dashboard->selectedPath = song;
    Q_EMIT flow.dashboard->proceed();
    // The hand-over happens inside the emit, so the window can be checked without waiting.
    ASSERT_TRUE(flow.mainWindow && flow.mainWindow->isVisible());
    ASSERT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("First"));

    // The file changes on disk; picking it again from home shows the open one.
    writeProject(QStringLiteral("a.morvellan"), QStringLiteral("Changed"));
    Q_EMIT flow.mainWindow->homeRequested();
    ASSERT_TRUE(flow.isVisible());
    // The same file spelt with "./", so the controller cannot rely on comparing raw text. The disk
    // now says "Changed", and seeing "First" proves nothing was reloaded.
    flow.dashboard->selectedPath = dir.filePath(QStringLiteral("./a.morvellan"));
    Q_EMIT flow.dashboard->proceed();
    EXPECT_TRUE(flow.mainWindow->isVisible());
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("First"));
    // A path that differs in letter case names another file here.
    const QString other = writeProject(QStringLiteral("A.morvellan"), QStringLiteral("Other"));
    flow.openProject(other);
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("Other"));
}

TEST_F(StartupFlow, aBlankPickKeepsThePreBuiltProjectButStartsAfreshOnAUsedWindow)
{
    StartupFlowController flow;
    settle(flow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.prewarmed; }, 5000));
    // A marker planted in the pre-built window: applying a new blank project would overwrite it.
    flow.mainWindow->appliedState.metadata.projectName = QStringLiteral("kept");
    startpage::StartCard* blank = flow.dashboard->startCardsFlow->cards().first();
    ASSERT_EQ(blank->entry().id, startpage::blankEntryId);
    flow.dashboard->setCurrentCard(blank);
    Q_EMIT flow.dashboard->proceed();
    EXPECT_TRUE(flow.mainWindow->isVisible());
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("kept"));
    EXPECT_EQ(windowsBuilt, 1);

    // Having been shown once, the window counts as used, so the same blank pick now replaces the
    // marked project with an untitled one.
    Q_EMIT flow.mainWindow->homeRequested();
    flow.dashboard->setCurrentCard(flow.dashboard->startCardsFlow->cards().first());
    Q_EMIT flow.dashboard->proceed();
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("Untitled"));

    // The recording template with another tempo is applied to a fresh window too.
    StartupFlowController other;
    settle(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.prewarmed; }, 5000));
    other.dashboard->setCurrentCard(other.dashboard->startCardsFlow->cards().at(1));
    // The tempo box overrides the template's own tempo, and 96.5 also shows that fractions are
    // kept.
    other.dashboard->tempoBox->setValue(96.5);
    Q_EMIT other.dashboard->proceed();
    EXPECT_DOUBLE_EQ(other.mainWindow->appliedState.metadata.tempo, 96.5);
    // Asserted, not just expected, because first() on an empty list is undefined.
    ASSERT_EQ(other.mainWindow->appliedState.tracks.size(), 4);
    EXPECT_TRUE(other.mainWindow->appliedState.tracks.first().isArmed);
}

TEST_F(StartupFlow, homeBringsTheStartScreenBackAndResumeShowsTheSameWindow)
{
    const QString song = writeProject(QStringLiteral("a.morvellan"), QStringLiteral("First"));
    StartupFlowController flow;
    settle(flow);
    // Resume before anything was opened proceeds as a pick.
    Q_EMIT flow.dashboard->resumeProject();
    ASSERT_TRUE(flow.mainWindow && flow.mainWindow->isVisible());
    // Kept so that the window shown on resume can be compared with this one by address.
    MainWindow* window = flow.mainWindow;
    window->tryOpenProject(song);
    Q_EMIT window->homeRequested();
    EXPECT_TRUE(flow.isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(flow.size(), QSize(1080, 660));
    EXPECT_EQ(flow.pages->currentWidget(), flow.dashboard);
    // The old selection is dropped, so a later `proceed` does not act on a stale pick.
    EXPECT_TRUE(flow.dashboard->selectedPath.isEmpty());
    QSignalSpy complete(flow.dashboard, &MorvellanDashboard::loadingComplete);
    // Longer than the 250 ms fade, so a fade started by the return home would have finished and
    // been counted.
    QTest::qWait(400);
    EXPECT_EQ(complete.count(), 0); // a return home runs none of the start-up work
    Q_EMIT flow.dashboard->resumeProject();
    EXPECT_EQ(flow.mainWindow, window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(flow.isVisible());
    EXPECT_EQ(window->currentProjectPath, song);
}

TEST_F(StartupFlow, writesTheDashboardVolumeAndFirstPaintMarks)
{
    StartupFlowController flow;
    flow.showDashboard();
    // Paints at once instead of waiting for the event loop to deliver the first paint.
    flow.repaint();
    ASSERT_TRUE(QTest::qWaitFor([] {
        for (const QString& m : startupTimingMarks())
            if (m.startsWith(QLatin1String("firstpaint@")))
                return true;
        return false;
    }, 3000));
    const QStringList& marks = startupTimingMarks();
    // One mark per line, so that with the multiline option ^ and $ hold each pattern to a single
    // mark; "dashboard=12ms@-3" would match the first one.
    const QString all = marks.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("^dashboard=\\d+ms@-?\\d+$"),
                                                QRegularExpression::MultilineOption)))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("^vol=.+$"), QRegularExpression::MultilineOption)));
    // The value may be empty here, while the `vol` mark above needs at least one character.
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("^fs=.*$"), QRegularExpression::MultilineOption)));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("^free=\\d+G$"), QRegularExpression::MultilineOption)));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("^firstpaint@-?\\d+ms$"),
                                                QRegularExpression::MultilineOption)));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("^dash\\.cards=templates\\d+/import\\d+/place\\d+ms$"),
                                                QRegularExpression::MultilineOption)));
}

TEST_F(StartupFlow, theRecoveryOfferRunsEvenWhenTheWindowIsNeverPainted)
{
    StartupFlowController flow;
    flow.showDashboard();
    // Hidden before the event loop runs, so the offer cannot depend on a first paint and must also
    // arrive some other way.
    flow.hide(); // no paint reaches the window
    ASSERT_TRUE(QTest::qWaitFor([&] { return recoveryRuns == 1; }, 5000));
}

TEST_F(StartupFlow, escapeShowsTheStartScreenAgainAndAChosenFileShowsTheOpeningCard)
{
    // With no pre-built window the factory first runs on `proceed`, which is when the opening card
    // is on screen.
    qputenv("MORVELLAN_NO_PREWARM", "1");
    const QString song = writeProject(QStringLiteral("b.morvellan"), QStringLiteral("Second"));
    StartupFlowController flow;
    settle(flow);
    // Created after settling, so the completion of the first showing is not counted, just the one
    // Escape brings.
    QSignalSpy complete(flow.dashboard, &MorvellanDashboard::loadingComplete);
    QTest::keyClick(&flow, Qt::Key_Escape);
    EXPECT_TRUE(flow.escapeSkipped);
    EXPECT_TRUE(complete.count() == 1 || complete.wait(3000));

    QString cardText;
    QString cardName;
    // The card exists only while the window is being opened, so its text is read from inside the
    // factory. If there is no indicator at that point, both strings stay empty and the checks
    // below fail.
    StartupFlowController::mainWindowFactory() = [&] {
        if (projectopen::Indicator* indicator = projectopen::Indicator::current()) {
            cardText = indicator->card()->text();
            cardName = indicator->card()->projectName;
        }
        return new MainWindow();
    };
    flow.dashboard->selectedPath = song;
    Q_EMIT flow.dashboard->proceed();
    EXPECT_EQ(cardText, QStringLiteral("Getting the workspace ready"));
    // The card takes its name from the file, b.morvellan, and not from the project inside, which
    // is called "Second".
    EXPECT_EQ(cardName, QStringLiteral("b"));
    EXPECT_EQ(projectopen::Indicator::current(), nullptr); // gone once the window shows
    EXPECT_EQ(flow.mainWindow->appliedState.metadata.projectName, QStringLiteral("Second"));
}
