// Digit keys in the window pick the roll's articulation for new notes and the
// selection: 1..9 an entry of the instrument's map, 0 its default; a digit
// with no such entry goes on to the other key handling; Escape drops a chosen
// articulation. The lane box offers "Articulation" while the instrument has one.
#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QUndoStack>

namespace {

artic::Map fiveArticulations(int defaultId)
{
    artic::Map map;
    for (const char* name : { "Legato", "Staccato", "Pizzicato", "Tremolo", "Spiccato" })
        map.addItem(QString::fromLatin1(name));
    map.defaultId = defaultId;
    return map;
}

bool pressDigit(MainWindow& w, int digit, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit, mods, QString::number(digit));
    return w.handleGlobalShortcut(&press);
}

} // namespace

TEST(RollArticulationKeys, digitsPickFromTheMapOnlyWhileTheRollIsInFront)
{
    MainWindow w;
    PianoRollView* roll = w.pianoRollView;
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    clip->patternSteps = 16;
    NoteData n;
    n.note = 60;
    n.lengthSteps = 1;
    n.velocity = 100;
    clip->midiNotes = { n };
    w.resize(1200, 800);
    w.show();
    w.showPianoRollWorkspace(true);
    w.showClipInRoll(clip);
    QApplication::setActiveWindow(&w);
    roll->grid->setFocus();
    ASSERT_TRUE(w.editorPageInFront());
    artic::Map map = fiveArticulations(0);
    const artic::Map* shown = nullptr;
    roll->articulationMapFor = [&shown](int) { return shown; };

    EXPECT_FALSE(roll->pickArticulation(0)) << "no map";
    EXPECT_FALSE(pressDigit(w, 3)) << "the digit goes on";
    shown = &map;
    struct Case
    {
        int digit;
        bool picked;
        int articulation; // for new notes afterwards
    };
    for (const Case c : { Case { 3, true, map.items[2].id }, Case { 7, false, map.items[2].id },
                          Case { 5, true, map.items[4].id }, Case { 0, true, 0 }, Case { 1, true, map.items[0].id },
                          Case { -1, false, map.items[0].id }, Case { 10, false, map.items[0].id } })
        EXPECT_EQ(roll->pickArticulation(c.digit), c.picked) << c.digit;
    for (const Case c : { Case { 2, true, map.items[1].id }, Case { 7, false, map.items[1].id },
                          Case { 0, true, 0 } }) {
        EXPECT_EQ(pressDigit(w, c.digit), c.picked) << c.digit;
        EXPECT_EQ(roll->grid->newNoteArticulation(), c.articulation) << c.digit;
    }

    // A digit on the selection is one undo step; undo and redo bring it back and forth.
    w.undoStack->clear();
    roll->grid->setSelection({ roll->grid->notes()[0].id });
    ASSERT_TRUE(pressDigit(w, 4));
    EXPECT_EQ(clip->midiNotes[0].artic, map.items[3].id);
    ASSERT_EQ(w.undoStack->count(), 1);
    w.undoStack->undo();
    EXPECT_EQ(clip->midiNotes[0].artic, 0);
    w.undoStack->redo();
    EXPECT_EQ(clip->midiNotes[0].artic, map.items[3].id);

    // With the timeline in front the digits are not the roll's.
    w.showSongWorkspace();
    roll->grid->clearSelection();
    pressDigit(w, 1);
    EXPECT_NE(roll->grid->newNoteArticulation(), map.items[0].id);
}

namespace {

int laneEntriesWithData(const QComboBox* box, int data)
{
    int n = 0;
    for (int i = 0; i < box->count(); ++i)
        n += box->itemData(i, Qt::UserRole).toInt() == data && box->itemData(i, Qt::UserRole).isValid();
    return n;
}

} // namespace

