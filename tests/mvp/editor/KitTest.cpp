#include "mvp/kit/EditorKit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <gtest/gtest.h>

using mvpui::detail::chooseFrameInterval;

TEST(EditorKit, FrameIntervalFromPulseOrScreen)
{
    struct Case {
        int pulseMs;
        double rate;
        int want;
    };
    const Case cases[] = {
        { 2, 60, 4 }, { 50, 60, 33 }, { 16, 144, 16 }, // host pulse, clamped to 4..33
        { 0, 144, 8 }, { 0, 30, 20 }, { 0, 0, 17 }, { 0, 1, 17 }, { 0, 60, 17 }, { 0, 75, 13 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseFrameInterval(c.pulseMs, c.rate), c.want) << c.pulseMs << " ms, " << c.rate << " Hz";
}

TEST(EditorKit, LinkingTwiceMakesOneGateAndFollowsThePulse)
{
    QTimer pulse;
    qApp->setProperty("mvpHostFramePulse", QVariant::fromValue<QObject*>(&pulse));
    qApp->setProperty("mvpHostFramePulseMs", 2);
    QWidget editor;
    QTimer timer(&editor);
    timer.setInterval(16);
    QSignalSpy ticks(&timer, &QTimer::timeout);

    mvpui::linkRepaintToHostPulse(&timer, &editor);
    mvpui::linkRepaintToHostPulse(&timer, &editor);
    EXPECT_EQ(timer.findChildren<mvpui::detail::PulseGate*>().size(), 1);
    EXPECT_TRUE(timer.property("mvpPulseLinked").toBool());
    EXPECT_EQ(timer.property("mvpFrameMs").toInt(), 4);
    EXPECT_EQ(timer.interval(), 4);
    EXPECT_TRUE(timer.isActive());

    // One pulse: exactly one tick, delivered at once.
    QMetaObject::invokeMethod(&pulse, "timeout", Qt::DirectConnection);
    EXPECT_EQ(ticks.count(), 1);

    // The timer's own tick right after a pulse is dropped by the gate.
    QTimerEvent own(timer.timerId());
    QCoreApplication::sendEvent(&timer, &own);
    EXPECT_EQ(ticks.count(), 1);

    // Without a recent pulse the timer's own ticks run again.
    auto* gate = timer.findChild<mvpui::detail::PulseGate*>();
    gate->sincePulse.invalidate();
    QCoreApplication::sendEvent(&timer, &own);
    EXPECT_EQ(ticks.count(), 2);

    qApp->setProperty("mvpHostFramePulse", QVariant());
    qApp->setProperty("mvpHostFramePulseMs", QVariant());
    EXPECT_EQ(mvpui::readHostFramePulse(), nullptr);
    QObject notATimer;
    qApp->setProperty("mvpHostFramePulse", QVariant::fromValue<QObject*>(&notATimer));
    EXPECT_EQ(mvpui::readHostFramePulse(), nullptr);
    qApp->setProperty("mvpHostFramePulse", QVariant());
}

TEST(EditorKit, ZoomAndAnimationSwitch)
{
    QWidget window;
    QWidget* inner = new QWidget(&window);
    QWidget* editor = new QWidget(inner);
    EXPECT_DOUBLE_EQ(mvpui::readEditorZoom(editor), editor->devicePixelRatioF());
    window.setProperty("mvpEditorZoom", 1.5);
    EXPECT_DOUBLE_EQ(mvpui::readEditorZoom(editor), 1.5 * editor->devicePixelRatioF());
    inner->setProperty("mvpEditorZoom", 0.0); // the nearest one counts; 0 means 1
    EXPECT_DOUBLE_EQ(mvpui::readEditorZoom(editor), editor->devicePixelRatioF());
    EXPECT_DOUBLE_EQ(mvpui::readEditorZoom(nullptr), 1.0);

    EXPECT_TRUE(mvpui::readAnimateInterface());
    qApp->setProperty("mvpAnimateInterface", false);
    EXPECT_FALSE(mvpui::readAnimateInterface());
    qApp->setProperty("mvpAnimateInterface", QVariant());
}

TEST(EditorKit, SearchFieldLetsSpaceThroughWhenEmptyAndEscapeClears)
{
    QLineEdit edit;
    mvpui::SpaceToHostWhenEmpty filter;
    edit.installEventFilter(&filter);

    auto press = [&](int key, Qt::KeyboardModifiers mods, bool& accepted) {
        QKeyEvent e(QEvent::KeyPress, key, mods, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        const bool filtered = filter.eventFilter(&edit, &e);
        accepted = e.isAccepted();
        return filtered;
    };
    bool accepted = true;
    EXPECT_TRUE(press(Qt::Key_Space, Qt::NoModifier, accepted));
    EXPECT_FALSE(accepted); // travels on to the host's window
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(filter.eventFilter(&edit, &override));

    EXPECT_FALSE(press(Qt::Key_Space, Qt::ShiftModifier, accepted));
    edit.setText(QStringLiteral("bass"));
    EXPECT_FALSE(press(Qt::Key_Space, Qt::NoModifier, accepted));

    edit.show();
    edit.setFocus();
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier, accepted));
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(edit.hasFocus());
}
