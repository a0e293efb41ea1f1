// Cases that need the program's own application object; each case runs in
// its own process and makes the object itself.
#include "app/AppState.h"
#include "app/MorvellanApplication.h"
#include "app/core/SettingsKeys.h"
#include "app/StartupSteps.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashHandling.h"
#include "services/crash/PerfLog.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QSettings>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace {

// QApplication keeps using argc and argv after construction, so they have to outlive it; globals
// do. The array is writable and ends in a null pointer, as in a real main.
int g_argc = 1;
char g_name[] = "Morvellan";
char* g_argv[] = { g_name, nullptr };

// QEvent::User is 1000, so these types are 1001 to 1004; the first two numbers return in the
// expected log texts.
constexpr QEvent::Type kThrowStd = QEvent::Type(QEvent::User + 1);
constexpr QEvent::Type kThrowOther = QEvent::Type(QEvent::User + 2);
constexpr QEvent::Type kFine = QEvent::Type(QEvent::User + 3);
constexpr QEvent::Type kNested = QEvent::Type(QEvent::User + 4);

// Throws from its event handler on demand. Q_OBJECT gives the class its own name in the
// meta-object, and the .moc include at the end of the file supplies the code for it.
class Thrower : public QObject
{
    Q_OBJECT
public:
    int fine = 0;
    // Has to be set before a kNested event is sent, because the handler uses it unchecked.
    QObject* nestedTarget = nullptr;

    bool event(QEvent* e) override
    {
        if (e->type() == kThrowStd)
            throw std::runtime_error("x");
        // An int is not a std::exception, so it has no text and needs the other message.
        if (e->type() == kThrowOther)
            throw 42;
        if (e->type() == kNested) {
            QEvent inner(kThrowStd);
            // The inner exception must be stopped within this call, or the increment below would
            // never be reached.
            QCoreApplication::sendEvent(nestedTarget, &inner);
            ++fine;
            return true;
        }
        if (e->type() == kFine) {
            ++fine;
            return true;
        }
        return QObject::event(e);
    }
};

// Counts what still arrives after application-wide filters have run, then lets QWidget handle it
// as usual.
class ToolTipTarget : public QWidget
{
public:
    int toolTips = 0;
    int others = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip)
            ++toolTips;
        else if (e->type() == kFine)
            ++others;
        return QWidget::event(e);
    }
};

// Global because Qt takes a plain function as message handler, which cannot carry state of its
// own.
std::vector<std::pair<QtMsgType, QString>> g_previousMessages;

void recordingHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    g_previousMessages.emplace_back(type, message);
}

} // namespace

TEST(EventDelivery, anExceptionFromAHandlerIsLoggedAndTheProgramGoesOn)
{
    MorvellanApplication application(g_argc, g_argv);
    Thrower thrower;
    testing::internal::CaptureStderr();
    // Posted events are queued in this order and deleted by Qt after delivery, so they are made
    // with new.
    QCoreApplication::postEvent(&thrower, new QEvent(kThrowStd));
    QCoreApplication::postEvent(&thrower, new QEvent(kThrowOther));
    QCoreApplication::postEvent(&thrower, new QEvent(kFine));
    // Delivers the queue for this receiver at once, without an event loop. The third event gets
    // through only if both exceptions before it were caught during delivery.
    QCoreApplication::sendPostedEvents(&thrower);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("C++ exception caught in event delivery (Thrower, event 1001): x\n"), std::string::npos) << err;
    EXPECT_NE(err.find("C++ exception caught in event delivery (Thrower, event 1002): an exception that is not a "
                       "std::exception\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(thrower.fine, 1);

    // A delivery that threw reports false, like an event nobody handled. sendEvent does not take
    // ownership, so the event can live on the stack.
    QEvent direct(kThrowStd);
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &direct));
}

