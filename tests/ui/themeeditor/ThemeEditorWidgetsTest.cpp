// The theme editor's painted widgets: values, drags and keys of the seed
// slider, the segments, the readability line and the colour rows, and a
// picture of every widget in every state.
#include "ui/theme/BuiltInThemes.h"
#include "ui/themeeditor/ThemeDerive.h"
#include "ui/themeeditor/ThemeEditorWidgets.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace themeeditor;

namespace {

// Counts paint events from outside the widget. Returning false passes each event on, so the
// watched widget still paints normally.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A pointer move delivered to the widget itself, shown or not.
void moveTo(QWidget* w, QPoint at)
{
    // No button is held, which makes this a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Handled before the call returns, so the event can live on the stack and the result can be
    // checked on the next line.
    QCoreApplication::sendEvent(w, &move);
}

// One entry in each list per report from a slider; the same index belongs to the same report.
struct Report
{
    QList<double> values;
    QList<bool> finals;
};

// The callback keeps a reference to the report, which must therefore outlive the slider's last
// report. Assigning an empty report clears it in place and leaves the hook working.
void hook(GradientSlider& s, Report& r)
{
    s.onValue = [&r](double v, bool final) {
        r.values << v;
        r.finals << final;
    };
}

// The widgets paint from the global palette, so it is filled afresh before each test, whatever an
// earlier one left in it.
class ThemeWidgets : public ::testing::Test
{
protected:
    void SetUp() override { fillDefaultPalette(currentPalette()); }
};

} // namespace

TEST_F(ThemeWidgets, sliderValuesAreClampedAndRepaintOnlyOnAChange)
{
    GradientSlider s;
    s.resize(200, 22);
    s.show();
    // A hidden widget gets no paint events, so the count needs a window that is really exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    PaintCounter counter;
    s.installEventFilter(&counter);
    Report r;
    hook(s, r);
    s.setValue(-0.3);
    EXPECT_EQ(s.value, 0.0);
    s.setValue(1.7);
    EXPECT_EQ(s.value, 1.0);
    // Flushes the repaints still waiting from the two calls above before the count starts.
    QCoreApplication::processEvents();
    counter.paints = 0;
    s.setValue(0.4);
    // Events run after each call separately. Done once at the end, Qt could merge two repaints
    // into one and hide a needless second one.
    QCoreApplication::processEvents();
    s.setValue(0.4);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(r.values.isEmpty()); // setValue never reports
}

TEST_F(ThemeWidgets, aDragReportsMovesAndExactlyOneFinalValue)
{
    GradientSlider s;
    s.resize(200, 22);
    Report r;
    hook(s, r);
    // All four positions, 2, 4, 1 and 3, lie left of the track's start at 9, so they clamp to 0.
    // Each is still reported although the value does not change: the press, two moves and the
    // release, of which the last alone is final.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(2, 11));
    QTest::mouseMove(&s, QPoint(4, 11));
    QTest::mouseMove(&s, QPoint(1, 11));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(3, 11));
    ASSERT_EQ(r.values.size(), 4);
    for (double v : r.values)
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(r.finals.count(true), 1);
    EXPECT_TRUE(r.finals.last());
    EXPECT_FALSE(s.dragging);

    // A drag across the track: the track runs from 9 to w - 9.
    r = {};
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(9, 11));
    for (int x = 20; x <= 180; x += 20)
        QTest::mouseMove(&s, QPoint(x, 11));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(100, 11));
    EXPECT_EQ(r.values.first(), 0.0);
    // The track is 200 - 18 = 182 wide, so this is 91 / 182 = 0.5. The value comes from where the
    // button is released, not from the last move at 180.
    EXPECT_NEAR(r.values.last(), (100 - 9) / 182.0, 1e-9);
    EXPECT_EQ(r.finals.count(true), 1);

    // Moving without a press and the right button do nothing.
    r = {};
    QTest::mouseMove(&s, QPoint(50, 11));
    QTest::mousePress(&s, Qt::RightButton, {}, QPoint(50, 11));
    EXPECT_TRUE(r.values.isEmpty());

    // A double-click goes home.
    r = {};
    s.homeValue = 0.5;
    // By position, 170 would give 161 / 182, about 0.88; ending on 0.5 shows that the home value
    // wins. Just the last report is checked, so earlier ones are allowed.
    QTest::mouseDClick(&s, Qt::LeftButton, {}, QPoint(170, 11));
    EXPECT_EQ(s.value, 0.5);
    ASSERT_FALSE(r.finals.isEmpty());
    EXPECT_TRUE(r.finals.last());
    EXPECT_EQ(r.values.last(), 0.5);
}

