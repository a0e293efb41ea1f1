// The places a panel is shown: the dock (chips, placeholder, pop out and back,
// the slide with animation off), pages, extension windows with their saved
// geometry, and browser sections with their title rule.
#include "extensions/panels/PanelPlacements.h"

#include "PanelFixture.h"

#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

using namespace ScriptPanelView;
using namespace paneltest;

// The window's central column with the dock between two other rows.
struct Column
{
    // Declared first because the members below take it as their parent while they are being
    // constructed. It also owns them, so they are deleted together with the window.
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    QWidget* above = new QWidget(&window);
    ScriptPanelDock* dock = new ScriptPanelDock(&window);
    QWidget* below = new QWidget(&window);

    explicit Column(int width)
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        above->setFixedHeight(180); // the dock gets the 240 between the two rows
        below->setFixedHeight(180);
        layout->addWidget(above, 1);
        layout->addWidget(dock);
        layout->addWidget(below, 1);
        // These three tell the dock where to return after being popped out. The index must match
        // the order of the addWidget calls above, where the dock comes second and so has index 1.
        dock->homeParent = &window;
        dock->homeLayout = layout;
        dock->homeIndex = 1;
        window.resize(width, 600);
        window.show();
    }
};

// Turns the dock's animation off for these tests, so that heights and visibility can be checked
// straight after a call.
struct PanelHostsTest : PanelFixture
{
    // Read when the fixture is constructed, before SetUp changes the preference, so that TearDown
    // can put the earlier value back.
    bool animate = uiprefs::current().animatePanels;
    void SetUp() override
    {
        PanelFixture::SetUp();
        uiprefs::current().animatePanels = false;
        // Geometry left by an earlier test would otherwise decide where the window tests open
        // their windows.
        QSettings().remove(QStringLiteral("extensions/windowGeometry"));
    }
    void TearDown() override
    {
        uiprefs::current().animatePanels = animate;
        PanelFixture::TearDown();
    }
    // Runs the window's change listeners a few times (sync, then the hosts' ticks).
    void listen(int passes = 3)
    {
        // The passes follow each other without a pause. Setting lastFrameMs to zero keeps a panel
        // from looking as if it had only just been drawn.
        for (int i = 0; i < passes; ++i) {
            for (const auto& p : registry.panels)
                p->lastFrameMs = 0;
            notifyChangeListeners();
            QApplication::processEvents();
        }
    }
    // Does by hand what the dock would do over several frames, without waiting for real time. The
    // panel is looked up again on each turn because rebuildChips can bind the widget to another
    // one, or to none.
    void tickDock(ScriptPanelDock& dock, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            if (auto* p = registry.find(dock.widget->panelId))
                p->lastFrameMs = 0;
            dock.widget->tick();
            dock.rebuildChips(false);
        }
        QApplication::processEvents();
    }
};

// open() works without a panel and shows the placeholder, but toggle() does not. The first toggle
// closes the open dock; the second finds it closed with nothing to show and leaves it so.
TEST_F(PanelHostsTest, ADockWithoutPanelsShowsThePlaceholder)
{
    Column column(800);
    column.dock->naturalHeight = 240;
    column.dock->opened = false;
    column.dock->open();
    EXPECT_TRUE(column.dock->chips.isEmpty());
    EXPECT_TRUE(column.dock->widget->panelId.isEmpty());
    QApplication::processEvents();
    shoot(*column.dock, "panel-dock-empty.png");
    // The toggle does not open a closed dock while no panel exists.
    column.dock->toggle();
    EXPECT_FALSE(column.dock->opened);
    EXPECT_FALSE(column.dock->isVisible());
    column.dock->toggle();
    EXPECT_FALSE(column.dock->opened);
}

