// The versions overlay offscreen: layout, card geometry, the reduced-motion
// choice, the motion driven by a fake clock, the input and the actions it
// hands to the main window.
#include "VersionsOverlaySupport.h"

#include "ui/mainwindow/versions/ComparePanel.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using projectversions::VersionsOverlay;
using versionstest::Stage;

namespace {

// The time a value takes to reach its goal, stepping 10 ms at a time.
double secondsToReach(Stage& stage, const std::function<double()>& value, double goal)
{
    // The comparison is exact, so a value that only approaches its goal never matches. One already
    // at the goal gives 0, and one still short of it after about 3 s gives -1, which fails the
    // callers' duration checks.
    for (int ms = 0; ms <= 3000; ms += 10) {
        if (value() == goal)
            return ms / 1000.0;
        stage.run(10);
    }
    return -1;
}

// An angle of 120 is one notch of an ordinary wheel, while a non-zero pixels value stands for
// touchpad input. sendEvent() delivers at once, so callers can check the target on the next line.
void wheel(QWidget* w, QPoint angle, QPoint pixels = {})
{
    QWheelEvent e(QPointF(300, 300), w->mapToGlobal(QPointF(300, 300)), pixels, angle, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// Sets the variable for one scope, or removes it for a null value. The destructor removes it
// rather than putting an earlier value back, so guards must not be nested.
struct EnvGuard
{
    explicit EnvGuard(const char* value)
    {
        if (value)
            qputenv("MORVELLAN_REDUCE_MOTION", value);
        else
            qunsetenv("MORVELLAN_REDUCE_MOTION");
    }
    ~EnvGuard() { qunsetenv("MORVELLAN_REDUCE_MOTION"); }
};

} // namespace

TEST(VersionsOverlayLayout, CardsFitTheWindow)
{
    Stage stage;
    VersionsOverlay& o = *stage.overlay;
    // The first two widths start from the window width less 192: 1280 gives 1088, then (1088 -
    // 172) / 1.46 = 627.4. The 1.46 is the card plus the 0.46-wide card of the project beside it.
    // At 1920x700 the height gives the smaller result, about 622. At 400x300 the width formula
    // would leave about 25, so the floor of 240 applies.
    const struct { int w; int h; double aspect; double cardWidth; } cases[] = {
        { 1280, 800, 0.5625, (1088.0 - 172) / 1.46 }, // the width limit: 627.4
        { 1920, 1080, 0.5625, (1728.0 - 172) / 1.46 },
        { 1920, 700, 0.5625, ((700.0 - 186) / 1.36 - 28) / 0.5625 }, // the height limit
        { 400, 300, 0.5625, 240 },                    // small windows keep 240-wide cards
    };
    for (const auto& c : cases) {
        o.resize(c.w, c.h);
        o.cardAspect = c.aspect;
        // The aspect is assigned directly, so the layout must be worked out again before any
        // rectangle is read.
        o.relayout();
        EXPECT_NEAR(o.cardWidth, c.cardWidth, 1e-6) << c.w;
        EXPECT_NEAR(o.pictureHeight, c.cardWidth * c.aspect, 1e-6);
        EXPECT_NEAR(o.nowWidth, 0.46 * c.cardWidth, 1e-6);
        EXPECT_EQ(o.railX, c.w - 26);
        EXPECT_EQ(o.nowPictureRect.top(), o.nowHeaderRect.bottom());
        EXPECT_EQ(o.railBottom, o.nowPictureRect.center().y());
    }
    // The loop ends on the 400x300 case, so the size and aspect are put back before the slots are
    // measured.
    o.resize(1280, 800);
    o.cardAspect = 0.5625;
    o.relayout();
    EXPECT_NEAR(o.cardWidth, 627.4, 0.05);
    // Behind the front, the scale is 1 / (1 + 0.15 * depth): depth 5 gives 1 / 1.75. Opacity holds
    // at 1 up to depth 5 and falls to 0 at depth 8, so 6.5 gives 0.5. In front, a card grows by
    // 0.55 and fades out over one step, so -0.5 gives 1.275 and 0.5. Beyond -1 nothing changes
    // further, which is why -3 repeats the values of -1.
    const struct { double depth; double scale; double opacity; double dim; } depths[] = {
        { 0, 1, 1, 0 }, { 5, 1 / 1.75, 1, 0.42 }, { 6.5, 1 / 1.975, 0.5, 0.42 }, { 8, 1 / 2.2, 0, 0.42 },
        { -0.5, 1.275, 0.5, 0 }, { -1, 1.55, 0, 0 }, { -3, 1.55, 0, 0 },
    };
    for (const auto& s : depths) {
        const projectversions::CardGeometry g = o.slotGeometry(s.depth);
        EXPECT_NEAR(g.scale, s.scale, 1e-9) << s.depth;
        EXPECT_NEAR(g.opacity, s.opacity, 1e-9) << s.depth;
        EXPECT_NEAR(g.dim, s.dim, 1e-9) << s.depth;
        EXPECT_NEAR(g.rect.width(), s.scale * o.cardWidth, 1e-6);
        // The title strip is 28 high at full size and shrinks with its card, and the picture
        // starts exactly where the strip ends.
        EXPECT_NEAR(g.strip.height(), 28 * s.scale, 1e-9);
        EXPECT_NEAR(g.picture.top(), g.strip.bottom(), 1e-9);
    }
}

TEST(VersionsOverlayLayout, TheCardAspectFollowsTheWindowWithinLimits)
{
    // The aspect is the host's height over its width, held between 0.4 and 0.75. 400 / 1600 = 0.25
    // is raised to 0.4, 800 / 1600 stays 0.5, and 800 / 700 = 1.14 is cut to 0.75.
    const struct { QSize host; double aspect; } cases[] = {
        { { 1600, 400 }, 0.4 }, { { 1600, 800 }, 0.5 }, { { 700, 800 }, 0.75 },
    };
    for (const auto& c : cases) {
        Stage stage(c.host);
        stage.open(2, QStringLiteral("/songs/Song.morvellan"), false);
        EXPECT_NEAR(stage.overlay->cardAspect, c.aspect, 1e-9) << c.host.width();
        EXPECT_EQ(stage.overlay->geometry(), stage.host->rect());
    }
}

TEST(VersionsOverlayLayout, ResizingTheHostRefitsWithoutANewPicture)
{
    Stage stage;
    stage.open(3);
    // The cache key changes when a picture's contents are replaced, so an equal key after the
    // resize shows that the window was not captured again.
    const qint64 picture = stage.overlay->livePicture.cacheKey();
    const int generation = stage.overlay->layoutGeneration;
    stage.host->resize(1000, 700);
    EXPECT_EQ(stage.overlay->size(), QSize(1000, 700));
    EXPECT_EQ(stage.overlay->livePicture.cacheKey(), picture);
    EXPECT_GT(stage.overlay->layoutGeneration, generation);
}

TEST(VersionsOverlayMotion, ReducedMotionFollowsTheVariableTheSystemAndThePreference)
{
    const QByteArray zero("0"), one("1"), other("yes"), empty;
    // A null variable means it is not set. With the preference off, motion is reduced whatever the
    // other two say. With it on, "0" overrules a system that reports animations off, "1" and "yes"
    // reduce motion, and an unset variable leaves the choice to the system.
    const struct { const QByteArray* variable; std::optional<bool> system; bool animate; bool reduced; } cases[] = {
        { nullptr, std::nullopt, true, false }, { nullptr, std::nullopt, false, true },
        { nullptr, false, true, true },         { nullptr, true, false, true },
        { &zero, false, true, false },          { &zero, std::nullopt, false, true },
        { &one, std::nullopt, true, true },     { &other, true, true, true },
        { &empty, false, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectversions::reduceMotionChoice(c.variable, c.system, c.animate), c.reduced)
            << (c.variable ? c.variable->constData() : "unset") << " " << c.animate;

    // Through the opening, with the system reporting animations off.
    const bool saved = uiprefs::current().animatePanels;
    // The system reports animations off for each of these openings, so only the first row, with
    // "0" and the preference on, may animate.
    const struct { const char* variable; bool animate; bool reduced; } opens[] = {
        { "0", true, false }, { "0", false, true }, { "1", true, true }, { nullptr, true, true },
    };
    for (const auto& c : opens) {
        EnvGuard env(c.variable);
        uiprefs::current().animatePanels = c.animate;
        Stage stage;
        // This hook has to be in place before open(), because the choice is checked as soon as the
        // overlay has opened.
        stage.overlay->systemAnimations = [] { return std::optional<bool>(false); };
        stage.open(1);
        EXPECT_EQ(stage.overlay->reduceMotion, c.reduced) << (c.variable ? c.variable : "unset");
    }
    // The preferences are shared by the whole process, so the old value goes back for the tests
    // that follow.
    uiprefs::current().animatePanels = saved;
}

TEST(VersionsOverlayMotion, EachTransitionTakesItsDuration)
{
    const bool saved = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = true;
    // Both passes run the same sequence on a fresh stage. Each section starts from the state the
    // one before left behind, so their order matters.
    for (const char* variable : { "0", "1" }) {
        EnvGuard env(variable);
        const bool reduced = variable[0] == '1';
        Stage stage;
        stage.open(4);
        VersionsOverlay& o = *stage.overlay;
        ASSERT_EQ(o.reduceMotion, reduced);
        // The margin of 0.011 allows for one 10 ms step, since a duration can only be measured to
        // the step that completes it.
        EXPECT_NEAR(secondsToReach(stage, [&] { return o.opened; }, 1.0), reduced ? 0.2 : 0.42, 0.011);
        o.openCompare(0);
        EXPECT_NEAR(secondsToReach(stage, [&] { return o.compare; }, 1.0), reduced ? 0.18 : 0.3, 0.011);
        o.closeCompare();
        EXPECT_NEAR(secondsToReach(stage, [&] { return o.compare; }, 0.0), reduced ? 0.18 : 0.3, 0.011);
        // These fields are written directly instead of through a click, so animating has to be set
        // by hand to get the clock moving again.
        o.confirmOpen = true;
        o.confirmIndex = 0;
        o.animating = true;
        // The confirmation and the hover below take the same time in both modes. Only the larger
        // movements get shorter when motion is reduced.
        EXPECT_NEAR(secondsToReach(stage, [&] { return o.confirm; }, 1.0), 0.14, 0.011);
        o.confirmOpen = false;
        o.animating = true;
        // Lets the confirmation fade out fully before the hover is timed.
        stage.run(300);
        o.hover = 1;
        o.animating = true;
        EXPECT_NEAR(secondsToReach(stage, [&] { return o.nowHover; }, 1.0), 0.12, 0.011);
        o.hover = 0;
        o.animating = true;
        stage.run(300);
        // In full motion the scroll glides to the new target. With reduced motion it is there at
        // once, and fadeIn starts over instead.
        o.setTarget(2, true);
        if (reduced) {
            EXPECT_EQ(o.scroll, 2.0); // jumps, then the cards fade in again
            // The step after an idle pause is the clamped 50 ms one.
            const double fade = secondsToReach(stage, [&] { return o.fadeIn; }, 1.0);
            // Counted in 10 ms steps, the fade can look too short: if the first step covers 50 ms,
            // the other 110 ms take 11 more, which makes 12 steps or 0.12 s. The lower bound of
            // 0.115 lets that pass.
            EXPECT_GE(fade, 0.16 - 0.045);
            EXPECT_LE(fade, 0.16 + 0.011);
        } else {
            // Two steps are enough to show a glide: the scroll has left 0 but has not yet reached
            // 2.
            stage.run(20);
            EXPECT_GT(o.scroll, 0.0);
            EXPECT_LT(o.scroll, 2.0);
            EXPECT_GE(secondsToReach(stage, [&] { return o.scroll; }, 2.0), 0.3);
        }
        projectversions::Entry restored;
        // Receives the entry once the fly is over. The default-made Entry lets the check below
        // tell whether the hook ran.
        o.restoreVersion = [&](const projectversions::Entry& e) { restored = e; };
        o.flyTo(2);
        EXPECT_NEAR(secondsToReach(stage, [&] { return o.fly; }, 1.0), reduced ? 0.22 : 0.38, 0.011);
        // Reaching the end of the fly only sets finishing. The event loop has to turn before the
        // restore, the hiding and the clearing of the cards are checked.
        EXPECT_TRUE(o.finishing);
        QCoreApplication::processEvents();
        EXPECT_EQ(restored.id, stage.entries[2].id);
        EXPECT_FALSE(o.isVisible());
        EXPECT_TRUE(o.cards.empty());
    }
    uiprefs::current().animatePanels = saved;
}

TEST(VersionsOverlayMotion, AStalledFrameMovesAtMostFiftyMilliseconds)
{
    EnvGuard env("0");
    Stage stage;
    stage.open(3);
    // One single step of 1000 ms, as after a stalled frame. It counts as 50 ms, so the opening
    // stands at 0.05 / 0.42, about 0.119, instead of jumping to its end.
    stage.run(1000, 1000);
    EXPECT_NEAR(stage.overlay->opened, 0.05 / 0.42, 1e-9);
    EXPECT_NEAR(stage.overlay->sinceOpen, 0.05, 1e-9);
}

TEST(VersionsOverlayInput, TheWheelMovesWholeCardsAndPixelsGlideThenSnap)
{
    EnvGuard env("0");
    Stage stage;
    stage.open(6);
    VersionsOverlay& o = *stage.overlay;
    // A positive angle moves towards higher card indexes, which are the older versions, and a
    // negative one moves back.
    wheel(&o, QPoint(0, 120));
    EXPECT_EQ(o.target, 1.0);
    // Half a notch changes nothing yet. It is kept, and the second half completes the card, so
    // fine-grained wheels move as far as coarse ones.
    wheel(&o, QPoint(0, 60));
    EXPECT_EQ(o.target, 1.0);
    wheel(&o, QPoint(0, 60));
    EXPECT_EQ(o.target, 2.0);
    wheel(&o, QPoint(0, -120));
    EXPECT_EQ(o.target, 1.0);

    // Pixel input moves by fractions at 70 px to a card: 35 px takes the target from 1 to 1.5.
    wheel(&o, QPoint(0, 0), QPoint(0, 35));
    EXPECT_EQ(o.target, 1.5); // half a card
    stage.run(130);
    EXPECT_EQ(o.target, 1.5); // still fractional right after pixel input
    // The snap waits for a pause in the input. At 130 ms the target is still 1.5, and by 160 ms it
    // has been rounded to 2.
    stage.run(30);
    EXPECT_EQ(o.target, 2.0);
    stage.run(600);
    EXPECT_EQ(o.scroll, 2.0);

    // No wheel while a card is open in the compare view.
    o.openCompare(2);
    wheel(&o, QPoint(0, 120));
    EXPECT_EQ(o.target, 2.0);
}

TEST(VersionsOverlayInput, KeysBrowseOpenAndFlyBack)
{
    EnvGuard env("0");
    Stage stage;
    stage.open(5);
    VersionsOverlay& o = *stage.overlay;
    int heard = 0;
    o.hearDifference = [&](const projectversions::Entry&) { ++heard; };
    o.changesSince = [](const projectversions::Entry&) { return QStringList { QStringLiteral("Tempo 120 -> 128") }; };
    // Each row starts from the target the row before left. Left, Up and PageUp go to older cards,
    // Right, Down and PageDown to newer ones. With five cards the target stays within 0 to 4, so
    // Right at 0 and Left at 4 do nothing. The last row returns to card 0, which Return then
    // opens.
    const struct { Qt::Key key; double target; } browse[] = {
        { Qt::Key_Left, 1 }, { Qt::Key_Up, 2 }, { Qt::Key_PageUp, 3 }, { Qt::Key_Right, 2 }, { Qt::Key_Down, 1 },
        { Qt::Key_PageDown, 0 }, { Qt::Key_Right, 0 }, { Qt::Key_End, 4 }, { Qt::Key_Left, 4 }, { Qt::Key_Home, 0 },
    };
    for (const auto& b : browse) {
        QTest::keyClick(&o, b.key);
        EXPECT_EQ(o.target, b.target) << b.key;
    }
    QTest::keyClick(&o, Qt::Key_Return);
    EXPECT_EQ(o.compareIndex, 0);
    // Opening the compare view with Return also asks for the listening comparison, once, and fills
    // the list of changes from changesSince.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(o.compareChanges, QStringList { QStringLiteral("Tempo 120 -> 128") });
    QTest::keyClick(&o, Qt::Key_Escape);
    EXPECT_EQ(o.compareIndex, -1);

    // Esc flies back to the project; Esc again does not stop it, another key reverses it.
    QTest::keyClick(&o, Qt::Key_Escape);
    // flyIndex is -1 when nothing flies, -2 for the flight back to the project and a card's index
    // for a flight to that version. flyGoal is 1 on the way out and 0 on the way back.
    EXPECT_EQ(o.flyIndex, -2);
    EXPECT_EQ(o.flyGoal, 1.0);
    stage.run(100);
    QTest::keyClick(&o, Qt::Key_Escape);
    EXPECT_EQ(o.flyGoal, 1.0);
    QTest::keyClick(&o, Qt::Key_Space);
    EXPECT_EQ(o.flyGoal, 0.0);
    // The reversed flight has covered 100 ms at most, so 400 ms brings it back to rest. The
    // overlay then stays open with no flight left.
    stage.run(400);
    EXPECT_EQ(o.flyIndex, -1);
    EXPECT_TRUE(o.isVisible());

    // Flying all the way back closes the overlay.
    QTest::keyClick(&o, Qt::Key_Escape);
    stage.run(500);
    EXPECT_FALSE(o.isVisible());
}

TEST(VersionsOverlayInput, ClicksBringCardsForwardOpenThemAndAskBeforeGoingBack)
{
    EnvGuard env("0");
    Stage stage;
    stage.open(5);
    VersionsOverlay& o = *stage.overlay;
    // The opening must be over before rectangles are turned into click positions.
    stage.run(800);
    QList<projectversions::Entry> restored;
    o.restoreVersion = [&](const projectversions::Entry& e) { restored << e; };

    // The card behind the front one: the first click brings it forward only.
    const QPoint behind = o.slotGeometry(1).rect.topLeft().toPoint() + QPoint(o.slotGeometry(1).rect.width() / 2, 4);
    // A hit on a card is 1000 plus its index. slotGeometry() takes a depth counted from the front
    // instead, so the same 1001 is found at depth 1 here and at depth 0 once the card has come
    // forward.
    ASSERT_EQ(o.hitTest(behind), 1001);
    QTest::mouseClick(&o, Qt::LeftButton, {}, behind);
    EXPECT_EQ(o.target, 1.0);
    EXPECT_EQ(o.compareIndex, -1);
    stage.run(600);
    const QPoint front = o.slotGeometry(0).rect.center().toPoint();
    ASSERT_EQ(o.hitTest(front), 1001);
    QTest::mouseClick(&o, Qt::LeftButton, {}, front);
    EXPECT_EQ(o.compareIndex, 1);
    stage.run(400);

    // The primary button asks first; a click outside the box cancels, Return confirms.
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.bottomButtonRect(1).center().toPoint());
    EXPECT_TRUE(o.confirmOpen);
    EXPECT_EQ(o.confirmIndex, 1);
    QTest::mouseClick(&o, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(o.confirmOpen);
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.bottomButtonRect(1).center().toPoint());
    // 40 px above the middle is still inside the box but on neither of its buttons.
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.confirmBoxRect().center().toPoint() + QPoint(0, -40));
    EXPECT_TRUE(o.confirmOpen); // inside the box: nothing
    QTest::keyClick(&o, Qt::Key_Return);
    EXPECT_FALSE(o.confirmOpen);
    EXPECT_EQ(o.flyIndex, 1);

    // A click during the fly sends the picture back; the overlay stays.
    stage.run(100);
    // The fly to version 1 is under way but not complete. Sending it back must also drop the
    // restore, so the list is still empty after 500 ms.
    QTest::mouseClick(&o, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(o.flyGoal, 0.0);
    stage.run(500);
    EXPECT_EQ(o.flyIndex, -1);
    EXPECT_TRUE(restored.isEmpty());

    // Confirmed and flown: clicks are ignored while finishing, then the host restores.
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.bottomButtonRect(1).center().toPoint());
    // This time the confirmation is answered with its own button, not with Return.
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.confirmButtonRect(1).center().toPoint());
    stage.run(500);
    // The fly has ended, but the restore still waits for the event loop. The click in between must
    // not undo it.
    ASSERT_TRUE(o.finishing);
    QTest::mouseClick(&o, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(o.finishing);
    QCoreApplication::processEvents();
    // Exactly one entry arrives: the cancelled attempt above added none.
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored[0].id, stage.entries[1].id);
    EXPECT_FALSE(o.isVisible());
}

