// The small views: the shortcuts cheat sheet, the add menu, the loop tempo
// question and the pad-recording options, rendered offscreen and clicked.
#include "AudioClipsFixtures.h"

#include "app/core/Shortcuts.h"
#include "ui/editors/padsampler/PadRecordModes.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/mainwindow/actions/ShortcutsCheatSheet.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Separators come out as "--", so one list comparison covers the order, the wording and the
// grouping of a menu.
QStringList actionTexts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    return out;
}

// Filtering hides rows without removing them, so hidden rows are skipped here while rowCount()
// still gives the full number.
QStringList visibleColumn(const QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        if (!table->isRowHidden(r))
            out.append(table->item(r, column)->text());
    return out;
}

} // namespace

TEST(AudioClipsViews, CheatSheetListsKeysInForceAndFiltersForPiano)
{
    QWidget parent;
    // The sheet deletes itself on close, so this pointer and the table and filter found in it hold
    // only until the close() at the end.
    DawToolWindow* sheet = buildShortcutsCheatSheet(&parent);
    EXPECT_EQ(sheet->size(), QSize(560, 640));
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_DeleteOnClose));
    auto* table = sheet->findChild<QTableWidget*>();
    auto* filter = sheet->findChild<QLineEdit*>();
    ASSERT_TRUE(table && filter);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Shortcut"));
    ASSERT_EQ(table->rowCount(), int(catalogShortcuts().size()));

    // Table row r is read as catalogue entry r, which is why the row counts must match first. The
    // loop keeps the last entry without a key; if every entry has one, -1 stays and the "--" check
    // is skipped.
    int unbound = -1;
    for (int r = 0; r < table->rowCount(); ++r)
        if (Shortcuts::bindingFor(catalogShortcuts()[std::size_t(r)].id).isEmpty())
            unbound = r;
    if (unbound >= 0) {
        EXPECT_EQ(table->item(unbound, 1)->text(), QStringLiteral("--"));
    }

    // The spaces around the word and its capitals are deliberate: the filter has to trim its text
    // and ignore case to find anything.
    QTest::keyClicks(filter, QStringLiteral("  PIANO "));
    const QStringList where = visibleColumn(table, 2);
    const QStringList labels = visibleColumn(table, 0);
    ASSERT_FALSE(where.isEmpty());
    for (int i = 0; i < where.size(); ++i)
        EXPECT_TRUE(where[i] == QLatin1String("Piano Roll") || labels[i].contains(QLatin1String("piano"), Qt::CaseInsensitive))
            << labels[i].toStdString();
    // A lower bound, not an equality: rows of other scopes also stay visible when their label
    // contains "piano", but no Piano Roll row may be lost.
    int pianoRows = 0;
    for (const auto& row : catalogShortcuts())
        pianoRows += row.scope == Actions::PianoRoll ? 1 : 0;
    EXPECT_GE(where.size(), pianoRows);

    sheet->show();
    EXPECT_TRUE(sheet->grab().save(artefact(QStringLiteral("shortcuts-cheat-sheet.png"))));
    // An empty filter must bring every row back, not just those matching the last search.
    filter->clear();
    EXPECT_EQ(visibleColumn(table, 0).size(), table->rowCount());
    sheet->close();
}

TEST(AudioClipsViews, AddMenuImportsTheChosenFilesInOrderAndCancelAddsNothing)
{
    QWidget parent;
    // The callback below captures this list by reference, so clearing it later turns the next
    // import into a cancelled dialog.
    QStringList chosen = { QStringLiteral("/a/one.wav"), QStringLiteral("/a/two.wav") };
    QStringList added;
    int patterns = 0, separate = 0;
    audioclips::AddMenuCalls calls;
    calls.newPattern = [&] { ++patterns; };
    calls.chooseAudioFiles = [&] { return chosen; };
    calls.addAssetFile = [&](const QString& p) {
        added.append(p);
        return true;
    };
    calls.importSeparate = [&] { ++separate; };
    QMenu* menu = audioclips::buildAddMenu(&parent, calls);
    // The triggers below go by position: 0 is the new pattern, 1 the import and 2 the separate
    // import.
    EXPECT_EQ(actionTexts(menu),
              (QStringList { "New MIDI Pattern", "Import Audio", "Import Audio (Separate Options)" }));
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().save(artefact(QStringLiteral("add-menu.png"))));

    menu->actions()[1]->trigger();
    EXPECT_EQ(added, chosen);
    chosen.clear();
    menu->actions()[1]->trigger();
    // The two files are those of the first import; the second trigger got an empty list and must
    // not call addAssetFile.
    EXPECT_EQ(added.size(), 2) << "a cancelled dialog adds nothing";
    menu->actions()[0]->trigger();
    menu->actions()[2]->trigger();
    EXPECT_EQ(patterns, 1);
    EXPECT_EQ(separate, 1);
}

