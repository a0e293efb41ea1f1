// The patterns bin: where an internal drag lands, what a drag out carries, media
// drags, the queued move, the menu and the new-pattern button.

#include "support/MenuTexts.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/PatternsBin.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the pattern list with hand-made drag events and checks its free helper functions and the
// new-pattern button. The fixture builds a shown list whose rows carry ids such as "pat-1", and
// records what the list reports through its callbacks: moves with their target row, and requests
// for the samples tab. Tests send events straight to the viewport, then read the drop row at once,
// but a move arrives in the record after the event loop has run. The callbacks hold the fixture's
// address, so an instance must stay where it was built.
struct Patterns
{
    std::unique_ptr<PatternBinList> list = std::make_unique<PatternBinList>();
    QList<std::pair<QString, int>> moves;
    int samplesTab = 0;

    explicit Patterns(int rows = 3)
    {
        for (int i = 0; i < rows; ++i) {
            auto* item = new QListWidgetItem(QStringLiteral("Pattern %1").arg(i + 1));
            item->setData(Qt::UserRole, QStringLiteral("pat-%1").arg(i + 1));
            list->addItem(item);
        }
        PatternBinList::Calls calls;
        calls.movePattern = [this](const QString& id, int row) { moves.append({ id, row }); };
        calls.showSamplesTab = [this] { ++samplesTab; };
        list->setCalls(calls);
        list->resize(220, 300);
        list->show();
        // Runs the pending show and layout events, so that the row rectangles the tests aim at are
        // settled.
        QApplication::processEvents();
    }
    QRect rect(int row) const { return list->visualItemRect(list->item(row)); }
};