TEST(RollArticulationKeys, theLaneBoxOffersArticulationWhileTheInstrumentHasAMapOrKeySwitches)
{
    PianoRollView roll;
    QComboBox* box = roll.laneParamBox;
    const int plain = box->count();
    artic::Map map = fiveArticulations(0);
    const artic::Map* shown = nullptr;
    bool keySwitches = false;
    roll.articulationMapFor = [&shown](int) { return shown; };
    roll.instrumentHasKeySwitches = [&keySwitches] { return keySwitches; };
    roll.rebuildArticulationCombo();
    EXPECT_EQ(box->count(), plain);

    // However often it rebuilds, one separator and one "Articulation" entry.
    shown = &map;
    for (int i = 0; i < 3; ++i)
        roll.rebuildArticulationCombo();
    ASSERT_EQ(box->count(), plain + 2);
    ASSERT_EQ(laneEntriesWithData(box, PianoRollEventLane::kPlayModes), 1);
    const int at = box->findData(PianoRollEventLane::kPlayModes);
    EXPECT_EQ(box->itemText(at), QStringLiteral("Articulation"));
    EXPECT_FALSE(box->itemData(at - 1, Qt::UserRole).isValid()) << "a separator before it";
    box->setCurrentIndex(at);
    EXPECT_EQ(roll.eventLane->parameter(), PianoRollEventLane::kPlayModes);

    // A brush on an entry of the map survives a rebuild; one that is not in it is dropped.
    roll.grid->setBrushArticulation(map.items[1].id);
    roll.rebuildArticulationCombo();
    EXPECT_EQ(roll.grid->brushArticulation(), map.items[1].id);
    roll.grid->setBrushArticulation(999);
    roll.rebuildArticulationCombo();
    EXPECT_EQ(roll.grid->brushArticulation(), -1);

    // Losing the map removes both; the lane that showed articulations falls back to velocity.
    roll.grid->setNewNoteArticulation(map.items[2].id);
    roll.grid->setBrushArticulation(map.items[0].id);
    shown = nullptr;
    roll.rebuildArticulationCombo();
    EXPECT_EQ(box->count(), plain);
    EXPECT_EQ(box->findData(PianoRollEventLane::kPlayModes), -1);
    EXPECT_EQ(box->currentText(), QStringLiteral("Velocity"));
    EXPECT_EQ(roll.eventLane->parameter(), PianoRollEventLane::kVelocity);
    EXPECT_EQ(roll.grid->newNoteArticulation(), 0);
    EXPECT_EQ(roll.grid->brushArticulation(), -1);

    // Key switches alone offer the entry too; losing them leaves another lane as it was.
    keySwitches = true;
    roll.rebuildArticulationCombo();
    EXPECT_EQ(laneEntriesWithData(box, PianoRollEventLane::kPlayModes), 1);
    box->setCurrentIndex(box->findData(10));
    keySwitches = false;
    roll.rebuildArticulationCombo();
    EXPECT_EQ(box->count(), plain);
    EXPECT_EQ(roll.eventLane->parameter(), 10);
}

TEST(RollArticulationKeys, escapeDropsTheChosenArticulationOnceThenGoesOn)
{
    MainWindow w;
    PianoRollView* roll = w.pianoRollView;
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    clip->patternSteps = 16;
    w.resize(1200, 800);
    w.show();
    w.showPianoRollWorkspace(true);
    w.showClipInRoll(clip);
    QApplication::setActiveWindow(&w);
    roll->grid->setFocus();
    artic::Map map = fiveArticulations(0);
    roll->articulationMapFor = [&map](int) { return &map; };
    roll->rebuildArticulationCombo();

    const auto escape = [&w] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        return w.handleGlobalShortcut(&press);
    };
    const int before = w.undoStack->count();
    roll->grid->setBrushArticulation(map.items[3].id);
    roll->grid->setHighlightedArticulation(map.items[3].id);
    EXPECT_TRUE(escape()) << "consumed while an articulation is chosen";
    EXPECT_EQ(roll->grid->brushArticulation(), -1);
    EXPECT_EQ(roll->grid->highlightedArticulation(), -1);
    EXPECT_FALSE(roll->clearChosenArticulation()) << "nothing left to clear";
    escape();
    EXPECT_EQ(roll->grid->brushArticulation(), -1);
    EXPECT_EQ(w.undoStack->count(), before) << "a choice, not an edit";

    // The default entry (id 0) is a choice too.
    roll->grid->setBrushArticulation(0);
    EXPECT_TRUE(escape());
    EXPECT_EQ(roll->grid->brushArticulation(), -1);
}