TEST(VersionsOverlayInput, TheFullListOfChangesWaitsForTheFlyAndAClickCancelsIt)
{
    EnvGuard env("0");
    Stage stage;
    stage.open(3);
    VersionsOverlay& o = *stage.overlay;
    int shown = 0;
    o.showChanges = [&](const projectversions::Entry&) { ++shown; };
    o.openCompare(0);
    stage.run(500);
    // The link starts the flight back to the project first, and showChanges is called only when
    // that flight completes.
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.linkRect(1).center().toPoint());
    EXPECT_EQ(o.flyIndex, -2);
    EXPECT_EQ(shown, 0);
    QTest::mouseClick(&o, Qt::LeftButton, {}, QPoint(5, 5)); // cancels both
    // Longer than the whole 0.38 s flight, so a request that had survived the cancelling click
    // would have shown up by now.
    stage.run(600);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(o.isVisible());
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.linkRect(1).center().toPoint());
    stage.run(600);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(o.isVisible());
}

TEST(VersionsOverlayInput, WithoutCardsOnlyTheWayBackWorks)
{
    EnvGuard env("0");
    Stage stage;
    // With no entries and an empty path there is nothing to select. Input meant for cards must
    // leave the target at 0 and the compare view closed.
    stage.open(0, QString());
    VersionsOverlay& o = *stage.overlay;
    EXPECT_EQ(o.hitTest(o.bottomButtonRect(1).center()), 0);
    QTest::mouseClick(&o, Qt::LeftButton, {}, o.bottomButtonRect(1).center().toPoint());
    EXPECT_FALSE(o.confirmOpen);
    wheel(&o, QPoint(0, 120));
    QTest::keyClick(&o, Qt::Key_Return);
    EXPECT_EQ(o.target, 0.0);
    EXPECT_EQ(o.compareIndex, -1);
    // With no cards there are no gaps between ticks to divide the rail by, so the step is 0 and
    // every lookup here falls back to index 0 or a null point.
    EXPECT_EQ(o.railStep(), 0.0);
    EXPECT_EQ(o.railIndexAt(200), 0);
    EXPECT_EQ(o.frontPictureCentre(), QPointF());
    // A direct request for card 3 is also held to the cards there are.
    o.setTarget(3, true);
    EXPECT_EQ(o.target, 0.0);
    QTest::keyClick(&o, Qt::Key_Escape);
    EXPECT_EQ(o.flyIndex, -2);
}

