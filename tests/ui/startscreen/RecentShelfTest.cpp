// The recent shelf's grid, hit codes, gestures and swap, its painting and
// caches, the card flow, and the Recent page's screenshots.
#include "app/core/SettingsStore.h"
#include "model/RecentProjects.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/ProjectCards.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/startscreen/StartCards.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

namespace {

using recentshelf::Entry;
using recentshelf::Shelf;

// UI_ARTEFACT_DIR has to be a string literal, because it is glued to "/" at compile time. An
// existing folder is no error for mkpath, so repeated runs write into the same place.
QString artefacts(const QString& theme)
{
    const QString folder = QStringLiteral(UI_ARTEFACT_DIR "/") + theme;
    QDir().mkpath(folder);
    return folder;
}

// The seed fixes hue and bar positions, so the same seed always draws the same picture and
// different seeds are easy to tell apart in a screenshot. Seed 3, for example, starts the gradient
// at hue 141 and ends it at 201. The missing parent folders are created first, since QImage::save
// does not make them.
QString writePicture(const QString& path, int seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(740, 418, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 740, 418);
    g.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 150, 90));
    g.setColorAt(1, QColor::fromHsv((seed * 47 + 60) % 360, 170, 40));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 6; ++row)
        for (int k = 0; k < 4; ++k) {
            p.setBrush(QColor::fromHsv((seed * 47 + row * 30) % 360, 120, 220, 200));
            p.drawRoundedRect(QRectF(30 + ((k * 173 + seed * 31 + row * 57) % 560), 40 + row * 60, 90 + (row * 13) % 70, 34), 4, 4);
        }
    // The painter lets go of the image before it is saved.
    p.end();
    EXPECT_TRUE(img.save(path));
    return path;
}

QString writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    return path;
}

// Builds an entry in memory only: nothing is written under /songs, and exists is simply what the
// caller says. The picture stays unset, so a test that needs one assigns it afterwards.
Entry entry(const QString& name, bool exists = true, int versionCount = 0)
{
    Entry e;
    e.path = QStringLiteral("/songs/%1.morvellan").arg(name);
    e.name = name;
    e.opened = QDateTime::currentDateTime().addDays(-1);
    e.tempo = 120;
    e.tracks = 4;
    e.exists = exists;
    for (int i = 0; i < versionCount; ++i) {
        versions::Entry v;
        v.name = QStringLiteral("v%1").arg(i);
        v.path = QStringLiteral("/songs/Versions/%1-v%2.mvv").arg(name).arg(i);
        // Version times run backwards, v0 one hour ago, v1 two hours ago, so the list is newest
        // first.
        v.time = QDateTime::currentDateTime().addSecs(-3600 * (i + 1));
        e.versions.append(v);
    }
    return e;
}

// Turns the shelf's callbacks into text, so a test can compare what was called, with which path
// and in which order, as one string.
struct Calls
{
    QStringList log;
    // The lambdas hold this object's address, so it must stay where it is for as long as the shelf
    // may call back.
    void wire(Shelf& s)
    {
        s.onHeroChanged = [this](const QString& p) { log << "hero " + p; };
        s.onOpen = [this](const QString& p) { log << "open " + p; };
        s.onShowInExplorer = [this](const QString& p) { log << "reveal " + p; };
        s.onOpenVersion = [this](const QString& p, const QString& v) { log << "version " + p + " " + v; };
        s.onShowVersions = [this](const QString& p) { log << "versions " + p; };
        s.onContextMenu = [this](const QString& p, const QPoint&) { log << "menu " + p; };
        s.onPromoted = [this] { log << "promoted"; };
    }
    // Empties the log as it reads it, so each check sees only the calls since the last one. No
    // calls give an empty string, which is how the tests assert that a click did nothing.
    QString take()
    {
        const QString all = log.join(" | ");
        log.clear();
        return all;
    }
};

// Gives each test its own shelf of 1000 x 900, wide enough for five columns, with all callbacks
// already logged.
class ShelfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preference is global, not part of the shelf. With it off a swap is finished when the
        // click returns, so tests can check the new order without waiting.
        uiprefs::current().animatePanels = false;
        shelf.resize(1000, 900);
        calls.wire(shelf);
    }
    // Runs after a failed ASSERT too, so the setting does not leak into the next test.
    void TearDown() override { uiprefs::current().animatePanels = true; }

    QPoint centre(const QRect& r) { return r.center(); }

    Shelf shelf;
    Calls calls;
};

} // namespace

