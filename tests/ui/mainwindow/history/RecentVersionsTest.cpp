// The recent versions popup: its size rule, cards and hit tests, the link, the
// wheel, closing, and the date texts of version views.
#include "ui/shared/RecentVersionsPopup.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

using namespace historytest;
using recentversions::Popup;

namespace {

// Entries run from newest to oldest, 90 minutes apart: v0 is 15:30, v6 is 06:30 the same day and
// v11 is already on the day before. Only v1 carries a name, so lists of fewer than two have none.
QList<projectversions::Entry> entries(int n, const QString& picture = {})
{
    QList<projectversions::Entry> out;
    for (int i = 0; i < n; ++i) {
        projectversions::Entry e;
        e.id = QStringLiteral("v%1").arg(i);
        e.time = fixedNow().addSecs(-5400 * i);
        e.picture = picture;
        if (i == 1)
            e.name = QStringLiteral("Mix for Anna");
        out << e;
    }
    return out;
}

} // namespace

TEST(RecentVersions, SizesCollapsedExpandedAndCapped)
{
    // Five cards share the width less 10 at either side and four gaps of 7: (600 - 20 - 28) / 5
    // gives 110, and 560 gives 102. Picture heights fit 9/16 of that, rounded down. A row is the
    // picture plus 18, rows are 8 apart and the popup adds 46, so two rows make 79 * 2 + 8 = 166
    // and 212 in all. For 25 entries the visible part stops at 340, four rows, though the grid
    // needs 427.
    const struct { int n; int width; bool expand; int k, p, grid, height; } cases[] = {
        { 7, 600, false, 110, 61, 79, 125 },
        { 7, 600, true, 110, 61, 166, 212 },
        { 25, 600, true, 110, 61, 427, 386 },
        { 0, 600, false, 110, 61, 0, 46 },
        { 2, 560, false, 102, 57, 75, 121 },
    };
    for (const auto& c : cases) {
        Popup popup(entries(c.n), c.width, nullptr);
        // Setting the field alone does not resize the popup, so refreshHeight() has to follow.
        popup.expanded = c.expand;
        popup.refreshHeight();
        EXPECT_EQ(popup.cardWidth(), c.k) << c.n;
        EXPECT_EQ(popup.pictureHeight(), c.p) << c.n;
        EXPECT_EQ(popup.gridHeight(), c.grid) << c.n << (c.expand ? " expanded" : "");
        EXPECT_EQ(popup.height(), c.height) << c.n << (c.expand ? " expanded" : "");
    }
}

