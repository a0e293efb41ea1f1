// The roll's edit actions, options menu and key in the window, each tool
// recorded on the window's stack; MIDI files imported into a pattern from
// csvmidi fixtures with their tempo and metre as one undo step; files dropped
// on the grid; and the pictures of the menu and the tempo question.
#include "RollTestSupport.h"
#include "interchange/midi/MidiFixtures.h"
#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/mainwindow/actions/BuiltInActions.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

#include <functional>

using morvellan::ClipData;
using rolltest::note;

namespace {

// Several passes rather than one, since showing, laying out and painting a widget can each queue
// further events. The fixed count still returns if something keeps posting.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// The whole text must match, so the scope suffix is part of the key: "Legato (all notes)" is not
// found as "Legato (selection)". It looks at this menu's own entries only and does not go down
// into submenus.
QAction* find(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Null stands for two cases: no entry has that text, or the entry is there but opens no submenu.
QMenu* submenu(const QMenu* menu, const QString& text)
{
    QAction* a = find(menu, text);
    return a ? a->menu() : nullptr;
}

// Separators become "-", so one list comparison checks wording, order and grouping together.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Oldest step first. Steps that have been undone are listed too, because the stack's count does
// not depend on how far it has been undone.
QStringList undoTexts(const QUndoStack* stack)
{
    QStringList out;
    for (int i = 0; i < stack->count(); ++i)
        out << stack->text(i);
    return out;
}

// Ids run from 1 to count. The default id is stored unchecked, so a caller can pass one that
// belongs to no item, as articulations(12, 40) does.
artic::Map articulations(int count, int defaultId)
{
    artic::Map map;
    for (int i = 1; i <= count; ++i) {
        artic::Item item;
        item.id = i;
        item.name = QStringLiteral("Art %1").arg(i);
        map.items.append(item);
    }
    map.defaultId = defaultId;
    return map;
}

/** A csvmidi text at 96 ticks per quarter (24 per step) from tracks of event lines. */
QString csv(const QStringList& conductor, const QStringList& notes)
{
    // Format 1 with two tracks: the conductor lines (tempo, metre) become track 1 and the notes
    // track 2. A caller's line starts with its tick; the track number is put in front of it here.
    QString out = QStringLiteral("0, 0, Header, 1, 2, 96\n1, 0, Start_track\n");
    for (const QString& l : conductor)
        out += QStringLiteral("1, ") + l + QLatin1Char('\n');
    // Tick 300000 lies past the last event the tests write (216024), so the end of the track stays
    // behind its events.
    out += QStringLiteral("1, 300000, End_track\n2, 0, Start_track\n");
    for (const QString& l : notes)
        out += QStringLiteral("2, ") + l + QLatin1Char('\n');
    out += QStringLiteral("2, 300000, End_track\n0, 0, End_of_file\n");
    return out;
}

// googletest builds a new fixture for each test, so the window, its undo stack, the temporary
// folder and the list of boxes are not shared between tests.
class NoteToolsView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        roll = w.pianoRollView;
        ASSERT_TRUE(roll);
        w.timeline->setTempo(120.0);
        w.setProjectTempo(120.0);
        w.setTimeSignature(4, 4, false);
        // Cleared after the tempo and metre are set, so that nothing those calls may record is
        // counted in a test's undo steps.
        w.undoStack->clear();
        // A fixed seed makes the random tools repeatable, which the Humanize comparison relies on.
        roll->randomSeed = [] { return 1234u; };
        // No box may wait for a click: one that shows unasked is noted and closed.
        w.modalBoxShown = [this](QMessageBox* box) {
            unasked << box->text();
            box->reject();
        };
    }
    // Turns the boxes noted by the hook from SetUp into a failure that quotes their texts.
    // answerTempo replaces that hook, so boxes shown after such a call are not collected here.
    void TearDown() override { EXPECT_TRUE(unasked.isEmpty()) << unasked.join('\n').toStdString(); }

    /** A 64-step pattern clip with notes, shown in the roll; the window's stack starts empty. */
    ClipData* show(const QList<NoteData>& notes, double songSeconds = 0.0)
    {
        ClipData* c = rolltest::addFourBarPattern(w);
        // Position and notes go onto the clip before the window shows it, so the roll is handed a
        // finished clip. Clearing the stack afterwards leaves a count of 0 for the test to start
        // from.
        c->timelinePositionSeconds = songSeconds;
        c->midiNotes = notes;
        w.showClipInRoll(c);
        w.undoStack->clear();
        return c;
    }

    QString fixture(const QString& name, const QString& text)
    {
        // A failed write is reported with EXPECT because a function that returns a value cannot
        // use ASSERT; the path is returned either way.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(midifixtures::writeMidi(text, path));
        return path;
    }