TEST_F(ShelfTest, theGridHasTwoToSixColumnsAndTheHeightFollowsTheRows)
{
    const struct {
        int width;
        int columns;
    } cases[] = { { 300, 2 }, { 400, 2 }, { 760, 4 }, { 1000, 5 }, { 1400, 6 }, { 2400, 6 } };
    for (const auto& c : cases) {
        EXPECT_EQ(Shelf::columnsFor(c.width), c.columns) << c.width;
        const int cw = Shelf::cardWidthFor(c.width);
        // The cards and the 18 px gaps between them may not be wider than the shelf: at 1000, five
        // cards and 72 px of gaps leave at most 185 px a card. The max allows for two cards of 60
        // px that overflow a shelf narrower than 138; the widths listed here are all larger.
        EXPECT_LE(c.columns * cw + (c.columns - 1) * 18, std::max(c.width, 2 * 60 + 18)) << c.width;
    }
    // A single existing project becomes the hero and leaves no rows, so this is the height of the
    // hero area alone.
    shelf.setItems({ entry("Only") });
    EXPECT_EQ(shelf.heightForWidth(1000), 308);
    // A missing project cannot be the hero. With none to show, the hero area is dropped and the
    // rows start at the top, 4 px down.
    shelf.setItems({ entry("A", false), entry("B", false) });
    EXPECT_EQ(shelf.heroIndex(), -1);
    EXPECT_EQ(shelf.rowCardRect(0).top(), 4);
    EXPECT_EQ(shelf.heightForWidth(1000), Shelf::pictureHeightFor(1000) + 64 - 10);
    shelf.setItems({});
    EXPECT_EQ(shelf.heightForWidth(1000), 12);
    QList<Entry> eight;
    for (int i = 0; i < 8; ++i)
        eight << entry(QStringLiteral("S%1").arg(i));
    shelf.setItems(eight);
    // Seven rows in five columns: two rows of cards under the hero area.
    EXPECT_EQ(shelf.heightForWidth(1000), 2 * (Shelf::pictureHeightFor(1000) + 64) + 296 - 10);
    // Row 5 is the sixth card, so with five columns it wraps to column 0 of the second line: past
    // the 296 px hero area, the 4 px inset and one line of picture height plus 64.
    EXPECT_EQ(shelf.rowCardRect(5).topLeft(), QPoint(0, 296 + 4 + Shelf::pictureHeightFor(1000) + 64));
}