TEST(AudioClipsViews, LoopTempoQuestionAsksOnceForThreeLoopsAndEscapeKeepsTheirTempo)
{
    AudioClipsRig rig;
    QWidget parent;
    // The last value is the loop's own tempo. The menu shows it rounded, 119.97 as 120 BPM, beside
    // the song's 128.
    QList<audioclips::PendingLoop> one = { { QStringLiteral("/l/a.wav"), 0, 1.0, false, 119.97 } };
    QAction* synced = nullptr;
    QMenu* menu = audioclips::buildLoopTempoMenu(&parent, one, 128.0, &synced);
    EXPECT_EQ(actionTexts(menu), (QStringList { "This loop was playing in time with the song", "--",
                                               "Synced to the song (128 BPM)", "Original tempo and pitch (120 BPM)" }));
    // The synced entry is returned through the out parameter and is already highlighted, so
    // pressing Enter takes it.
    EXPECT_EQ(menu->activeAction(), synced);
    // The first entry is a heading; disabled, it cannot be picked as an answer.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().save(artefact(QStringLiteral("loop-tempo-menu.png"))));
    delete menu;

    // Three loops with different tempos must still give a single question. The second path holds a
    // "/./" that has to be gone in syncOnPlacement, where "/l/b.wav" is expected.
    QList<audioclips::PendingLoop> pending = { { QStringLiteral("/l/a.wav"), 0, 1.0, false, 90.0 },
                                               { QStringLiteral("/l/./b.wav"), 1, 1.0, false, 100.0 },
                                               { QStringLiteral("/l/c.wav"), 2, 1.0, false, 110.0 } };
    int questions = 0;
    QStringList placed;
    auto place = [&](const audioclips::PendingLoop& p) { placed.append(p.path); };
    // Returning the active action answers "synced". Index 3 is the original tempo entry, after the
    // heading, the separator and the synced entry; with several loops it names no BPM.
    audioclips::askLoopTempoSync(rig.host, pending, &parent, [&](QMenu* m, QAction* active) {
        ++questions;
        EXPECT_EQ(m->actions()[0]->text(), QStringLiteral("These loops were playing in time with the song"));
        EXPECT_EQ(m->actions()[3]->text(), QStringLiteral("Original tempo and pitch")) << "no tempo for several";
        return active;
    }, place);
    EXPECT_EQ(questions, 1);
    // The question uses up the list: each loop is handed to place() and none stays pending to be
    // asked about again.
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_EQ(placed.size(), 3);
    EXPECT_EQ(rig.host.syncOnPlacement, (QSet<QString> { "/l/a.wav", "/l/b.wav", "/l/c.wav" }));

    // Emptied first, or the three paths from the synced answer would hide what the next answer
    // does.
    rig.host.syncOnPlacement.clear();
    pending = { { QStringLiteral("/l/d.wav"), 0, 0.0, false, 90.0 } };
    // A null action is what a menu closed with Escape gives. The loop is still placed, only
    // without being marked for syncing.
    audioclips::askLoopTempoSync(rig.host, pending, &parent, [](QMenu*, QAction*) { return nullptr; }, place);
    EXPECT_TRUE(rig.host.syncOnPlacement.isEmpty()) << "closed without a choice: original tempo";
    EXPECT_EQ(placed.last(), QStringLiteral("/l/d.wav"));
}

TEST(AudioClipsViews, PadRecordOptionMarksTheCurrentModeAndAClickOnItsDetailChoosesIt)
{
    padrec::ModeDialog dialog;
    // Qt style sheets compare a dynamic property by its text, so a bool property "current" set to
    // true matches [current="true"] and gives that option the thicker border.
    dialog.setStyleSheet(QStringLiteral("QPushButton#PadRecOption { text-align: left; border: 1px solid #555; "
                                        "border-radius: 6px; background: #2a2d33; }"
                                        "QPushButton#PadRecOption[current=\"true\"] { border: 2px solid #3fa9f5; }"
                                        "QLabel#PadRecHeading { color: white; font-weight: bold; }"
                                        "QLabel#PadRecDetail { color: #aab; }"));
    auto* layout = new QVBoxLayout(&dialog);
    const char* heads[] = { "Replace", "Overdub", "Loop takes" };
    QList<QPushButton*> options;
    // The last argument is the mode in force. It is 1 for every option, so only "Overdub" may come
    // out marked as current.
    for (int mode = 0; mode < 3; ++mode)
        options.append(dialog.addOption(layout, mode, QLatin1String(heads[mode]),
                                        QStringLiteral("What mode %1 does with the hits already there.").arg(mode), 1));
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_EQ(options[mode]->objectName(), QStringLiteral("PadRecOption"));
        EXPECT_EQ(options[mode]->property("current").toBool(), mode == 1) << mode;
        EXPECT_EQ(options[mode]->focusPolicy(), Qt::NoFocus);
        EXPECT_GE(options[mode]->minimumHeight(), 66);
    }
    // The hit tests below need real geometry, so the dialog is sized, shown and exposed before
    // positions are mapped.
    dialog.resize(420, 260);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.grab().save(artefact(QStringLiteral("pad-record-options.png"))));

    auto* detail = options[2]->findChild<QLabel*>(QStringLiteral("PadRecDetail"));
    ASSERT_TRUE(detail);
    // The label lets the click through: the hit test finds the button, not the label.
    const QPoint at = detail->mapTo(options[2], detail->rect().center());
    // The point is in the button's coordinates. childAt() passes over children that are
    // transparent to the mouse, so null means the press stays with the button; the next check asks
    // the same from the dialog's side.
    EXPECT_EQ(options[2]->childAt(at), nullptr);
    EXPECT_EQ(dialog.childAt(options[2]->mapTo(&dialog, at)), options[2]);
    // mouseClick() sends the event straight to the widget it is given, so it could not show a
    // label in the way; the two hit tests above do that.
    QTest::mouseClick(options[2], Qt::LeftButton, {}, at);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenMode(), 2);
}