    /** Answers the next tempo question with a button, keeping a picture of it. */
    void answerTempo(const QString& buttonPrefix, QStringList* seen = nullptr, const QString& picture = QString())
    {
        // The hook stays installed, so later boxes get the same answer until another call replaces
        // it. The list is held by pointer and has to outlive those boxes.
        w.modalBoxShown = [=](QMessageBox* box) {
            // Each box adds six entries in a fixed order: title, text, informative text, the
            // button texts joined by " | ", the default button and the escape button. Tests read
            // them by index, so a new entry belongs at the end.
            if (seen)
                *seen << box->windowTitle() << box->text() << box->informativeText();
            QStringList buttons;
            QPushButton* pick = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
                // A prefix is enough, so a test need not spell out the tempo: "Use MIDI" picks
                // "Use MIDI Tempo (120.00 BPM)". If several buttons match, the last one wins.
                if (b->text().startsWith(buttonPrefix))
                    pick = qobject_cast<QPushButton*>(b);
            }
            if (seen)
                *seen << buttons.join(QStringLiteral(" | "))
                      << (box->defaultButton() ? box->defaultButton()->text() : QString())
                      << (box->escapeButton() ? box->escapeButton()->text() : QString());
            if (!picture.isEmpty()) {
                // The picture is taken before the answer, because clicking a button closes the
                // box.
                box->show();
                box->adjustSize();
                settle();
                QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
                box->grab().save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/") + picture);
            }
            // With no matching button the box is rejected, which is how a test plays the user
            // pressing escape.
            if (pick)
                pick->click();
            else
                box->reject();
        };
    }

    MainWindow w;
    // Points to the window's own roll; the fixture does not own it.
    PianoRollView* roll = nullptr;
    QTemporaryDir dir;
    QStringList unasked;
};

// ---- edit actions ----

TEST_F(NoteToolsView, editActionsReportAndRecord)
{
    ClipData* c = show({note(60, 0, 1), note(62, 2, 1), note(64, 4, 1)});
    PianoRollGridWidget* g = roll->grid;
    EXPECT_FALSE(roll->cutSelection()); // nothing selected: the timeline's turn
    EXPECT_FALSE(roll->copySelection());
    EXPECT_FALSE(roll->deleteSelection());

    // The selection is made of note ids, not list positions, so the ids are read from the grid's
    // notes first.
    g->setSelection({g->notes()[0].id, g->notes()[1].id});
    ASSERT_TRUE(roll->copySelection());
    EXPECT_EQ(w.statusText, QStringLiteral("Copied 2 note(s)"));
    // Copying leaves the pattern alone and therefore records no step.
    EXPECT_EQ(w.undoStack->count(), 0);
    ASSERT_TRUE(roll->cutSelection());
    EXPECT_EQ(w.statusText, QStringLiteral("Cut 2 note(s)"));
    EXPECT_EQ(c->midiNotes.size(), 1);

    // Paste without a playhead lands at 0; past the end at the pattern length - 1/256.
    ASSERT_TRUE(roll->pasteAtPlayhead());
    // Pasted notes are added behind the remaining one: index 0 is still the note at step 4, and
    // index 1 is the first pasted note even though it starts earlier.
    EXPECT_DOUBLE_EQ(c->midiNotes[1].startStep, 0.0);
    // Step 100 lies beyond the 64-step pattern, so the paste position is held at 64 - 1/256 =
    // 63.99609375, just inside the end.
    roll->grid->setPlayhead(100.0, true, false, 8.0);
    EXPECT_DOUBLE_EQ(roll->pastePosition(), 64 - 1.0 / 256);

    EXPECT_TRUE(roll->selectAllNotes());
    // One note left by the cut plus two pasted.
    EXPECT_EQ(g->selection().size(), 3);
    ASSERT_TRUE(roll->deleteSelection());
    EXPECT_TRUE(c->midiNotes.isEmpty());
    EXPECT_EQ(undoTexts(w.undoStack), (QStringList {"Cut Notes", "Paste Notes", "Delete Notes"}));
    // The count went 3, 1, 3, 0 through cut, paste and delete. Three undos walk all the way back
    // to 3, and the single redo below repeats only the cut, giving 1.
    w.undoStack->undo();
    w.undoStack->undo();
    w.undoStack->undo();
    EXPECT_EQ(c->midiNotes.size(), 3);
    w.undoStack->redo();
    EXPECT_EQ(c->midiNotes.size(), 1);
}

TEST_F(NoteToolsView, theWindowsEditActionsReachTheRollInFront)
{
    ClipData* c = show({note(60, 0, 1), note(62, 2, 1)});
    // The host is looked up by object name as a plain QObject and then cast to its interface. The
    // result is null if either the object or the interface is absent, so the assert covers both.
    auto* host = dynamic_cast<BuiltInActionHost*>(w.findChild<QObject*>(QStringLiteral("morvellanBuiltInActionHost")));
    ASSERT_TRUE(host);
    roll->grid->setSelection({roll->grid->notes()[1].id});
    EXPECT_EQ(host->pianoRollSelectedNotes(), 1);
    ASSERT_TRUE(host->pianoRollCopy());
    EXPECT_TRUE(host->pianoRollHasClipboard());
    ASSERT_TRUE(host->pianoRollDuplicate());
    ASSERT_TRUE(host->pianoRollDelete());
    // Two notes, three after duplicating the selected one, two again after the delete. The copy
    // leaves no entry in the undo list.
    EXPECT_EQ(c->midiNotes.size(), 2);
    EXPECT_EQ(undoTexts(w.undoStack), (QStringList {"Duplicate Notes", "Delete Notes"}));
}