TEST_F(ShelfTest, everyHitCodeReachesItsCallback)
{
    shelf.setItems({ entry("Hero", true, 7), entry("Row", true, 2), entry("Gone", false) });
    shelf.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shelf));
    // Drops whatever setItems and show may have logged, so the first case sees only its own click.
    calls.log.clear();
    // Read once and used for all the cases below, which works because none of those clicks changes
    // the hero or the size.
    const recentshelf::HeroLayout l = shelf.heroLayout();
    ASSERT_EQ(l.chips.size(), 4);
    const QString hero = "/songs/Hero.morvellan";
    const struct {
        QPoint at;
        Qt::MouseButton button;
        int code;
        QString call;
    } cases[] = {
        { centre(l.open), Qt::LeftButton, recentshelf::HitOpen, "open " + hero },
        { centre(l.reveal), Qt::LeftButton, recentshelf::HitReveal, "reveal " + hero },
        { centre(l.all), Qt::LeftButton, recentshelf::HitAll, "versions " + hero },
        { centre(l.chips[2]), Qt::LeftButton, recentshelf::HitChip, "version " + hero + " /songs/Versions/Hero-v2.mvv" },
        { centre(l.picture), Qt::LeftButton, recentshelf::HitPicture, "" },
        { centre(l.picture), Qt::RightButton, recentshelf::HitPicture, "menu " + hero },
        { centre(l.open), Qt::MiddleButton, recentshelf::HitOpen, "" },
        { QPoint(l.details.x() + 5, l.details.y() + 230), Qt::LeftButton, recentshelf::HitNothing, "" },
    };
    for (const auto& c : cases) {
        // The hit code depends on the position alone, so the right and middle button cases expect
        // the same code as the left. Only the callback differs by button.
        EXPECT_EQ(shelf.heroHitAt(c.at), c.code) << c.call.toStdString();
        QTest::mouseClick(&shelf, c.button, {}, c.at);
        EXPECT_EQ(calls.take(), c.call) << c.code << " " << int(c.button);
    }
    // The picture's right edge is shorter: a point above the tilted corner is no hit.
    EXPECT_EQ(shelf.heroHitAt(QPoint(l.picture.right() - 2, l.picture.top() + 2)), recentshelf::HitNothing);

    // Rows: the badge shows versions, a missing project only offers its menu.
    const QRect badge = shelf.badgeRect(0);
    // Row positions do not count the hero: row 0 is the project "Row" with its two versions, row 1
    // is "Gone", which has none and so no badge.
    ASSERT_TRUE(badge.isValid());
    QTest::mouseClick(&shelf, Qt::LeftButton, {}, badge.center());
    EXPECT_EQ(calls.take(), "versions /songs/Row.morvellan");
    EXPECT_FALSE(shelf.badgeRect(1).isValid());
    QTest::mouseClick(&shelf, Qt::LeftButton, {}, shelf.rowCardRect(1).center());
    EXPECT_EQ(calls.take(), "");
    QTest::mouseClick(&shelf, Qt::RightButton, {}, shelf.rowCardRect(1).center());
    EXPECT_EQ(calls.take(), "menu /songs/Gone.morvellan");
    // Neither the badge click nor the clicks on the missing project may have promoted anything.
    EXPECT_EQ(shelf.heroPath(), hero);

    // Return opens the hero; a double-click on a row opens the hero the first click made.
    QTest::keyClick(&shelf, Qt::Key_Return);
    EXPECT_EQ(calls.take(), "open " + hero);
    // A real double-click is a press, then the double-click in place of the second press.
    QTest::mouseClick(&shelf, Qt::LeftButton, {}, shelf.rowCardRect(0).center() + QPoint(0, -20));
    QTest::mouseDClick(&shelf, Qt::LeftButton, {}, shelf.rowCardRect(0).center() + QPoint(0, -20));
    // After the first click the old hero sits in the slot under the cursor. Opening Row rather
    // than Hero shows that the double-click goes to the new hero and not to the card now lying
    // there.
    EXPECT_EQ(calls.take(), "hero /songs/Row.morvellan | promoted | open /songs/Row.morvellan");
}

