// The automation editor's gestures over a fake lane, each checked through undo
// and redo: the edit protocol, snapping and the view, the Pointer, Pencil, Line
// and Eraser tools, the menu, the value field and the shape tool.
#include "EditorFixture.h"

#include <QTest>

#include "tests/support/MenuTexts.h"

#include <QLineEdit>
#include <QMenu>
#include <QSettings>

#include <gtest/gtest.h>

using autotest::Editor;
using autotest::pt;

namespace {

QString lastStep(const QUndoStack& undo) { return undo.index() > 0 ? undo.text(undo.index() - 1) : QString(); }

/** Undo restores `before`, redo restores `after`. */
void expectUndoRedo(Editor& e, const QList<Automation::Point>& before, const QList<Automation::Point>& after)
{
    e.fake.undo.undo();
    EXPECT_EQ(e.fake.points(), before);
    e.fake.undo.redo();
    EXPECT_EQ(e.fake.points(), after);
}

} // namespace

TEST(AutomationEditorPencil, ASmoothStrokeLeavesTwoPointsInOneUndoStep)
{
    Editor e;
    e.fake.points() = { pt(0.2, 0.9), pt(1.0, 0.1), pt(3.8, 0.9) };
    const QList<Automation::Point> before = e.fake.points();
    e.panel->tool = 1;
    e.drag(e.at(0.5, 0.2), e.at(3.5, 0.8), Qt::LeftButton, {}, 60);
    ASSERT_EQ(e.fake.undo.count(), 1);
    EXPECT_EQ(lastStep(e.fake.undo), QStringLiteral("Draw Automation"));
    // The stroke's two ends replace the point inside it; the points outside stay.
    const QList<Automation::Point> after = e.fake.points();
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NEAR(after[1].t, 0.5, 0.005);
    EXPECT_NEAR(after[1].v, 0.2, 0.005);
    EXPECT_NEAR(after[2].t, 3.5, 0.005);
    EXPECT_NEAR(after[2].v, 0.8, 0.005);
    EXPECT_EQ(after[3], before[2]);
    // The Pencil never snaps: 0.5 s lands off the 1/16-beat grid in pixels.
    EXPECT_NE(after[1].t, e.panel->snapTime(after[1].t));
    expectUndoRedo(e, before, after);

    // Smooth off keeps every sample; drawing back over the stroke replaces it.
    Editor raw;
    raw.panel->tool = 1;
    raw.panel->smooth = false;
    raw.press(raw.at(1.0, 0.5));
    for (double t = 1.0; t <= 2.0; t += 0.1)
        raw.move(raw.at(t, 0.5));
    for (double t = 2.0; t >= 1.5; t -= 0.1)
        raw.move(raw.at(t, 0.9));
    raw.release(raw.at(1.5, 0.9));
    for (const Automation::Point& p : raw.fake.points()) {
        if (p.t > 1.6 - 1e-3) {
            EXPECT_NEAR(p.v, 0.9, 0.005) << "a sample of the way out stayed at " << p.t;
        }
    }
    EXPECT_GT(raw.fake.points().size(), 8);

    // A press outside every clip does nothing; a stroke that does not change the clip records nothing.
    Editor outside;
    outside.panel->tool = 1;
    outside.drag(outside.at(4.05, 0.5), outside.at(3.0, 0.5));
    EXPECT_EQ(outside.fake.undo.count(), 0);
    Editor still;
    still.fake.points() = { pt(2.0, 0.5) };
    still.panel->tool = 1;
    still.panel->smooth = false;
    still.press(still.at(2.0, 0.5));
    still.release(still.at(2.0, 0.5));
    EXPECT_EQ(still.fake.undo.count(), 0);
}

