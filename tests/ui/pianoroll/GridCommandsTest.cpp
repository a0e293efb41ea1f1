// The grid's commands through the fake view: paste, quantize, list
// operations, articulations and the hint bubble, each an undo step.
#include "GridTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace gridtest;

namespace {

// The tests lean on these ids: Legato is entry 1 and also the default, Staccato is entry 2.
// Applying 2 therefore leaves a visible value in a note's artic, while painting the default stores
// 0.
artic::Map twoArticulations()
{
    artic::Map map;
    map.defaultId = 1;
    artic::Item legato;
    legato.id = 1;
    legato.name = QStringLiteral("Legato");
    artic::Item staccato;
    staccato.id = 2;
    staccato.name = QStringLiteral("Staccato");
    staccato.sign = 1;
    map.items = {legato, staccato};
    return map;
}

} // namespace

TEST(GridCommands, pasteStartsAtTheStepAndStopsAtTheExtent)
{
    struct Case { double at; QList<double> starts; };
    // The extent is 1024 steps and the shortest note 1/256. Pasting at 30 adds the clipboard
    // offsets 0, 4 and 8 and gives 30, 34 and 38. Pasting at 5000 puts all three past the end, so
    // each is pulled back to 1024 - 1/256.
    const Case cases[] = {{30, {30, 34, 38}}, {5000, {1024 - 1.0 / 256, 1024 - 1.0 / 256, 1024 - 1.0 / 256}}};
    for (const Case& c : cases) {
        Fixture f;
        // Pitch 36 becomes a step lane row, so the second pasted note must get the lane id instead
        // of the current instrument 9.
        f.view.laneRows = {36};
        // The third note has length 0, which the paste has to raise to 1/256.
        PianoRollGridWidget::clipboard() = {note(60, 0), note(36, 4), note(62, 8, 0)};
        f.grid->setCurrentInstrument(9);
        f.grid->pasteNotes(c.at);
        ASSERT_EQ(f.grid->notes().size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(f.grid->notes()[i].startStep, c.starts[i]);
        EXPECT_EQ(f.grid->notes()[0].pluginId, 9);
        EXPECT_EQ(std::uint32_t(f.grid->notes()[1].pluginId), 1950000000u);
        EXPECT_DOUBLE_EQ(f.grid->notes()[2].lengthSteps, 1.0 / 256);
        EXPECT_EQ(f.grid->selection().size(), 3);
        EXPECT_EQ(f.texts(), QStringList({"Paste Notes"}));
        f.undo();
        EXPECT_TRUE(f.grid->notes().isEmpty());
    }
    Fixture f;
    // The clipboard is reached through the class, not through one grid, so it is emptied by hand
    // before checking that an empty paste leaves no undo step.
    PianoRollGridWidget::clipboard().clear();
    f.grid->pasteNotes(0);
    EXPECT_TRUE(f.texts().isEmpty());
}

TEST(GridCommands, quantizeTakesTheCallersTextAndDropsMergedIdsFromTheSelection)
{
    Fixture f;
    // Starts 3.8 and 4.2 both round to step 4 on the same pitch, so the two notes collide and only
    // one remains.
    f.load({note(60, 3.8, 1, 50, 1), note(60, 4.2, 1, 90, 2)});
    f.grid->setSelection({1, 2});
    // Attached after setSelection, so the count covers only what quantize emits.
    QSignalSpy selection(f.grid, &PianoRollGridWidget::noteSelectionChanged);
    f.grid->quantize(false, QStringLiteral("Quantize Notes"));
    ASSERT_EQ(f.grid->notes().size(), 1);
    EXPECT_EQ(f.grid->notes()[0].id, 2);
    EXPECT_FALSE(f.grid->selection().contains(2));
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(f.texts(), QStringList({"Quantize Notes"}));
    f.undo();
    EXPECT_EQ(f.grid->notes().size(), 2);
    f.redo();
    // The redo has put the merged note back on step 4. Undo and redo add no text, and neither does
    // a quantize that changes nothing, so the list keeps one entry.
    f.grid->quantize(false, QStringLiteral("Quantize Notes"));
    EXPECT_EQ(f.texts().size(), 1); // nothing left to move
}

TEST(GridCommands, listOperationsRecordTheirTexts)
{
    struct Case { const char* text; std::function<void(PianoRollGridWidget*)> run; int count; };
    // The count is the number of notes afterwards. At snap 1, chopping lengths 3 and 2 gives 3 + 2
    // = 5 pieces, and duplicating two notes gives 4. The last two operations change notes in
    // place.
    const Case cases[] = {
        {"Chop Notes", [](PianoRollGridWidget* g) { g->chopNotes(); }, 5},
        {"Duplicate Notes", [](PianoRollGridWidget* g) { g->duplicateSelection(); }, 4},
        {"Delete Notes", [](PianoRollGridWidget* g) { g->deleteSelection(QStringLiteral("Delete Notes")); }, 0},
        {"Legato", [](PianoRollGridWidget* g) { g->applyNoteLengths(1.0, QStringLiteral("Legato")); }, 2},
        {"Limit to Range", [](PianoRollGridWidget* g) { g->limitToOneOctave(); }, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The gap from step 3 to 4 and the 60 semitones between the pitches give Legato and Limit
        // to Range something to change.
        f.load({note(30, 0, 3, 100, 1), note(90, 4, 2, 100, 2)});
        f.grid->setSelection({1, 2});
        const QList<NoteData> before = f.grid->notes();
        c.run(f.grid);
        EXPECT_EQ(f.grid->notes().size(), c.count) << c.text;
        EXPECT_EQ(f.texts(), QStringList({c.text}));
        f.undo();
        EXPECT_EQ(f.grid->notes(), before) << c.text;
    }
    // The duplicate of a 2.5-step span moves by 3 steps at snap 1.
    Fixture f;
    // The span runs from step 1 to 3.5 and is rounded up to whole snaps, so the copies start at 1
    // + 3 = 4 and 2.5 + 3 = 5.5.
    f.load({note(60, 1, 1, 100, 1), note(60, 2.5, 1, 100, 2)});
    f.grid->setSelection({1, 2});
    f.grid->duplicateSelection();
    EXPECT_EQ(layout(f.grid->notes()).mid(2), (QList<std::pair<double, int>> {{4, 60}, {5.5, 60}}));
    // Copy keeps the offsets from the first note.
    f.grid->copySelection();
    EXPECT_DOUBLE_EQ(PianoRollGridWidget::clipboard()[1].startStep, 1.5);
    EXPECT_EQ(PianoRollGridWidget::clipboard()[0].id, 0);
    // Chop with the snap off does nothing.
    f.grid->setSnap(0);
    f.grid->chopNotes();
    // Still the text from before, so neither the copy nor the chop added a step.
    EXPECT_EQ(f.texts().last(), "Duplicate Notes");
}

TEST(GridCommands, arpeggiatePassesTheRateOfTheSnap)
{
    Fixture f;
    f.load({note(60, 0, 4)});
    int rate = -1;
    // The grid hands this hook its note list to edit in place. The rate is kept by reference; it
    // starts at -1, so a hook that never ran would fail the check.
    f.grid->renderArpeggio = [&](int, int r, QList<NoteData>& notes, const QSet<int>&) {
        rate = r;
        notes.append(note(64, 1));
        return true;
    };
    f.grid->setSnap(0.5);
    f.grid->arpeggiate(0);
    EXPECT_EQ(rate, 14);
    EXPECT_EQ(f.texts(), QStringList({"Arpeggiate"}));
    // The hook appended its note without giving an id, so the grid has to assign one.
    EXPECT_NE(f.grid->notes()[1].id, 0);
}

TEST(GridCommands, articulationsAndTheirHints)
{
    Fixture f;
    // Without a map nothing happens.
    EXPECT_EQ(f.grid->applyArticulation(2, "Staccato", Qt::red, 3), 0);
    EXPECT_TRUE(f.grid->hintText().isEmpty());
    f.view.hasMap = true;
    f.view.map = twoArticulations();
    f.load({note(60, 0, 2, 100, 1), note(62, 4, 2, 100, 2), note(64, 8, 2, 100, 3)});

    // No selection: the next notes get it.
    EXPECT_EQ(f.grid->applyArticulation(2, "Staccato", Qt::red, 3), 0);
    // The call returns 0 because no existing note changed. Key 3 shows in the hint, while the -1
    // passed further down leaves the key out.
    EXPECT_EQ(f.grid->hintText(), "Staccato   key 3, next notes");
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(20, 50));
    EXPECT_EQ(f.grid->notes().last().artic, 2);

    struct Case { QSet<int> selection; QString hint; int changed; };
    // The cases share one fixture, so their order matters. Note 1 is already staccato when the
    // second case runs: 2 notes change, yet the hint counts all 3 selected.
    const Case cases[] = {{{1}, "Staccato   1 note", 1}, {{1, 2, 3}, "Staccato   3 notes", 2}};
    for (const Case& c : cases) {
        f.grid->setSelection(c.selection);
        EXPECT_EQ(f.grid->applyArticulation(2, "Staccato", Qt::red, -1), c.changed);
        EXPECT_EQ(f.grid->hintText(), c.hint);
    }
    EXPECT_EQ(f.texts(), QStringList({"Draw Note", "Play as Staccato", "Play as Staccato"}));
    f.undo();
    EXPECT_EQ(f.grid->notes()[1].artic, 0);

    // The bubble: advance + 34 by 24, kept 4 px inside, gone after 1800 ms.
    f.grid->showHint(QStringLiteral("Near the edge"), Qt::red, QPointF(5000, -50));
    const QRectF r = f.grid->hintRect();
    const QRect visible = f.grid->visibleRegion().boundingRect();
    EXPECT_DOUBLE_EQ(r.height(), 24);
    // QRect::right() is the last pixel inside, one less than the real edge, hence the + 1 before
    // the 4 px margin comes off.
    EXPECT_DOUBLE_EQ(r.right(), visible.right() + 1 - 4);
    EXPECT_DOUBLE_EQ(r.top(), visible.top() + 4);
    EXPECT_TRUE(f.grid->hintShowing());
    // The fixture's own clock drives the expiry, so no real waiting is needed: 1799 ms still shows
    // the hint, 1800 does not.
    f.nowMs += 1799;
    EXPECT_TRUE(f.grid->hintShowing());
    f.nowMs += 1;
    EXPECT_FALSE(f.grid->hintShowing());
}

TEST(GridCommands, paintingAnArticulationIsOneStep)
{
    Fixture f;
    f.view.hasMap = true;
    f.view.laneShown = true;
    f.view.map = twoArticulations();
    f.load({note(60, 0, 2, 100, 1), note(60, 3, 2, 100, 2), note(60, 6, 2, 100, 3)});
    f.grid->setBrushArticulation(2);
    QTest::mousePress(f.grid, Qt::LeftButton, {}, f.at(0.5, 60));
    // Half-step moves end at 4.5. They cross the notes at 0 to 2 and 3 to 5 but stop short of the
    // one at 6, which must stay untouched.
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(f.grid, f.at(0.5 + i * 0.5, 60));
    QTest::mouseRelease(f.grid, Qt::LeftButton, {}, f.at(4.5, 60));
    EXPECT_EQ(f.grid->notes()[0].artic, 2);
    EXPECT_EQ(f.grid->notes()[1].artic, 2);
    EXPECT_EQ(f.grid->notes()[2].artic, 0);
    EXPECT_EQ(f.texts(), QStringList({"Play as Staccato"}));
    // Painting the default entry writes 0.
    f.grid->setBrushArticulation(1);
    QTest::mouseClick(f.grid, Qt::LeftButton, {}, f.at(0.5, 60));
    EXPECT_EQ(f.grid->notes()[0].artic, 0);
    EXPECT_EQ(f.texts().last(), "Play as Legato");
}