TEST(VersionsOverlayModel, RailTicksAndSummaries)
{
    Stage stage;
    stage.open(1);
    VersionsOverlay& o = *stage.overlay;
    // A single tick sits 30 px above the rail's lower end, rounded to a whole pixel.
    EXPECT_EQ(o.railTickY(0), std::round(o.railBottom - 30));
    EXPECT_EQ(o.railIndexAt(10), 0);
    stage.open(40, QStringLiteral("/songs/Song.morvellan"), false);
    // Forty ticks have 39 gaps. They share the length of the rail but are never more than 16 px
    // apart.
    EXPECT_NEAR(o.railStep(), std::min(16.0, (o.railBottom - 30 - o.railTop) / 39), 1e-9);
    EXPECT_EQ(o.railIndexAt(o.railTickY(7)), 7);
    // Indexes grow upwards on the rail, so a position above the top tick is held to the last card,
    // 39.
    EXPECT_EQ(o.railIndexAt(0), 39);

    // Summaries: own versions against the next older own one, copies against the project.
    stage.entries = versionstest::makeEntries(stage.folder.path(), 3, false);
    projectversions::Entry copy;
    copy.id = QStringLiteral("incoming");
    copy.label = QStringLiteral("Their copy");
    o.open(QStringLiteral("/songs/Song.morvellan"), QString(), { copy });
    QList<QStringList> answers = { {}, { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                         QStringLiteral("d"), QStringLiteral("e") } };
    // Answers by the newer entry of the pair. Card 1 is entries[0] and gets five lines, shown as
    // two plus "(+3)". Card 2 gets none and reads as saved without changes. Card 3 has no older
    // version to be compared with.
    o.changesBetween = [&](const projectversions::Entry&, const projectversions::Entry& newer) {
        return newer.id == stage.entries[0].id ? answers[1] : answers[0];
    };
    o.changesSince = [](const projectversions::Entry&) { return QStringList(); };
    EXPECT_EQ(o.summaryText(0), QStringLiteral("The same as yours"));
    EXPECT_EQ(o.summaryText(1), QStringLiteral("a, b (+3)"));
    EXPECT_EQ(o.summaryText(2), QStringLiteral("Saved again, nothing changed"));
    EXPECT_EQ(o.summaryText(3), QStringLiteral("The oldest version kept"));
    EXPECT_EQ(o.firstOwnVersion, 1);
    EXPECT_EQ(o.ownVersionCount(), 3);
}

