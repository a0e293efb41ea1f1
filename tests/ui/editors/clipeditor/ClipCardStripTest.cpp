// The quick window's clip cards: scrolling, presses that must start and end
// on one part of one card, the eased hover and focus, names over two lines,
// and a picture of a hovered and a focused card.
#include "ClipEditorFixtures.h"

#include "ui/editors/clipeditor/ClipCardStrip.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// The third card has an invalid colour, no peaks and a name without a break point, so it covers
// the fallback cases. The peaks of the other two swell from 0.3 to just under 1.0 and never go
// negative.
QList<ClipCard> threeCards()
{
    QList<float> peaks;
    for (int i = 0; i < 200; ++i)
        peaks.append(float(std::abs(std::sin(i * 0.11)) * (0.3 + 0.7 * i / 200.0)));
    return { { 11, QStringLiteral("kick_drum-loop.wav"), QStringLiteral("0:03.5"), QColor(0xe0, 0x7a, 0x3a), peaks },
             { 12, QStringLiteral("Vocal take"), QStringLiteral("1:05.3"), QColor(0x4f, 0x9d, 0xde), peaks },
             { 13, QStringLiteral("averyveryverylongnamewithoutanybreakpointsatall"), QStringLiteral("0:12.0"), QColor(),
               {} } };
}

