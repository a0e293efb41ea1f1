// The welcome card: when the start-up flow shows it, the welcome page's
// frames over time and in their final state, the theme tiles and the timing curve.
#include "StartTestSupport.h"

#include "ui/mainwindow/startup/StartupFlowController.h"
#include "ui/startscreen/WelcomeCard.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Paints the welcome card into images at chosen moments and compares regions of them, and runs the
// start-up flow that decides whether the card appears. renderCard fixes the page time, so a frame
// depends on the given second and not on the clock; differs then compares two frames inside a
// rectangle. The flow tests steer the card through an environment variable, which EnvGuard removes
// afterwards. The last test checks the timing curve and the font fitting on plain numbers.
QImage renderCard(welcomecard::Overlay& card, double t)
{
    card.fixedPageTime = t;
    QImage image(760, 470, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    card.paintCard(p);
    return image;
}

/** Whether two pictures differ inside a rectangle. */
bool differs(const QImage& a, const QImage& b, const QRect& r)
{
    // QRect's bottom and right are the last row and column inside it, hence <=. The rectangle has
    // to lie within both images.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
    return false;
}

/** The card over the window (the overlay has no meta-object of its own, so findChild cannot tell it). */
welcomecard::Overlay* cardOf(QWidget& window)
{
    // A card that is already closing may still be a child of the window, so it is passed over.
    for (QObject* child : window.children())
        if (auto* card = dynamic_cast<welcomecard::Overlay*>(child); card && !card->closing)
            return card;
    return nullptr;
}

// Unsets the variable when the test ends, also when an ASSERT leaves it early. It does not bring
// back an earlier value.
struct EnvGuard
{
    ~EnvGuard() { qunsetenv("MORVELLAN_WELCOME_CARD"); }
};

} // namespace

TEST(WelcomeCard, theVariableAsksForTheFullOrTheShortCardAndNothingElse)
{
    EnvGuard guard;
    // Case and surrounding blanks are ignored. Values that look like a yes, such as "1", still
    // give 0; only the two words count. A null pointer stands for an unset variable, unlike the
    // empty string.
    const QList<std::pair<const char*, int>> cases { { nullptr, 0 }, { "off", 0 },   { "OFF", 0 },    { " 0 ", 0 },
                                                     { "yes", 0 },   { "1", 0 },     { "full", 1 },   { " FULL ", 1 },
                                                     { "Short", 2 }, { "short ", 2 }, { "", 0 } };
    for (const auto& [value, mode] : cases) {
        if (value)
            qputenv("MORVELLAN_WELCOME_CARD", value);
        else
            qunsetenv("MORVELLAN_WELCOME_CARD");
        EXPECT_EQ(welcomeCardMode(), mode) << (value ? value : "(unset)");
    }
}

TEST(WelcomeCard, theFlowWaitsForAModalWindowThenShowsTheCardAndContinuesWhenItIsDone)
{
    EnvGuard guard;
    // Without panel animation the card is fully in as soon as it exists, which the entrance value
    // of 1.0 below relies on.
    uiprefs::current().animatePanels = false;
    qputenv("MORVELLAN_WELCOME_CARD", "short");
    StartupFlowController flow;
    flow.resize(1000, 700);
    flow.show();
    QDialog modal(&flow);
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
    bool continued = false;
    flow.maybeShowWelcomeCard([&] { continued = true; });
    // Long enough for a card to turn up wrongly while the modal window is still open.
    QTest::qWait(400);
    EXPECT_EQ(cardOf(flow), nullptr);
    modal.close();
    ASSERT_TRUE(waitFor([&] { return cardOf(flow) != nullptr; }, 5000));
    welcomecard::Overlay* card = cardOf(flow);
    EXPECT_EQ(card->variant, 2);
    EXPECT_EQ(card->geometry(), flow.rect());
    EXPECT_DOUBLE_EQ(card->entrance, 1.0);
    EXPECT_FALSE(card->warmed);
    EXPECT_FALSE(continued);
    QTest::keyClick(card, Qt::Key_Escape);
    // Read right after the key press without running the event loop, so the callback has to be
    // called directly.
    EXPECT_TRUE(continued);

    qputenv("MORVELLAN_WELCOME_CARD", "off");
    bool again = false;
    flow.maybeShowWelcomeCard([&] { again = true; });
    // With the card off, the callback runs before the call returns.
    EXPECT_TRUE(again);
    uiprefs::current().animatePanels = true;
}

