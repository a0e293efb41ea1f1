// The window's workflow hooks: the Patterns tab under the linear and simple
// workflows and the listener that re-applies a changed workflow.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/mainwindow/layout/LeftSidebar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QTabWidget>

namespace {

TEST(WorkflowHooks, TheLinearWorkflowsHideThePatternsTabAndPlayTheSong)
{
    MainWindow window;
    int flow = 0;
    window.activeWorkflow = [&] { return flow; };
    ASSERT_TRUE(window.leftSidebar && window.leftSidebar->tabs);
    QTabWidget* tabs = window.leftSidebar->tabs;
    int patterns = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(window.leftSidebar->patternList) || tabs->widget(i) == window.leftSidebar->patternList)
            patterns = i;
    ASSERT_GE(patterns, 0);
    EXPECT_TRUE(tabs->isTabVisible(patterns));
    tabs->setCurrentIndex(patterns);
    window.setTransportMode(QStringLiteral("pattern"));

    // The window's listener is the newest one.
    const std::function<void()> listener = workflow::listeners().back();
    flow = 1;
    listener();
    EXPECT_FALSE(tabs->isTabVisible(patterns));
    EXPECT_NE(tabs->currentIndex(), patterns);
    EXPECT_EQ(window.transportMode, QStringLiteral("song"));

    // Made current from code, the tab hides again once the event loop turns.
    tabs->setCurrentIndex(patterns);
    QCoreApplication::processEvents();
    EXPECT_NE(tabs->currentIndex(), patterns);
    EXPECT_FALSE(tabs->isTabVisible(patterns));

    // Back to the default workflow: shown again, not made current.
    flow = 0;
    listener();
    EXPECT_TRUE(tabs->isTabVisible(patterns));
    EXPECT_NE(tabs->currentIndex(), patterns);
}

} // namespace
