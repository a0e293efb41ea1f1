// The sound-pack views: the kind of a pack, the open pack's header and its
// hit areas, the filter chips' layout, colours and picks, with a picture.
#include "StoreTestSupport.h"

#include "extensions/store/PackViews.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/UiPrefs.h"

#include <QBuffer>
#include <QGridLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace storetest;

namespace {

// A stand-alone cover picture: a diagonal gradient from a at the top left to b at the bottom
// right, under eight faint white bands. Two strong colours and hard edges make scaling or cropping
// visible in the saved pictures.
QImage stripes(const QColor& a, const QColor& b)
{
    QImage image(320, 160, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 160);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    // Bands start at 0, 40, up to 280 and are 16 pixels wide. Alpha 60 of 255 lets the gradient
    // show through.
    for (int x = 0; x < 320; x += 40)
        p.fillRect(x, 0, 16, 160, QColor(255, 255, 255, 60));
    return image;
}

} // namespace

TEST(PackViews, theScanWordDecidesTheKindBeforeTheKeywords)
{
    soundpacks::Pack pack;
    struct Case
    {
        const char* name;
        QString unit;
        int kind;
    };
    // The word "patterns" moves "808 Patterns" from kind 1 to kind 2, so the word wins over the
    // name. "sounds" does not settle anything: with it "Lofi Loops" is 2 and "Field Recordings" is
    // 4, decided by the name.
    for (const Case& c : { Case { "808 Patterns", "patterns", 2 }, Case { "808 Patterns", "", 1 },
                           Case { "Grand Piano", "", 3 }, Case { "Grand Piano", "instruments", 3 },
                           Case { "Lofi Loops", "sounds", 2 }, Case { "Field Recordings", "sounds", 4 } }) {
        pack.name = c.name;
        EXPECT_EQ(soundpacks::packKind(pack, c.unit), c.kind) << c.name << " " << c.unit.toStdString();
    }
}

TEST(PackViews, theHeroRunsItsCallbacksAFewPixelsOutsideTheirShapes)
{
    theme::applyBuiltInTheme(1);
    soundpacks::PackHero hero;
    // The fixed size gives the click points below their meaning: the menu is hit at x = 420 - 22 =
    // 398, measured from the right edge.
    hero.resize(420, 104);
    hero.pack.name = "Dusty Drums";
    hero.count = 128;
    QStringList calls;
    hero.onBack = [&] { calls << "back"; };
    hero.onMenu = [&] { calls << "menu"; };
    hero.onBadge = [&] { calls << "badge"; };
    // Grabbing paints the hero without showing it. The badge area is read only after a paint, and
    // the hero is grabbed again once the licence has changed.
    hero.grab();
    EXPECT_FALSE(hero.badgeRect.isValid());
    QTest::mouseClick(&hero, Qt::LeftButton, {}, QPoint(300, 20)); // where a badge would be
    QTest::mouseClick(&hero, Qt::LeftButton, {}, QPoint(10 - 3, 21)); // 3 px left of the back circle
    QTest::mouseClick(&hero, Qt::LeftButton, {}, QPoint(420 - 22, 21));
    // Comparing the whole list also proves that the first click, made while there was no licence,
    // called nothing.
    EXPECT_EQ(calls, (QStringList { "back", "menu" }));
    hero.pack.licence = "CC BY 4.0";
    hero.grab();
    ASSERT_TRUE(hero.badgeRect.isValid());
    QTest::mouseClick(&hero, Qt::LeftButton, {}, hero.badgeRect.center());
    EXPECT_EQ(calls.last(), "badge");
}

