// The panel widget: the interval that follows a panel's cost, the cost
// warning, the damaged area a moving rectangle repaints, the static cache,
// placeholders and the failure strip, and input from QTest.
#include "extensions/panels/ScriptPanelWidget.h"

#include "PanelFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

using ScriptPanelView::ScriptPanelWidget;
using namespace paneltest;

// Runs the widget against panels made by real Lua scripts and checks what it draws, how often, and
// what input it passes on. A frame is driven by hand: due() sets the panel's last frame time to
// zero, so the next tick() need not wait for the interval, and tick() reports whether a frame ran.
// The tests then read the widget's lastUpdate and cacheBuilds, the panel record in the registry,
// or a grabbed image. due() needs a panel that exists, as the lookup is used without a check.
struct ScriptPanelWidgetTest : PanelFixture
{
    // Lets the next tick run a frame at once.
    void due(const QString& id) { registry.find(id)->lastFrameMs = 0; }
};

TEST_F(ScriptPanelWidgetTest, TheIntervalFollowsTheSmoothedCost)
{
    const struct
    {
        double script, paint;
        // The interval keeps a panel near 40 ms of work per second, held between 16 and 1000 ms.
        // For example 1.5 + 0.5 = 2 ms gives 2 * 1000 / 40 = 50, while 0.1 ms gives 2.5 and is
        // raised to 16, and 50 ms gives 1250 and is cut to 1000.
        int interval;
    } cases[] = { { 1.5, 0.5, 50 }, { 0.1, 0.0, 16 }, { 0.0, 0.0, 16 }, { 30.0, 20.0, 1000 }, { 4.0, 0.0, 100 } };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptPanelWidget::intervalFor(c.script, c.paint), c.interval) << c.script << " + " << c.paint;
}

TEST_F(ScriptPanelWidgetTest, TheCostWarningIsWrittenOnceUntilTheWidgetIsResized)
{
    load("pkg", "morvellan.panels.create('clock')");
    Scripts::Panels::Panel* p = registry.find("pkg.clock");
    p->scriptMs = 30.0;
    p->paintMs = 30.0;
    EXPECT_FALSE(ScriptPanelWidget::warnCost(*p)); // exactly 60 ms is within

    p->scriptMs = 65.2;
    p->paintMs = 4.8;
    p->intervalMs = 1000;
    // The primitive count in the message comes from the size of this list, so 300 blank commands
    // are enough.
    p->frameList.commands.resize(300);
    EXPECT_TRUE(ScriptPanelWidget::warnCost(*p));
    // The first warning sets costWarned, which holds this one back although the cost is still 70
    // ms.
    EXPECT_FALSE(ScriptPanelWidget::warnCost(*p));
    ASSERT_EQ(lines(1).size(), 1);
    EXPECT_EQ(lines(1)[0], "panel 'clock' costs 70.0 ms per frame (65.2 ms script + 4.8 ms drawing 300 primitives). Its "
                           "redraw rate is already at the 1000 ms floor, so it still spends about 70 ms/s against a 40 "
                           "ms/s budget - emit fewer primitives per frame to bring it down");
    EXPECT_EQ(host.consoleEntries().last().packageId, "pkg");

    ScriptPanelWidget widget;
    widget.setPanelId("pkg.clock");
    widget.resize(200, 100);
    widget.show();
    // This resize happens while the widget is shown, so it brings a resize event, which clears
    // costWarned and lets the warning be written again.
    widget.resize(220, 100);
    QApplication::processEvents();
    EXPECT_FALSE(p->costWarned);
}

TEST_F(ScriptPanelWidgetTest, AMovingRectangleRepaintsOnlyItsOldAndNewPlace)
{
    loadMeter();
    ScriptPanelWidget widget;
    widget.resize(400, 120);
    widget.setPanelId("com.test.meter.meter");
    widget.show();
    QApplication::processEvents();

    ASSERT_TRUE(widget.tick()); // the static layer is due: the whole widget
    // A null rectangle stands for an update of the whole widget.
    EXPECT_TRUE(widget.lastUpdate.isNull());
    due("com.test.meter.meter");
    ASSERT_TRUE(widget.tick());
    // Frame 1 had its rectangle at x 30, frame 2 at x 50, each 10 x 10 at y 60, grown by 2;
    // the frame numbers beside them widen the area upwards.
    const QRect update = widget.lastUpdate;
    EXPECT_EQ(update.left(), 28);
    // QRect::right() is left + width - 1, hence the + 1: 50 + 10 + 2 = 62. The bottom works out
    // the same way as 60 + 10 + 2 = 72.
    EXPECT_EQ(update.right() + 1, 62);
    EXPECT_EQ(update.bottom() + 1, 72);
    // The top depends on the height of the text, so it is held to a range: above the rectangle's
    // own 60 - 2 = 58, yet well below the widget's top edge.
    EXPECT_LT(update.top(), 58);
    EXPECT_GT(update.top(), 30);

    // A clear in the frame layer asks for the whole widget now and at the next frame.
    load("com.test.meter", QByteArray(kMeterScript).replace("PLACEMENT", "'dock'").replace("frame = frame + 1", "frame = frame + 1; if frame == 3 then g.clear(0) end"));
    // Going through the empty id makes the next call a real change of panel, so the widget starts
    // afresh with the reloaded script.
    widget.setPanelId(QString());
    widget.setPanelId("com.test.meter.meter");
    widget.tick();
    // The tick above drew frame 1 and these two draw frames 2 and 3, so the loop ends on the frame
    // that clears. Frame 4 still has to cover what the clear painted, and frame 5 is back to a
    // partial area.
    for (int i = 0; i < 2; ++i) {
        due("com.test.meter.meter");
        widget.tick();
    }
    EXPECT_TRUE(widget.lastUpdate.isNull()) << "the frame with the clear";
    due("com.test.meter.meter");
    widget.tick();
    EXPECT_TRUE(widget.lastUpdate.isNull()) << "the frame after it";
    due("com.test.meter.meter");
    widget.tick();
    EXPECT_FALSE(widget.lastUpdate.isNull());
}