// ---- the options menu ----

TEST_F(NoteToolsView, theMenuFollowsTheSnapSelectionMapAndKey)
{
    show({note(60, 0, 1), note(64, 0, 1)});
    // Snap off is the case where Quantize has to offer a submenu of lengths and Chop is disabled
    // for want of one. With nothing selected, most tools are labelled for all notes.
    roll->grid->setSnap(0);
    std::unique_ptr<QMenu> menu(roll->buildRollMenu());
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu.get()), (QStringList {"Tools", "-", "Note names on notes", "-", "Key"}));
    QMenu* tools = submenu(menu.get(), "Tools");
    ASSERT_TRUE(tools);
    // Only the first 24 entries are compared, so whatever follows them in the menu does not affect
    // this check.
    EXPECT_EQ(texts(tools).mid(0, 24),
              (QStringList {"Quantize (all notes)", "-", "Legato (all notes)", "Glue (all notes)",
                            "Make slides (selection)", "Make ordinary notes (selection)", "Chop (all notes)", "-",
                            "Strum up (all notes)", "Strum down (all notes)", "-", "Staccato (all notes)",
                            "Portato (all notes)", "Humanize (all notes)", "-", "Flip in time (retrograde) (all notes)",
                            "Flip in pitch (invert) (all notes)", "-", "Make chords (all notes)",
                            "Arpeggiate (all notes)", "Snap to scale (all notes)", "Apply MIDI FX to notes (all notes)",
                            "-", "Limit to one octave (all notes)"}));
    // The window's hook: off while the clip's instrument has no active effect.
    EXPECT_FALSE(find(tools, "Apply MIDI FX to notes (all notes)")->isEnabled());
    QMenu* quantize = submenu(tools, "Quantize (all notes)");
    ASSERT_TRUE(quantize);
    EXPECT_EQ(texts(quantize), (QStringList {"Bar", "Beat", "1/2 Step", "1/4 Step", "1/8 Step"}));
    QAction* chop = find(tools, "Chop (all notes)");
    EXPECT_FALSE(chop->isEnabled());
    EXPECT_EQ(chop->toolTip(), QStringLiteral("Turn snapping on to choose a chop length"));
    // The slide entries keep the "(selection)" label even with nothing selected, and are disabled
    // instead of falling back to all notes.
    EXPECT_FALSE(find(tools, "Make slides (selection)")->isEnabled());
    // Disabled because the roll has no scale yet. Once one is set, the entry carries its name, as
    // in "Snap to D Major (selection)" further down.
    EXPECT_FALSE(find(tools, "Snap to scale (all notes)")->isEnabled());
    QMenu* chords = submenu(tools, "Make chords (all notes)");
    struct Row { const char* name; int entries; };
    // One entry for the root position and one for each inversion offered: a major triad has 1 + 2
    // = 3. The ninth chord stops at 4, like the seventh.
    for (const Row& r : {Row {"Octave", 2}, Row {"Major", 3}, Row {"Major 7th", 4}, Row {"Major 9th", 4}})
        EXPECT_EQ(submenu(chords, r.name)->actions().size(), r.entries) << r.name;
    EXPECT_EQ(texts(submenu(chords, "Major")), (QStringList {"Root position", "1st inversion", "2nd inversion"}));
    EXPECT_EQ(texts(submenu(tools, "Arpeggiate (all notes)")),
              (QStringList {"Up", "Down", "Up and down", "Down and up", "As written", "Random"}));
    QMenu* key = submenu(menu.get(), "Key");
    EXPECT_EQ(texts(key), (QStringList {"Follow the song key (none set)", "-", "Root", "Scale"}));
    // A root means nothing without a scale, so its submenu is disabled until a scale is chosen.
    EXPECT_FALSE(submenu(key, "Root")->isEnabled());
    EXPECT_EQ(submenu(key, "Scale")->actions().size(), 13);

    // Snap on, a selection, a twelve-entry map whose default names no entry, a scale and a song key.
    roll->grid->setSnap(1);
    roll->grid->setSelection({roll->grid->notes()[0].id});
    // Ids run from 1 to 12, so the default 40 matches no item and the menu falls back to the first
    // one: "Back to the default (Art 1)". The hook below returns this local's address, so the map
    // must live as long as the hook is in use.
    artic::Map map = articulations(12, 40);
    roll->articulationMapFor = [&map](int) { return &map; };
    roll->openArticulationSetup = [] {};
    roll->applyMidiFx = [] {};
    // Having a function that applies the effects is not enough: the entry stays disabled while
    // this hook reports no active effect.
    roll->hasActiveMidiFx = [] { return false; };
    // Roots count semitones from C (2 is D, 7 is G); scale 1 is Major and 2 is Natural Minor. The
    // two keys differ on purpose, so that the menu offers both following the song key and making
    // the roll's key the song key.
    roll->setSongKey(7, 2);
    roll->setRollScale(2, 1);
    // The old menu is destroyed here together with its submenus, so tools and key have to be
    // looked up again in the new one.
    menu.reset(roll->buildRollMenu());
    tools = submenu(menu.get(), "Tools");
    // With snap on, the snap value gives the length, so Quantize is a plain entry without a
    // submenu.
    EXPECT_TRUE(find(tools, "Quantize (selection)") && !find(tools, "Quantize (selection)")->menu());
    EXPECT_TRUE(find(tools, "Chop (selection)")->isEnabled());
    EXPECT_TRUE(find(tools, "Make slides (selection)")->isEnabled());
    EXPECT_TRUE(find(tools, "Snap to D Major (selection)")->isEnabled());
    EXPECT_FALSE(find(tools, "Apply MIDI FX to notes (selection)")->isEnabled());
    QStringList playAs = texts(submenu(tools, "Play as (selection)"));
    // 12 articulations, a separator, the default, a second separator and the set-up entry make 16.
    // Only the first nine carry a digit; from the tenth on, spaces keep the names aligned, and 0
    // is taken by the default.
    ASSERT_EQ(playAs.size(), 16);
    EXPECT_EQ(playAs[0], QStringLiteral("1   Art 1"));
    EXPECT_EQ(playAs[8], QStringLiteral("9   Art 9"));
    EXPECT_EQ(playAs[9], QStringLiteral("     Art 10"));
    EXPECT_EQ(playAs.mid(11),
              (QStringList {"     Art 12", "-", "0   Back to the default (Art 1)", "-", "Set Up Articulations..."}));
    key = submenu(menu.get(), "Key");
    EXPECT_EQ(texts(key).mid(0, 2), (QStringList {"Follow the song key (G Natural Minor)", "Use D Major as the song key"}));
    EXPECT_TRUE(submenu(key, "Root")->isEnabled());
    EXPECT_TRUE(find(submenu(key, "Root"), "D")->isChecked());
    EXPECT_TRUE(find(submenu(key, "Scale"), "Major")->isChecked());

    // No map, but the instrument switches by keys: a single set-up entry.
    roll->articulationMapFor = [](int) { return nullptr; };
    roll->instrumentHasKeySwitches = [] { return true; };
    menu.reset(roll->buildRollMenu());
    // The entry sits directly in Tools in this case, not inside a "Play as" submenu.
    QAction* setUp = find(submenu(menu.get(), "Tools"), "Set Up Articulations...");
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->toolTip(), QStringLiteral("Name this instrument's key switches, then pick them per note"));
}