// A key moves the value by 0.01, or by 0.05 with Shift, and each press is reported once, as final,
// because no release of a drag follows it.
TEST_F(ThemeWidgets, keysStepTheSliderAndShiftStepsFurther)
{
    GradientSlider s;
    s.resize(200, 22);
    Report r;
    hook(s, r);
    struct Case
    {
        double from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double to;
    };
    // The last two cases pass the ends: 0.98 + 0.05 = 1.03 stops at 1, and 0.02 - 0.05 = -0.03
    // stops at 0.
    const Case cases[] = {
        {0.5, Qt::Key_Right, {}, 0.51},
        {0.5, Qt::Key_Up, {}, 0.51},
        {0.5, Qt::Key_Left, {}, 0.49},
        {0.5, Qt::Key_Down, Qt::ShiftModifier, 0.45},
        {0.98, Qt::Key_Right, Qt::ShiftModifier, 1.0},
        {0.02, Qt::Key_Left, Qt::ShiftModifier, 0.0},
    };
    for (const Case& c : cases) {
        s.setValue(c.from);
        r = {};
        QTest::keyClick(&s, c.key, c.mods);
        // Stepping by decimal fractions is not exact in binary, hence a tolerance.
        EXPECT_NEAR(s.value, c.to, 1e-12) << c.from << " " << c.key;
        ASSERT_EQ(r.values.size(), 1);
        EXPECT_NEAR(r.values[0], c.to, 1e-12);
        EXPECT_TRUE(r.finals[0]);
    }
    r = {};
    // A key without a meaning for the slider must not produce a report.
    QTest::keyClick(&s, Qt::Key_A);
    EXPECT_TRUE(r.values.isEmpty());
}

TEST_F(ThemeWidgets, aOneColourGradientFillsTheTrackAndNoneShowsTheGroove)
{
    GradientSlider s;
    s.resize(200, 22);
    s.setValue(0.0); // knob at the left end
    const QColor green(20, 200, 40);
    // The slider asks this function while painting, so replacing it is enough for the next grab to
    // show other colours.
    s.gradientSource = [green] { return QList<QColor> {green}; };
    QImage one = s.grab().toImage();
    // Sampled near the right end of the track and in its middle, both clear of the knob. rgb()
    // leaves the transparency out of the comparison.
    EXPECT_EQ(one.pixelColor(185, 11).rgb(), green.rgb());
    EXPECT_EQ(one.pixelColor(120, 11).rgb(), green.rgb());
    s.gradientSource = [] { return QList<QColor>(); };
    QImage none = s.grab().toImage();
    // With an empty list there is nothing to blend, and the plain groove colour has to show.
    EXPECT_EQ(none.pixelColor(120, 11).rgb(), currentPalette()[PaletteRole::sliderGroove].rgb());
}

TEST_F(ThemeWidgets, segmentsChangeOnlyOnAnotherSegment)
{
    Segmented seg({QStringLiteral("Dark"), QStringLiteral("Light")});
    QList<int> changes;
    seg.onChange = [&changes](int i) { changes << i; };
    ASSERT_EQ(seg.segments.size(), 2);
    EXPECT_EQ(seg.segments[0].left(), 3);
    // QRect::right() is the last pixel inside the rectangle, so + 1 is where the next segment
    // starts. The segments touch, with a margin of 3 at both ends.
    EXPECT_EQ(seg.segments[1].left(), seg.segments[0].right() + 1);
    EXPECT_EQ(seg.width(), seg.segments[1].right() + 1 + 3);
    // Neither the segment already chosen nor the margin may report a change.
    QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segments[0].center());
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(changes.isEmpty());
    QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segments[1].center());
    EXPECT_EQ(changes, QList<int> {1});
    EXPECT_EQ(seg.current, 1);
    EXPECT_EQ(seg.segmentAt(seg.segments[0].center()), 0);
    // A point in the margin belongs to no segment and gives -1.
    EXPECT_EQ(seg.segmentAt(QPoint(1, 1)), -1);

    // Hiding a segment takes effect with the new layout. Its rectangle becomes empty but its place
    // in the list stays, so the second segment moves to the left margin and still answers to index
    // 1.
    seg.visible[0] = 0;
    seg.layoutSegments();
    EXPECT_TRUE(seg.segments[0].isEmpty());
    EXPECT_EQ(seg.segments[1].left(), 3);
    EXPECT_EQ(seg.segmentAt(QPoint(seg.segments[1].left() + 2, 10)), 1);
}

