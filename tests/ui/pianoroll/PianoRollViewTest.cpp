// The piano-roll view: its header and children by object name, the lane
// parameter box, the layout numbers, the view core (row height, loop range,
// event lane sizing and its setting, labels, the instrument-window button),
// the children's hooks with and without a main window and pattern, and the
// pictures of the empty and the docked roll.
#include "app/core/SettingsStore.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollAudition.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TrackHeightBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Handling one event can post others, such as a layout request that leads to a paint, so the queue
// is worked through three times instead of once.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

/** Resizes a shown view so that its lane splitter is `height` px high. */
void fitLaneSplitter(PianoRollView& view, int height, int width = 1200)
{
    // Sized before it is first shown, as the window does; the first lane height follows.
    view.resize(width, height + 100);
    view.show();
    settle();
    // The other parts of the view take height too, so the view is corrected by the difference
    // measured. If 600 is wanted and a 700 px view gives a splitter of 640, the next height is 700
    // + 600 - 640 = 660. A minimum height may need another round, hence up to three.
    for (int i = 0; i < 3 && view.laneSplitter->height() != height; ++i) {
        view.resize(width, view.height() + height - view.laneSplitter->height());
        settle();
    }
    // A failed ASSERT here leaves this helper but not the calling test, which then goes on with a
    // splitter of the wrong height.
    ASSERT_EQ(view.laneSplitter->height(), height);
}

// Searches all levels below root. Callers compare the list by index, so the order in which the
// buttons are found matters as well as their number.
QList<QPushButton*> eventButtons(QWidget* root)
{
    QList<QPushButton*> out;
    for (QPushButton* b : root->findChildren<QPushButton*>(QStringLiteral("RollEventBtn")))
        out.append(b);
    return out;
}

// A picture that cannot be written fails the test but does not stop it. The folder is made on each
// call, which succeeds when it is already there.
void save(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/") + name)) << name.toStdString();
}

// The image is sized in device pixels and then given the ratio, so the widget paints in its own
// coordinates: 1200x360 at ratio 2 becomes 2400x720 pixels. The fill is needed because a new
// QImage holds undefined pixels, and magenta makes unpainted areas easy to see.
QImage shoot(QWidget* widget, double ratio)
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    widget->render(&image);
    return image;
}

} // namespace

TEST(PianoRollView, headerAndChildrenByNameWithAndWithoutAWindow)
{
    // Both passes run the same checks. In one the main window owns the view and `view` only
    // borrows it; in the other `own` holds it and the view's window pointer must be null.
    for (const bool withWindow : {false, true}) {
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<PianoRollView> own;
        PianoRollView* view = nullptr;
        if (withWindow) {
            window = std::make_unique<MainWindow>();
            view = window->pianoRollView;
        } else {
            own = std::make_unique<PianoRollView>();
            view = own.get();
        }
        ASSERT_TRUE(view) << withWindow;
        EXPECT_EQ(view->window, window.get());
        ASSERT_TRUE(view->findChild<QWidget*>(QStringLiteral("RollHeader")));
        auto* close = view->findChild<QPushButton*>(QStringLiteral("RollCloseBtn"));
        ASSERT_TRUE(close);
        // The view is not shown here, so isVisible() would be false for every child. isHidden()
        // tells whether the child itself was hidden, which is what these checks need.
        EXPECT_TRUE(close->isHidden());
        EXPECT_EQ(close->size(), QSize(24, 24));
        EXPECT_EQ(close->toolTip(), QStringLiteral("Close the docked Piano Roll"));
        EXPECT_TRUE(close->property("glyphButton").isValid());
        auto* options = view->findChild<QWidget*>(QStringLiteral("RollViewBtn"));
        ASSERT_TRUE(options);
        EXPECT_EQ(options->minimumWidth(), 30);
        EXPECT_EQ(options->maximumWidth(), 30);
        EXPECT_EQ(options->toolTip(), QStringLiteral("Piano roll options"));
        auto* capture = view->findChild<QWidget*>(QStringLiteral("RollCaptureBtn"));
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->size(), QSize(30, 26));
        EXPECT_TRUE(capture->toolTip().startsWith(QStringLiteral("Capture MIDI: everything you played")));

        // One row for each button in the order found: its text, whether it starts hidden, and its
        // check state. The two hidden ones still exist and count towards the four.
        struct Expected { const char* text; bool hidden; bool checkable; bool checked; };
        const Expected expected[] = {{"Slide", false, true, false},
                                     {"Loop Clip", true, true, false},
                                     {"Instrument and effects", true, false, false},
                                     {"Velocity / Events", false, true, true}};
        const QList<QPushButton*> buttons = eventButtons(view->header);
        ASSERT_EQ(buttons.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(buttons[i]->text(), QString::fromUtf8(expected[i].text));
            EXPECT_EQ(buttons[i]->isHidden(), expected[i].hidden) << expected[i].text;
            EXPECT_EQ(buttons[i]->isCheckable(), expected[i].checkable) << expected[i].text;
            EXPECT_EQ(buttons[i]->isChecked(), expected[i].checked) << expected[i].text;
        }
        EXPECT_EQ(view->patternBox->placeholderText(), QStringLiteral("No pattern"));
        EXPECT_EQ(view->instrumentBox->placeholderText(), QStringLiteral("No instrument"));
        EXPECT_EQ(view->instrumentBox->maxVisibleItems(), 18);
        EXPECT_TRUE(view->trackBox->isHidden());
        EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("PianoRollSeekRow")));
        EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("PianoRollPatternColumn"))->isHidden());
        EXPECT_EQ(view->rowHeightBox->label(), QStringLiteral("Note Row Height"));
        // The ends of this table, 10 and 56, are also the limits that the clamping test below
        // expects.
        EXPECT_EQ(view->rowHeightBox->sizeTable(), (std::vector<int>{10, 12, 14, 16, 20, 24, 28, 34, 42, 56}));
        EXPECT_EQ(view->rowHeightBox->toolTip(),
                  QStringLiteral("Note Row Height: drag up or down, scroll, or click for the sizes"));
        EXPECT_EQ(view->ruler->height(), 22);
        EXPECT_EQ(view->extendBar->height(), 22);
        EXPECT_EQ(view->eventLane->parameter(), PianoRollEventLane::kVelocity);
        EXPECT_GE(view->eventLane->minimumHeight(), 64);
        EXPECT_EQ(view->laneSplitter->handleWidth(), 6);
        EXPECT_FALSE(view->laneSplitter->childrenCollapsible());
    }
}