TEST(EventDelivery, withThePerformanceLogANestedThrowKeepsTheOuterDeliveryTimedOnce)
{
    MorvellanApplication application(g_argc, g_argv);
    PerfLog& log = perfLog();
    log.enabled = true;
    Thrower outer;
    Thrower inner;
    outer.nestedTarget = &inner;

    testing::internal::CaptureStderr();
    // Drops whatever was counted so far, so the numbers below start from zero.
    log.deliveryCount = 0;
    log.deliveryNs = 0;
    QEvent nested(kNested);
    // Two deliveries take place, but only the outermost is counted. The inner one throws, is
    // caught and must not disturb the outer one, which still returns true.
    EXPECT_TRUE(QCoreApplication::sendEvent(&outer, &nested));
    EXPECT_EQ(log.deliveryCount.load(), 1u);
    EXPECT_EQ(outer.fine, 1);

    // The depth was repaired: the next delivery is again an outermost one.
    QEvent fine(kFine);
    EXPECT_TRUE(QCoreApplication::sendEvent(&outer, &fine));
    EXPECT_EQ(log.deliveryCount.load(), 2u);
    QEvent throwing(kThrowStd);
    EXPECT_FALSE(QCoreApplication::sendEvent(&outer, &throwing));
    EXPECT_EQ(log.deliveryCount.load(), 2u); // a delivery that threw counts nothing
    EXPECT_TRUE(QCoreApplication::sendEvent(&outer, &fine));
    EXPECT_EQ(log.deliveryCount.load(), 3u);
    // Ends the capture and discards the exception texts.
    testing::internal::GetCapturedStderr();

    // With the log off, events are still delivered but the count stays at 3.
    log.enabled = false;
    EXPECT_TRUE(QCoreApplication::sendEvent(&outer, &fine));
    EXPECT_EQ(log.deliveryCount.load(), 3u);
}