TEST(PackViews, chipsFlowIntoRowsAndOnlyANewPickIsReported)
{
    theme::applyBuiltInTheme(1);
    const QStringList labels { "All", "Kicks", "Snares", "Hats", "Percussion", "Loops", "FX", "kicks" };
    const QList<QRect> chips = soundpacks::layoutChips(labels, 200);
    ASSERT_EQ(chips.size(), labels.size());
    EXPECT_EQ(chips[0].topLeft(), QPoint(10, 0));
    // QRect::right() is the last pixel inside the rectangle, so + 1 reaches the real edge and + 5
    // is the gap between chips.
    EXPECT_EQ(chips[1].left(), chips[0].right() + 1 + 5);
    for (const QRect& r : chips) {
        EXPECT_EQ(r.height(), 22);
        // Each chip either starts a row at x = 10 or ends inside the right margin, 200 - 10 = 190.
        // A label wider than the row may therefore overrun, but only when it starts a row.
        EXPECT_TRUE(r.left() == 10 || r.right() < 190) << r.left();
        // Rows are 27 apart, the chip height of 22 plus a gap of 5, so tops are 0, 27, 54 and so
        // on.
        EXPECT_EQ(r.top() % 27, 0);
    }
    EXPECT_GT(chips.last().top(), 0);
    EXPECT_EQ(soundpacks::chipHash("Kicks"), soundpacks::chipHash("kicks"));
    EXPECT_EQ(soundpacks::chipHash(""), 2166136261u);

    soundpacks::ChipRow row;
    row.setLabels(labels);
    // The row must be 200 wide like the layout above, because the clicks below use those
    // rectangles.
    row.resize(200, row.heightForWidth(200));
    // The height is the last chip's top plus its 22 pixels and 8 below: a last top of 27 gives 57.
    EXPECT_EQ(row.heightForWidth(200), chips.last().top() + 30);
    QStringList picks;
    row.onPick = [&](const QString& l) { picks << l; };
    QTest::mouseClick(&row, Qt::LeftButton, {}, chips[2].center());
    // The second click on the same chip must stay silent. Clicking the first chip, "All", then
    // reports an empty string rather than its label, which stands for no filter.
    QTest::mouseClick(&row, Qt::LeftButton, {}, chips[2].center());
    QTest::mouseClick(&row, Qt::LeftButton, {}, chips[0].center());
    EXPECT_EQ(picks, (QStringList { "Snares", "" }));

    // From here on nothing is asserted; the sheet is only painted and saved for a person to look
    // at. The widgets are children of the sheet and are deleted with it.
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    auto* hero = new soundpacks::PackHero(&sheet);
    hero->pack.name = "Dusty Drums";
    hero->pack.licence = "CC BY 4.0";
    hero->pack.credit = "by Ana Field";
    hero->pack.colors = { QColor(180, 90, 40), QColor(30, 20, 50) };
    hero->count = 128;
    layout->addWidget(hero);
    auto* melodic = new soundpacks::PackHero(&sheet);
    melodic->pack.name = "Night Keys";
    melodic->unitWord = "instruments";
    melodic->count = 12;
    melodic->pack.colors = { QColor(40, 110, 170), QColor(10, 20, 40) };
    layout->addWidget(melodic);
    auto* chipRow = new soundpacks::ChipRow(&sheet);
    chipRow->setLabels(labels);
    // Setting the index directly marks "Snares" without a click.
    chipRow->selected = 2;
    layout->addWidget(chipRow);
    sheet.resize(420, 300);
    sheet.grab().save(artefact("pack-views.png"));
}