// Checks the box entries against their parameter codes, then how picking one reaches the lane, and
// last how the note expression entry makes a low lane taller.
TEST(PianoRollView, laneParameterBoxAndNoteExpressionGrowth)
{
    PianoRollView view;
    struct Item { const char* text; int data; };
    const Item items[] = {{"Velocity", -1000}, {"Pan (CC10)", 10}, {"Pitch Bend", -1}, {"Modulation (CC1)", 1},
                          {"Expression (CC11)", 11}, {"Volume (CC7)", 7}, {"Sustain (CC64)", 64}, {"", 0},
                          {"Note expression", -3000}};
    QComboBox* box = view.laneParamBox;
    ASSERT_EQ(box->count(), 9);
    EXPECT_EQ(box->toolTip(), QStringLiteral("Which performance parameter the lane edits"));
    for (int i = 0; i < 9; ++i) {
        if (i == 7) {
            // toInt() would give 0 for missing data as well, so the separator is recognised by
            // having no valid data at all.
            EXPECT_FALSE(box->itemData(i, Qt::UserRole).isValid()); // the separator
            continue;
        }
        EXPECT_EQ(box->itemText(i), QString::fromUtf8(items[i].text));
        EXPECT_EQ(box->itemData(i, Qt::UserRole).toInt(), items[i].data);
    }
    // The index change must reach the lane and emit once. Setting the same code directly
    // afterwards must add nothing, so the count stays at 1.
    QSignalSpy changed(view.eventLane, &PianoRollEventLane::paramChanged);
    box->setCurrentIndex(2);
    EXPECT_EQ(view.eventLane->parameter(), -1);
    view.eventLane->setParameter(-1); // the same code: nothing
    EXPECT_EQ(changed.count(), 1);

    struct Growth { int splitter, lane, after; };
    // The lane grows to 150 px but to no more than half the splitter: 500 allows 150, while 240
    // allows 120. A lane already at 160 is not shrunk.
    const Growth cases[] = {{500, 100, 150}, {240, 100, 120}, {500, 160, 160}};
    for (const Growth& c : cases) {
        PianoRollView v;
        fitLaneSplitter(v, c.splitter);
        // The sizes leave out the 6 px handle, so for a splitter of 500 and a lane of 100 the grid
        // part gets 394.
        v.laneSplitter->setSizes({c.splitter - c.lane - 6, c.lane});
        settle();
        ASSERT_EQ(v.eventLane->height(), c.lane);
        v.laneParamBox->setCurrentIndex(8);
        settle();
        EXPECT_EQ(v.eventLane->parameter(), -3000);
        EXPECT_EQ(v.eventLane->height(), c.after) << c.splitter << " " << c.lane;
    }
}

