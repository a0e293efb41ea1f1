// The themed tool window: its parts, the corner grip, dragging by the title
// bar only, and both control styles rendered.
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "VersionsViewTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Builds a DawToolWindow in each test and checks its parts, its corner grip, how mouse events move
// it and how its style sheet is expanded. The drag test sends events straight to the window, so no
// real pointer is needed. setControlsStyle writes into the look of the current palette, which
// outlives a single test; the style test therefore sets it before building a window and puts it
// back to 0 at the end.
void setControlsStyle(int choice)
{
    // Keys are C strings, so strcmp compares their text; comparing with == would compare
    // addresses.
    for (const LookOption& option : lookOptionTable())
        if (std::strcmp(option.key, "controls.style") == 0)
            option.set(currentPalette().look, choice);
}

} // namespace

TEST(ToolWindow, IsBuiltHiddenWithTitleBarAndContent)
{
    DawToolWindow w(QStringLiteral("History"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.objectName(), QStringLiteral("DawToolWindow"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("History"));
    EXPECT_TRUE(w.windowFlags() & Qt::Tool);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    // Stops the test here if a part is missing, since all three pointers are followed below.
    ASSERT_TRUE(w.titleBar && w.titleLabel && w.content);
    EXPECT_EQ(w.titleBar->objectName(), QStringLiteral("DawToolTitleBar"));
    EXPECT_EQ(w.titleBar->height(), 26);
    EXPECT_EQ(w.titleBar->minimumHeight(), 26);
    EXPECT_EQ(w.titleBar->maximumHeight(), 26);
    EXPECT_EQ(w.titleLabel->text(), QStringLiteral("History"));
    EXPECT_EQ(w.content->objectName(), QStringLiteral("DawToolContent"));
    auto* body = qobject_cast<QVBoxLayout*>(w.content->layout());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->contentsMargins(), QMargins());
    EXPECT_EQ(body->spacing(), 0);
    EXPECT_EQ(w.sizeGrip, nullptr);

    auto* close = w.titleBar->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->size(), QSize(22, 20));
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    w.show();
    // Shown first, because a window that was still hidden would pass the last check even if the
    // click did nothing.
    ASSERT_TRUE(w.isVisible());
    close->click();
    EXPECT_FALSE(w.isVisible());
}

TEST(ToolWindow, TheGripIsMadeOnceAndSitsTwoPixelsFromTheCorner)
{
    DawToolWindow w(QStringLiteral("Changes"));
    w.setResizable(false);
    EXPECT_EQ(w.sizeGrip, nullptr);
    EXPECT_FALSE(w.resizable);
    w.setResizable(true);
    QSizeGrip* grip = w.sizeGrip;
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->size(), QSize(14, 14));
    w.resize(400, 300);
    w.show();
    // Lets pending layout and resize events run before the grip's place is read. At 400 x 300 it
    // belongs at (384, 284): the size less 14 for the grip and 2 for the gap.
    QApplication::processEvents();
    EXPECT_EQ(grip->geometry(), QRect(400 - 14 - 2, 300 - 14 - 2, 14, 14));
    EXPECT_TRUE(grip->isVisible());
    w.resize(500, 320);
    QApplication::processEvents();
    EXPECT_EQ(grip->pos(), QPoint(500 - 16, 320 - 16));
    // Turning resizing off hides the grip but keeps the object, so turning it on again must show
    // the same pointer and add no second child.
    w.setResizable(false);
    EXPECT_EQ(w.sizeGrip, grip);
    EXPECT_FALSE(grip->isVisible());
    w.setResizable(true);
    EXPECT_EQ(w.sizeGrip, grip);
    EXPECT_EQ(w.findChildren<QSizeGrip*>().size(), 1);
}

TEST(ToolWindow, OnlyTheTitleBarDrags)
{
    DawToolWindow w(QStringLiteral("Drag"));
    w.resize(300, 200);
    w.move(100, 100);
    w.show();
    QApplication::processEvents();
    const QPoint before = w.pos();
    // The event goes to w itself and not to the child under the point, so w has to decide by
    // position. The global point is worked out from where the window stands at the time of
    // sending.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    };
    const struct {
        QPoint press;
        bool drags;
    } cases[] = { { QPoint(40, 10), true }, { QPoint(40, 25), true }, { QPoint(40, 26), false }, { QPoint(150, 150), false } };
    // The title bar is 26 px high, so y = 25 is its last row and y = 26 already belongs to the
    // content. Each case starts from the same place, as a drag before it has moved the window by
    // (20, 30).
    for (const auto& c : cases) {
        w.move(before);
        send(QEvent::MouseButtonPress, c.press, Qt::LeftButton);
        EXPECT_EQ(w.dragging, c.drags) << c.press.y();
        send(QEvent::MouseMove, c.press + QPoint(20, 30), Qt::LeftButton);
        EXPECT_EQ(w.pos(), c.drags ? before + QPoint(20, 30) : before) << c.press.y();
        send(QEvent::MouseButtonRelease, c.press + QPoint(20, 30), Qt::NoButton);
        EXPECT_FALSE(w.dragging);
    }
}

TEST(ToolWindow, FollowsTheControlStyle)
{
    for (const int kit : { 1, 0 }) {
        setControlsStyle(kit);
        DawToolWindow w(QStringLiteral("Captured MIDI"));
        w.setResizable(true);
        auto* text = new QLabel(QStringLiteral("Four bars of notes were played while nothing was recording."), w.content);
        text->setWordWrap(true);
        text->setMargin(14);
        text->setStyleSheet(QStringLiteral("color: #c8d0d4;"));
        w.content->layout()->addWidget(text);
        w.resize(360, 160);
        // The property keeps the template with its markup, while styleSheet() holds the text
        // expanded from it.
        const QString sheet = w.property("morvellanThemeTemplate").toString();
        EXPECT_TRUE(sheet.contains(QLatin1String("panel.frame"))) << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(QLatin1String("kind=toolWindow")));
        // Expanded for the style in force: a 1 px frame line, no markup left.
        EXPECT_TRUE(w.styleSheet().startsWith(QLatin1String("#DawToolWindow { background: #")));
        EXPECT_TRUE(w.styleSheet().contains(QLatin1String("border: 1px solid #")));
        EXPECT_FALSE(w.styleSheet().contains(QLatin1String("${")));
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(shot(kit ? "tool-window-kit.png" : "tool-window-plain.png")));
    }
    // Only EXPECT checks stand above, so this reset is reached even when one of them fails.
    setControlsStyle(0);
}