TEST(PatternsBin, DropRowsTakeTheHalfOfTheRowUnderThePoint)
{
    Patterns p;
    struct Case { QPoint at; int row; const char* what; };
    // The result is an insertion index from 0 to the row count, not the index of a row: with three
    // rows, 3 means after the last one. QRect's bottom() is still inside the row, so bottom() - 1
    // falls in its lower half.
    const Case cases[] = {
        { QPoint(30, p.rect(0).top() + 1), 0, "upper half of the first row" },
        { QPoint(30, p.rect(0).bottom() - 1), 1, "lower half of the first row" },
        { QPoint(30, p.rect(2).bottom() - 1), 3, "lower half of the last row" },
        { QPoint(30, p.rect(2).bottom() + 50), 3, "below the rows" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.list->dropRowAt(c.at), c.row) << c.what;
    // An empty list has no row to halve and still gives the valid insertion index 0.
    Patterns none(0);
    EXPECT_EQ(none.list->dropRowAt(QPoint(30, 30)), 0);
}

TEST(PatternsBin, ADragOutCarriesTheStepsOnlyWhenThereAreAny)
{
    struct Case { int steps; bool carries; };
    // A count of 0 or below leaves the steps format out altogether, so a receiver can test for the
    // format and need not check the number. The count travels as decimal text, which is why
    // toInt() reads it back.
    for (const Case c : { Case { 16, true }, Case { 1, true }, Case { 0, false }, Case { -4, false } }) {
        std::unique_ptr<QMimeData> mime(PatternBinList::patternDragData("pat-7", c.steps));
        EXPECT_EQ(mime->data(PatternBinList::kPatternIdType), QByteArray("pat-7"));
        EXPECT_EQ(mime->hasFormat(PatternBinList::kPatternStepsType), c.carries) << c.steps;
        if (c.carries) {
            EXPECT_EQ(mime->data(PatternBinList::kPatternStepsType).toInt(), c.steps);
        }
    }
}

TEST(PatternsBin, ASoundDragSwitchesToSamplesAndAnInternalDropMovesOnceLater)
{
    Patterns p;
    QMimeData sound;
    // One sound among the files is enough to switch tabs, even with a text file beside it. The
    // data lives on the stack because the events only point to it.
    sound.setUrls({ QUrl::fromLocalFile("/snd/loop.wav"), QUrl::fromLocalFile("/snd/notes.txt") });
    QDragEnterEvent enter(p.rect(1).center(), Qt::CopyAction, &sound, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.list->viewport(), &enter);
    // The list refuses the files although it reacts to them: the switch is a side effect of the
    // enter event, and -1 below means that no drop row is marked.
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(p.samplesTab, 1);
    EXPECT_EQ(p.list->dropRow(), -1);
    QMimeData text;
    text.setUrls({ QUrl::fromLocalFile("/snd/notes.txt") });
    QDragEnterEvent other(p.rect(1).center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.list->viewport(), &other);
    EXPECT_EQ(p.samplesTab, 1) << "no sound, no switch";

    // A hand-made event has no running drag behind it and so no source widget. Replacing the
    // lookup makes the list see itself as the source, which marks the drag as internal.
    PatternBinList::dragSourceOf() = [&](const QDropEvent*) { return p.list.get(); };
    std::unique_ptr<QMimeData> mime(PatternBinList::patternDragData("pat-1", 16));
    const QPoint last(30, p.rect(2).bottom() - 1);
    QDragEnterEvent inside(last, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.list->viewport(), &inside);
    EXPECT_TRUE(inside.isAccepted());
    EXPECT_EQ(p.list->dropRow(), 3);
    QDropEvent drop(last, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.list->viewport(), &drop);
    // The replaced lookup is shared by the whole process and captures local variables by
    // reference, so it has to be cleared before this test returns.
    PatternBinList::dragSourceOf() = nullptr;
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(p.list->dropRow(), -1);
    EXPECT_TRUE(p.moves.isEmpty()) << "queued";
    // The drop handler has already returned with nothing recorded; this pass of the event loop
    // delivers the queued move.
    QApplication::processEvents();
    ASSERT_EQ(p.moves.size(), 1);
    // The row is the insertion index in the list as it stood at the drop. "pat-1" comes from row 0
    // and lands after the last row, so 3 is reported, not the 2 it would have once its old row is
    // gone.
    EXPECT_EQ(p.moves[0], std::make_pair(QString("pat-1"), 3));
}

TEST(PatternsBin, TheMenuOffersToSelectPlacementsOnlyAboveOne)
{
    for (const int placements : { 0, 1, 2, 5 }) {
        // Counts afresh for each placement number, so a single trigger has to give exactly 1.
        int selected = 0;
        patternbin::MenuCalls calls;
        calls.selectPlacements = [&] { ++selected; };
        std::unique_ptr<QMenu> menu(patternbin::buildMenu("Verse", placements, calls, nullptr));
        QStringList expected { "Verse", "-", "Open in Piano Roll", "-", "Rename...", "Duplicate" };
        // With 0 or 1 placements the entry is missing, not greyed out. With 2, "Select All 2
        // Placements" stands between "Duplicate" and the separator before "Delete Pattern".
        if (placements > 1)
            expected << QStringLiteral("Select All %1 Placements").arg(placements);
        expected << "-" << "Delete Pattern";
        EXPECT_EQ(menuTexts(*menu), expected) << placements;
        // The pattern's name serves as a heading, so it is an action that can't be chosen.
        EXPECT_FALSE(menu->actions().first()->isEnabled());
        if (placements > 1) {
            menuAction(*menu, QStringLiteral("Select All %1 Placements").arg(placements))->trigger();
            EXPECT_EQ(selected, 1);
        }
        menuAction(*menu, "Delete Pattern")->trigger(); // unset: nothing
    }
    EXPECT_EQ(patternbin::placementsSelectedText(1, "Verse"), "Selected 1 placement of \"Verse\"");
    EXPECT_EQ(patternbin::placementsSelectedText(3, "Verse"), "Selected 3 placements of \"Verse\"");
}

TEST(PatternsBin, TheNewPatternButtonIsAStripOnlyInTheHeaderZone)
{
    QWidget zone;
    // The name is given before the button is made, so it is there whenever the button looks for
    // its zone.
    zone.setObjectName("PatternsHeaderZone");
    auto* layout = new QVBoxLayout(&zone);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* strip = new PatternNewStripButton(&zone);
    strip->setText(QStringLiteral("+  New Pattern"));
    layout->addWidget(strip);
    EXPECT_TRUE(strip->isInHeaderZone());
    EXPECT_EQ(strip->minimumSizeHint(), QSize(110, 32));

    QWidget elsewhere;
    PatternNewStripButton plain(&elsewhere);
    // The plain button gets no text here, yet it has to measure like an ordinary push button
    // reading "New Pattern".
    QPushButton reference(QStringLiteral("New Pattern"), &elsewhere);
    EXPECT_FALSE(plain.isInHeaderZone());
    EXPECT_EQ(plain.minimumSizeHint(), reference.minimumSizeHint());

    // The picture: the zone over a bin of three patterns.
    const ThemePalette& pal = currentPalette();
    QWidget page;
    // A style sheet without a selector also reaches the child widgets, so the list and the header
    // take the page's colours.
    page.setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                           .arg(pal[PaletteRole::panelBg].name(), pal[PaletteRole::textStandard].name()));
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(&page);
    header->setObjectName("PatternsHeaderZone");
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(8, 6, 8, 6);
    headerLayout->addWidget(new PatternNewStripButton(header));
    column->addWidget(header);
    auto* list = new PatternBinList(&page);
    for (const char* name : { "Verse", "Chorus", "Bridge" })
        list->addItem(QString::fromLatin1(name));
    // The stretch of 1 gives the list the height that the header leaves over.
    column->addWidget(list, 1);
    page.resize(220, 200);
    page.show();
    QApplication::processEvents();
    // Saving an image doesn't create missing folders, so the folder has to exist first.
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    // The check covers the writing of the picture, not its pixels. The suffix from the environment
    // keeps pictures of different runs apart; unset, it adds nothing.
    EXPECT_TRUE(page.grab().toImage().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/patterns-bin"
                                           + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png"));
}

} // namespace