TEST(AudioClipsWindow, TheWindowsEditsUseItsStackStatusAndBin)
{
    // The variable is set before the window is built, so the window finds its data folder in here.
    // Declared first, the folder also outlives the window.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    morvellan::ClipData c;
    c.name = QStringLiteral("Hit");
    c.channels = 1;
    c.sampleRate = 8000;
    // 8000 mono samples at 8000 Hz make exactly one second, matching clipLengthSeconds.
    c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(8000, 0.2f));
    c.playingAudio = c.sourceAudio;
    c.clipLengthSeconds = 1.0;
    c.repitchSemitones = 12.0;
    // All later checks read through this pointer, so consolidating, undo and redo have to change
    // this clip in place and not swap it for another.
    morvellan::ClipData* clip = w.timeline->createClipFromData(c, false)->clip;
    // Counted after the clip exists, so whatever creating it put on the stack is left out.
    const int before = w.undoStack->count();

    w.consolidateClip(clip);
    EXPECT_EQ(w.undoStack->count(), before + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Consolidate Clip"));
    EXPECT_TRUE(w.statusText.startsWith(QStringLiteral("Consolidated \"Hit\" (Hit ")));
    // Twelve semitones up doubles the speed, so 8000 samples become 8000 / 2 = 4000. The shift is
    // then part of the audio, which is why repitchSemitones drops to 0 and undo has to bring 12
    // back.
    EXPECT_EQ(clip->playingAudio.samples().size(), 4000u);
    w.undoStack->undo();
    EXPECT_EQ(clip->repitchSemitones, 12.0);
    w.undoStack->redo();
    EXPECT_EQ(clip->repitchSemitones, 0.0);

    if (w.assetList) {
        const int rows = w.assetList->count();
        w.makeAudioClipUnique(clip);
        EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Make Clip Unique"));
        EXPECT_EQ(w.assetList->count(), rows + 1) << "the copy joins the bin";
        EXPECT_EQ(w.assetDisplayName(clip->filePath), QFileInfo(clip->filePath).fileName());
    }
    if (w.assetList) {
        // Counted again because the unique copy added a row. The two imports land at rows and rows
        // + 1.
        const int rows = w.assetList->count();
        w.chooseAudioAssets = [] { return QStringList { QStringLiteral("/imports/a.wav"), QStringLiteral("/imports/b.wav") }; };
        // Replaces showing the menu, which would wait for a user; the entry is found by its text
        // and triggered.
        w.runMenu = [](QMenu* menu, const QPoint&) {
            for (QAction* a : menu->actions())
                if (a->text() == QLatin1String("Import Audio"))
                    a->trigger();
        };
        w.showAddMenu();
        EXPECT_EQ(w.assetList->count(), rows + 2);
        EXPECT_EQ(w.assetList->item(rows + 1)->data(AssetBinList::PathRole).toString(), QStringLiteral("/imports/b.wav"));

        // An edit in place is one "Rename Asset" step; a data change is none.
        const int steps = w.undoStack->count();
        w.assetList->item(rows)->setData(Qt::UserRole + 70, 1);
        EXPECT_EQ(w.undoStack->count(), steps);
        // The next row is already called "b.wav", so the typed name gets " (1)" to stay unique.
        // Undo returns to "a.wav", not to the typed text.
        w.assetList->item(rows)->setText(QStringLiteral("b.wav"));
        EXPECT_EQ(w.assetList->item(rows)->text(), QStringLiteral("b.wav (1)"));
        EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Rename Asset"));
        w.undoStack->undo();
        EXPECT_EQ(w.assetList->item(rows)->text(), QStringLiteral("a.wav"));
        // Both callbacks must be set before one is called. The imported file sits only in the bin
        // and the clip's file is on the timeline, so the answers differ.
        ASSERT_TRUE(w.sampleOnTimeline && w.sampleColour);
        EXPECT_FALSE(w.sampleOnTimeline(QStringLiteral("/imports/a.wav")));
        EXPECT_TRUE(w.sampleOnTimeline(clip->filePath));
    }
    EXPECT_TRUE(w.isMediaPathUsed(clip->filePath));
    EXPECT_FALSE(w.isMediaPathUsed(QStringLiteral("/nowhere/else.wav")));
    // Compares the two answers with each other, not with a fixed value: the window's view of a
    // file must agree with the clip's own.
    EXPECT_TRUE(w.fileHasProjectEdits(clip->filePath) == audioclips::clipHasEdits(clip));
}
