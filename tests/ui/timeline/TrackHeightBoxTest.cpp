// The row-height box: snapping through the sizes, drags, wheel notches, the size
// menu and the piano roll's configuration; the header list's scroll room.
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeightBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Stands in for the owner of a row height: the box reads and writes height only through the three
// callbacks. The lambdas capture this, so a fixture must stay where it was built and not be
// copied. The box is declared last and so destroyed first, while the fields its callbacks use
// still exist.
struct BoxFixture {
    int height = 72;
    int setterCalls = 0;
    bool menuAsked = false;
    TrackHeightBox box;

    BoxFixture()
    {
        box.currentHeight = [this] { return height; };
        box.applyHeight = [this](int h) {
            height = h;
            ++setterCalls;
        };
        box.openMenu = [this](const QPoint&) { menuAsked = true; };
    }

    // Press, one move and release, so the whole distance arrives in a single event. The move is
    // built by hand with no causing button and the left one held, which is how Qt reports a drag.
    // A positive dy points down the screen and makes the row taller.
    void drag(int dy)
    {
        QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10 + dy), box.mapToGlobal(QPointF(10, 10 + dy)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &move);
        QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10 + dy));
    }

    // The delta is in Qt's eighths of a degree, where 120 is one notch of a common wheel. The
    // pixel delta stays empty, so only the angle can count.
    void wheel(int delta)
    {
        QWheelEvent e(QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&box, &e);
    }
};

// A titled section in a QMenu is a separator with text, so the bar keeps it apart from a size row
// and leaves a plain separator as a lone bar.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("|") + a->text() : a->text());
    return out;
}

} // namespace