TEST_F(ShelfTest, aRowSwapsWithTheHeroAndBackAndAFilterNeverSwaps)
{
    shelf.setItems({ entry("Alpha"), entry("Beta"), entry("Gamma"), entry("Delta", false) });
    shelf.show();
    calls.log.clear();
    // The values are indices into the entries, the positions are slots in the grid. Entry 0 is the
    // hero and so is left out.
    EXPECT_EQ(shelf.visibleRows(), QList<int>({ 1, 2, 3 }));
    QTest::mouseClick(&shelf, Qt::LeftButton, {}, shelf.rowCardRect(1).center());
    EXPECT_EQ(calls.take(), "hero /songs/Gamma.morvellan | promoted");
    EXPECT_EQ(shelf.heroIndex(), 2);
    // The old hero takes the slot of the card that replaced it and the other rows stay put, so
    // slot 1 goes from entry 2 to entry 0. Clicking the same slot again therefore undoes the swap.
    EXPECT_EQ(shelf.visibleRows(), QList<int>({ 1, 0, 3 }));
    EXPECT_FALSE(shelf.animating()); // animations off: no frames to run
    QTest::mouseClick(&shelf, Qt::LeftButton, {}, shelf.rowCardRect(1).center());
    EXPECT_EQ(shelf.heroIndex(), 0);
    EXPECT_EQ(shelf.visibleRows(), QList<int>({ 1, 2, 3 }));
    calls.log.clear();

    // The filter is trimmed but keeps its case, and matching ignores case, so "ALPH" finds Alpha.
    shelf.setFilter("  ALPH ");
    EXPECT_EQ(shelf.filter(), QStringLiteral("ALPH"));
    EXPECT_FALSE(shelf.heroShown());
    EXPECT_EQ(shelf.visibleRows(), QList<int>({ 0 })); // the hero's project is a row now
    EXPECT_EQ(shelf.rowCardRect(0).top(), 4);
    QTest::mouseClick(&shelf, Qt::LeftButton, {}, shelf.rowCardRect(0).center());
    // While a filter is set a single click does nothing; opening takes a double-click. Return has
    // no effect either, as no hero is shown for it to open.
    EXPECT_EQ(calls.take(), "");
    EXPECT_EQ(shelf.heroHitAt(QPoint(20, 100)), recentshelf::HitNothing);
    QTest::mouseDClick(&shelf, Qt::LeftButton, {}, shelf.rowCardRect(0).center());
    EXPECT_EQ(calls.take(), "open /songs/Alpha.morvellan");
    QTest::keyClick(&shelf, Qt::Key_Return);
    EXPECT_EQ(calls.take(), "");
    shelf.setFilter("a");
    // All four names contain an "a", so the hero's project and the missing one are both listed, in
    // entry order.
    EXPECT_EQ(shelf.visibleRows(), QList<int>({ 0, 1, 2, 3 }));
    shelf.setFilter("");
    EXPECT_EQ(shelf.visibleRows(), QList<int>({ 1, 2, 3 }));

    // With animations on the swap runs 460 ms; a new list ends it at once.
    uiprefs::current().animatePanels = true;
    shelf.promote(0);
    EXPECT_TRUE(shelf.animating());
    auto* anim = shelf.findChild<QVariantAnimation*>();
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->property("morvellanNaturalMs").toInt(), 460);
    EXPECT_EQ(anim->duration(), 460);
    shelf.grab(); // a frame mid-swap paints without trouble
    // Handing back the very same entries is enough to end the swap: the progress jumps to 1.0 and
    // does not stay at a half-way frame.
    shelf.setItems(shelf.entries());
    EXPECT_FALSE(shelf.animating());
    EXPECT_EQ(shelf.progress(), 1.0);
    // This time the swap is left to finish by itself. The 5 s limit is far above the 460 ms run,
    // so a slow machine does not fail the test.
    shelf.promote(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shelf.animating(); }, 5000));
}

TEST_F(ShelfTest, theHeroShowsUpToFourChipsThatFitAndTheirCount)
{
    const struct {
        int width;
        int versions;
        int chips;
    } cases[] = { { 1000, 7, 4 }, { 1000, 1, 1 }, { 1000, 0, 0 }, { 500, 7, 2 } };
    for (const auto& c : cases) {
        shelf.resize(c.width, 600);
        shelf.setItems({ entry("H", true, c.versions) });
        const recentshelf::HeroLayout l = shelf.heroLayout();
        EXPECT_EQ(l.chips.size(), c.chips) << c.width << " " << c.versions;
        // The control that lists all versions has an empty rectangle exactly when there are no
        // versions, so it cannot be hit then.
        EXPECT_EQ(l.all.isEmpty(), c.versions == 0);
        for (const QRect& chip : l.chips)
            EXPECT_LE(chip.x() + chip.width(), l.details.x() + l.details.width());
    }
}

TEST_F(ShelfTest, aCardIsCachedOnlyOnceItsPictureHasSettled)
{
    QTemporaryDir dir;
    Entry e = entry("Pic");
    Entry row = entry("Row");
    row.picture = writePicture(dir.filePath("row.png"), 3);
    shelf.setItems({ e, row });
    shelf.show();
    shelf.grab();
    const int loading = shelf.cardCacheSize();
    // Nothing has waited for the loader since the grab, so the row's picture is still on its way
    // and its card must be painted without being cached.
    EXPECT_FALSE(shelf.loader().settled(row.picture));
    EXPECT_EQ(loading, 1); // the hero without a picture is settled; the loading row is not
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelf.loader().settled(row.picture); }, 10000));
    shelf.grab();
    EXPECT_EQ(shelf.cardCacheSize(), 2);
    shelf.grab(); // a repaint draws from the caches
    EXPECT_EQ(shelf.cardCacheSize(), 2);

    // A deleted shelf drops a late picture.
    auto* gone = new Shelf;
    gone->loader().image(row.picture + "?"); // starts a job for a file that is not there
    // The shelf goes away while its job may still be running. The wait afterwards lets a late
    // result arrive; there is no assertion, as a crash would be the failure.
    delete gone;
    QTest::qWait(50);
}

