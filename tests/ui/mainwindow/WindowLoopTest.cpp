// The loop action switches the timeline's loop, which the engine follows.
#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

// The loop starts switched off, so wanting true and then false takes two real changes from the
// same action. The count of 2 shows that each change was announced exactly once.
TEST(WindowLoop, TheToggleLoopActionSwitchesTheTimelinesLoopBothWays)
{
    MainWindow window;
    TimelineView* view = window.timeline.data();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->loopEnabled());
    QSignalSpy changed(view, &TimelineView::loopRegionChanged);
    for (const bool want : { true, false }) {
        EXPECT_TRUE(Actions::trigger(QStringLiteral("transport.toggleLoop")));
        EXPECT_EQ(view->loopEnabled(), want);
    }
    EXPECT_EQ(changed.count(), 2);
}