TEST(NativeMessageProbe, countsGapsBelowAFifthOfASecond)
{
    PerfLog& log = perfLog();
    log.enabled = true;
    // The first message has no predecessor and gives no gap. Type 12 raises the paint count, and
    // the gap after it goes to gapAfterOtherNs because it is no timer message. All four messages
    // are counted, even where their gap is not.
    NativeMessageProbe::countMessage(12, 1'000'000'000);
    NativeMessageProbe::countMessage(4, 1'199'999'999);     // gap 199,999,999: counted
    NativeMessageProbe::countMessage(4, 1'399'999'999);     // gap 200,000,000: not counted
    NativeMessageProbe::countMessage(4, 1'399'999'999);     // gap 0: not counted
    EXPECT_EQ(log.messageCount.load(), 4u);
    EXPECT_EQ(log.paintMessageCount.load(), 1u);
    EXPECT_EQ(log.timerMessageCount.load(), 0u);
    EXPECT_EQ(log.gapAfterOtherNs.load(), 199'999'999u);
    EXPECT_EQ(log.gapAfterTimerNs.load(), 0u);

    NativeMessageProbe probe;
    // The type is taken from the first byte, so a block starting with 12 is enough for a paint
    // message.
    uint8_t expose[32] = { 12 };
    // The filter returns false whether it counts or not, so Qt goes on handling the message.
    // Another event kind or a null message leaves the total at 4.
    EXPECT_FALSE(probe.nativeEventFilter("windows_generic_MSG", expose, nullptr));
    EXPECT_FALSE(probe.nativeEventFilter("xcb_generic_event_t", nullptr, nullptr));
    EXPECT_EQ(log.messageCount.load(), 4u);
    EXPECT_FALSE(probe.nativeEventFilter("xcb_generic_event_t", expose, nullptr));
    EXPECT_EQ(log.messageCount.load(), 5u);
    EXPECT_EQ(log.paintMessageCount.load(), 2u);
    log.enabled = false;
    EXPECT_FALSE(probe.nativeEventFilter("xcb_generic_event_t", expose, nullptr));
    EXPECT_EQ(log.messageCount.load(), 5u);
}

TEST(QtMessages, warningsGoToTheBlackboxCutAndThePreviousHandlerGetsAll)
{
    installCrashHandling();
    // Has to be in place before the program's handler is installed, which passes messages on to
    // the one it replaced.
    qInstallMessageHandler(recordingHandler);
    app::installQtMessageHandler();

    // 164 characters: the blackbox keeps the first 150 after its prefix, while the previous
    // handler gets the full text with its tail.
    const QString longText = QString(160, u'w') + QStringLiteral("tail");
    qWarning("%s", qPrintable(longText));
    qCritical("bad");
    qDebug("quiet");
    qInfo("also quiet");

    std::vector<std::string> qtLines;
    // The blackbox may hold other lines, so only those starting with "qt " are taken; rfind from
    // position 0 tests just the beginning.
    for (const std::string& line : blackbox::lines())
        if (line.rfind("qt ", 0) == 0)
            qtLines.push_back(line);
    // Debug and info messages are not written to the blackbox, hence two lines here against four
    // messages in the previous handler.
    ASSERT_EQ(qtLines.size(), 2u);
    EXPECT_EQ(qtLines[0], "qt warning: " + std::string(150, 'w'));
    EXPECT_EQ(qtLines[1], "qt critical: bad");

    ASSERT_EQ(g_previousMessages.size(), 4u);
    EXPECT_EQ(g_previousMessages[0].second, longText);
    EXPECT_EQ(g_previousMessages[2].first, QtDebugMsg);
    EXPECT_EQ(g_previousMessages[3].second, QStringLiteral("also quiet"));
}

TEST(Heartbeat, normalRunsStoreTheClockAndDeveloperRunsDoNot)
{
    app::heartbeatTick(); // no record yet: nothing to store, no failure
    installCrashHandling();
    blackbox::Record* record = blackbox::record();
    ASSERT_NE(record, nullptr);
    // The developer tick must leave the record's 0 untouched.
    app::devHeartbeatTick();
    EXPECT_EQ(record->heartbeatMs, 0);
    // The clock is read before and after the tick, so the stored time can be checked without
    // knowing it exactly.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    app::heartbeatTick();
    EXPECT_GE(record->heartbeatMs, before);
    EXPECT_LE(record->heartbeatMs, QDateTime::currentMSecsSinceEpoch());
}

TEST(CrashHandling, crashlogZeroLeavesTheBlackboxClosed)
{
    // Must come before installCrashHandling, or the blackbox would already be open.
    qputenv("MORVELLAN_CRASHLOG", "0");
    installCrashHandling();
    EXPECT_EQ(blackbox::record(), nullptr);
    // Without a record a note is dropped, and it must not fail.
    blackbox::note("nothing %d", 1);
    EXPECT_TRUE(blackbox::lines().empty());
}

TEST(SessionEnd, marksARegularEnd)
{
    installCrashHandling();
    EXPECT_FALSE(app::quitMarked().load());
    app::sessionEndHook();
    EXPECT_TRUE(app::quitMarked().load());
    EXPECT_EQ(blackbox::record()->state, blackbox::SessionEnded);
    EXPECT_EQ(blackbox::lines().back(), "the system is ending the session (log off or shut down)");

    // A crash already recorded must not be overwritten by a regular end.
    blackbox::record()->state = blackbox::SessionCrashed;
    app::sessionEndHook();
    EXPECT_EQ(blackbox::record()->state, blackbox::SessionCrashed);
}

TEST(SessionEnd, theExitHookTellsAnExitByOtherCode)
{
    installCrashHandling();
    std::atomic<bool> quit { false };
    crash::setQuitFlag(&quit);
    // Called directly, so the process lives on and both outcomes can be seen. While the flag is
    // false the state stays at running, and only a marked quit turns it into a regular end.
    exitHook();
    EXPECT_EQ(blackbox::lines().back(), "the process ended without Morvellan quitting (exit() called by other code)");
    EXPECT_EQ(blackbox::record()->state, blackbox::SessionRunning);
    quit = true;
    exitHook();
    EXPECT_EQ(blackbox::record()->state, blackbox::SessionEnded);
    // The flag is a local variable, so its address is withdrawn before it goes out of scope; a
    // later exit hook would otherwise read a dead object.
    crash::setQuitFlag(nullptr);
}

TEST(FatalException, leavingTheEventLoopIsReportedAndAborts)
{
    // This style starts the test program afresh for each death check instead of just forking,
    // which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::runtime_error boom("boom");
    // The call runs in a child process whose stderr is matched. A null pointer means an exception
    // of unknown type and gives a text of its own.
    EXPECT_DEATH(app::fatalEventLoopException(&boom), "Fatal: uncaught exception left the event loop: boom\n");
    EXPECT_DEATH(app::fatalEventLoopException(nullptr), "Fatal: unknown uncaught exception left the event loop\n");
}

TEST(TooltipGate, swallowsTooltipsOnlyWhileTheyAreSwitchedOff)
{
    MorvellanApplication application(g_argc, g_argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
    QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
    QSettings().setValue(settingskey::showTooltips, false);
    // A filter on the application object sees events before their receivers do, so a swallowed
    // tool tip never reaches the target's event method.
    application.installEventFilter(new uiprefs::TooltipGate(&application));

    ToolTipTarget target;
    QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(&target, &tip);
    // An event of another type has to pass, which shows that the gate does not hold back
    // everything.
    QEvent other(kFine);
    QCoreApplication::sendEvent(&target, &other);
    EXPECT_EQ(target.toolTips, 0);
    EXPECT_EQ(target.others, 1);
}

#include "ApplicationObjectTest.moc"