TEST_F(ShelfTest, aMissingProjectsPictureIsDimmedToFortyFivePercent)
{
    QTemporaryDir dir;
    QImage white(400, 240, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString pic = dir.filePath("white.png");
    ASSERT_TRUE(white.save(pic));
    // The hero has no picture, so both entries with the white one are rows and are drawn the same
    // way apart from the dimming.
    Entry hero = entry("Hero");
    Entry here = entry("Here");
    here.picture = pic;
    Entry gone = entry("Gone", false);
    gone.picture = pic;
    shelf.setItems({ hero, here, gone });
    shelf.show();
    shelf.loader().image(pic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelf.loader().settled(pic); }, 10000));
    QImage frame(shelf.size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    // DrawWindowBackground is left out of the flags, so the black fill stays as a known backdrop
    // wherever the shelf paints nothing.
    shelf.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect a = shelf.rowCardRect(0);
    const QRect b = shelf.rowCardRect(1);
    // Both samples are taken at the same relative point, a third across and half way down the
    // picture, so they differ only by the dimming.
    const QPoint inA(a.x() + a.width() / 3, a.y() + Shelf::pictureHeightFor(shelf.width()) / 2);
    const QPoint inB(b.x() + b.width() / 3, b.y() + Shelf::pictureHeightFor(shelf.width()) / 2);
    const double present = qGray(frame.pixel(inA));
    const double missing = qGray(frame.pixel(inB));
    EXPECT_GT(present, 200);
    // Over the dark card fill the dimmed picture sits near 45 % of the way.
    const double fill = qGray(qRgb(17, 20, 23));
    // Measures how far the missing card has moved from the fill towards the full picture. The
    // fill's grey is 19, so if the present card reads 255 the missing one should be near 125, and
    // about 111 to 139 passes.
    EXPECT_NEAR((missing - fill) / (present - fill), 0.45, 0.06) << present << " " << missing;
}

TEST(CardFlow, automaticColumnsAreAtLeast230WideAndFixedOnesShowTheRowsThatFit)
{
    // With 0 columns the flow works them out from the width. Gaps are 13 px: three cards of 230
    // need 716, so 700 gets two of (700 - 13) / 2 = 343, and 729 gets three of (729 - 26) / 3 =
    // 234. At 200 a single card takes the full width, although that is under 230.
    startpage::CardFlow flow(0, 0);
    flow.cardHeight = [](int w) { return w / 2; };
    QList<startpage::StartCard*> cards;
    for (int i = 0; i < 5; ++i)
        cards << new startpage::StartCard(startpage::StartCard::Template);
    flow.setCards(cards);
    const struct {
        int width;
        int columns;
        int cardWidth;
    } cases[] = { { 700, 2, 343 }, { 729, 3, 234 }, { 200, 1, 200 } };
    flow.show();
    for (const auto& c : cases) {
        flow.resize(c.width, 800);
        EXPECT_EQ(cards[0]->width(), c.cardWidth) << c.width;
        EXPECT_EQ(cards[1]->x(), c.columns > 1 ? c.cardWidth + 13 : 0) << c.width;
        // Rounds up, so a part-filled row counts in full. At 700 five cards make 3 rows, 3 * (171
        // + 13) - 13 = 539; the last row has no gap below it.
        const int rows = (5 + c.columns - 1) / c.columns;
        EXPECT_EQ(flow.heightForWidth(c.width), rows * (c.cardWidth / 2 + 13) - 13) << c.width;
    }

    // Four columns and at most two rows. Two rows of 100 px need 213 with the gap, so a height of
    // 150 shows one row and 220 shows both.
    startpage::CardFlow fixed(4, 2);
    fixed.cardHeight = [](int) { return 100; };
    QList<startpage::StartCard*> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << new startpage::StartCard(startpage::StartCard::Recent);
    fixed.setCards(twelve);
    fixed.show();
    auto shown = [&] {
        int n = 0;
        for (auto* c : twelve)
            n += c->isVisibleTo(&fixed) ? 1 : 0;
        return n;
    };
    fixed.resize(800, 150);
    EXPECT_EQ(shown(), 4);
    fixed.resize(800, 220);
    EXPECT_EQ(shown(), 8);
    fixed.resize(800, 900);
    EXPECT_EQ(shown(), 8); // never more than two rows
    // The wanted height is that of one row, even though the flow shows a second when it is given
    // the room.
    EXPECT_EQ(fixed.heightForWidth(800), 100);
}

