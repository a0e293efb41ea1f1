// The panel views in a real main window: the dock takes the script dock's
// place in the column and the toggle action slides it, panels.show brings a
// dock panel up, and a page panel reaches the window's page list and action.
#include "extensions/panels/PanelWindowHooks.h"
#include "extensions/panels/ScriptPanelDock.h"

#include "PanelFixture.h"

#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/extensions/ExtensionRuntime.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>

namespace {

using namespace paneltest;

struct PanelWindowTest : PanelFixture
{
    bool animate = uiprefs::current().animatePanels;
    void SetUp() override
    {
        PanelFixture::SetUp();
        uiprefs::current().animatePanels = false;
        extruntime::hooks() = {}; // this window starts no runtime of its own
        ScriptPanelView::installWindowHooks();
    }
    void TearDown() override
    {
        uiprefs::current().animatePanels = animate;
        extpanels::hooks() = {};
        PanelFixture::TearDown();
    }
};

TEST_F(PanelWindowTest, TheDockPagesAndShowReachTheWindow)
{
    MainWindow w;
    auto* dock = dynamic_cast<ScriptPanelView::ScriptPanelDock*>(w.scriptDock);
    ASSERT_TRUE(dock);
    ASSERT_TRUE(dock->homeLayout);
    EXPECT_EQ(dock->homeLayout->indexOf(dock), dock->homeIndex);

    loadMeter();
    load("com.test.page", "morvellan.panels.create('board', { title = 'Board', placement = 'page' })");
    EXPECT_TRUE(Actions::trigger(QStringLiteral("view.extensionPanels")));
    EXPECT_TRUE(dock->opened);
    EXPECT_EQ(dock->widget->panelId, "com.test.meter.meter");
    EXPECT_TRUE(Actions::trigger(QStringLiteral("view.extensionPanels")));
    EXPECT_FALSE(dock->opened);

    EXPECT_EQ(scripttest::eval(host, "com.test.meter", "morvellan.panels.show('meter')"), "true");
    EXPECT_TRUE(dock->opened);

    // A theme change restyles the chips; the active one keeps its active colours.
    const QColor before = currentPalette()[PaletteRole::buttonActiveBg];
    currentPalette()[PaletteRole::buttonActiveBg] = QColor(0x12, 0x34, 0x56);
    w.refreshTheme();
    ASSERT_FALSE(dock->chips.isEmpty());
    EXPECT_TRUE(dock->chips[0]->styleSheet().contains("background:#123456")) << qPrintable(dock->chips[0]->styleSheet());
    currentPalette()[PaletteRole::buttonActiveBg] = before;

    notifyChangeListeners();
    ASSERT_TRUE(w.pagePanels.findPage("com.test.page.board"));
    EXPECT_EQ(w.pagePanels.findPage("com.test.page.board")->title, "Board");
    EXPECT_TRUE(Actions::find(QStringLiteral("page.open.com.test.page.board")));
    // A mixer page learns where the strips are; the master is kept apart.
    scripttest::failure(host, "com.test.page",
                        "morvellan.panels.create('board', { title = 'Board', placement = 'page', mixer = true })");
    notifyChangeListeners();
    EXPECT_TRUE(registry.find("com.test.page.board")->mixer);
    EXPECT_EQ(scripttest::eval(host, "com.test.page",
                               "(function() local l = morvellan.panels.mixerLayout('board')\n"
                               "  for _, s in ipairs(l.strips) do if s.track < 0 then return 'negative' end end\n"
                               "  return l.master ~= nil and type(l.master.w) end)()"),
              "number");
    scripttest::failure(host, "com.test.page", "morvellan.panels.destroy('board')");
    notifyChangeListeners();
    EXPECT_FALSE(w.pagePanels.findPage("com.test.page.board"));
    EXPECT_FALSE(Actions::find(QStringLiteral("page.open.com.test.page.board")));

    // A page made and shown in one call opens at once, before any tick.
    EXPECT_EQ(scripttest::eval(host, "com.test.page",
                               "morvellan.panels.create('now', { title = 'Now', placement = 'page' }) and "
                               "morvellan.panels.show('now')"),
              "true");
    EXPECT_EQ(w.statusText, QStringLiteral("Page: Now"));
}

} // namespace