// Goes through the life of a docked pair: open, draw, lose the selected panel, lose the last one,
// close. The second extension gives no placement and still gets a chip, so the dock is the
// default. The child run of the next test repeats this one at double scale.
TEST_F(PanelHostsTest, TheDockShowsTheMeterAndFollowsItsPanels)
{
    loadMeter();
    load("com.test.second", "morvellan.panels.create('other', { title = 'Other' })");
    Column column(800);
    column.dock->naturalHeight = 240;
    column.dock->toggle();
    EXPECT_TRUE(column.dock->opened);
    EXPECT_EQ(column.dock->height(), 240); // animation off: at once
    EXPECT_TRUE(column.dock->ticker.isActive());
    ASSERT_EQ(column.dock->chips.size(), 2);
    EXPECT_EQ(column.dock->chips[0]->text(), "Meter");
    EXPECT_EQ(column.dock->widget->panelId, "com.test.meter.meter");
    tickDock(*column.dock, 4);
    column.dock->repaint();
    // The child run uses another file name, which keeps it from overwriting the normal picture and
    // tells its parent where to look.
    shoot(*column.dock, qEnvironmentVariableIsSet("PANELS_RATIO_TWO") ? "panel-dock@2x.png" : "panel-dock.png");
    const QImage shot = column.dock->grab().toImage();
    // A grabbed picture is measured in device pixels, so 800 x 240 becomes 1600 x 480 at ratio 2.
    EXPECT_EQ(shot.size(), QSize(800, 240) * column.dock->devicePixelRatioF());

    // Destroying the selected panel moves to the next dock panel; destroying the last unbinds.
    scripttest::failure(host, "com.test.meter", "morvellan.panels.destroy('meter')");
    tickDock(*column.dock, 1);
    EXPECT_EQ(column.dock->widget->panelId, "com.test.second.other");
    EXPECT_EQ(column.dock->chips.size(), 1);
    scripttest::failure(host, "com.test.second", "morvellan.panels.destroy('other')");
    tickDock(*column.dock, 1);
    EXPECT_TRUE(column.dock->widget->panelId.isEmpty());

    // Closing with animation off hides at once.
    column.dock->toggle();
    EXPECT_FALSE(column.dock->opened);
    EXPECT_FALSE(column.dock->isVisible());
    // Closing must not lose the height that the next opening goes back to.
    EXPECT_EQ(column.dock->naturalHeight, 240);
}

// Qt reads the scale factor when the application starts, so a second ratio needs a process of its
// own. The child runs the previous test only and leaves its picture in the artefacts folder, where
// the parent checks the size. PANELS_RATIO_TWO marks the child and keeps it from starting another.
TEST_F(PanelHostsTest, TheDockAtRatioTwo)
{
    if (qEnvironmentVariableIsSet("PANELS_RATIO_TWO"))
        GTEST_SKIP() << "the child run itself";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PANELS_RATIO_TWO", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                { "--gtest_filter=PanelHostsTest.TheDockShowsTheMeterAndFollowsItsPanels" });
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    const QImage shot(artefacts() + "/panel-dock@2x.png");
    EXPECT_EQ(shot.size(), QSize(1600, 480));
}

TEST_F(PanelHostsTest, PoppingOutAndBackKeepsThePlaceInTheColumn)
{
    loadMeter();
    Column column(300);
    column.dock->open();
    // The test sets no height, so 260 is the dock's own value.
    EXPECT_EQ(column.dock->naturalHeight, 260);
    column.dock->popButton->click();
    ASSERT_TRUE(column.dock->poppedOut);
    ASSERT_TRUE(column.dock->popWindow);
    EXPECT_EQ(column.dock->popWindow->windowTitle(), "Extension Panels");
    // The window has a size of its own and does not take over the 300-pixel width of the column.
    EXPECT_EQ(column.dock->popWindow->size(), QSize(420, 320));
    EXPECT_EQ(column.dock->popButton->text(), "Dock");
    tickDock(*column.dock, 3);
    shoot(*column.dock->popWindow, "panel-dock-popout.png");

    column.dock->toggle(); // docks it back first
    EXPECT_FALSE(column.dock->poppedOut);
    EXPECT_EQ(column.dock->popButton->text(), "Pop out");
    // Back between the two rows; a dock added at the end would have index 2.
    EXPECT_EQ(column.layout->indexOf(column.dock), 1);
    EXPECT_EQ(column.dock->parentWidget(), &column.window);
    EXPECT_TRUE(column.dock->isVisible()); // it was open before

    // Popped out while closed: docking back hides it again.
    column.dock->toggle();
    EXPECT_FALSE(column.dock->opened);
    column.dock->setPoppedOut(true);
    column.dock->setPoppedOut(false);
    EXPECT_FALSE(column.dock->isVisible());
    // A dock that is hidden again must not go on ticking.
    EXPECT_FALSE(column.dock->ticker.isActive());
    EXPECT_EQ(column.layout->indexOf(column.dock), 1);
}