// Takes both axes, so that a test can send a sideways or a slanted turn. The position is fixed,
// well inside the strip at every width used.
void wheel(QWidget* w, QPoint angle)
{
    QWheelEvent e(QPointF(50, 50), w->mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Three cards need 292 px, so the limit is 292 minus the width: 0 at 300, 42 at 250 and 142 at
// 150. A notch moves 92 px, one card's step, and is cut off at the limit, which is why 250 stops
// at 42. In a slanted turn the larger axis decides: -120 sideways beats 30 upward.
TEST(ClipCardStrip, ScrollsOnlyWhenTheCardsDoNotFit)
{
    ClipCardStrip strip;
    strip.setFixedHeight(158);
    strip.setCards(threeCards());
    // Qt holds back the resize event of a hidden widget until it is shown. The strip is shown
    // first so that each resize below takes effect at once.
    strip.show();
    const struct {
        int width;
        double max;
        QPoint angle;
        double scroll;
    } cases[] = { { 300, 0.0, { 0, -120 }, 0.0 }, { 250, 42.0, { 0, -120 }, 42.0 }, { 150, 142.0, { 0, -120 }, 92.0 },
                  { 150, 142.0, { -120, 30 }, 92.0 }, { 150, 142.0, { 0, 120 }, 0.0 } };
    for (const auto& c : cases) {
        strip.scroll = 0.0;
        strip.resize(c.width, 158);
        EXPECT_DOUBLE_EQ(strip.maxScroll(), c.max) << c.width;
        wheel(&strip, c.angle);
        EXPECT_DOUBLE_EQ(strip.scroll, c.scroll) << c.width << " " << c.angle.x();
    }
    // A narrower strip clamps what was scrolled; a wider one gives it back.
    strip.resize(150, 158);
    // 142 is the far end at 150 px. At 250 px only 292 - 250 = 42 can be scrolled, so the old
    // offset must be pulled in or a gap would open after the last card.
    strip.scroll = 142.0;
    strip.resize(250, 158);
    EXPECT_DOUBLE_EQ(strip.scroll, 42.0);
}

// Press and release must agree in both card and part. From the body to the play button of the same
// card does nothing, nor does going from one card's body to the next.
TEST(ClipCardStrip, APressAndReleaseOnOnePartOfOneCard)
{
    ClipCardStrip strip;
    strip.resize(400, 158);
    strip.setCards(threeCards());
    QList<int> selected, played;
    strip.cardSelected = [&](int id) { selected.append(id); };
    strip.cardPlayed = [&](int id) { played.append(id); };
    // The second body point is one step of 92 px further on, at the same place within its card.
    // The button's centre is asked from the strip, so its layout may change without breaking the
    // test.
    const QPoint body0(40, 40), body1(40 + 92, 40), play0 = strip.playButtonRect(0).center().toPoint();
    EXPECT_EQ(strip.cardAt(body0), 0);
    EXPECT_EQ(strip.cardAt(body1), 1);
    EXPECT_EQ(strip.cardAt(QPoint(8, 40)), -1);
    EXPECT_EQ(strip.cardAt(QPoint(40, 151)), -1);

    const struct {
        QPoint press, release;
        QList<int> selected, played;
    } gestures[] = { { body0, body0, { 11 }, {} }, { play0, play0, {}, { 11 } }, { body0, play0, {}, {} },
                     { body0, body1, {}, {} }, { QPoint(8, 40), QPoint(8, 40), {}, {} } };
    for (const auto& g : gestures) {
        selected.clear();
        played.clear();
        QTest::mousePress(&strip, Qt::LeftButton, Qt::NoModifier, g.press);
        QTest::mouseRelease(&strip, Qt::LeftButton, Qt::NoModifier, g.release);
        EXPECT_EQ(selected, g.selected);
        EXPECT_EQ(played, g.played);
        // The pressed card is forgotten after every gesture, including those that triggered
        // nothing; otherwise a later release could complete an old press.
        EXPECT_EQ(strip.pressed, -1);
    }
}

// The amounts are kept by position in states but must follow the card's id when the list changes.
// The listener runs only while something still has to move.
TEST(ClipCardStrip, HoverAndFocusEaseAndSurviveNewCards)
{
    ClipCardStrip strip;
    strip.resize(400, 158);
    strip.setMouseTracking(true);
    strip.setCards(threeCards());
    // The preference is shared by the whole process, so the user's value is kept for putting back.
    // It also decides whether a half-way state can be expected at all.
    const bool animate = uiprefs::current().animatePanels;

    // Eased: one tick moves part of the way, then the listener stops by itself.
    strip.hovered = 0;
    strip.wake();
    ASSERT_NE(strip.listenerId, 0);
    strip.tick();
    if (animate) {
        EXPECT_GT(strip.states[0].hover, 0.0);
        EXPECT_LT(strip.states[0].hover, 1.0);
    }
    // The limit of 200 rounds keeps a listener that never ends from hanging the test; the check
    // after the loop then reports it.
    for (int i = 0; i < 200 && strip.listenerId != 0; ++i) {
        QTest::qWait(5);
        strip.tick();
    }
    EXPECT_EQ(strip.listenerId, 0);
    EXPECT_DOUBLE_EQ(strip.states[0].hover, 1.0);
    // A hovered card is drawn raised, so its rectangle depends on the eased amount and not just on
    // its index.
    EXPECT_LT(strip.cardRect(0).top(), 12.0);

    // Without panel animation a focus jumps there on the next tick.
    uiprefs::current().animatePanels = false;
    strip.setFocusedId(12);
    strip.tick();
    EXPECT_DOUBLE_EQ(strip.states[1].focus, 1.0);
    EXPECT_EQ(strip.listenerId, 0);
    // Put back before the later checks. Between the change and this line there are only EXPECTs,
    // because a failing ASSERT would return early and leave animation off for the tests that
    // follow.
    uiprefs::current().animatePanels = animate;

    // Refreshed cards keep their amounts by id; a new id starts at rest.
    QList<ClipCard> next = threeCards();
    // Removing card 11 moves card 12 from index 1 to 0. Its focus of 1.0 has to move along, while
    // 14 must not inherit anything from the slot it lands in.
    next.removeAt(0);
    next.append({ 14, QStringLiteral("New"), QStringLiteral("0:01.0"), QColor(), {} });
    strip.setCards(next);
    EXPECT_DOUBLE_EQ(strip.states[0].focus, 1.0); // card 12, now first
    EXPECT_DOUBLE_EQ(strip.states[2].hover, 0.0);
    EXPECT_DOUBLE_EQ(strip.states[2].focus, 0.0);
}

// The widths are measured with the font itself, plus one pixel of slack, so the result does not
// depend on which font the machine supplies.
TEST(ClipCardStrip, NamesWrapAtTheirBreaksOverTwoLines)
{
    const QFont font = makeUiFont(11, 500, true);
    const QFontMetricsF m(font);
    // Just wide enough for one piece: each break point ends a line.
    const double w = m.horizontalAdvance(QStringLiteral("kick_drum-")) + 1.0;
    const QStringList broken = twoLineNameLines(font, w, QStringLiteral("kick_drum-loop.wav"));
    ASSERT_EQ(broken.size(), 2);
    EXPECT_EQ(broken[0], QStringLiteral("kick_drum-"));
    EXPECT_EQ(broken[1], QStringLiteral("loop.wav"));
    // A hyphen stays at the end of the first line, but a dot goes down with what follows it, which
    // keeps a file extension whole.
    const QStringList dotted = twoLineNameLines(font, m.horizontalAdvance(QStringLiteral("take_one")) + 1.0,
                                                QStringLiteral("take_one.aiff"));
    ASSERT_EQ(dotted.size(), 2);
    EXPECT_EQ(dotted[1], QStringLiteral(".aiff"));
    // With no break point the name is cut wherever the width runs out, and what does not fit in
    // the second line ends in an ellipsis.
    const QStringList longName = twoLineNameLines(font, 70.0, QStringLiteral("averyveryverylongnamewithoutanybreaks"));
    ASSERT_EQ(longName.size(), 2);
    EXPECT_TRUE(longName[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(twoLineNameLines(font, 70.0, QStringLiteral("Kick")), QStringList { QStringLiteral("Kick") });
}

// The eased amounts are set straight to their end values, so the picture does not depend on timers
// or on the animation preference.
TEST(ClipCardStrip, PictureOfHoverAndFocus)
{
    ClipCardStrip strip;
    strip.resize(300, 158);
    strip.setCards(threeCards());
    strip.hovered = 0;
    strip.hoverOnPlay = true;
    strip.focusedId = 12;
    strip.states[0].hover = 1.0;
    strip.states[1].focus = 1.0;
    const QPixmap shot = clipfx::shoot(strip, QStringLiteral("card_strip_hover_focus.png"), 2.0);
    // The picture is taken at scale 2, so 300 x 158 becomes 600 x 316.
    EXPECT_EQ(shot.size(), QSize(600, 316));
    shot.save(clipfx::artefactsDir() + QStringLiteral("/card_strip_hover_focus.png"));
    // A card without peaks draws a flat shape: only its middle line is lit.
    const QPixmap flat = strip.cardPicture(2, QSize(70, 46), false);
    const QImage img = flat.toImage();
    EXPECT_EQ(img.pixelColor(20, 10).alpha(), 0);
    // The picture is 46 high, so its middle is at 23. Both coordinates are scaled by the device
    // pixel ratio, and the -1 picks the pixel row just above the middle: row 22 at ratio 1, row 45
    // at ratio 2.
    EXPECT_GT(img.pixelColor(20 * int(flat.devicePixelRatio()), int(23 * flat.devicePixelRatio()) - 1).alpha(), 0);
}