TEST(RecentVersions, CardsLinkAndClicks)
{
    // Made with new because this popup deletes itself after closing, as the guard shows at the
    // end. One on the stack would be destroyed twice if it were closed this way.
    auto* popup = new Popup(entries(7), 560, nullptr);
    QPointer<Popup> guard(popup);
    popup->now = [] { return fixedNow(); };
    popup->show();
    QApplication::processEvents();
    EXPECT_EQ(popup->cardRect(1), QRect(10 + 102 + 7, 36, 102, 57 + 18));
    // The first row of cards starts at y = 36, so 35 is just above it and hits nothing.
    EXPECT_EQ(popup->cardAt(QPoint(15, 35)), -1);
    EXPECT_EQ(popup->cardAt(QPoint(15, 40)), 0);
    EXPECT_EQ(popup->cardAt(QPoint(10 + 102 + 3, 40)), -1); // the gap between cards
    // Cards repeat every 109 pixels, the width of 102 plus the gap of 7. Card 4 starts at 446, and
    // x = 456 is inside it.
    EXPECT_EQ(popup->cardAt(QPoint(4 * 109 + 20, 40)), 4);

    // The "See all 7" link expands in place; the popup stays open.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->linkRect().center());
    EXPECT_TRUE(popup->expanded);
    EXPECT_EQ(popup->height(), 75 * 2 + 8 + 46);
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseMove(popup, popup->cardRect(1).center());
    EXPECT_EQ(popup->hoverIndex, 1);
    renderWidget(*popup, QStringLiteral("recent-versions-560.png"));

    QString picked;
    int closed = 0;
    bool openWhenPicked = true;
    popup->onPick = [&](const projectversions::Entry& e) {
        picked = e.id;
        // The guard turns null if the popup is already gone, so this is false for a deleted popup
        // as well as for a hidden one. The popup must be out of the way before the pick is
        // handled.
        openWhenPicked = guard && guard->isVisible();
    };
    popup->onClosed = [&] { ++closed; };
    // Card 6 is in the second row, so it can be reached only because the link expanded the grid.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->cardRect(6).center());
    EXPECT_EQ(picked, QStringLiteral("v6"));
    EXPECT_FALSE(openWhenPicked);
    EXPECT_EQ(closed, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(RecentVersions, SeeAllClosesFirstAndTheWheelScrollsByRows)
{
    auto* popup = new Popup(entries(0), 560, nullptr);
    QPointer<Popup> guard(popup);
    popup->headerText = QStringLiteral("No versions kept yet");
    bool openWhenRun = true;
    // With no entries there is nothing to expand, so the same link closes the popup and then runs
    // this callback.
    popup->onSeeAll = [&] { openWhenRun = guard && guard->isVisible(); };
    popup->show();
    QApplication::processEvents();
    renderWidget(*popup, QStringLiteral("recent-versions-none.png"));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->linkRect().center());
    EXPECT_FALSE(openWhenRun);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    Popup many(entries(30), 560, nullptr);
    many.expanded = true;
    many.refreshHeight();
    // 30 entries make six rows, so the grid is 6 * 75 + 5 * 8 = 490 high, and the range is the
    // part that does not fit in the view.
    const int range = many.gridHeight() - many.viewHeight();
    ASSERT_GT(range, 0);
    auto wheel = [&](int angle) {
        QWheelEvent e(QPointF(50, 60), QPointF(50, 60), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&many, &e);
    };
    wheel(-120);
    // One wheel notch is an angle of 120 and moves by a whole row with its gap, 75 + 8 = 83. A
    // negative angle scrolls down, 240 goes back two rows, and the position is held between 0 and
    // the range however many notches follow.
    EXPECT_EQ(many.scroll, 57 + 26);
    for (int i = 0; i < 10; ++i)
        wheel(-120);
    EXPECT_EQ(many.scroll, range);
    wheel(240);
    EXPECT_EQ(many.scroll, range - 2 * 83);
    for (int i = 0; i < 10; ++i)
        wheel(120);
    EXPECT_EQ(many.scroll, 0);
}

TEST(RecentVersions, BrokenPictureLeavesTheLaneFill)
{
    const QString broken = artefactPath(QStringLiteral("broken-picture.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing writes the buffered text out, so the popup finds a file that exists but is no
    // picture.
    f.close();
    Popup popup(entries(2, broken), 560, nullptr);
    const QImage first = renderWidget(popup);
    const QImage second = renderWidget(popup);
    // The picture has failed to load by the second rendering, and that must not change what is
    // drawn.
    EXPECT_EQ(first, second);
}

TEST(VersionTexts, HeadingsInEnglishAndClockTexts)
{
    const QDateTime now = fixedNow(); // Monday 28 Dec 2026, 15:30
    // A German default would show up in day and month names taken from the default locale, while
    // the headings must stay English. It is set back further down because the default holds for
    // the whole process.
    QLocale::setDefault(QLocale(QLocale::German));
    auto at = [](QDate d, QTime t) {
        projectversions::Entry e;
        e.time = QDateTime(d, t);
        return e;
    };
    // Days are counted by the calendar, so 23:50 the evening before is "Yesterday", and a date in
    // the future counts as "Today". Weekday names reach back six days, since the seventh would be
    // Monday again like today. Older dates of this year leave out the year; those of another year
    // shorten the month and add it.
    const struct { projectversions::Entry e; const char* text; } cases[] = {
        { at(now.date(), QTime(9, 5)), "Today, 09:05" },
        { at(now.date().addDays(2), QTime(9, 5)), "Today, 09:05" },
        { at(now.date().addDays(-1), QTime(23, 50)), "Yesterday, 23:50" },
        { at(now.date().addDays(-3), QTime(8, 0)), "Friday, 08:00" },
        { at(now.date().addDays(-6), QTime(8, 0)), "Tuesday, 08:00" },
        { at(QDate(2026, 3, 14), QTime(10, 15)), "14 March, 10:15" },
        { at(QDate(2025, 3, 14), QTime(10, 15)), "14 Mar 2025, 10:15" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(recentversions::versionDateHeading(c.e, now), QString::fromUtf8(c.text)) << c.text;
    projectversions::Entry named = at(now.date(), QTime(9, 5));
    named.label = QStringLiteral("Their copy");
    EXPECT_EQ(recentversions::versionDateHeading(named, now), QStringLiteral("Their copy"));
    // The name wins over the label, and either one replaces the date altogether.
    named.name = QStringLiteral("Final");
    EXPECT_EQ(recentversions::versionDateHeading(named, now), QStringLiteral("Final"));
    QLocale::setDefault(QLocale::c());

    // Fractions are cut off, not rounded, so 3599.5 stays at 59:59. A negative time is shown as
    // 0:00.
    const struct { double s; const char* text; } clocks[] = {
        { 75.9, "1:15" }, { -3, "0:00" }, { 600, "10:00" }, { 0.99, "0:00" }, { 3599.5, "59:59" },
    };
    for (const auto& c : clocks)
        EXPECT_EQ(recentversions::clockText(c.s), QString::fromUtf8(c.text)) << c.s;
}