TEST(TrackHeightBox, SnapStepsThroughTheSizes)
{
    const auto& v = TrackHeightBox::trackSizes();
    // With no step, a height between two sizes stays (80 gives 80) and one outside the table is
    // held at its end (30 gives 44, 200 gives 176). A step goes to the next size in its direction,
    // so 78 by -2 passes 72 and ends at 60. From below the table one step up lands on 44, not on
    // the size after it.
    const struct { int h; int s; int expected; } cases[] = {
        { 80, 0, 80 },   { 30, 0, 44 },   { 200, 0, 176 }, { 80, -1, 72 },  { 80, 1, 86 },
        { 72, 2, 104 },  { 176, 1, 176 }, { 44, -1, 44 },  { 72, 1, 86 },   { 30, 1, 44 },
        { 30, -2, 44 },  { 200, -1, 176 }, { 200, 1, 176 }, { 45, -1, 44 }, { 78, -2, 60 },
        { 300, 0, 176 }, { 79, 1, 86 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackHeightBox::snapHeight(v, c.h, c.s), c.expected) << c.h << " by " << c.s;
    // With no sizes to snap to, the height comes back unchanged, whatever the step.
    EXPECT_EQ(TrackHeightBox::snapHeight({}, 33, 3), 33);
}

TEST(TrackHeightBox, DragsAndClicksAndWheelNotches)
{
    // Every full 14 px is one size: 13 changes nothing, 14 gives 86 and 28 gives 104. A move of 3
    // px still counts as a click and asks for the menu, while 13 px is already a drag and does
    // not.
    const struct { int dy; int start; int result; bool menu; } drags[] = {
        { 3, 72, 72, true },    { 13, 72, 72, false }, { 14, 72, 86, false }, { 28, 72, 104, false },
        { -14, 44, 44, false }, { 14, 80, 86, false }, { -28, 72, 52, false }, { -3, 72, 72, true },
    };
    for (const auto& d : drags) {
        BoxFixture f;
        f.height = d.start;
        f.drag(d.dy);
        EXPECT_EQ(f.height, d.result) << d.dy << " from " << d.start;
        EXPECT_EQ(f.menuAsked, d.menu) << d.dy;
    }

    // Half notches: every second event moves one size.
    BoxFixture w;
    const int expected[] = { 72, 86, 86, 104, 104, 124 };
    for (int e : expected) {
        w.wheel(60);
        EXPECT_EQ(w.height, e);
    }
    // Two whole notches down in one event move two sizes: 124, 104, 86.
    w.wheel(-240);
    EXPECT_EQ(w.height, 86);
    w.wheel(-60);
    w.wheel(60);
    EXPECT_EQ(w.height, 86) << "opposite halves cancel";

    // The setter runs only for a change; without a getter the default counts.
    BoxFixture s;
    s.box.setHeight(72);
    EXPECT_EQ(s.setterCalls, 0);
    s.box.setHeight(86);
    EXPECT_EQ(s.setterCalls, 1);
    // This box has no currentHeight, so 72 equals its default and counts as no change, while 44
    // reaches the setter.
    TrackHeightBox bare;
    int got = 0;
    bare.applyHeight = [&](int h) { got = h; };
    bare.setHeight(72);
    EXPECT_EQ(got, 0);
    bare.setHeight(44);
    EXPECT_EQ(got, 44);
}

TEST(TrackHeightBox, SizeMenuListsLargestFirstAndResets)
{
    BoxFixture f;
    QMenu* menu = f.box.buildSizeMenu();
    const QStringList t = texts(menu);
    // The title, nine sizes, a separator and the reset row make 12. It is an ASSERT because the
    // fixed positions below would run past a shorter list.
    ASSERT_EQ(t.size(), 12);
    EXPECT_EQ(t.first(), QStringLiteral("|Track Height"));
    EXPECT_EQ(t.at(1), QStringLiteral("176 px"));
    EXPECT_EQ(t.at(6), QStringLiteral("72 px  (default)"));
    EXPECT_EQ(t.at(9), QStringLiteral("44 px"));
    EXPECT_EQ(t.at(10), QStringLiteral("|"));
    EXPECT_EQ(t.last(), QStringLiteral("Reset to Default"));
    EXPECT_TRUE(menu->actions().at(6)->isChecked());
    EXPECT_FALSE(menu->actions().last()->isEnabled()) << "the height is the default";
    // Counting over the whole menu shows that no second row is checked besides the one for 72.
    int checked = 0;
    for (QAction* a : menu->actions())
        checked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    menu->actions().at(2)->trigger();
    EXPECT_EQ(f.height, 148);
    delete menu;

    // The check mark and the state of the reset row are looked at in a new menu, built after the
    // height became 148.
    menu = f.box.buildSizeMenu();
    EXPECT_TRUE(menu->actions().at(2)->isChecked());
    ASSERT_TRUE(menu->actions().last()->isEnabled());
    menu->actions().last()->trigger();
    EXPECT_EQ(f.height, 72);
    delete menu;

    // An off-table height checks nothing.
    f.height = 80;
    menu = f.box.buildSizeMenu();
    for (QAction* a : menu->actions())
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    // The menu is never popped up here, so it gets its size by hand before the picture is taken.
    menu->resize(menu->sizeHint());
    // Saving an image does not create missing folders.
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(menu->grab().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/track-height-menu.png"));
    delete menu;
}

TEST(TrackHeightBox, PianoRollConfigurationAndLooks)
{
    TrackHeightBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("TrackHeightBox"));
    EXPECT_EQ(box.size(), QSize(26, 22));
    EXPECT_EQ(box.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(box.cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(box.toolTip(), QStringLiteral("Track height: drag up or down, scroll, or click for the sizes"));
    EXPECT_EQ(box.defaultSize(), 72);

    int rowHeight = 20;
    box.currentHeight = [&] { return rowHeight; };
    box.applyHeight = [&](int h) { rowHeight = h; };
    // The table is given smallest first, yet the menu below still starts at 56. Configuring
    // replaces the sizes, the default and the label that the tooltip and the menu title use.
    box.configure({ 10, 12, 14, 16, 20, 24, 28, 34, 42, 56 }, 20, QStringLiteral("Note Row Height"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("Note Row Height: drag up or down, scroll, or click for the sizes"));
    // The member form snaps in the box's own table: two steps up from 20 pass 24 and end at 28.
    EXPECT_EQ(box.snapHeight(20, 2), 28);
    EXPECT_EQ(box.snapHeight(100, 0), 56);
    QMenu* menu = box.buildSizeMenu();
    const QStringList t = texts(menu);
    ASSERT_EQ(t.size(), 13);
    EXPECT_EQ(t.first(), QStringLiteral("|Note Row Height"));
    EXPECT_EQ(t.at(1), QStringLiteral("56 px"));
    EXPECT_EQ(t.at(6), QStringLiteral("20 px  (default)"));
    delete menu;

    // A row of boxes at three heights, hovered and not.
    QWidget strip;
    // Each box is 26 px wide and gets 30, which leaves a gap of 4 px.
    strip.setFixedSize(3 * 30, 22);
    const int heights[] = { 10, 20, 56 };
    for (int i = 0; i < 3; ++i) {
        auto* b = new TrackHeightBox(&strip);
        b->configure(box.sizeTable(), 20, box.label());
        const int h = heights[i];
        // The height is captured by value, because the box may ask for it while painting, long
        // after this pass of the loop has ended.
        b->currentHeight = [h] { return h; };
        b->move(i * 30, 0);
    }
    strip.show();
    QApplication::processEvents();
    EXPECT_TRUE(strip.grab().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/track-height-boxes.png"));
}

TEST(TrackHeaderList, EmptyListScrollsTheFooterRoomAndPlacesTheFooter)
{
    TrackHeaderList list;
    list.resize(240, 300);
    // As a child of the viewport the footer is placed in viewport coordinates. It is declared
    // after the list, so it is destroyed first and the list never tries to delete an object on the
    // stack.
    QPushButton footer(QStringLiteral("+ Add Track"), list.viewport());
    list.footer = &footer;
    list.show();
    QApplication::processEvents();
    list.relayoutNow();
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0) << "300 px of viewport hold the 62 px room";
    list.resize(240, 40);
    QApplication::processEvents();
    list.relayoutNow();
    // What the room needs beyond the visible height can be scrolled: a viewport 40 px high would
    // leave 62 - 40 = 22.
    EXPECT_EQ(list.verticalScrollBar()->maximum(), TrackHeaderList::kRoomBelow - list.viewport()->height());
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(footer.geometry().x(), 10);
    EXPECT_EQ(footer.geometry().y(), 10);
    // A margin of 10 px on either side, but never narrower than 40 px.
    EXPECT_EQ(footer.geometry().width(), std::max(40, list.viewport()->width() - 20));

    // Rows of 72 px: the range reaches the room below the last one.
    for (int i = 0; i < 6; ++i) {
        // Passing the list as parent appends the item and hands it over to the list.
        auto* item = new QListWidgetItem(QStringLiteral("Track %1").arg(i + 1), &list);
        item->setSizeHint(QSize(200, 72));
    }
    list.resize(240, 300);
    QApplication::processEvents();
    list.relayoutNow();
    // For a viewport of 300 px this is 432 + 62 - 300 = 194.
    const int room = 6 * 72 + TrackHeaderList::kRoomBelow - list.viewport()->height();
    EXPECT_EQ(list.verticalScrollBar()->maximum(), room);
    list.verticalScrollBar()->setValue(room);
    list.relayoutNow();
    EXPECT_EQ(list.verticalScrollBar()->value(), room) << "the value survives the relayout";
    // The footer scrolls with the rows, 10 px below the last one: with the 194 above, 432 - 194 +
    // 10 = 248.
    EXPECT_EQ(footer.geometry().y(), 6 * 72 - room + 10);
}
