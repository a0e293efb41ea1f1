// The tool window dragged by real pointer events on an X server: the title
// bar moves it, the content area does not.
#include "ui/mainwindow/layout/ShellWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && !done(); ++i)
        QTest::qWait(25);
    return done();
}

// Through the window's own event queue, as the X server delivers them; the
// pointer moves on the screen, so each local position is taken against
// where the window is at that moment.
void drag(QWidget* on, QPoint from, QPoint by)
{
    QWidget* top = on->window();
    QWindow* window = top->windowHandle();
    const QPoint global = on->mapToGlobal(from);
    auto local = [&](QPoint step) { return global + step - top->geometry().topLeft(); };
    QTest::mousePress(window, Qt::LeftButton, {}, local({}));
    QTest::mouseMove(window, local(by / 2));
    QTest::qWait(50);
    QTest::mouseMove(window, local(by));
    QTest::qWait(50);
    QTest::mouseRelease(window, Qt::LeftButton, {}, local(by));
}

} // namespace

TEST(ToolWindowX11, TheTitleBarMovesTheWindowAndTheContentDoesNot)
{
    DawToolWindow w(QStringLiteral("History"));
    w.content->layout()->addWidget(new QLabel(QStringLiteral("Steps"), w.content));
    w.setResizable(true);
    w.resize(320, 220);
    w.move(200, 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(waitFor([&] { return w.pos() == QPoint(200, 200); }));

    drag(w.content, QPoint(100, 80), QPoint(60, 40));
    QTest::qWait(100);
    EXPECT_EQ(w.pos(), QPoint(200, 200));
    EXPECT_FALSE(w.dragging);

    drag(w.titleBar, QPoint(60, 12), QPoint(60, 40));
    EXPECT_TRUE(waitFor([&] { return w.pos() == QPoint(260, 240); })) << w.pos().x() << "," << w.pos().y();
    EXPECT_FALSE(w.dragging);
}