TEST(RecentLook, screenshotsOfTheRecentPageTheCardsAndTheMenu)
{
    QTemporaryDir dir;
    auto store = app::openSettings();
    // Starts from an empty stored list, so that projects left over from earlier do not appear in
    // the screenshots.
    RecentProjects::save(*store, {});
    QDir().mkpath(projectThumbsFolder());
    const QStringList songs = { "Night Drive", "Harbour Lights", "Paper Moons", "Glass Garden", "Low Tide",
                                "Copper Sky", "Slow Orbit", "Northern Line" };
    QList<RecentProjects::Entry> list;
    for (int i = 0; i < songs.size(); ++i) {
        const QString path = writeFile(dir.filePath(songs[i] + "/" + songs[i] + ".morvellan"));
        writePicture(projectThumbPath(path), i);
        RecentProjects::Entry e;
        e.path = QDir::cleanPath(path);
        e.name = songs[i];
        // Each project was opened 20 hours before the one ahead of it, the first ten minutes ago.
        // That keeps the list newest first, with Night Drive as the hero and Harbour Lights at
        // index 1.
        e.opened = QDateTime::currentDateTime().addSecs(-3600 * 20 * i - 600);
        // One tempo has a fraction, so the pictures show how such a value is written.
        e.tempo = i == 1 ? 99.5 : 120 + i * 4;
        e.tracks = 3 + i;
        e.sketch = "1|4|0,0,400,1;1,100,900,0;2,300,700,0;3,500,1000,1";
        list << e;
    }
    // The hero has three kept versions with pictures; a row has one.
    for (int v = 0; v < 3; ++v) {
        const QString base = dir.filePath(QStringLiteral("Night Drive/Versions/Night Drive v%1").arg(v + 1));
        writeFile(base + ".mvv");
        writePicture(base + ".png", 10 + v);
    }
    writeFile(dir.filePath("Low Tide/Versions/Low Tide v1.mvv"));
    // Saved before a dashboard is built, since each one below takes its projects from the stored
    // list.
    RecentProjects::save(*store, list);

    const struct {
        int kind;
        const char* folder;
    } themes[] = { { 1, "dark" }, { 2, "light" } };
    for (const auto& t : themes) {
        theme::applyBuiltInTheme(t.kind);
        // Done after the theme is applied, because it changes the palette then in use. The
        // screenshots then show no wallpaper image.
        currentPalette().wallpaperImage.clear();
        const QString out = artefacts(QString::fromLatin1(t.folder));
        MorvellanDashboard d;
        d.resize(1080, 660);
        d.show();
        d.showSection(QStringLiteral("recent"));
        auto* shelf = d.recentShelf;
        ASSERT_EQ(shelf->visibleRows().size(), 7);
        // Asks for all the pictures, paints once, and waits until those of the entries have
        // settled. The hero's version pictures are requested but not part of that condition; the
        // last 50 ms give events time to run. An entry without a thumbnail has to count as settled
        // too, or the wait would run out in the missing-project shot.
        auto settle = [&] {
            for (const Entry& e : shelf->entries())
                shelf->loader().image(e.picture);
            for (const versions::Entry& v : shelf->entries()[shelf->heroIndex()].versions)
                shelf->loader().image(v.picture);
            d.grab();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                for (const Entry& e : shelf->entries())
                    if (!shelf->loader().settled(e.picture))
                        return false;
                return true;
            }, 10000));
            QTest::qWait(50);
        };
        settle();
        EXPECT_TRUE(d.grab().save(out + "/recent-shelf-1080x660.png"));

        // The pointer is first put in a corner, so that the second call is a real move onto the
        // card.
        QTest::mouseMove(shelf, QPoint(2, 2));
        QTest::mouseMove(shelf, shelf->rowCardRect(1).center());
        QApplication::processEvents();
        EXPECT_EQ(shelf->hoverRow(), 1);
        EXPECT_TRUE(d.grab().save(out + "/recent-shelf-hover.png"));

        // Six of the eight names contain an "o"; Night Drive, the hero, and Glass Garden do not.
        d.recentFind->setText("o");
        EXPECT_TRUE(d.grab().save(out + "/recent-shelf-filtered.png"));
        d.recentFind->clear();

        // Two projects go missing: one keeps its thumbnail, one has none.
        QFile::remove(dir.filePath("Harbour Lights/Harbour Lights.morvellan"));
        QFile::remove(dir.filePath("Copper Sky/Copper Sky.morvellan"));
        QFile::remove(projectThumbPath(dir.filePath("Copper Sky/Copper Sky.morvellan")));
        // The files are deleted behind the dashboard's back, so it has to read the list again
        // before the projects show as missing.
        d.reloadRecent();
        settle();
        ASSERT_FALSE(shelf->entries()[1].exists);
        EXPECT_TRUE(d.grab().save(out + "/recent-shelf-missing.png"));

        // The card faces of the card list, three of them.
        {
            // Three cells of 372 x 279 with 16 px around and between them, 1180 x 311 in all. The
            // cards start at x = 16, 404 and 792 and are drawn one pixel smaller than their cell.
            QImage sheet(3 * 372 + 4 * 16, 279 + 32, QImage::Format_ARGB32_Premultiplied);
            sheet.fill(currentPalette()[PaletteRole::workspaceBg]);
            QPainter p(&sheet);
            const QFont font = d.font();
            for (int i = 0; i < 3; ++i) {
                projectcard::CardData data;
                data.name = songs[i];
                data.meta = recentMetaLine(list[i].tempo, list[i].tracks, QStringLiteral("  \u00B7  "));
                data.time = "Yesterday, 14:05";
                data.sketch = list[i].sketch;
                // The three cards differ on purpose: the first has a thumbnail, a cover, versions
                // and a pin, the second is a missing project, and the third has no picture path at
                // all, only its sketch.
                data.thumbPath = i == 2 ? QString() : projectThumbPath(list[i].path);
                // The cover is borrowed from Glass Garden, so it can be told from the card's own
                // thumbnail.
                data.coverPath = i == 0 ? projectThumbPath(list[3].path) : QString();
                data.present = i != 1;
                data.versions = i == 0 ? 3 : 0;
                data.pinned = i == 0;
                const QRect card(16 + i * (372 + 16), 16, 371, 278);
                projectcard::drawProjectCard(p, card, data, false, i == 0 ? 1.0 : 0.0, font, 1.0);
                projectcard::drawCardButtons(p, card, data.versions > 0, i == 0 ? 1.0 : 0.0, 0, i == 0 ? 2 : 0);
            }
            p.end();
            EXPECT_TRUE(sheet.save(out + "/project-cards.png"));
        }

        // The card menu of the hero, popped up beside the shelf.
        std::unique_ptr<QMenu> menu(d.makeProjectMenu(shelf->heroPath()));
        ASSERT_TRUE(menu);
        // popup returns at once, where exec would block until someone chose an entry.
        menu->popup(d.mapToGlobal(QPoint(500, 200)));
        QApplication::processEvents();
        EXPECT_TRUE(menu->grab().save(out + "/recent-card-menu.png"));
        menu->hide();

        // Restore the files for the next theme.
        writeFile(dir.filePath("Harbour Lights/Harbour Lights.morvellan"));
        writeFile(dir.filePath("Copper Sky/Copper Sky.morvellan"));
        // Seed 5 is the index of Copper Sky, so the second theme gets the same picture as the
        // first. The thumbnail of Harbour Lights was never removed.
        writePicture(projectThumbPath(dir.filePath("Copper Sky/Copper Sky.morvellan")), 5);
    }
    // The theme is global, so the dark one is put back for whatever test runs next.
    theme::applyBuiltInTheme(1);
}
