// The floating step sequencer under a real window system: the toggle hides
// the window while it is the active one and brings it back to the front.
#include "ui/stepseq/StepSequencerDock.h"

#include "ui/theme/UiPrefs.h"

#include "tests/ui/stepseq/StepSeqTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using stepseqtest::waitFor;

TEST(StepDockX11, TheToggleHidesTheActiveFloatingWindowAndRaisesItAgain)
{
    uiprefs::current().animatePanels = false;
    QWidget top;
    auto* column = new QVBoxLayout(&top);
    column->addWidget(new QWidget(&top), 1);
    auto* dock = new StepSequencerDock(&top);
    column->addWidget(dock);
    top.resize(1200, 800);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top, 10000));
    dock->setFloating(true);
    ASSERT_TRUE(dock->floatWindow);
    QWidget* floating = dock->floatWindow;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating, 10000));
    floating->activateWindow();
    ASSERT_TRUE(waitFor([&] { return floating->isActiveWindow(); }, 10000));
    dock->toggleDocked();
    EXPECT_FALSE(floating->isVisible()) << "an active floating window hides";
    EXPECT_TRUE(dock->isFloating()) << "and stays floating";
    dock->toggleDocked();
    EXPECT_TRUE(floating->isVisible()) << "a hidden floating window comes back";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating, 10000));
    dock->showDocked(); // floating: only brings the window to the front
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->height(), 0);
}