TEST(PianoRollView, layoutNumbers)
{
    // This view is never shown, so the widths must be right without a layout pass. Key highlights
    // widen the keyboard from 78 to 174, and clearing them brings it back.
    PianoRollView unshown;
    EXPECT_EQ(unshown.mainSplitter->count(), 3);
    EXPECT_EQ(unshown.keyboard->width(), 78);
    EXPECT_EQ(unshown.keyboardArea->minimumWidth(), 102);
    unshown.setKeyboardHighlights({36, 38}, {});
    EXPECT_EQ(unshown.keyboard->width(), 174);
    unshown.setKeyboardHighlights({}, {});
    EXPECT_EQ(unshown.keyboard->width(), 78);

    // The main splitter as set, with the pattern column shown.
    PianoRollView view;
    view.patternColumn->show();
    view.mainSplitter->setSizes({148, 102, 1600});
    // Three panes have two handles between them. With the handles added the width fits the asked
    // sizes exactly, so the splitter has no space to share out and must report them unchanged.
    view.resize(148 + 102 + 1600 + 2 * view.mainSplitter->handleWidth(), 700);
    view.show();
    settle();
    EXPECT_EQ(view.mainSplitter->sizes(), (QList<int>{148, 102, 1600}));

    // The first lane height: 22 % of the splitter (200 at least), 64..half.
    struct First { int splitter, lane, grid; };
    // A splitter lower than 200 is counted as 200. For 150, 22 % of 200 is 44, raised to 64, which
    // leaves 136 for the grid. For 1000 the lane gets 220 and the grid 780.
    for (const First& c : {First {150, 64, 136}, First {1000, 220, 780}}) {
        PianoRollView v;
        fitLaneSplitter(v, c.splitter);
        EXPECT_EQ(v.laneHeight, c.lane) << c.splitter; // sized by the first layout's timer
        EXPECT_EQ(v.askedLaneSizes, (QList<int>{c.grid, c.lane})) << c.splitter;
        EXPECT_EQ(v.eventLane->height(), c.lane) << c.splitter;
    }

    // Keyboard height max(row x 128, 480).
    struct Rows { double row; int height; };
    // A row of 10 gives 10 x 128 = 1280. A row of 3 would give 384, so the widget stays at 480,
    // yet the key height still follows the row and is not stretched to fill it.
    for (const Rows& c : {Rows {10, 1280}, Rows {20, 2560}, Rows {56, 7168}, Rows {3, 480}}) {
        PianoRollView v;
        v.setZoom(24, c.row);
        EXPECT_EQ(v.keyboard->height(), c.height) << c.row;
        EXPECT_EQ(v.keyboard->minimumHeight(), c.height) << c.row;
        EXPECT_DOUBLE_EQ(v.keyboard->keyHeight(), std::max(c.row, 1.0));
    }

    // The spacer over the keyboard follows the strip.
    EXPECT_EQ(view.keyboardSpacer->height(), 44 + view.effectsStrip->height());
    view.effectsStrip->hide();
    settle();
    EXPECT_EQ(view.keyboardSpacer->height(), 44);
    view.effectsStrip->show();
    view.effectsStrip->setFixedHeight(38);
    settle();
    EXPECT_EQ(view.keyboardSpacer->height(), 82);
}

// Asks for a height below the table, one above it and one inside it. Each time the pitch in the
// middle of the viewport must stay there, although every row changes its place.
TEST(PianoRollView, rowHeightBoxClampsAndKeepsTheCentrePitch)
{
    struct Case { int asked; double row; };
    for (const Case& c : {Case {9, 10}, Case {60, 56}, Case {34, 34}}) {
        PianoRollView view;
        fitLaneSplitter(view, 600);
        view.gridArea->verticalScrollBar()->setValue(1000);
        const double half = view.gridArea->viewport()->height() * 0.5;
        // The row at the centre is the scroll value plus half the viewport, divided by the row
        // height. With a 400 px viewport and rows of 20 that is (1000 + 200) / 20 = 60. At 34 px
        // row 60 starts at 2040, so the scroll value has to become 1840.
        const double centreRow = (1000 + half) / view.rowHeight;
        view.rowHeightBox->applyHeight(c.asked);
        EXPECT_DOUBLE_EQ(view.rowHeight, c.row) << c.asked;
        EXPECT_EQ(view.rowHeightBox->currentHeight(), int(c.row));
        const double after = (view.gridArea->verticalScrollBar()->value() + half) / view.rowHeight;
        // The scroll bar holds whole pixels. At the smallest row of 10 px one pixel is a tenth of
        // a row, so the tolerance leaves room for rounding.
        EXPECT_NEAR(after, centreRow, 0.1) << c.asked;
        // The same height again touches no scroll position.
        const int value = view.gridArea->verticalScrollBar()->value();
        view.setRowHeight(int(c.row));
        EXPECT_EQ(view.gridArea->verticalScrollBar()->value(), value);
    }
}