TEST_F(ScriptPanelWidgetTest, TheStaticLayerIsPaintedOncePerGenerationAndRatio)
{
    loadMeter();
    ScriptPanelWidget widget;
    widget.resize(320, 120);
    widget.setPanelId("com.test.meter.meter");
    widget.show();
    widget.tick();
    for (int i = 0; i < 3; ++i) {
        due("com.test.meter.meter");
        widget.tick();
        // grab() paints at once, without waiting for the event loop, so the static layer is needed
        // in three paints but built in one. The tick before the loop and the three inside it make
        // the four frames expected below.
        widget.grab();
    }
    EXPECT_EQ(widget.cacheBuilds, 1);
    EXPECT_EQ(registry.find("com.test.meter.meter")->frames, 4u);
    EXPECT_GT(registry.find("com.test.meter.meter")->intervalMs, 15);
    EXPECT_TRUE(registry.find("com.test.meter.meter")->visible);
    shoot(widget, "panel-widget.png");
    widget.hide();
    EXPECT_FALSE(registry.find("com.test.meter.meter")->visible);
}

TEST_F(ScriptPanelWidgetTest, PlaceholdersAndTheStoppedStrip)
{
    // The global n is nil in the first draw and 1 from then on, so the second draw fails after it
    // has already recorded its rectangle.
    load("pkg", "morvellan.panels.create('broken', { redraw = 'continuous' })\n"
                "morvellan.panels.onDraw('broken', function(g) g.rect(10, 10, 80, 40, 0x44aa66); if n then error('late') end; n = 1 end)");
    ScriptPanelWidget widget;
    widget.resize(360, 160);
    widget.show();
    shoot(widget, "panel-none.png");
    widget.setPanelId("pkg.broken");
    ASSERT_TRUE(widget.tick());
    due("pkg.broken");
    widget.tick(); // fails: the last good frame stays under the strip
    EXPECT_TRUE(registry.find("pkg.broken")->failed);
    due("pkg.broken");
    // A failed panel runs no further frame, even when one is due.
    EXPECT_FALSE(widget.tick());
    shoot(widget, "panel-stopped.png");
    const QImage shot = widget.grab().toImage();
    // The point lies inside the rectangle, which spans x 10 to 90 and y 10 to 50. The point 2,2
    // below lies outside it, so its colour can come from the strip.
    EXPECT_EQ(shot.pixelColor(40, 30), QColor(0x44, 0xaa, 0x66)); // the last frame
    EXPECT_NE(shot.pixelColor(2, 2), shot.pixelColor(200, 150));   // the strip
}

TEST_F(ScriptPanelWidgetTest, MouseWheelAndKeysReachTheInputHandler)
{
    // Moves, enters and leaves are left out because they can turn up around the other events and
    // would shift the indices checked below. The list is a global so that eval can read it
    // afterwards.
    load("pkg", "events = {}\nmorvellan.panels.create('p')\n"
                "morvellan.panels.onInput('p', function(e)\n"
                "  if e.type == 'move' or e.type == 'enter' or e.type == 'leave' then return false end\n"
                "  events[#events + 1] = e.type .. ' ' .. math.floor(e.x) .. ',' .. math.floor(e.y) .. ' b' .. e.button\n"
                "    .. ' m' .. e.mods .. ' d' .. e.delta .. ' k' .. e.key .. ' [' .. e.text .. ']'\n"
                "  return true\n"
                "end)");
    ScriptPanelWidget widget;
    widget.resize(200, 100);
    widget.setPanelId("pkg.p");
    widget.show();
    QApplication::processEvents();

    QTest::mousePress(&widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
    QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(21, 31));
    // An angle delta of 240 arrives as 2.0, as 120 is one wheel notch in Qt. Control shows up as
    // m2, beside m1 for Shift and m4 for Alt.
    QWheelEvent wheel(QPointF(50, 40), widget.mapToGlobal(QPointF(50, 40)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, QStringLiteral("a"));
    QApplication::sendEvent(&widget, &key);
    QKeyEvent longText(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u00e9\u00e9\u00e9\u00e9"));
    QApplication::sendEvent(&widget, &longText);

    const QString expected[] = {
        "press 20,30 b1 m1 d0.0 k0 []",
        "release 21,31 b2 m0 d0.0 k0 []",
        "wheel 50,40 b0 m2 d2.0 k0 []",
        QStringLiteral("key 0,0 b0 m4 d0.0 k%1 [a]").arg(int(Qt::Key_A)),
    };
    // Lua lists start at 1, so expected[0] is compared with events[1].
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(scripttest::eval(host, "pkg", QStringLiteral("events[%1]").arg(i + 1)), expected[i]);
    // Four two-byte characters cut at 7 bytes: three and the first byte of the fourth.
    EXPECT_EQ(scripttest::eval(host, "pkg", "events[5]:match('%[(.*)%]') == ('\\u{e9}'):rep(3) .. '\\xC3'"), "true");
    EXPECT_EQ(scripttest::eval(host, "pkg", "#events"), "5");
}

} // namespace