TEST(VersionsOverlayModel, IdleStepsCountChangesThenWarmTheCaches)
{
    EnvGuard env("0");
    Stage stage;
    stage.open(12);
    VersionsOverlay& o = *stage.overlay;
    // Setting the hook after the opening is early enough, because the changes are only counted
    // after a pause.
    o.changesSince = [](const projectversions::Entry&) { return QStringList { QStringLiteral("x"), QStringLiteral("y") }; };
    // Only the first ten pictures are read at the opening.
    int tried = 0;
    for (const auto& c : o.cards)
        tried += c.pictureTried ? 1 : 0;
    EXPECT_EQ(tried, 10);
    stage.run(600);
    // -1 means not counted yet. The count is put off until the overlay has been open for a while:
    // not by 600 ms, but done by 800 ms.
    EXPECT_EQ(o.unsavedChanges, -1);
    stage.run(200);
    EXPECT_EQ(o.unsavedChanges, 2);
    stage.run(3000);
    EXPECT_FALSE(o.animating); // nothing left: the overlay costs nothing until the next input
    EXPECT_TRUE(o.cards[0].summaryDone);
    // The warm-up is selective: card 0 gets strip 0 and card 1 gets strip 1, but card 0 gets no
    // strip 2.
    EXPECT_TRUE(o.cards[0].strips.count(0));
    EXPECT_TRUE(o.cards[1].strips.count(1));
    EXPECT_FALSE(o.cards[0].strips.count(2));

    // A new layout makes every cached strip stale.
    const int generation = o.layoutGeneration;
    stage.host->resize(1100, 760);
    EXPECT_GT(o.layoutGeneration, generation);
    QFont f;
    // The resize only raises the generation. A card drops its old strips when one is next asked
    // for, so afterwards it holds just this one.
    o.titleStrip(0, 0, f);
    EXPECT_EQ(o.cards[0].stripGeneration, o.layoutGeneration);
    EXPECT_EQ(o.cards[0].strips.size(), 1u);
}