// Uses the lane, strip, keyboard and ruler on their own, without a roll around them, so each must
// work with its hooks unset or set by hand.
TEST(PianoRollView, childrenState)
{
    // The range button of the Pitch dimension.
    PianoRollEventLane lane(nullptr);
    // The first value is the starting range and five steps follow. After 48 the range wraps to 2,
    // so the fifth step is back at 4.
    QList<int> ranges {lane.pitchRange()};
    for (int i = 0; i < 5; ++i) {
        lane.stepPitchRange();
        ranges << lane.pitchRange();
    }
    EXPECT_EQ(ranges, (QList<int>{4, 12, 24, 48, 2, 4}));
    EXPECT_DOUBLE_EQ(lane.pixelsPerStep(), 24.0);

    // Strip heights: none, two rows, two rows and tabs; hit tests.
    PianoRollEffectsStrip strip;
    strip.refresh();
    EXPECT_EQ(strip.height(), 16);
    // Each region holds a row id, a start step and an end step. The two ids give two rows, and the
    // height goes from 16 to 38. The tab row set below adds 22 more and moves the rows down by as
    // much.
    strip.regions = {{7, 0, 16}, {9, 4, 8}};
    strip.refresh();
    EXPECT_EQ(strip.rows, (QList<int>{7, 9}));
    EXPECT_EQ(strip.height(), 38);
    strip.clipTabs = [] { return QList<PianoRollEffectsStrip::ClipTab>{{0, 64, QStringLiteral("A"), true, nullptr}}; };
    strip.refresh();
    EXPECT_EQ(strip.height(), 60);
    // A hit returns the region's index, 0 or 1, not its id 7 or 9, and -1 for no region. Rows are
    // 18 px high, so 22 + 18 + 9 is the middle of the second row below the tabs.
    EXPECT_EQ(strip.hitTest(QPointF(5, 10)), -1);                   // the tab row
    EXPECT_EQ(strip.hitTest(QPointF(5, 22 + 9)), 0);                // row 0, one pixel a step
    EXPECT_EQ(strip.hitTest(QPointF(5, 22 + 18 + 9)), 1);
    EXPECT_EQ(strip.hitTest(QPointF(9, 22 + 18 + 9)), -1);          // past the region's end
    strip.pixelsPerStep = [] { return 10.0; };
    // At 10 pixels a step x 50 is step 5, inside the region from 4 to 8. At one pixel a step the
    // same x would lie far behind it.
    EXPECT_EQ(strip.hitTest(QPointF(50, 22 + 18 + 9)), 1);

    // The keyboard repaints only for a changed set, and reads the key table.
    PianoRollKeyboardWidget keyboard;
    EXPECT_EQ(keyboard.minimumWidth(), 78);
    EXPECT_DOUBLE_EQ(keyboard.keyHeight(), 20.0);
    keyboard.setHighlightedKeys({36}, {{36, QColor(Qt::red)}});
    keyboard.setHighlightedKeys({36}, {{36, QColor(Qt::red)}});
    EXPECT_EQ(keyboard.repaints, 1);
    EXPECT_TRUE(keyboard.highlighting());
    RollAudition table;
    table.lightRollKey(60, 0, 127);
    QList<int> rows;
    keyboard.keyTable = [&] { return &table; };
    keyboard.rowChanged = [&](int row) { rows << row; };
    keyboard.pulse();
    keyboard.pulse(); // the same generation: nothing
    // The check is made only if the table reports the key as lit. Rows count down from the highest
    // pitch, so key 60 is row 127 - 60 = 67. It is reported once although pulse() ran twice.
    if (table.keys()[60].level > 0) {
        EXPECT_EQ(rows, (QList<int>{67}));
        EXPECT_NEAR(keyboard.shownLevel(60), table.keys()[60].level, 1e-6);
    }

    // The ruler: 22 px, a 16-px head 3 px from the top, a repeated scroll value repaints nothing.
    PianoRollRuler ruler(nullptr);
    EXPECT_EQ(ruler.height(), 22);
    // The head is centred on the playhead: half of 16 is 8, so for x 100 it starts at 92.
    EXPECT_EQ(ruler.headRect(100), QRectF(92, 3, 16, 16));
    ruler.scrollTo(40);
    ruler.scrollTo(40);
    EXPECT_EQ(ruler.repaints, 1);
}

TEST(PianoRollView, loopRangeOrdersClampsAndEmitsOnce)
{
    PianoRollView view;
    QSignalSpy spy(&view, &PianoRollView::loopRegionChanged);
    struct Case { double a, b, start, end; int emitted; };
    // The last column is the running total of signals. The ends are put in order and a negative
    // one becomes 0, so (-3, 4) and (4, -3) both give 0 to 4, and the second of them emits
    // nothing.
    const Case cases[] = {{8, 2, 2, 8, 1}, {8, 2, 2, 8, 1}, {2, 8, 2, 8, 1}, {-3, 4, 0, 4, 2}, {4, -3, 0, 4, 2}};
    for (const Case& c : cases) {
        view.setLoopRange(c.a, c.b);
        EXPECT_DOUBLE_EQ(view.loopStartSteps, c.start);
        EXPECT_DOUBLE_EQ(view.loopEndSteps, c.end);
        EXPECT_EQ(spy.count(), c.emitted) << c.a << " " << c.b;
    }
    // Clearing an existing loop emits once more. A second clear changes nothing and must stay
    // silent.
    view.clearLoop();
    EXPECT_EQ(spy.count(), 3);
    view.clearLoop();
    EXPECT_EQ(spy.count(), 3);
}