TEST_F(NoteToolsView, menuEntriesRecordTheirToolAsOneStep)
{
    ClipData* c = show({note(60, 0, 1), note(64, 0, 1), note(67, 4, 1)});
    // A copy of the list, so it keeps the original notes while the tools change the clip.
    const QList<NoteData> before = c->midiNotes;
    roll->grid->setSnap(1);
    struct Entry { QStringList path; QString undo; };
    const Entry entries[] = {
        {{"Tools", "Legato (all notes)"}, "Legato"},
        {{"Tools", "Humanize (all notes)"}, "Humanize"},
        {{"Tools", "Make chords (all notes)", "Minor", "Root position"}, "Make Chords"},
        {{"Tools", "Flip in pitch (invert) (all notes)"}, "Flip in Pitch"},
    };
    for (const Entry& e : entries) {
        // The menu is built anew for each entry, as a user would open it again after each tool.
        std::unique_ptr<QMenu> menu(roll->buildRollMenu());
        const QMenu* m = menu.get();
        // Follows all but the last text of the path as submenus; the last one names the entry to
        // trigger.
        for (int i = 0; i + 1 < e.path.size(); ++i)
            m = submenu(m, e.path[i]);
        ASSERT_TRUE(m) << e.undo.toStdString();
        QAction* a = find(m, e.path.last());
        ASSERT_TRUE(a) << e.path.last().toStdString();
        a->trigger();
    }
    EXPECT_EQ(undoTexts(w.undoStack), (QStringList {"Legato", "Humanize", "Make Chords", "Flip in Pitch"}));
    // Make Chords turns each of the three notes into a three-note chord, 3 x 3 = 9; the other
    // tools keep the count.
    EXPECT_EQ(c->midiNotes.size(), 9);
    for (int i = 0; i < 4; ++i)
        w.undoStack->undo();
    EXPECT_TRUE(patternundo::notesEqual(c->midiNotes, before));
    for (int i = 0; i < 4; ++i)
        w.undoStack->redo();
    EXPECT_EQ(c->midiNotes.size(), 9);

    // Humanize from the same notes and seed gives the same notes.
    w.undoStack->undo();
    // Three undos out of four steps leave only Legato applied, so both Humanize runs start from
    // the same notes.
    w.undoStack->undo();
    w.undoStack->undo();
    auto humanize = [&] {
        std::unique_ptr<QMenu> menu(roll->buildRollMenu());
        find(submenu(menu.get(), "Tools"), "Humanize (all notes)")->trigger();
        return c->midiNotes;
    };
    const QList<NoteData> first = humanize();
    w.undoStack->undo();
    // Shows that Humanize really moved something. Without this check the comparison that follows
    // would also pass for a tool that does nothing.
    EXPECT_FALSE(patternundo::notesEqual(c->midiNotes, first));
    EXPECT_TRUE(patternundo::notesEqual(humanize(), first));
}