TEST(VersionsOverlayCompareView, ListsWhatFitsAndTheListenControlsAnswerByState)
{
    // Six rows fit in 160 px, so six changes all show. A list that does not fit gives up one row:
    // seven and eight changes show five, and three changes in a single row show none.
    const struct { int total; double height; int shown; } rows[] = {
        { 8, 160, 5 }, { 6, 160, 6 }, { 7, 160, 5 }, { 1, 20, 1 }, { 3, 20, 0 },
    };
    for (const auto& r : rows)
        EXPECT_EQ(projectversions::changeLinesShown(r.total, r.height), r.shown) << r.total << " in " << r.height;

    Stage stage(QSize(1280, 480));
    stage.open(3);
    VersionsOverlay& o = *stage.overlay;
    EXPECT_EQ(o.lowerPanelRect().height(), 160); // the smallest panel: six rows of changes
    // The overlay is the engine's parent and deletes it, so the test must not.
    auto* engine = new versionab::ComparePanel(&o);
    engine->preview = {};
    o.setEngine(engine);
    o.openCompare(0);
    o.actionButtonRect = o.actionButtonArea();
    const QPointF action = o.actionButtonArea().center();
    EXPECT_EQ(o.compareHitTest(action), 1);
    // The same spot is checked in each state: the button answers before a render and after a
    // failed one, but not while a requested render runs.
    o.hearRequested = true;
    engine->state = versionab::CompareState::Rendering;
    EXPECT_EQ(o.compareHitTest(action), 0); // rendering after Listen: nothing answers
    engine->state = versionab::CompareState::Failed;
    EXPECT_EQ(o.compareHitTest(action), 1);
    engine->state = versionab::CompareState::Ready;
    // A length is needed for positions on the strip to mean a time. With 60 s, a quarter of the
    // width is 15 s, and a position left of the strip is held to 0.
    engine->analysis.duration = 60;
    for (int i = 0; i < 7; ++i)
        engine->analysis.regions << versionab::CompareRegion { 5.0 * i, 5.0 * i + 2, 0.5, QStringLiteral("r") };
    EXPECT_EQ(o.compareHitTest(o.playButtonRect().center()), 2);
    EXPECT_EQ(o.compareHitTest(o.stripRect().center()), 3);
    EXPECT_EQ(o.compareHitTest(o.loudnessToggleRect().center()), 4);
    EXPECT_EQ(o.visibleRegionRows(), 1); // a 160 px panel has room for one region row
    // Region rows answer with 100 plus their index, clear of the small numbers used for the
    // controls.
    EXPECT_EQ(o.compareHitTest(o.regionRowRect(0).center()), 100);
    EXPECT_NEAR(o.timeAtStripX(o.stripRect().left() + o.stripRect().width() / 4), 15.0, 1e-9);
    EXPECT_EQ(o.timeAtStripX(-100), 0.0);
    // Ready was set by hand without any render behind it, so the engine is put back to rest before
    // it is destroyed.
    engine->state = versionab::CompareState::Idle;
}