TEST(PackViews, tilesShowTheirBandProgressAndDownloadBadgeAndClickOnRelease)
{
    theme::applyBuiltInTheme(1);
    // The preference is shared by the whole process, so its value is kept and put back at the end.
    // With animation off, hover values jump to their end state and can be checked straight after
    // an event.
    const bool animate = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = false;
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, QColor(24, 26, 30));
    sheet.setPalette(pal);
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(8);
    // Only tiles with art get a height here. The others keep the one they set themselves, which
    // the next check reads before any layout has run.
    auto tile = [&](const QString& name, const QString& sub, bool art, int row, int col) {
        auto* t = new soundpacks::Tile(name, sub, &sheet);
        t->showArt = art;
        if (art)
            t->setFixedHeight(120);
        grid->addWidget(t, row, col);
        return t;
    };
    soundpacks::Tile* plain = tile("Audio", "12 saved", false, 0, 0);
    EXPECT_EQ(plain->height(), 48);
    tile("Add a Folder", "Show any folder of sounds here as a pack", false, 0, 1);
    soundpacks::Tile* installed = tile("Dusty Drums", "128 sounds", true, 1, 0);
    installed->glyphKind = 1;
    soundpacks::Tile* offered = tile("Night Keys", "40 sounds, 12 MB download", true, 1, 1);
    offered->picture = stripes(QColor(40, 110, 170), QColor(10, 20, 40));
    offered->downloadable = true;
    soundpacks::Tile* hovered = tile("Tape Loops", "40 sounds, 8 MB download", true, 2, 0);
    hovered->picture = stripes(QColor(170, 110, 40), QColor(40, 20, 10));
    hovered->downloadable = true;
    soundpacks::Tile* busy = tile("Field Notes", "Downloading 40%", true, 2, 1);
    busy->picture = stripes(QColor(60, 150, 90), QColor(10, 30, 20));
    busy->downloadable = true;
    busy->progress = 0.4;
    sheet.resize(460, 360);
    sheet.show();
    // The tiles need their laid-out positions before the mouse events below.
    QApplication::processEvents();
    QTest::mouseMove(hovered, QPoint(30, 30));
    // The enter event is sent straight to the tile, so the hover does not depend on the window
    // system noticing the moved pointer.
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30));
    QCoreApplication::sendEvent(hovered, &enter);
    EXPECT_DOUBLE_EQ(hovered->hover, 1.0) << "with animation off the hover is there at once";
    shootBoth(&sheet, "pack-tiles.png");

    int clicks = 0;
    installed->onClick = [&] { ++clicks; };
    QTest::mouseClick(installed, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicks, 1);
    QTest::mouseRelease(installed, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicks, 1) << "a release without its press does nothing";
    QTest::mousePress(installed, Qt::LeftButton, {}, QPoint(40, 40));
    // The sheet is 460 wide with two columns, so x = 400 lies well to the right of this tile. The
    // click counts at the release, and only if press and release both fall on the tile.
    QTest::mouseRelease(installed, Qt::LeftButton, {}, QPoint(400, 40));
    EXPECT_EQ(clicks, 1) << "a release outside does nothing";
    QPoint menuAt;
    installed->onContextMenu = [&](const QPoint& at) { menuAt = at; };
    // The callback gets the position in the tile's own coordinates, as the event carries it.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(12, 34));
    QCoreApplication::sendEvent(installed, &menu);
    EXPECT_EQ(menuAt, QPoint(12, 34));
    hovered->hide();
    EXPECT_DOUBLE_EQ(hovered->hover, 0.0) << "hiding fades the hover out";
    uiprefs::current().animatePanels = animate;
}

TEST(PackViews, heroAndChipRowPictures)
{
    theme::applyBuiltInTheme(1);
    // The folder is removed with this object, so it has to outlive the loading of the cover.
    QTemporaryDir dir;
    const QString cover = dir.filePath("cover.png");
    stripes(QColor(200, 120, 60), QColor(50, 20, 70)).save(cover);
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    for (const bool withCover : { false, true }) {
        auto* hero = new soundpacks::PackHero(&sheet);
        hero->setFixedHeight(104);
        hero->pack.name = withCover ? "Copper Tape" : "Dusty Drums";
        hero->pack.licence = "CC BY 4.0";
        hero->pack.credit = "by Ana Field";
        hero->pack.colors = { QColor(180, 90, 40), QColor(30, 20, 50) };
        if (withCover)
            hero->pack.cover = cover;
        hero->count = 128;
        layout->addWidget(hero);
    }
    sheet.resize(420, 240);
    sheet.show();
    // One paint is not enough: each round paints the sheet, then lets events run for 30 ms so a
    // loaded cover can be delivered, and the next paint can draw it.
    for (int i = 0; i < 3; ++i) {
        sheet.grab();
        QTest::qWait(30); // the cover arrives from the image pool
    }
    shootBoth(&sheet, "pack-hero.png");

    soundpacks::ChipRow row;
    row.setLabels({ "All", "Kicks", "Snares", "Hats", "Percussion", "Loops", "FX" });
    row.selected = 2;
    // The height follows from the width, so both calls must use 260 or rows of chips could be cut
    // off.
    row.resize(260, row.heightForWidth(260));
    row.setAutoFillBackground(true);
    shootBoth(&row, "chip-row.png");
}
