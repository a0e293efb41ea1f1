// The about box's moving parts: the dot font's grids, the display's frames,
// the credits roll under the wheel, the links and a picture of the box.
#include "ui/about/MorvellanAboutDialog.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

/** The grid as text, one line per row: '#' on, '.' off. */
QStringList picture(const aboutlcd::DotGrid& grid)
{
    QStringList rows;
    // The grid holds one byte array per column, so the row loop goes outside to turn it round.
    // Each column needs at least grid.rows bytes.
    for (int r = 0; r < grid.rows; ++r) {
        QString line;
        for (const QByteArray& c : grid.columns)
            line += c[r] ? QLatin1Char('#') : QLatin1Char('.');
        rows << line;
    }
    return rows;
}

void wheel(QWidget* w, int delta)
{
    // A delta of 120 is one wheel notch. sendEvent delivers at once, so the widget has handled the
    // turn when this helper returns.
    QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(AboutDisplay, theDotFontRastersTextIntoSixColumnsACharacter)
{
    const aboutlcd::DotFont& font = aboutlcd::dotFont();
    // The expected pictures match one font dot for dot, so a build without it has nothing to
    // compare.
    if (!font.calibrated)
        GTEST_SKIP() << "no dot font in this build (family \"" << font.family.toStdString() << "\")";
    EXPECT_EQ(font.rows, 9); // seven above the baseline, two for descenders
    struct Case
    {
        QString text;
        QStringList rows;
    };
    const QList<Case> cases {
        { "HI1", { "#...#..###....#..", "#...#...#....##..", "#...#...#...#.#..", "#####...#.....#..",
                   "#...#...#.....#..", "#...#...#.....#..", "#...#..###..#####", ".................",
                   "................." } },
        { "MVP", { "#...#.#...#.####.", "#...#.#...#.#...#", "##.##.#...#.#...#", "#.#.#..#.#..####.",
                   "#...#..#.#..#....", "#...#..#.#..#....", "#...#...#...#....", ".................",
                   "................." } },
    };
    for (const Case& c : cases) {
        const aboutlcd::DotGrid grid = font.rasterise(c.text);
        // Three characters at six columns make 18, but the gap after the last one is cut: the
        // expected rows are 17 wide, five dots and a gap, twice, then five dots.
        EXPECT_LE(grid.columns.size(), 18) << c.text.toStdString();
        EXPECT_EQ(picture(grid).join('\n').toStdString(), c.rows.join('\n').toStdString()) << c.text.toStdString();
    }
    EXPECT_TRUE(font.rasterise(QStringLiteral("   ")).columns.isEmpty());
}

TEST(AboutDisplay, aMessageIsUncoveredColumnByColumnHeldThenTheTextScrollsInFromTheRight)
{
    aboutlcd::Display display(QStringLiteral("MORVELLAN"));
    display.killTimer(display.frameTimer()); // frames by hand
    display.resize(200, display.height());
    EXPECT_EQ(display.restartColumn(), -44);
    display.resize(28, display.height());
    // Losing 172 pixels of width moves the start by 43 columns, which is four pixels a column.
    EXPECT_EQ(display.restartColumn(), -1);
    display.resize(200, display.height());
    if (!aboutlcd::dotFont().calibrated) {
        EXPECT_EQ(display.height(), 28);
        return;
    }
    display.showMessage(QStringLiteral("HI"), 300);
    const int columns = int(display.message.columns.size());
    ASSERT_GT(columns, 0);
    for (int i = 1; i <= columns; ++i) {
        display.frame();
        EXPECT_EQ(display.revealed, i);
        EXPECT_TRUE(display.messageMode);
    }
    display.frame();
    EXPECT_TRUE(display.messageMode); // held
    // The hold is 300 ms. Its running out changes nothing by itself; the next frame() ends the
    // message and puts the scroll back at its start.
    QTest::qWait(350);
    display.frame();
    EXPECT_FALSE(display.messageMode);
    EXPECT_EQ(display.scrollColumn, -44);
    const int total = int(display.text.columns.size());
    // At 18 columns past the end of the text, the next frame starts the scroll over.
    display.scrollColumn = total + 18;
    display.frame();
    EXPECT_EQ(display.scrollColumn, -44);
}

TEST(AboutCredits, aWheelNotchMovesTheRoll72PixelsAndStopsIt)
{
    Credits::CreditsRollWidget roll;
    roll.resize(300, 140);
    roll.grab(); // paints, so the content height is known
    ASSERT_GT(roll.contentHeight, 0);
    struct Step
    {
        int delta;
        double offset;
    };
    roll.offset = 100;
    // A negative delta moves the roll on by 72: 100 becomes 172, then 100 again. Two notches back
    // would give -44, which stops at 0.
    for (const Step& s : { Step { -120, 172 }, Step { 120, 100 }, Step { 240, 0 }, Step { -120, 72 } }) {
        wheel(&roll, s.delta);
        EXPECT_DOUBLE_EQ(roll.offset, s.offset) << s.delta;
        EXPECT_TRUE(roll.paused);
    }
    roll.advance(1.0);
    EXPECT_DOUBLE_EQ(roll.offset, 72); // paused: stays
    // The click lets the roll run again. Half a unit of time adds 17, so 72 becomes 89.
    QTest::mouseClick(&roll, Qt::LeftButton);
    roll.advance(0.5);
    EXPECT_DOUBLE_EQ(roll.offset, 89);
    roll.offset = roll.contentHeight + roll.height();
    roll.advance(0.1);
    EXPECT_DOUBLE_EQ(roll.offset, 0);
}

TEST(AboutBox, theSiteLinkOpensTheBrowserAndAnyOtherTheLicences)
{
    QList<QUrl> opened;
    int licences = 0;
    MorvellanAboutDialog::urlOpener() = [&](const QUrl& url) { opened << url; };
    MorvellanAboutDialog::licencesHook() = [&](QWidget* parent) {
        ++licences;
        EXPECT_NE(parent, nullptr);
    };
    MorvellanAboutDialog box;
    box.openLink("site");
    box.openLink("licences");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), "https");
    EXPECT_EQ(licences, 1);
    // Both hooks belong to the class and hold this test's locals by reference. Left set, they
    // would call into dead variables from a box opened later.
    MorvellanAboutDialog::urlOpener() = {};
    MorvellanAboutDialog::licencesHook() = {};

    box.show();
    abouticon::drivePointer(box.icon, QPointF(90, 10), false, 0.5);
    EXPECT_GT(box.icon->tiltX, 0.3);
    EXPECT_LT(box.icon->tiltY, -0.3);
    box.credits->offset = 40;
    box.grab().save(artefact("about-display.png"));
}