TEST_F(NoteToolsView, theRollsKeyAndTheSongKey)
{
    show({note(61, 0, 1)});
    QList<std::pair<int, int>> scales, requests;
    // The roll is both sender and context object. The lists record each report so that calls which
    // must stay silent can be checked by an unchanged count.
    QObject::connect(roll, &PianoRollView::scaleChanged, roll, [&](int r, int s) { scales.append({r, s}); });
    QObject::connect(roll, &PianoRollView::songKeyRequested, roll, [&](int r, int s) { requests.append({r, s}); });
    roll->setRollScale(14, 1); // root held to 11
    EXPECT_EQ(roll->scaleRoot, 11);
    EXPECT_FALSE(roll->followSongKey);
    roll->setSongKey(9, 2);
    roll->setRollScale(9, 2);
    EXPECT_TRUE(roll->followSongKey); // equal to the song key
    roll->followTheSongKey();          // already following: nothing
    // One report for each setRollScale call so far; followTheSongKey added none.
    EXPECT_EQ(scales.size(), 2);
    // Scale 0 means no song key. The roll goes on following, which is why the next choice of scale
    // turns into a request instead of a change.
    roll->setSongKey(0, 0);
    roll->setRollScale(4, 1); // following with no song key: only a request
    EXPECT_EQ(requests, (QList<std::pair<int, int>> {{4, 1}}));
    EXPECT_EQ(scales.size(), 2);
    // The window's song key reaches the roll.
    w.setSongKey(2, 1);
    // Root and scale arrive through the window's own setter, without the test calling the roll.
    EXPECT_EQ(roll->songKeyRoot, 2);
    EXPECT_EQ(roll->songKeyScale, 1);
    EXPECT_EQ(roll->scaleRoot, 2); // still following
}

TEST_F(NoteToolsView, pictureOfTheOptionsMenu)
{
    show({note(60, 0, 1), note(64, 2, 1)});
    roll->resize(1200, 700);
    roll->show();
    settle();
    roll->setSongKey(0, 1);
    roll->setRollScale(0, 1);
    std::unique_ptr<QMenu> menu(roll->buildRollMenu());
    QMenu* tools = submenu(menu.get(), "Tools");
    // popup returns at once, unlike exec, so both menus can be open together while their pictures
    // are taken.
    menu->popup(QPoint(20, 20));
    settle();
    // Placed one menu width to the right, so that the submenu opens beside its parent.
    tools->popup(QPoint(20 + menu->width(), 20));
    settle();
    // Wide enough for both menus and as high as the taller one; the extra 8 pixels are a 4-pixel
    // margin on each side.
    QImage picture(menu->width() + tools->width() + 8, std::max(menu->height(), tools->height()) + 8,
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 40, 46));
    QPainter p(&picture);
    p.drawPixmap(4, 4, menu->grab());
    p.drawPixmap(4 + menu->width(), 4, tools->grab());
    // The painter has to finish before the image it draws on is saved.
    p.end();
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    EXPECT_TRUE(picture.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/roll_options_menu.png")));
    tools->hide();
    menu.reset();
    // The button's click builds and runs the menu; closing it leaves nothing behind.
    const qsizetype menus = roll->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size();
    int shown = 0;
    roll->rollMenuShown = [&](QMenu* m) {
        ++shown;
        // The close is queued instead of called directly, so it happens once the menu's own event
        // loop runs; click() does not return until then. Using the menu as context drops the call
        // if the menu is already gone.
        QTimer::singleShot(0, m, [m] { m->close(); });
    };
    roll->optionsButton->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(roll->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), menus);
}

// ---- MIDI files ----