TEST(PianoRollView, playheadRepaintsOnlyWhatChanged)
{
    PianoRollView view;
    fitLaneSplitter(view, 600);
    // The filters count paint events and return false, so the widgets still receive and paint
    // them. The lane's filter also keeps the painted rectangle, which shows whether only a narrow
    // column was redrawn.
    struct Counter { int ruler = 0; int lane = 0; QRect laneRect; } count;
    view.ruler->installEventFilter(new FnEventFilter(view.ruler, [&](QObject*, QEvent* e) {
        count.ruler += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }));
    view.eventLane->installEventFilter(new FnEventFilter(view.eventLane, [&](QObject*, QEvent* e) {
        if (e->type() == QEvent::Paint) {
            ++count.lane;
            count.laneRect = static_cast<QPaintEvent*>(e)->rect();
        }
        return false;
    }));
    // Settling first uses up paints left from earlier steps, and only then are the counters reset.
    // Without that order an old paint would be counted for this change. The result is the ruler's
    // count, then the lane's.
    auto paintsAfter = [&](auto&& change) {
        settle();
        count = {};
        change();
        settle();
        return std::pair(count.ruler, count.lane);
    };
    EXPECT_EQ(paintsAfter([&] { view.setPlayhead(1.0, true, 8.0, false); }), std::pair(1, 1));
    // One step is 0.125 s at 120 BPM: the lane column sits at x 8 * 24 = 192 (old x -1 is skipped).
    EXPECT_EQ(count.laneRect, QRect(192 - 3, 0, 7, view.eventLane->height()));
    EXPECT_EQ(paintsAfter([&] { view.setPlayhead(1.0, true, 8.0, true); }), std::pair(0, 0)); // only the wrap
    EXPECT_EQ(paintsAfter([&] { view.setPlayhead(1.0, true, 8.0, true); }), std::pair(0, 0));
    view.showEventLane(false);
    // With the lane hidden only its own count is read here, since hiding it may change the layout
    // and repaint the ruler too. The next move then checks that the ruler still follows.
    EXPECT_EQ(paintsAfter([&] { view.setPlayhead(2.0, true, 8.0, true); }).second, 0);
    EXPECT_EQ(paintsAfter([&] { view.setPlayhead(3.0, true, 8.0, true); }).first, 1);
}

TEST(PianoRollView, aLitKeyRepaintsItsGridRow)
{
    PianoRollView view;
    fitLaneSplitter(view, 600);
    QRect painted;
    view.grid->installEventFilter(new FnEventFilter(view.grid, [&](QObject*, QEvent* e) {
        if (e->type() == QEvent::Paint)
            painted = static_cast<QPaintEvent*>(e)->rect();
        return false;
    }));
    // Rows are 20 px high, so row 60 starts at y 1200. The grid is scrolled near it because a
    // paint outside the visible part would not arrive.
    view.gridArea->verticalScrollBar()->setValue(1000);
    settle();
    // The scrolling has painted the grid as well, so the recorded rectangle is cleared before the
    // row is reported.
    painted = {};
    view.keyboard->rowChanged(60);
    settle();
    const QRect shown = view.grid->visibleRegion().boundingRect();
    // The row spans 1200 to 1220. The repaint starts 1 px above and is 23 px high, so it also
    // covers the edges, and it is only as wide as the visible part of the grid.
    EXPECT_EQ(painted, QRect(shown.left(), 60 * 20 - 1, shown.width(), 23));
}

TEST(PianoRollView, eventLaneSizesAndItsSetting)
{
    struct Case { int splitter, remembered; QList<int> sizes; };
    // A remembered height is kept between 64 and half the splitter. In 1000 px, 150 stays and 40
    // becomes 64, leaving 936. A 150 px splitter counts as 200, so the remembered 150 is cut to
    // 100.
    const Case cases[] = {{1000, 150, {850, 150}}, {1000, 40, {936, 64}}, {150, 150, {100, 100}}};
    for (const Case& c : cases) {
        PianoRollView view;
        // An empty function takes the place of the write, so showing and hiding the lane here
        // leaves the stored setting alone.
        view.writeLaneSetting = [](bool) {};
        fitLaneSplitter(view, c.splitter);
        view.showEventLane(false);
        EXPECT_TRUE(view.eventLane->isHidden());
        EXPECT_FALSE(view.laneButton->isChecked());
        view.laneHeight = c.remembered;
        view.showEventLane(true);
        EXPECT_EQ(view.askedLaneSizes, c.sizes) << c.splitter << " " << c.remembered;
        // In the 150 px splitter the asked sizes add up to 200 and cannot both fit, so the real
        // lane height is compared only for the tall one.
        if (c.splitter == 1000)
            EXPECT_EQ(view.eventLane->height(), c.sizes[1]);
        EXPECT_TRUE(view.laneButton->isChecked());
    }

    // The button writes the full-screen state, never while docked.
    PianoRollView view;
    QList<bool> written;
    view.writeLaneSetting = [&](bool on) { written << on; };
    fitLaneSplitter(view, 600);
    view.laneButton->click();
    view.laneButton->click();
    EXPECT_EQ(written, (QList<bool>{false, true}));
    // Docking hides the lane and shows the close button. The two clicks below show the lane and
    // hide it again, and neither may add to the recorded writes.
    view.setDocked(true);
    EXPECT_FALSE(view.closeButton->isHidden());
    EXPECT_FALSE(view.laneVisible);
    view.laneButton->click();
    view.laneButton->click();
    EXPECT_EQ(written.size(), 2);

    // Leaving the docked mode reads the setting, true when missing.
    view.setDocked(false);
    // The docked clicks left the lane hidden, so a visible lane here cannot be left over from the
    // docked state.
    EXPECT_TRUE(view.laneVisible);
    EXPECT_TRUE(view.closeButton->isHidden());

    // The lane panel is as tall as the lane and the handle.
    settle();
    EXPECT_EQ(view.lanePanel->height(), view.eventLane->height() + 6);
}