// Uses a separate dock for each setting, because the preference is changed between the two
// constructions. Off means a duration of zero, while morvellanNaturalMs holds the 160 ms of the
// full slide.
TEST_F(PanelHostsTest, WithAnimationOnTheDockSlidesIn160Ms)
{
    uiprefs::current().animatePanels = true;
    ScriptPanelDock dock;
    EXPECT_EQ(dock.heightAnimation->duration(), 160);
    EXPECT_EQ(dock.heightAnimation->property("morvellanNaturalMs").toInt(), 160);
    uiprefs::current().animatePanels = false;
    ScriptPanelDock still;
    EXPECT_EQ(still.heightAnimation->duration(), 0);
}

// PagePanels does not touch the stack itself: the test plays the window's part and inserts the
// host in the added callback. The log of calls then shows the order of events.
TEST_F(PanelHostsTest, APagePanelGetsAHostInTheCentre)
{
    loadMeter("page");
    QStackedWidget centre;
    centre.resize(1280, 800);
    centre.show();
    PagePanels pages(&centre);
    QStringList calls;
    pages.added = [&](const PagePanels::Page& page) {
        calls << "added " + page.id;
        centre.addWidget(page.host);
        centre.setCurrentWidget(page.host);
    };
    pages.changed = [&](const PagePanels::Page& page) { calls << "changed " + page.title; };
    pages.removed = [&](const PagePanels::Page& page) { calls << "removed " + page.id; };
    // The first pass finds the page, the later ones let its host draw, which is why more than one
    // frame is expected.
    listen(4);
    ASSERT_EQ(pages.pages.size(), 1);
    ASSERT_TRUE(pages.find("com.test.meter.meter"));
    centre.repaint();
    shoot(centre, "panel-page.png");
    EXPECT_GT(registry.find("com.test.meter.meter")->frames, 1u);

    // Creating an existing id again must arrive as a change, not as a removal followed by an
    // addition.
    scripttest::failure(host, "com.test.meter", "morvellan.panels.create('meter', { title = 'Renamed', placement = 'page' })");
    listen(1);
    scripttest::failure(host, "com.test.meter", "morvellan.panels.destroy('meter')");
    listen(1);
    // Comparing the complete list also shows that the repeated passes did not report the page
    // twice.
    EXPECT_EQ(calls, QStringList({ "added com.test.meter.meter", "changed Renamed", "removed com.test.meter.meter" }));
    EXPECT_TRUE(pages.pages.isEmpty());
}

// Follows one window from the sync that creates it hidden, through opening and moving, to its
// removal with the panel.
TEST_F(PanelHostsTest, AWindowPanelOpensCentredAndKeepsItsGeometry)
{
    loadMeter("window");
    QWidget main;
    main.setGeometry(100, 60, 600, 480);
    main.show();
    WindowPanels windows(&main);
    QStringList calls;
    windows.added = [&](const WindowPanels::Window& w) { calls << "added " + w.id; };
    windows.removed = [&](const WindowPanels::Window& w) { calls << "removed " + w.id; };
    windows.sync();
    ASSERT_EQ(windows.windows.size(), 1);
    ExtensionWindow* window = windows.windows[0].window;
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QSettings().value(windowGeometryKey("com.test.meter.meter")).isNull()); // nothing before opening

    ASSERT_TRUE(windows.open("com.test.meter.meter"));
    EXPECT_EQ(window->size(), QSize(480, 386));
    // Halving odd sizes can shift the centre by a pixel in each direction, hence the tolerance of
    // 2.
    EXPECT_LE((window->geometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
    listen(3);
    window->repaint();
    shoot(*window, "panel-window.png");
    window->move(window->x() + 10, window->y());
    // The move is stored at once, without closing the window.
    EXPECT_EQ(QSettings().value(windowGeometryKey("com.test.meter.meter")).toRect(), window->geometry());

    // Destroying the panel withdraws its window.
    QPointer<ExtensionWindow> guard(window);
    scripttest::failure(host, "com.test.meter", "morvellan.panels.destroy('meter')");
    windows.sync();
    // An object given to deleteLater is not freed until its deferred delete event is handled.
    // Sending those events here lets the QPointer show whether the window is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(calls, QStringList({ "added com.test.meter.meter", "removed com.test.meter.meter" }));
    EXPECT_FALSE(windows.open("com.test.meter.meter"));
}

// The saved rectangle is dropped as a whole: the window gets the default 480 x 386 and not the
// saved 300 x 200.
TEST_F(PanelHostsTest, ASavedRectangleOffTheScreenIsReplaced)
{
    loadMeter("window");
    QSettings().setValue(windowGeometryKey("com.test.meter.meter"), QRect(5000, 4000, 300, 200));
    QWidget main;
    main.setGeometry(0, 0, 800, 600);
    main.show();
    WindowPanels windows(&main);
    ASSERT_TRUE(windows.open("com.test.meter.meter"));
    const QRect area = main.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(windows.windows[0].window->geometry())) << area.width() << "x" << area.height();
    EXPECT_EQ(windows.windows[0].window->size(), QSize(480, 386));
}