TEST(WelcomeCard, theWelcomePageBuildsUpOverTimeAndWithoutAnimationIsDrawnFinished)
{
    QWidget host;
    host.resize(900, 600);
    welcomecard::Overlay card(&host, nullptr, 1, true);
    card.resize(900, 600);
    const QImage early = renderCard(card, 0.1);
    const QImage mid = renderCard(card, 1.5);
    const QImage late = renderCard(card, 10.0);
    early.save(artefacts() + "welcome-card-0.1s.png");
    mid.save(artefacts() + "welcome-card-1.5s.png");
    late.save(artefacts() + "welcome-card-10s.png");
    // In the coordinates of the 760 x 470 card, with 56 px margins: 56 + 648 = 704 = 760 - 56.
    const QRect versionLine(56, 242, 648, 22);
    const QRect title(56, 38, 648, 190);
    const QImage blank = renderCard(card, 0.0);
    // At 0.1 s the version line has not begun, so it equals the frame at time 0.
    EXPECT_FALSE(differs(early, blank, versionLine));
    EXPECT_TRUE(differs(mid, blank, versionLine));
    EXPECT_TRUE(differs(mid, late, title)); // letters still settling at 1.5 s
    // The version line is fully in from 1.85 s on.
    EXPECT_FALSE(differs(renderCard(card, 1.9), late, versionLine));

    // A negative value ends the fixed time. With animation off, pageTime then gives a time far
    // past the end of every movement.
    card.fixedPageTime = -1;
    card.animate = false;
    EXPECT_DOUBLE_EQ(card.pageTime(), 1000000.0);
    // renderCard would set a fixed time again, so this image is painted by hand.
    QImage finished(760, 470, QImage::Format_ARGB32_Premultiplied);
    finished.fill(Qt::transparent);
    {
        QPainter p(&finished);
        card.paintCard(p);
    }
    EXPECT_EQ(finished, late);
}

TEST(WelcomeCard, theThemeTilesUseTheTableBeforeThePreviewListAndLiftOnHover)
{
    QWidget host;
    welcomecard::Overlay card(&host, nullptr, 1, true);
    struct Case
    {
        int index;
        const char* base;
        QColor ink;
    };
    // With no preview list loaded, colours come from the table and there is no tile picture. The
    // ink goes with the base: black on the light one, white on the dark ones.
    for (const Case& c : { Case { 1, "#08090b", Qt::white }, Case { 2, "#e9ecf0", Qt::black },
                           Case { 7, "#07161f", Qt::white }, Case { 12, "#07161f", Qt::white } }) {
        const welcomecard::ThemeLook look = card.themeLook(c.index);
        EXPECT_EQ(look.base, QColor(c.base)) << c.index;
        EXPECT_EQ(look.ink, c.ink) << c.index;
        EXPECT_TRUE(look.tile.isNull());
    }
    EXPECT_TRUE(card.themeBackdropImage().isNull());
    // Four tiles of 151.5 px and three gaps of 14 px fill the 648 px between the margins, so
    // columns are 165.5 px apart. Index 5 is the second tile of the second row.
    EXPECT_EQ(card.tileHome(5), QRectF(56 + 165.5, 262, 151.5, 90));
    card.page = 1;
    card.tileHover[3] = 1.0;
    const QImage tiles = renderCard(card, 0);
    tiles.save(artefacts() + "welcome-theme-tiles.png");
    // The hovered tile's body moved up by 3 px; its name did not (drawn in one colour here).
    const QColor secondary = currentPalette()[PaletteRole::textSecondary];
    // Hovering can change the colour of the name, so both colours are made equal; a difference in
    // the name's strip could then only come from movement.
    currentPalette()[PaletteRole::textSecondary] = currentPalette()[PaletteRole::textBright];
    const QImage lifted = renderCard(card, 0);
    card.tileHover[3] = 0.0;
    const QImage rest = renderCard(card, 0);
    const QRectF home = card.tileHome(3);
    currentPalette()[PaletteRole::textSecondary] = secondary;
    // These are the lowest 3 rows of the tile's resting place, which the lifted body leaves free.
    EXPECT_TRUE(differs(lifted, rest, QRect(int(home.left()) + 4, int(home.bottom()) - 3, 100, 3)));
    EXPECT_FALSE(differs(lifted, rest, QRect(int(home.left()) + 2, int(home.bottom()) + 9, 100, 12)));
}

TEST(WelcomeCard, theTimingCurveFollowsCubicBezier)
{
    // Input below 0 is held at 0, and the end point gives exactly 1.
    EXPECT_EQ(cubicBezierEase(0.2, 0.7, 0.2, 1, -0.5), 0.0);
    EXPECT_EQ(cubicBezierEase(0.2, 0.7, 0.2, 1, 1.0), 1.0);
    EXPECT_NEAR(cubicBezierEase(0.25, 0.1, 0.25, 1.0, 0.5), 0.8024, 0.001); // CSS "ease"
    // Control points at (0,0) and (1,1) make a straight line, so the output equals the input.
    EXPECT_NEAR(cubicBezierEase(0, 0, 1, 1, 0.3), 0.3, 1e-6);
    QFont f;
    f.setPixelSize(20);
    const int size = fitFontPixelsToWidth(f, QStringLiteral("A rather long line of text"), 10, 0.78);
    // The text cannot fit into 10 px, so shrinking runs down to its limit: 20 * 0.78 = 15.6, cut
    // to 15.
    EXPECT_EQ(size, 15); // stops at 0.78 of 20, truncated
}