TEST_F(ThemeWidgets, theReadLineButtonExistsOnlyWithAMessage)
{
    ReadLine line;
    // Qt drops moves without a pressed button for a widget that does not track the mouse, so the
    // hovers below would not arrive.
    line.setMouseTracking(true);
    line.resize(438, 34);
    int clicks = 0;
    line.onClick = [&clicks] { ++clicks; };
    // The rectangle can be asked for without a message too, which lets the test point at the place
    // where the button would be.
    const QPoint onButton = line.buttonRect().center();
    moveTo(&line, onButton);
    QTest::mouseClick(&line, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(line.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(line.buttonHovered);

    // From here on the same point is live, for the hover, the cursor and the click. The rest of
    // the line still does not react.
    line.text = QStringLiteral("Main text is hard to read on panels");
    moveTo(&line, onButton);
    EXPECT_TRUE(line.buttonHovered);
    EXPECT_EQ(line.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&line, Qt::LeftButton, {}, QPoint(40, 17));
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&line, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicks, 1);
    // Leaving the button but not the line must also give the normal cursor back.
    moveTo(&line, QPoint(40, 17));
    EXPECT_EQ(line.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ThemeWidgets, colourRowsResetOnlyThroughTheArrowOfAChangedRow)
{
    ColourRow row;
    row.resize(440, 32);
    // Needed for the same reason as in the line test: untracked moves would not reach the row.
    row.setMouseTracking(true);
    row.key = "panelBg";
    row.label = QStringLiteral("Panels");
    int clicks = 0, resets = 0;
    row.onClick = [&clicks] { ++clicks; };
    row.onReset = [&resets] { ++resets; };
    const QPoint arrow = row.arrowRect().center();
    // On an unchanged row there is no arrow to hit, so this spot behaves like the rest of the row
    // and opens the colour.
    QTest::mouseClick(&row, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(resets, 0);
    row.changed = true;
    moveTo(&row, arrow);
    EXPECT_TRUE(row.arrowHovered);
    EXPECT_EQ(row.toolTip(), QStringLiteral("Put Panels back"));
    // The same spot now resets, and does so instead of a click: the click count goes from 1 to
    // just 2 by the end.
    QTest::mouseClick(&row, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(resets, 1);
    // The tool tip follows the pointer within the row, so moving off the arrow has to replace the
    // text.
    moveTo(&row, QPoint(60, 16));
    EXPECT_EQ(row.toolTip(), QStringLiteral("Panels (panelBg). Click to change it."));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(60, 16));
    EXPECT_EQ(clicks, 2);
}

// Paints the same row with and without a description and compares the pixels. Equal pictures mean
// the words were left out.
TEST_F(ThemeWidgets, aNarrowColourRowShowsNoDescription)
{
    const auto picture = [](int width, const QString& description) {
        ColourRow row;
        row.resize(width, 32);
        row.key = "panelBg";
        row.label = QStringLiteral("Panels");
        row.description = description;
        return row.grab().toImage();
    };
    const QString words = QStringLiteral("Sidebars, editors, this window");
    EXPECT_EQ(picture(280, words), picture(280, QString())); // 280 - 52 - 198 = 30
    // With 320 the room is 320 - 52 - 198 = 70, enough for at least part of the words to show.
    EXPECT_NE(picture(320, words), picture(320, QString()));
}

// Lays every widget out on one sheet, with its state set directly in the fields instead of by
// events. The test itself checks that the picture is written; how it looks is for a person to
// judge.
TEST_F(ThemeWidgets, everyWidgetInEveryStateIsPictured)
{
    // Owns all the widgets made with new below and deletes them when it goes out of scope.
    QWidget sheet;
    sheet.resize(900, 460);
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, currentPalette()[PaletteRole::panelBg]);
    sheet.setPalette(pal);

    int y = 10;
    // Reads y at the time of the call, so each block places its widgets first and then moves y
    // down for the next.
    const auto place = [&](QWidget* w, int x) { w->move(x, y); };
    // The three kinds of track: a gradient, no gradient source, and plain. The knobs stand at 0.2,
    // 0.5 and 0.8.
    for (int i = 0; i < 3; ++i) {
        auto* s = new GradientSlider(&sheet);
        s->resize(280, 22);
        s->plain = i == 2;
        if (i == 0) {
            s->gradientSource = [] {
                QList<QColor> stops;
                // 25 stops, 15 degrees apart. The last is at 15 * 24 = 360, the same hue as the
                // first, which closes the colour circle.
                for (int k = 0; k <= 24; ++k)
                    stops << themederive::fromOklch(0.72, 0.15, 15.0 * k, 255);
                return stops;
            };
        }
        s->setValue(0.2 + 0.3 * i);
        place(s, 10 + 290 * i);
    }
    y += 34;
    for (int i = 0; i < 3; ++i) {
        auto* seg = new Segmented({QStringLiteral("Dark"), QStringLiteral("Light")}, &sheet);
        // The third has Light chosen and the pointer over Dark, so the two marks can be seen side
        // by side; -1 means no segment is hovered.
        seg->current = i == 0 ? 0 : 1;
        seg->hovered = i == 2 ? 0 : -1;
        place(seg, 10 + 160 * i);
    }
    y += 40;
    ThemePalette light = currentPalette();
    themederive::Seeds seeds;
    seeds.light = true;
    // Derived with no hand changes, so the second chip shows a light theme beside the dark ones.
    light = themederive::derivePalette(currentPalette(), seeds, {});
    for (int i = 0; i < 3; ++i) {
        // The long name shows how a chip deals with a text wider than itself.
        auto* chip = new PresetChip(i == 2 ? QStringLiteral("A very long preset name") : QStringLiteral("Paper"),
                                    i == 1 ? light : currentPalette(), &sheet);
        chip->selected = i == 1;
        chip->hovered = i == 2;
        place(chip, 10 + 80 * i);
    }
    y += 70;
    for (int i = 0; i < 3; ++i) {
        auto* line = new ReadLine(&sheet);
        line->resize(438, 34);
        line->text = i == 0 ? QString() : QStringLiteral("Main text is hard to read on panels");
        line->buttonHovered = i == 2;
        // Two columns: the first line at 10 and the second at 455, then y moves down and the third
        // starts at 10 again.
        place(line, 10 + 445 * (i % 2));
        if (i == 1)
            y += 40;
    }
    y += 40;
    for (int i = 0; i < 3; ++i) {
        auto* t = new ToggleRow(&sheet);
        t->resize(290, 46);
        t->open = i == 1;
        t->hovered = i == 2;
        t->summary = QStringLiteral("All 101 colours follow the choices above.");
        place(t, 10 + 295 * i);
    }
    y += 54;
    struct RowState
    {
        bool changed, lit, hovered, arrow, flagged;
    };
    // In the order of the fields: at rest, hovered, changed, changed with the pointer on the
    // arrow, lit, and flagged.
    const RowState states[] = {{false, false, false, false, false}, {false, false, true, false, false},
                               {true, false, false, false, false},  {true, false, false, true, false},
                               {false, true, false, false, false},  {false, false, false, false, true}};
    int i = 0;
    for (const RowState& st : states) {
        auto* row = new ColourRow(&sheet);
        row->resize(440, 32);
        row->key = "accent";
        row->slot = int(PaletteRole::accent);
        row->label = QStringLiteral("Accent");
        row->description = QStringLiteral("Selected things and the main button");
        row->changed = st.changed;
        row->lit = st.lit;
        row->hovered = st.hovered;
        row->arrowHovered = st.arrow;
        row->flagged = st.flagged;
        // Two columns and three lines. y has reached 288 here, so the last row ends at 288 + 72 +
        // 32 = 392, inside the sheet's 460.
        row->move(10 + 450 * (i % 2), y + 36 * (i / 2));
        ++i;
    }
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(sheet.grab().save(dir + QStringLiteral("/theme-editor-widgets.png")));
}