// Follows the real setting through a dock, a click outside the dock, and a second dock. The key is
// removed before and after, so an earlier run cannot decide the result and later tests do not
// inherit it.
TEST(PianoRollView, theFullScreenLaneSettingIsWrittenOnlyOutsideTheDock)
{
    const QString key = QStringLiteral("pianoRoll/eventLaneVisibleFullScreen");
    app::openSettings()->remove(key);
    PianoRollView view;
    fitLaneSplitter(view, 600);
    view.setDocked(true);
    view.laneButton->click(); // shows the lane while docked
    EXPECT_FALSE(app::openSettings()->contains(key));
    view.setDocked(false);    // the missing setting reads as true
    EXPECT_TRUE(view.laneVisible);
    view.laneButton->click();
    EXPECT_FALSE(view.laneVisible);
    // The value is compared as text, which reads "false" whether the settings hand back a bool or
    // the string read from storage.
    EXPECT_EQ(app::openSettings()->value(key).toString(), QStringLiteral("false"));
    view.setDocked(true);
    view.setDocked(false);
    EXPECT_FALSE(view.laneVisible); // restored from the setting
    app::openSettings()->remove(key);
}

TEST(PianoRollView, emptyHintFollowsTheViewportOfAPageShownLater)
{
    QWidget page;
    auto* view = new PianoRollView(nullptr, &page);
    view->resize(1600, 900);
    // At this point the viewport does not have its final size, so the hint is placed for the wrong
    // one. After the page is shown nothing calls updateEmptyHint() again: the view has to centre
    // the hint by itself.
    view->updateEmptyHint(); // laid out while hidden
    page.resize(1600, 900);
    view->resize(1600, 900);
    page.show();
    settle();
    auto* hint = view->findChild<QLabel*>(QStringLiteral("RollEmptyHint"));
    ASSERT_TRUE(hint);
    const QRect viewport = view->gridArea->viewport()->rect();
    EXPECT_EQ(hint->width(), 420);
    // Centres of whole-pixel rectangles are rounded, so 2 px of difference are allowed.
    EXPECT_NEAR(hint->geometry().center().x(), viewport.center().x(), 2);
    EXPECT_NEAR(hint->geometry().center().y(), viewport.center().y(), 2);
}

