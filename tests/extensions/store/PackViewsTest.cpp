// The sound-pack views: the kind of a pack, the open pack's header and its
// hit areas, the filter chips' layout, colours and picks, with a picture.
#include "StoreTestSupport.h"

#include "extensions/store/PackViews.h"
#include "ui/theme/BuiltInThemes.h"

#include <QTest>
#include <QVBoxLayout>

using namespace storetest;

TEST(PackViews, theScanWordDecidesTheKindBeforeTheKeywords)
{
    soundpacks::Pack pack;
    struct Case
    {
        const char* name;
        QString unit;
        int kind;
    };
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
    hero.resize(420, 104);
    hero.pack.name = "Dusty Drums";
    hero.count = 128;
    QStringList calls;
    hero.onBack = [&] { calls << "back"; };
    hero.onMenu = [&] { calls << "menu"; };
    hero.onBadge = [&] { calls << "badge"; };
    hero.grab();
    EXPECT_FALSE(hero.badgeRect.isValid());
    QTest::mouseClick(&hero, Qt::LeftButton, {}, QPoint(300, 20)); // where a badge would be
    QTest::mouseClick(&hero, Qt::LeftButton, {}, QPoint(10 - 3, 21)); // 3 px left of the back circle
    QTest::mouseClick(&hero, Qt::LeftButton, {}, QPoint(420 - 22, 21));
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
    EXPECT_EQ(chips[1].left(), chips[0].right() + 1 + 5);
    for (const QRect& r : chips) {
        EXPECT_EQ(r.height(), 22);
        EXPECT_TRUE(r.left() == 10 || r.right() < 190) << r.left();
        EXPECT_EQ(r.top() % 27, 0);
    }
    EXPECT_GT(chips.last().top(), 0);
    EXPECT_EQ(soundpacks::chipHash("Kicks"), soundpacks::chipHash("kicks"));
    EXPECT_EQ(soundpacks::chipHash(""), 2166136261u);

    soundpacks::ChipRow row;
    row.setLabels(labels);
    row.resize(200, row.heightForWidth(200));
    EXPECT_EQ(row.heightForWidth(200), chips.last().top() + 30);
    QStringList picks;
    row.onPick = [&](const QString& l) { picks << l; };
    QTest::mouseClick(&row, Qt::LeftButton, {}, chips[2].center());
    QTest::mouseClick(&row, Qt::LeftButton, {}, chips[2].center());
    QTest::mouseClick(&row, Qt::LeftButton, {}, chips[0].center());
    EXPECT_EQ(picks, (QStringList { "Snares", "" }));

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
    chipRow->selected = 2;
    layout->addWidget(chipRow);
    sheet.resize(420, 300);
    sheet.grab().save(artefact("pack-views.png"));
}