TEST_F(NoteToolsView, aMidiFileLandsOnTheTargetStepAsOneUndoStep)
{
    ClipData* c = show({note(40, 1, 1), note(41, 2, 1), note(42, 3, 1), note(43, 4, 1)});
    const QList<NoteData> before = c->midiNotes;
    // Three notes from bar 3 (step 32 = tick 768), two controller events, 120 BPM, 4/4.
    const QString path = fixture("test.mid",
        csv({"0, Tempo, 500000", "0, Time_signature, 4, 2, 24, 8"},
            {"768, Note_on_c, 0, 60, 100", "792, Note_off_c, 0, 60, 0", "792, Control_c, 0, 7, 90",
             "816, Note_on_c, 0, 64, 80", "840, Note_off_c, 0, 64, 0", "840, Pitch_bend_c, 0, 9000",
             "864, Note_on_c, 0, 67, 70", "864, Note_off_c, 0, 67, 0", "216000, Note_on_c, 0, 69, 5",
             "216024, Note_off_c, 0, 69, 0"}));
    // The first note sits on step 32 and the target is 16, so everything in the file moves by -16.
    // File and project are both at 120 BPM, so no tempo question may appear.
    roll->loadMidiFile(path, 16);
    EXPECT_EQ(w.statusText, QStringLiteral("Imported 4 notes, 2 controller events, tempo 120.00 BPM, 4/4 from test.mid"));
    // Four notes from before plus four imported, added behind them.
    ASSERT_EQ(c->midiNotes.size(), 8);
    EXPECT_DOUBLE_EQ(c->midiNotes[4].startStep, 16.0);
    // Tick 816 / 24 = step 34, less 16 gives 18.
    EXPECT_DOUBLE_EQ(c->midiNotes[5].startStep, 18.0);
    // This note starts and ends on tick 864. A zero length is raised to 1/256 of a step.
    EXPECT_DOUBLE_EQ(c->midiNotes[6].lengthSteps, 1.0 / 256); // zero length
    EXPECT_DOUBLE_EQ(c->midiNotes[7].startStep, 8191.0);    // step 9000 - 16, held to the limit
    EXPECT_EQ(c->midiNotes[4].pluginId, roll->instrumentId);
    // The file's pitch bends come before its controllers.
    ASSERT_EQ(c->midiEvents.size(), 2);
    EXPECT_EQ(c->midiEvents[0].param, -1);
    // The controller at tick 792 is step 33, less 16 gives 17. The bend at tick 840 is later in
    // time but first in the list, so the events are not in time order.
    EXPECT_DOUBLE_EQ(c->midiEvents[1].step, 17.0);
    EXPECT_EQ(c->midiEvents[0].value, 9000);
    EXPECT_EQ(undoTexts(w.undoStack), (QStringList {"Import MIDI File"}));
    w.undoStack->undo();
    // The undo must take back the controller events as well as the notes, since the import is a
    // single step.
    EXPECT_TRUE(patternundo::notesEqual(c->midiNotes, before));
    EXPECT_TRUE(c->midiEvents.isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(c->midiNotes.size(), 8);
    EXPECT_EQ(c->midiEvents.size(), 2);
}

TEST_F(NoteToolsView, filesThatCannotBeImportedLeaveThePattern)
{
    ClipData* c = show({note(40, 1, 1)});
    QFile corrupt(dir.filePath("bad.mid"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // The length is passed explicitly because the data contains zero bytes, where a plain C string
    // would end. The track chunk announces 64 bytes but only 4 follow.
    corrupt.write("MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\0\x40junk", 26);
    // Closing flushes the bytes to disk before the import reads the file.
    corrupt.close();
    // This file is well formed but has neither notes nor controller events, which counts as a
    // failed import. Its 150 BPM must not reach the song, hence the tempo check in the loop.
    const QString empty = fixture("empty.mid", csv({"0, Tempo, 400000"}, {}));
    for (const QString& path : {corrupt.fileName(), empty, dir.filePath("missing.mid")}) {
        roll->loadMidiFile(path, 0);
        EXPECT_EQ(w.statusText, QStringLiteral("Could not import MIDI: %1").arg(QFileInfo(path).fileName()));
        EXPECT_EQ(c->midiNotes.size(), 1);
        EXPECT_EQ(w.undoStack->count(), 0);
        EXPECT_DOUBLE_EQ(w.songTempo, 120.0);
    }
    // Controller events alone import, and the count of notes reads 0.
    const QString events = fixture("Events.MID", csv({}, {"48, Control_c, 0, 1, 64"}));
    roll->loadMidiFile(events, 0);
    // The message names no tempo or metre because the file has none.
    EXPECT_EQ(w.statusText, QStringLiteral("Imported 0 notes, 1 controller events from Events.MID"));
    EXPECT_EQ(c->midiEvents.size(), 1);
}

TEST_F(NoteToolsView, theFileTempoAndMetreComeBackWithOneUndo)
{
    ClipData* c = show({});
    // Differs from the file's 120 BPM, so that the question is asked.
    w.setProjectTempo(100.0);
    // Tempo events hold microseconds per quarter: 60,000,000 / 500000 = 120 BPM, 400000 gives 150
    // and 300000 gives 200. The metre's second number is a power of two, so "7, 3" means 7/8.
    // Ticks divide by 96 into beats: 384, 768 and 1152 are beats 4, 8 and 12.
    const QString path = fixture("tempo.mid",
        csv({"0, Tempo, 500000", "0, Time_signature, 3, 2, 24, 8", "384, Tempo, 400000", "768, Tempo, 300000",
             "1152, Time_signature, 7, 3, 24, 8"},
            {"0, Note_on_c, 0, 60, 100", "96, Note_off_c, 0, 60, 0"}));
    QStringList seen;
    answerTempo(QStringLiteral("Use MIDI"), &seen, QStringLiteral("midi_tempo_question.png"));
    roll->loadMidiFile(path, 0);
    // The count of 2 tempo changes leaves out the opening tempo. The default and the escape button
    // both keep the project's tempo, so closing the box by accident changes nothing.
    EXPECT_EQ(seen, (QStringList {"Imported MIDI Tempo", "This MIDI file is 120.00 BPM, but the project is 100.00 BPM.",
                                  "The file also contains 2 tempo changes.\n\nWhich tempo should the project use?",
                                  "Use MIDI Tempo (120.00 BPM) | Keep Project Tempo (100.00 BPM)",
                                  "Keep Project Tempo (100.00 BPM)", "Keep Project Tempo (100.00 BPM)"}));
    EXPECT_EQ(w.statusText, QStringLiteral("Imported 1 notes, tempo 120.00 BPM, 3/4 from tempo.mid"));
    // The notes land at the start of the song, so the opening tempo and metre become the song's
    // own and need no marker.
    EXPECT_DOUBLE_EQ(w.songTempo, 120.0);
    EXPECT_EQ(w.timeSigNumerator, 3);
    QList<std::pair<double, double>> tempos;
    QList<std::pair<double, int>> metres;
    // A marker may carry a tempo, a signature or both; a value above 0 means that part is set.
    // Sorting them into two lists makes the check independent of how they are combined.
    for (const TimelineMarker& m : w.timeline->markers()) {
        if (m.tempo > 0)
            tempos.append({m.beats, m.tempo});
        if (m.sigNum > 0)
            metres.append({m.beats, m.sigNum});
    }
    EXPECT_EQ(tempos, (QList<std::pair<double, double>> {{4, 150}, {8, 200}}));
    EXPECT_EQ(metres, (QList<std::pair<double, int>> {{12, 7}}));
    ASSERT_EQ(undoTexts(w.undoStack), (QStringList {"Import MIDI File"}));
    w.undoStack->undo();
    EXPECT_TRUE(c->midiNotes.isEmpty());
    EXPECT_DOUBLE_EQ(w.songTempo, 100.0);
    EXPECT_EQ(w.timeSigNumerator, 4);
    // Tempo, metre, markers and notes all go back with the one undo.
    EXPECT_TRUE(w.timeline->markers().isEmpty());
    w.undoStack->redo();
    EXPECT_DOUBLE_EQ(w.songTempo, 120.0);
    EXPECT_EQ(w.timeSigNumerator, 3);
    // Two tempo changes and one metre change.
    EXPECT_EQ(w.timeline->markers().size(), 3);
    EXPECT_EQ(c->midiNotes.size(), 1);
}

TEST_F(NoteToolsView, theSongTempoIsKeptWhenTheUserSaysSo)
{
    show({});
    w.setProjectTempo(128.0);
    // A marker with a name stays; the file changes nothing when its tempo is refused.
    TimelineMarkers markers {{1, 8.0, "Verse", {}, 90.0, 0, 0.0, 0, 0, 0}};
    w.timeline->setMarkers(markers);
    QStringList seen;
    answerTempo(QStringLiteral("Keep"), &seen);
    // The list holds pairs of beat and BPM, and false tells the caller that the project's tempo
    // was kept.
    ASSERT_FALSE(w.applyImportedMidiTempo({{0.0, 120.0}}));
    // With a single tempo in the file, the sentence about tempo changes is left out of the
    // question.
    EXPECT_EQ(seen.value(2), QStringLiteral("Which tempo should the project use?"));
    EXPECT_EQ(w.statusText, QStringLiteral("Kept project tempo (128.00 BPM); MIDI file tempo ignored"));
    EXPECT_EQ(w.timeline->markers(), markers);
    EXPECT_DOUBLE_EQ(w.songTempo, 128.0);

    // Equal tempos but tempo changes in the song: asked all the same (mend); escape keeps them.
    w.setProjectTempo(120.0);
    seen.clear();
    // No button starts with "nothing", so the hook rejects the box.
    answerTempo(QStringLiteral("nothing"), &seen);
    EXPECT_FALSE(w.applyImportedMidiTempo({{0.0, 120.0}, {4.0, 1000.0}}));
    EXPECT_EQ(seen.value(0), QStringLiteral("Imported MIDI Tempo"));
    EXPECT_EQ(w.timeline->markers(), markers);

    // Without tempo changes or a lock, equal tempos ask nothing; limits 20..999.
    w.timeline->setMarkers({});
    // The recording hook is still installed, so an empty list after the call shows that no box
    // appeared.
    seen.clear();
    ASSERT_TRUE(w.applyImportedMidiTempo({{0.0, 120.0}, {4.0, 1000.0}, {6.0, 10.0}}));
    EXPECT_TRUE(seen.isEmpty());
    // The message counts the opening tempo as a change, giving 3, while only 2 markers are made
    // because the opening tempo belongs to the song itself.
    EXPECT_EQ(w.statusText, QStringLiteral("Applied tempo map: 3 change(s), starting at 120.00 BPM"));
    ASSERT_EQ(w.timeline->markers().size(), 2);
    EXPECT_DOUBLE_EQ(w.timeline->markers()[0].tempo, 999.0);
    EXPECT_DOUBLE_EQ(w.timeline->markers()[1].tempo, 20.0);
    // The same again adds no step.
    const int steps = w.undoStack->count();
    // The map is already in place, so nothing differs and there is nothing to undo.
    w.applyImportedMidiTempo({{0.0, 120.0}, {4.0, 1000.0}, {6.0, 10.0}});
    EXPECT_EQ(w.undoStack->count(), steps);

    // Signatures: 5/6 and 0/4 skipped, 7/8 at beat 16 reuses the named marker there.
    w.timeline->setMarkers({{4, 16.0, "Bridge", {}, 0.0, 0, 0.0, 0, 0, 0}});
    // Each entry reads denominator, numerator, beat: {8, 7, 16.0} is 7/8 at beat 16. The 3/4 at
    // beat 0 adds no marker, so one marker remains.
    w.applyImportedMidiSignatures({{6, 5, 4.0}, {4, 0, 8.0}, {8, 7, 16.0}, {4, 3, 0.0}});
    ASSERT_EQ(w.timeline->markers().size(), 1);
    EXPECT_EQ(w.timeline->markers()[0].name, QStringLiteral("Bridge"));
    EXPECT_EQ(w.timeline->markers()[0].sigNum, 7);
    EXPECT_EQ(w.timeline->markers()[0].sigDen, 8);
}

TEST_F(NoteToolsView, aClipFurtherInTheSongTakesTheTempoWhereItsNotesAre)
{
    // The clip starts at bar 3 (4 s at 120 BPM = beat 8); the file's 150 BPM opening
    // tempo becomes a change there and the song tempo stays.
    ClipData* c = show({}, 4.0);
    // 60,000,000 / 400000 = 150 BPM.
    const QString path = fixture("late.mid", csv({"0, Tempo, 400000"}, {"0, Note_on_c, 0, 60, 100", "96, Note_off_c, 0, 60, 0"}));
    answerTempo(QStringLiteral("Use MIDI"));
    // Four steps make one beat, so target step 4 puts the note one beat after the clip's start.
    roll->loadMidiFile(path, 4);
    EXPECT_DOUBLE_EQ(w.songTempo, 120.0);
    ASSERT_EQ(w.timeline->markers().size(), 1);
    EXPECT_DOUBLE_EQ(w.timeline->markers()[0].beats, 9.0); // beat 8 + step 4
    EXPECT_DOUBLE_EQ(w.timeline->markers()[0].tempo, 150.0);
    EXPECT_DOUBLE_EQ(c->midiNotes[0].startStep, 4.0);
}

// ---- drops ----

TEST_F(NoteToolsView, dropsOnTheGrid)
{
    ClipData* c = show({});
    roll->resize(1200, 700);
    roll->show();
    settle();
    PianoRollGridWidget* g = roll->grid;
    // At 24 pixels per step, the x positions below convert easily to steps.
    g->setZoom(24, g->rowHeight());
    const QString midi = fixture("drop.MID", csv({}, {"96, Note_on_c, 0, 60, 100", "120, Note_off_c, 0, 60, 0"}));
    const QString bak = dir.filePath("drop.midi.bak");
    // The copy has valid MIDI content under another suffix, which shows that the file name decides
    // whether a drop is taken.
    QFile::copy(midi, bak);
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();

    // Sends the enter and the drop straight to the grid and returns whether each was accepted. The
    // drop is sent even after a refused enter, so that its own check of the files is tested too.
    auto drop = [&](const QStringList& paths, double x) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(int(x), 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(g, &enter);
        const bool entered = enter.isAccepted();
        QDropEvent dropEvent(QPointF(x, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(g, &dropEvent);
        settle();
        return std::make_pair(entered, dropEvent.isAccepted());
    };
    // A text document first, then the MIDI file: the file imports at x 47 / 24 px = step 1.
    auto [entered, accepted] = drop({text.fileName(), midi}, 47);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(accepted);
    ASSERT_EQ(c->midiNotes.size(), 1);
    // 47 / 24 is about 1.96 and is rounded down to step 1. The file's note sits at step 4 (tick
    // 96), yet lands on 1 because the import moves the first note to the target.
    EXPECT_DOUBLE_EQ(c->midiNotes[0].startStep, 1.0);
    // ".midi.bak" and plain text are refused.
    std::tie(entered, accepted) = drop({bak, text.fileName()}, 10);
    EXPECT_FALSE(entered);
    EXPECT_FALSE(accepted);
    // At x = -5 the import lands on step 0.
    drop({midi}, -5);
    ASSERT_EQ(c->midiNotes.size(), 2);
    // The second import is added behind the first, so its note is at index 1.
    EXPECT_DOUBLE_EQ(c->midiNotes[1].startStep, 0.0);

    // An audio file becomes the pattern's sample as an undo step.
    const QString wav = dir.filePath("Kick.WAV");
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file stays empty, as the checks look only at the path and never at any sound.
    f.close();
    w.undoStack->clear();
    // Kept for the undo check, because taking a sample sets the pattern's plugin id to 0.
    const std::int32_t pluginBefore = c->pluginId;
    std::tie(entered, accepted) = drop({wav}, 30);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(c->samplePath, QDir::cleanPath(wav));
    EXPECT_EQ(c->pluginId, 0);
    ASSERT_EQ(w.undoStack->count(), 1);
    // One undo has to bring back both the plugin id and the empty sample path.
    w.undoStack->undo();
    EXPECT_EQ(c->pluginId, pluginBefore);
    EXPECT_TRUE(c->samplePath.isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(c->samplePath, QDir::cleanPath(wav));

    // With no clip shown, an audio drop changes nothing and is not accepted.
    roll->clip = nullptr;
    std::tie(entered, accepted) = drop({wav}, 30);
    EXPECT_FALSE(accepted);
}

} // namespace