TEST(AutomationEditorGestures, EveryGestureIsOneUndoStepWithItsText)
{
    Editor e;
    auto& undo = e.fake.undo;
    QList<Automation::Point> was;
    auto step = [&](const char* text) {
        SCOPED_TRACE(text);
        EXPECT_EQ(lastStep(undo), QString::fromLatin1(text));
        expectUndoRedo(e, was, e.fake.points());
        e.render();
        was = e.fake.points();
    };

    // Add: a click on empty plot; exactly at a point's time it changes that point.
    e.press(e.at(1.0, 0.3));
    e.release(e.at(1.0, 0.3));
    ASSERT_EQ(e.fake.points().size(), 1);
    EXPECT_DOUBLE_EQ(e.fake.points()[0].t, 1.0);
    step("Add Automation Point");
    e.panel->clearSelection();
    e.press(e.at(3.0, 0.7));
    e.release(e.at(3.0, 0.7));
    step("Add Automation Point");
    ASSERT_EQ(e.fake.points().size(), 2);

    // Move: Shift keeps the time.
    e.panel->clearSelection();
    e.drag(e.at(3.0, 0.7), e.at(3.4, 0.9), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(e.fake.points()[1].t, 3.0);
    EXPECT_NEAR(e.fake.points()[1].v, 0.9, 0.005);
    step("Move Automation Points");

    // Bend: 90 px up along a rising segment is tension 1.
    e.panel->clearSelection();
    const QPoint mid = QPointF(e.panel->timeToX(2.0), e.panel->valueToY(0.6)).toPoint();
    e.drag(mid, mid - QPoint(0, 90));
    EXPECT_DOUBLE_EQ(e.fake.points()[0].c, 1.0);
    EXPECT_EQ(e.fake.points()[0].s, 0);
    step("Bend Automation Curve");

    // Menu: straighten the selected, then a segment's shape.
    QString wanted;
    e.panel->runMenu = [&wanted](QMenu& menu, const QPoint&) { return menuAction(menu, wanted); };
    e.panel->selectedClip = 0;
    e.panel->selection = { 0, 1 };
    wanted = QStringLiteral("Straighten Selected Segments");
    e.press(e.at(0.3, 0.95), Qt::RightButton);
    e.release(e.at(0.3, 0.95), Qt::RightButton);
    EXPECT_DOUBLE_EQ(e.fake.points()[0].c, 0.0);
    step("Straighten Automation Curves");
    wanted = QStringLiteral("This Segment: Hold, Then Jump");
    const QPoint onSegment = QPointF(e.panel->timeToX(2.0), e.panel->valueToY(0.6)).toPoint();
    e.press(onSegment, Qt::RightButton);
    e.release(onSegment, Qt::RightButton);
    EXPECT_EQ(e.fake.points()[0].s, 1);
    step("Change Automation Segment Shape");

    // Value field: typed text that does not parse changes nothing.
    e.panel->clearSelection();
    QTest::mouseDClick(e.panel.get(), Qt::LeftButton, {}, e.at(1.0, 0.3));
    ASSERT_TRUE(e.panel->valueEditor && e.panel->valueEditor->isVisible());
    e.panel->valueEditor->setText(QStringLiteral("nonsense"));
    QTest::keyClick(e.panel->valueEditor, Qt::Key_Return);
    EXPECT_EQ(e.fake.points(), was);
    e.panel->openValueEditor(0, 0);
    e.panel->valueEditor->setText(QStringLiteral("62.5%"));
    QTest::keyClick(e.panel->valueEditor, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(e.fake.points()[0].v, 0.625);
    step("Set Automation Value");

    // Reshape: drag across both points, then the Shift handle down.
    e.panel->clearSelection();
    e.drag(e.at(0.5, 0.05), e.at(3.5, 0.05));
    ASSERT_EQ(e.panel->selection.size(), 2u);
    e.render();
    const QRectF box = e.panel->selectionBox();
    const QPoint handle = QPointF(box.center().x(), box.bottom()).toPoint();
    e.drag(handle, handle + QPoint(0, 27));
    EXPECT_NEAR(e.fake.points()[0].v, 0.625 - 27.0 / e.panel->valueSpan(), 1e-9);
    step("Reshape Automation");

    // Delete the selection with the key.
    e.panel->selectedClip = 0;
    e.panel->selection = { 1 };
    QTest::keyClick(e.panel.get(), Qt::Key_Delete);
    EXPECT_EQ(e.fake.points().size(), 1);
    step("Delete Automation Points");

    // Line: two clicks, one step each; the second replaces what lies between.
    ASSERT_TRUE(e.clickHeader(102));
    e.press(e.at(2.0, 0.2));
    e.release(e.at(2.0, 0.2));
    step("Draw Automation Line");
    e.press(e.at(3.0, 0.8));
    e.release(e.at(3.0, 0.8));
    ASSERT_EQ(e.fake.points().size(), 3);
    EXPECT_DOUBLE_EQ(e.fake.points()[2].t, 3.0);
    step("Draw Automation Line");
    QTest::keyClick(e.panel.get(), Qt::Key_Escape);
    EXPECT_FALSE(e.panel->lineActive);

    // Eraser: a click without moving takes the points within 6 px of its time.
    ASSERT_TRUE(e.clickHeader(103));
    e.press(e.at(2.0 + 5.0 / e.panel->pixelsPerSecond(), 0.9));
    e.release(e.at(2.0 + 5.0 / e.panel->pixelsPerSecond(), 0.9));
    EXPECT_EQ(e.fake.points().size(), 2);
    step("Erase Automation Points");

    // Pencil and shape.
    ASSERT_TRUE(e.clickHeader(101));
    e.drag(e.at(0.2, 0.1), e.at(0.8, 0.4));
    step("Draw Automation");
    ASSERT_TRUE(e.clickHeader(100));
    e.panel->stretchStart = 1.0;
    e.panel->stretchEnd = 2.0;
    e.panel->selectedClip = 0;
    ASSERT_TRUE(e.clickHeader(202));
    step("Automation Shape");
    EXPECT_EQ(undo.count(), 14);
}

TEST(AutomationEditorGestures, GroupMovesStopAtNeighboursAndRightDragsDeleteInOneStep)
{
    Editor e;
    e.fake.points() = { pt(0.5, 0.5), pt(1.0, 0.3), pt(1.5, 0.4), pt(2.0, 0.5), pt(3.9, 0.5) };
    e.render();
    e.press(e.at(1.0, 0.3));
    e.release(e.at(1.0, 0.3));
    e.press(e.at(1.5, 0.4), Qt::LeftButton, Qt::ShiftModifier);
    e.release(e.at(1.5, 0.4), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(e.panel->selection, (std::vector<int> { 1, 2 }));
    // Far right with Alt (no grid): the group stops where 1.5 meets 2.0, keeping its spacing.
    e.drag(e.at(1.0, 0.3), e.at(3.0, 0.3), Qt::LeftButton, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(e.fake.points()[1].t, 1.5);
    EXPECT_DOUBLE_EQ(e.fake.points()[2].t, 2.0);
    EXPECT_EQ(lastStep(e.fake.undo), QStringLiteral("Move Automation Points"));
    // Left: the first point stops on 0.5.
    e.drag(e.at(1.5, 0.3), e.at(0.0, 0.3), Qt::LeftButton, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(e.fake.points()[1].t, 0.5);
    EXPECT_DOUBLE_EQ(e.fake.points()[2].t, 1.0);
    // The last point alone stops at the clip's end.
    e.panel->clearSelection();
    e.drag(e.at(3.9, 0.5), e.at(4.5, 0.5), Qt::LeftButton, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(e.fake.points()[4].t, 4.0);

    // A right press on a point deletes it; dragging on deletes more, all one step.
    Editor r;
    r.fake.points() = { pt(1.0, 0.5), pt(1.2, 0.5), pt(1.4, 0.5), pt(3.0, 0.5) };
    const QList<Automation::Point> before = r.fake.points();
    r.render();
    r.drag(r.at(1.0, 0.5), r.at(1.4, 0.5), Qt::RightButton, {}, 12);
    ASSERT_EQ(r.fake.points().size(), 1);
    ASSERT_EQ(r.fake.undo.count(), 1);
    EXPECT_EQ(lastStep(r.fake.undo), QStringLiteral("Erase Automation Points"));
    expectUndoRedo(r, before, { pt(3.0, 0.5) });
}

TEST(AutomationEditorView, SnappingPositionTextAndViewLimits)
{
    Editor e; // 900 px over 4 s: a 1/16 beat is 14.06 px
    EXPECT_DOUBLE_EQ(e.panel->snapTime(0.03125), 0.0625); // a tie goes to the later line
    EXPECT_DOUBLE_EQ(e.panel->snapTime(0.03), 0.0);
    e.panel->snap = false;
    EXPECT_DOUBLE_EQ(e.panel->snapTime(0.03), 0.03);
    EXPECT_DOUBLE_EQ(e.panel->snapTime(0.03, true), 0.0);
    e.panel->snap = true;
    // Zoomed out until no beat step is 14 px apart: bar edges, the tie to the later one.
    e.panel->hooks.contentEndSeconds = [] { return 600.0; };
    e.panel->setView(0.0, 100.0);
    EXPECT_DOUBLE_EQ(e.panel->snapTime(1.0), 2.0);
    EXPECT_DOUBLE_EQ(e.panel->snapTime(0.9), 0.0);
    EXPECT_DOUBLE_EQ(autoeditor::gridStepBeats(2.0, 4.0, 225.0), 0.125);
    EXPECT_DOUBLE_EQ(autoeditor::gridStepBeats(2.0, 4.0, 20.0), 2.0);
    EXPECT_DOUBLE_EQ(autoeditor::gridStepBeats(2.0, 4.0, 13.0), 0.0);

    EXPECT_EQ(e.panel->positionText(0.0), QStringLiteral("Bar 1, beat 1"));
    EXPECT_EQ(e.panel->positionText(2.125), QStringLiteral("Bar 2, beat 1.25"));
    EXPECT_EQ(e.panel->positionText(5.25), QStringLiteral("Bar 3, beat 3.5"));

    // The view is never shorter than 0.05 s, never starts below 0, and is pulled back from the far end.
    e.panel->setView(1.0, 1.01);
    EXPECT_NEAR(e.panel->viewEnd - e.panel->viewStart, 0.05, 1e-12);
    e.panel->setView(-2.0, 3.0);
    EXPECT_DOUBLE_EQ(e.panel->viewStart, 0.0);
    EXPECT_DOUBLE_EQ(e.panel->viewEnd, 5.0);
    e.panel->hooks.contentEndSeconds = [] { return 4.0; };
    e.panel->setView(10.0, 20.0); // limit 8 s: the far end is 12.8 s
    EXPECT_NEAR(e.panel->viewEnd, 12.8, 1e-12);
    EXPECT_NEAR(e.panel->viewStart, 2.8, 1e-12);
    e.panel->zoomAround(3.0, 1e-6);
    EXPECT_NEAR(e.panel->viewEnd - e.panel->viewStart, 0.05, 1e-12);
    // Fit: the clip with a 2 % margin.
    e.panel->fitView();
    EXPECT_DOUBLE_EQ(e.panel->viewStart, 0.0);
    EXPECT_NEAR(e.panel->viewEnd, 4.08, 1e-12);

    // Alt places a click freely; without it the click lands on the grid.
    e.panel->setView(0.0, 4.0);
    const double off = 1.0 + 0.02;
    e.press(e.at(off, 0.5), Qt::LeftButton, Qt::AltModifier);
    e.release(e.at(off, 0.5), Qt::LeftButton, Qt::AltModifier);
    ASSERT_EQ(e.fake.points().size(), 1);
    EXPECT_NEAR(e.fake.points()[0].t, off, 0.003);
    EXPECT_NE(e.fake.points()[0].t, e.panel->snapTime(e.fake.points()[0].t));
}

TEST(AutomationEditorShapes, RatesStepRoundAndTheStatusTellsWhatWasMade)
{
    Editor e;
    ASSERT_TRUE(e.clickHeader(200));
    EXPECT_EQ(e.panel->statusText, QStringLiteral("Select a stretch first: with the pointer, drag across the part of "
                                                  "the curve the shape should fill."));
    EXPECT_EQ(e.fake.undo.count(), 0);

    // A stretch of 4 beats (2 s) dragged across the plot.
    e.drag(e.at(1.0, 0.05), e.at(3.0, 0.05));
    EXPECT_DOUBLE_EQ(e.panel->stretchStart, 1.0);
    EXPECT_DOUBLE_EQ(e.panel->stretchEnd, 3.0);
    ASSERT_TRUE(e.clickHeader(200));
    ASSERT_EQ(e.fake.points().size(), 17);
    EXPECT_EQ(e.panel->selection.size(), 17u);
    EXPECT_DOUBLE_EQ(e.fake.points()[4].t, 1.5); // one cycle per beat
    EXPECT_DOUBLE_EQ(e.fake.points()[0].v, 0.5);
    EXPECT_DOUBLE_EQ(e.fake.points()[1].v, 0.75);
    EXPECT_EQ(e.panel->statusText, QStringLiteral("Sine, every beat. Press it again for faster, Shift+press for "
                                                  "slower. Scale sets the depth."));
    const char* const rates[] = { "every half beat", "every quarter beat", "every eighth of a beat", "every bar",
                                  "every half bar", "every beat" };
    for (const char* rate : rates) {
        ASSERT_TRUE(e.clickHeader(200));
        EXPECT_TRUE(e.panel->statusText.startsWith(QStringLiteral("Sine, %1.").arg(QString::fromLatin1(rate))))
            << e.panel->statusText.toStdString();
    }
    ASSERT_TRUE(e.clickHeader(200, Qt::ShiftModifier));
    EXPECT_TRUE(e.panel->statusText.startsWith(QStringLiteral("Sine, every half bar.")));
    EXPECT_EQ(e.fake.undo.count(), 8);
    // Another shape starts again at every beat; a press in the plot forgets the memory.
    ASSERT_TRUE(e.clickHeader(201));
    EXPECT_TRUE(e.panel->statusText.startsWith(QStringLiteral("Triangle, every beat.")));

    // On a mute lane every value is 0 or 1.
    Editor mute(5);
    mute.drag(mute.at(1.0, 0.05), mute.at(3.0, 0.05));
    ASSERT_TRUE(mute.clickHeader(205));
    for (const Automation::Point& p : mute.fake.points())
        EXPECT_TRUE(p.v == 0.0 || p.v == 1.0) << p.v;
}

TEST(AutomationEditorHeader, HitIdsTooltipsAndToggles)
{
    Editor e;
    Automation::Lane other = e.fake.lane;
    other.laneId = 6;
    other.name = QStringLiteral("Resonance");
    e.panel->hooks.siblingLanes = [](int) { return QList<int> { 5, 6 }; };
    e.panel->hooks.laneById = [&e, &other](int id) -> const Automation::Lane* {
        return id == 5 ? &e.fake.lane : id == 6 ? &other : nullptr;
    };
    e.panel->resize(1400, 400);
    e.render();
    QMap<int, QString> tips;
    for (const autoeditor::HitRegion& r : e.panel->hitRegions)
        tips.insert(r.id, r.tooltip);
    for (int id : { 100, 101, 102, 103, 200, 201, 202, 203, 204, 205, 300, 301, 302, 303, 304, 1005, 1006 })
        EXPECT_TRUE(tips.contains(id)) << id;
    EXPECT_EQ(tips.value(303), QStringLiteral("Close the automation editor"));
    EXPECT_EQ(tips.value(304), QStringLiteral("Automate another control"));
    EXPECT_EQ(tips.value(1006), QStringLiteral("Edit Resonance"));
    EXPECT_EQ(tips.value(203), QStringLiteral("Square: fills the selected stretch. Press again for faster, "
                                              "Shift+press for slower."));

    QSettings().setValue(QStringLiteral("automationEditor/smooth"), true);
    ASSERT_TRUE(e.clickHeader(300));
    EXPECT_FALSE(e.panel->smooth);
    EXPECT_FALSE(QSettings().value(QStringLiteral("automationEditor/smooth")).toBool());
    ASSERT_TRUE(e.clickHeader(301));
    EXPECT_FALSE(QSettings().value(QStringLiteral("automationEditor/snap")).toBool());
    ASSERT_TRUE(e.clickHeader(302));
    EXPECT_EQ(e.fake.armed, 5);
    e.render();
    bool recordingText = false;
    for (const autoeditor::HitRegion& r : e.panel->hitRegions)
        recordingText |= r.id == 302 && r.rect.width() > 150;
    EXPECT_TRUE(recordingText);
    ASSERT_TRUE(e.clickHeader(1006));
    EXPECT_EQ(e.fake.opened, 6);
    ASSERT_TRUE(e.clickHeader(304));
    EXPECT_NE(e.fake.pickerAt, QPoint());
    ASSERT_TRUE(e.clickHeader(303));
    EXPECT_EQ(e.fake.closed, 1);

    // A control that cannot be recorded: the chip is disabled (id 0) with its own tooltip.
    e.panel->hooks.canRecord = [](int) { return false; };
    e.render();
    bool disabled = false;
    for (const autoeditor::HitRegion& r : e.panel->hitRegions)
        disabled |= r.id == 0 && r.tooltip == QStringLiteral("This control cannot be recorded; draw its moves instead");
    EXPECT_TRUE(disabled);
    QSettings().remove(QStringLiteral("automationEditor"));
}