TEST(PianoRollView, warningEmptyHintAndEditorButton)
{
    PianoRollView view;
    fitLaneSplitter(view, 600, 1200);
    // Each letter becomes "word " and the result is cut to 1000 characters. The spaces let the
    // label break the text, so it must grow in height while its width stays at 520.
    view.setWarning(QString(1000, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")).left(1000));
    ASSERT_TRUE(view.warningLabel);
    EXPECT_TRUE(view.warningLabel->isVisible());
    EXPECT_EQ(view.warningLabel->width(), 520);
    EXPECT_EQ(view.warningLabel->y(), 12);
    EXPECT_GT(view.warningLabel->height(), 26);
    view.setWarning(QString());
    EXPECT_FALSE(view.warningLabel->isVisible());

    // The entry for finding an instrument is not an instrument itself, so with it alone in the box
    // the hint must still show.
    view.instrumentBox->addItem(QStringLiteral("Find an instrument"), QStringLiteral("find:instrument"));
    view.updateEmptyHint();
    auto* hint = view.findChild<QLabel*>(QStringLiteral("RollEmptyHint"));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Add an audio file or plugin to get started"));
    view.grid->setProperty("morvellanLinearBlocked", true);
    view.updateEmptyHint();
    EXPECT_FALSE(hint->isVisible());
    // The block is lifted before the sample is added. Otherwise the hint would stay hidden for the
    // old reason and the next check would prove nothing.
    view.grid->setProperty("morvellanLinearBlocked", false);
    view.instrumentBox->addItem(QStringLiteral("Kick"), QStringLiteral("sample:/kick.wav"));
    view.updateEmptyHint();
    EXPECT_FALSE(hint->isVisible());

    // The instrument-window button follows the current entry.
    view.instrumentBox->setCurrentIndex(1);
    EXPECT_FALSE(view.editorButton->isEnabled());
    EXPECT_EQ(view.editorButton->toolTip(), QStringLiteral("A sample has no window -- pick a plugin instrument"));
    view.instrumentBox->addItem(QStringLiteral("Synth"), QStringLiteral("plugin:12"));
    view.instrumentBox->setCurrentIndex(2);
    EXPECT_TRUE(view.editorButton->isEnabled());
    EXPECT_EQ(view.editorButton->toolTip(), QStringLiteral("Open this instrument's window"));
}

TEST(PianoRollView, editorButtonOpensThePadSamplerOrNothing)
{
    struct Case { const char* data; bool window; int padSampler; };
    // Only plugin id 800000 together with a main window opens the workspace. A zero id, an id that
    // is no number, an empty id and a sample entry must all do nothing.
    const Case cases[] = {{"plugin:800000", true, 1}, {"plugin:800000", false, 0}, {"plugin:0", true, 0},
                          {"plugin:x", true, 0}, {"plugin:", true, 0}, {"sample:/a.wav", true, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<MainWindow> window = c.window ? std::make_unique<MainWindow>() : nullptr;
        // The window is declared before the view, so the view, which points to it, is destroyed
        // first.
        PianoRollView view(window.get());
        int opened = 0;
        view.openPadSamplerWorkspace = [&] { ++opened; };
        view.instrumentBox->addItem(QStringLiteral("Entry"), QString::fromUtf8(c.data));
        view.instrumentBox->setCurrentIndex(0);
        // A disabled button ignores click(). Enabling it by force lets each entry reach the
        // handler, whose own checks are tested here.
        view.editorButton->setEnabled(true);
        view.editorButton->click();
        EXPECT_EQ(opened, c.padSampler) << c.data << " " << c.window;
    }
    // Inside the window the entry opens its pad sampler workspace.
    MainWindow window;
    PianoRollView* view = window.pianoRollView;
    view->instrumentBox->addItem(QStringLiteral("Pad Sampler"), QStringLiteral("plugin:800000"));
    view->instrumentBox->setCurrentIndex(0);
    view->openInstrumentWindow();
    EXPECT_FALSE(window.padSamplerWindow.isNull());
}

TEST(PianoRollView, hooksWithAndWithoutAWindowAndPattern)
{
    // The views only point to this clip. It stands outside the loop so that it outlives them, and
    // each pass resets the pointer once it is done with the clip.
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternSteps = 64;
    for (const bool withWindow : {false, true}) {
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<PianoRollView> own;
        PianoRollView* view = nullptr;
        if (withWindow) {
            window = std::make_unique<MainWindow>();
            view = window->pianoRollView;
        } else {
            own = std::make_unique<PianoRollView>();
            view = own.get();
        }
        PianoRollEffectsStrip* s = view->effectsStrip;
        EXPECT_EQ(s->currentClip(), nullptr);
        // Without a pattern the hooks must answer with usable defaults, 256 steps and 16 steps a
        // bar, and with empty lists instead of following a null clip.
        EXPECT_EQ(s->patternSteps(), 256);
        EXPECT_TRUE(s->clipTabs().isEmpty());
        EXPECT_TRUE(s->otherRegions().isEmpty());
        EXPECT_TRUE(s->effectList().isEmpty());
        EXPECT_DOUBLE_EQ(s->clipOffset(), 0.0);
        EXPECT_EQ(s->stepsPerBar(), 16);
        EXPECT_DOUBLE_EQ(s->pixelsPerStep(), view->grid->pixelsPerStep());
        EXPECT_EQ(s->scrollOffset(), 0);
        view->grid->setSnap(1.0);
        // Snap 1 with phase 0.5 puts the grid lines at 0.5, 1.5 and 2.5. Snapping goes down to the
        // line before: 2.2 gives 1.5 although 2.5 is nearer. For 0.2 that line would be -0.5,
        // which is raised to 0.
        view->grid->setBarPhase(0.5);
        EXPECT_DOUBLE_EQ(s->snapToGrid(2.2), 1.5);
        EXPECT_DOUBLE_EQ(s->snapToGrid(0.2), 0.0);
        // The name table is shared by the whole process, so the entry is removed again after the
        // lookup.
        pluginui::instanceNames().insert(77, QStringLiteral("Echo 2"));
        EXPECT_EQ(s->effectName(77), QStringLiteral("Echo 2"));
        pluginui::instanceNames().remove(77);
        view->clip = &clip;
        EXPECT_EQ(s->currentClip(), &clip);
        EXPECT_EQ(s->patternSteps(), 64);
        EXPECT_EQ(view->patternLengthSteps(), 64);
        clip.patternSteps = 0;
        // A pattern of zero steps must not give a length of zero: with a window the strip answers
        // 1, without one it falls back to 256.
        EXPECT_EQ(s->patternSteps(), withWindow ? 1 : 256);
        clip.patternSteps = 64;
        view->clip = nullptr;
        if (withWindow) {
            struct Metre { int n, d, steps; };
            // A step is a sixteenth note, so a bar has numerator x 16 / denominator steps: 7/8
            // gives 7 x 16 / 8 = 14, while 3/4 and 6/8 both give 12.
            for (const Metre& m : {Metre {3, 4, 12}, Metre {6, 8, 12}, Metre {7, 8, 14}, Metre {4, 4, 16}}) {
                window->timeSigNumerator = m.n;
                window->timeSigDenominator = m.d;
                EXPECT_EQ(s->stepsPerBar(), m.steps) << m.n << "/" << m.d;
            }
        }
        EXPECT_EQ(view->rowHeightBox->currentHeight(), 20);
        EXPECT_FALSE(view->captureButton->windowOpen());
        EXPECT_FALSE(view->captureButton->hasNew());
        EXPECT_EQ(view->patternColumn->delegate->rowInfoFor(QStringLiteral("p1")).notes.size(), 0);
    }
}

TEST(PianoRollView, filtersWheelForwardingAndCapturePolling)
{
    // A filter without a function passes everything.
    QWidget watched;
    FnEventFilter empty(&watched, {});
    QEvent event(QEvent::Resize);
    // False means the event goes on to the widget. A filter whose function is empty must therefore
    // not swallow anything, nor try to call it.
    EXPECT_FALSE(empty.eventFilter(&watched, &event));

    // A wheel turn over the keyboard scrolls the grid, not with Ctrl held.
    PianoRollView view;
    fitLaneSplitter(view, 600);
    QScrollBar* bar = view.gridArea->verticalScrollBar();
    bar->setValue(500);
    struct Turn { Qt::KeyboardModifiers mods; int expected; };
    // The turn carries a pixel delta of 60 and no angle, so the grid moves from 500 to 440. The
    // second turn has Ctrl held and must leave it at 440. The turns run in this order on the same
    // scroll bar.
    for (const Turn& t : {Turn {Qt::NoModifier, 440}, Turn {Qt::ControlModifier, 440}}) {
        QWidget* viewport = view.keyboardArea->viewport();
        QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(0, 60), QPoint(0, 0),
                          Qt::NoButton, t.mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        settle();
        EXPECT_EQ(bar->value(), t.expected) << int(t.mods);
    }
    // The keyboard's own scroll bar has to end at the same value as the grid's, or keys and rows
    // would no longer match.
    EXPECT_EQ(view.keyboardArea->verticalScrollBar()->value(), 440);

    // The capture button polls only while shown and repaints only on a changed answer.
    RollCaptureButton capture;
    bool open = false, fresh = false;
    capture.windowOpen = [&] { return open; };
    capture.hasNew = [&] { return fresh; };
    EXPECT_EQ(capture.pollTimer.interval(), 250);
    EXPECT_FALSE(capture.pollTimer.isActive());
    capture.show();
    EXPECT_TRUE(capture.pollTimer.isActive());
    struct Answer { bool open, fresh; int repaints; };
    // The last number is the running total of repaints. The first answer equals the starting state
    // and costs none, a repeated answer costs none, and both flags changing at once cost one, not
    // two.
    for (const Answer& a : {Answer {false, false, 0}, Answer {false, true, 1}, Answer {false, true, 1},
                            Answer {true, true, 2}, Answer {false, false, 3}}) {
        open = a.open;
        fresh = a.fresh;
        // The poll is called directly instead of waiting for the 250 ms timer. The loop processes
        // no events, so the timer cannot add polls of its own.
        capture.poll();
        EXPECT_EQ(capture.repaints, a.repaints);
    }
    capture.hide();
    EXPECT_FALSE(capture.pollTimer.isActive());
}

TEST(PianoRollView, picturesOfTheEmptyAndTheDockedRoll)
{
    struct Shot { const char* name; QSize size; bool docked; };
    const Shot shots[] = {{"pianoroll_empty_1600x900", {1600, 900}, false},
                          {"pianoroll_docked_1200x360", {1200, 360}, true}};
    for (const Shot& s : shots) {
        PianoRollView view;
        // Taking the pictures must not change the stored lane setting, so the write is replaced by
        // an empty function.
        view.writeLaneSetting = [](bool) {};
        view.resize(s.size);
        view.show();
        settle();
        // The lane gets its first height by a direct call, and before docking, so the picture does
        // not depend on when the layout's own timer fires.
        view.sizeEventLaneInitially();
        if (s.docked)
            view.setDocked(true);
        view.updateEmptyHint();
        settle();
        // On a scaled screen grab() already delivers device pixels at the screen's ratio. The
        // files get a suffix of their own, so this run does not overwrite the pictures of the
        // unscaled one.
        if (qApp->devicePixelRatio() > 1.0) {
            // The run under QT_SCALE_FACTOR=2: the view as the screen shows it.
            const QImage image = view.grab().toImage();
            EXPECT_EQ(image.size(), s.size * 2);
            save(image, QString::fromUtf8(s.name) + QStringLiteral("@scale2.png"));
        } else {
            // On an unscaled screen the same view is rendered at both ratios, so the double-size
            // drawing is covered without a scaled run.
            for (const double ratio : {1.0, 2.0}) {
                const QImage image = shoot(&view, ratio);
                EXPECT_EQ(image.size(), s.size * ratio);
                save(image, QString::fromUtf8(s.name) + (ratio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png")));
            }
        }
        // The undocked roll shows its lane and the docked one hides it, so the expected value is
        // the docked flag itself.
        EXPECT_EQ(view.eventLane->isHidden(), s.docked);
    }
}