// Checks the placement rule alone, on a fixed area, so the result does not depend on the real
// screen. The last two arguments, 160 and 146, are the minimum size, and a preferred size of 0
// stands for none. The preferred height excludes 26 pixels that the window adds: 200 becomes 226.
// QRect's right edge is x + width - 1, so the moved-in case gives 1279 - 400 = 879 and 799 - 300 =
// 499.
TEST_F(PanelHostsTest, PlacingAWindowOnAGivenArea)
{
    const QRect area(0, 0, 1280, 800);
    const QPoint centre = area.center();
    const struct
    {
        QRect saved;
        int prefW, prefH;
        QRect expected;
    } cases[] = {
        { QRect(), 0, 0, QRect(400, 207, 480, 386) },                      // default, centred
        { QRect(3000, 3000, 400, 300), 0, 0, QRect(400, 207, 480, 386) },  // off the area
        { QRect(100, 120, 500, 300), 0, 0, QRect(100, 120, 500, 300) },    // kept
        { QRect(-50, -50, 2000, 1000), 0, 0, QRect(0, 0, 1280, 800) },     // shrunk and moved in
        { QRect(1200, 700, 400, 300), 0, 0, QRect(879, 499, 400, 300) },   // moved in
        { QRect(), 300, 200, QRect(490, 287, 300, 226) },                  // preferred size
        { QRect(), 100, 10, QRect(560, 327, 160, 146) },                   // raised to the minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionWindow::placement(c.saved, area, centre, c.prefW, c.prefH, 160, 146), c.expected)
            << c.saved.x() << "," << c.saved.y() << " " << c.prefW;
}

// A section takes the panel's title if it is free, then the title with the extension in brackets,
// and is refused if both are taken. Here com.a gets 'Tools', com.b gets 'Tools (com.b)', and the
// third panel 'more' has no name left, so it only causes a warning.
TEST_F(PanelHostsTest, SidebarSectionsTakeTheirTitleOrAddTheirExtension)
{
    load("com.a", "morvellan.panels.create('tools', { title = 'Tools', placement = 'sidebar' })");
    loadMeter("sidebar", "com.b");
    scripttest::failure(host, "com.b", "morvellan.panels.create('tools', { title = 'Tools', placement = 'sidebar' })\n"
                                       "morvellan.panels.create('more', { title = 'Tools', placement = 'sidebar' })");
    QWidget browser;
    browser.resize(320, 800);
    auto* layout = new QVBoxLayout(&browser);
    layout->setContentsMargins(0, 0, 0, 0);
    browser.show();
    // Declared before `sidebar`, which holds a pointer to it, and so destroyed after it.
    browsersections::Registry sections;
    SidebarPanelSections sidebar(&sections, &browser);
    sidebar.sync();
    QStringList titles;
    for (const browsersections::Section& s : sections.sorted())
        titles << s.id + " " + s.title + " " + QString::number(s.order);
    EXPECT_EQ(titles, QStringList({ "ext:com.a.tools Tools 1000", "ext:com.b.meter Meter 1001",
                                    "ext:com.b.tools Tools (com.b) 1002" }));
    EXPECT_TRUE(lines(1).contains("panel 'more' could not be added to the Browser: its title is already taken"));

    // The meter's section shows its host; a rename gives a new section with a new order.
    browsersections::Section* meter = sections.find("Meter");
    ASSERT_TRUE(meter);
    // Opening the section builds its widget, which the test must place in a layout and show, as
    // the browser would.
    QWidget* level = meter->open().widget;
    ASSERT_TRUE(level);
    layout->addWidget(level);
    level->show();
    listen(3);
    browser.repaint();
    shoot(browser, "panel-sidebar.png");

    scripttest::failure(host, "com.b", "morvellan.panels.setTitle('meter', 'Levels')");
    sidebar.sync();
    ASSERT_TRUE(sections.find("Levels"));
    EXPECT_FALSE(sections.find("Meter"));
    // Orders 1000 to 1002 are already used. The renamed section has to get a later one, not its
    // old 1001.
    EXPECT_GE(sections.find("Levels")->order, 1003);
}

} // namespace
