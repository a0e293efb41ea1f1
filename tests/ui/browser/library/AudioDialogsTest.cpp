// The "Missing Audio" table and its folder search, and the "Unsaved Audio"
// copies under free names, each with a picture as it looks.
#include "LibraryFixtures.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/MissingMedia.h"
#include "ui/mainwindow/project/MissingAudioDialog.h"
#include "ui/mainwindow/project/UnsavedMediaDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

using namespace libtest;

namespace {

// Builds an item with `found` left empty, which is what marks it as missing. The file name is cut
// at the last slash as plain text, so "C:/Songs/Drums/kick.wav" gives "kick.wav" on a system
// without drive letters too.
missingmedia::Item item(const QString& path, const QStringList& usedBy = { "Audio clip" })
{
    missingmedia::Item i;
    i.path = path;
    i.key = path.toLower();
    i.fileName = path.section('/', -1);
    i.usedBy = usedBy;
    return i;
}

TEST(MissingAudio, TheBestFolderMatchWins)
{
    // Two files could be kick.wav. X/Other/KICK.WAV shares only the name with the lost path, while
    // Y/Drums/KICK.WAV shares the folder "Drums" as well and so wins. Upper and lower case don't
    // matter.
    const QString base = freshFolder("search");
    writeFile(base + "/X/Other/KICK.WAV");
    writeFile(base + "/Y/Drums/KICK.WAV");
    writeFile(base + "/Y/snare.wav");
    writeFile(base + "/top.wav");
    // Both orders of the list must give the same matches, so a result can't depend on which item
    // is searched for first.
    for (bool reversed : { false, true }) {
        QList<missingmedia::Item> items { item("C:/Songs/Drums/kick.wav"), item("C:/Songs/snare.wav"),
                                          item("C:/Songs/gone.wav") };
        if (reversed)
            std::reverse(items.begin(), items.end());
        // The return value counts the items found by this call: kick and snare, but not gone.wav,
        // which is nowhere below the folder.
        EXPECT_EQ(missingmedia::searchFolder(items, base, true), 2);
        for (const missingmedia::Item& i : items) {
            if (i.fileName == "kick.wav")
                EXPECT_EQ(i.found, base + "/Y/Drums/KICK.WAV") << "two shared parts beat one, whatever the order";
            else if (i.fileName == "snare.wav")
                EXPECT_EQ(i.found, base + "/Y/snare.wav");
            else
                EXPECT_TRUE(i.found.isEmpty());
        }
    }
    QList<missingmedia::Item> items { item("/old/top.wav"), item("/old/Drums/kick.wav") };
    // Without sub-folders only files directly in `base` count, so top.wav is found and the
    // kick.wav copies one level further down are not.
    EXPECT_EQ(missingmedia::searchFolder(items, base, false), 1) << "no sub-folders";
    EXPECT_EQ(items[0].found, base + "/top.wav");
    EXPECT_TRUE(items[1].found.isEmpty());
    // An empty folder name finds nothing, though one item is still missing.
    EXPECT_EQ(missingmedia::searchFolder(items, QString(), true), 0);
    // With a place set by hand no item is missing any more. The search then returns 0 and must
    // leave that place alone, although Y/Drums/KICK.WAV would match.
    items[1].found = "/x/kick.wav";
    EXPECT_EQ(missingmedia::searchFolder(items, base, true), 0) << "nothing missing";
    EXPECT_EQ(items[1].found, "/x/kick.wav");
}

TEST(MissingAudio, TextsRowsAndPictures)
{
    const QString base = freshFolder("missing");
    writeFile(base + "/Drums/kick.wav");
    const QString stored = "C:/Songs/Drums/kick.wav";
    // One and three items cover the singular and plural forms of the title and the button.
    for (int count : { 1, 3 }) {
        QList<missingmedia::Item> items;
        for (int i = 0; i < count; ++i)
            items << item(i == 0 ? stored : QStringLiteral("/old/take%1.wav").arg(i), { "Audio clip", "Pattern sample" });
        missingmedia::Dialog dialog(items, "Song");
        EXPECT_EQ(dialog.titleLabel()->text(), count == 1 ? "1 audio file could not be found" : "3 audio files could not be found");
        EXPECT_EQ(dialog.primaryButton()->text(), count == 1 ? "Open Without 1 File" : "Open Without 3 Files");
    }

    QList<missingmedia::Item> items { item(stored, { "Audio clip", "Pattern sample" }), item("/old/snare.wav") };
    missingmedia::Dialog dialog(items, "Song");
    QTableWidget* table = dialog.table();
    EXPECT_EQ(table->columnCount(), 4);
    EXPECT_GE(table->minimumHeight(), 220);
    // The bullet marks a missing file; a found one gets a check mark instead. The tool tip keeps
    // the full stored path, of which the cell shows only the name.
    EXPECT_EQ(table->item(0, 0)->text(), "\u2022  kick.wav");
    EXPECT_EQ(table->item(0, 0)->toolTip(), stored);
    EXPECT_EQ(table->item(0, 1)->text(), "Audio clip, Pattern sample");
    EXPECT_EQ(table->item(0, 2)->text(), "Was in: C:/Songs/Drums") << "a path written on Windows, as text";
    EXPECT_EQ(table->item(0, 2)->toolTip(), "C:/Songs/Drums");
    auto* button = qobject_cast<QPushButton*>(table->cellWidget(0, 3));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Locate...");
    EXPECT_EQ(button->objectName(), "MMRowButton");
    dialog.resize(860, 470);
    dialog.show();
    // Lets the pending show and layout events run, so the picture has the final layout.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(artefact("missing_audio_missing.png")));

    // Found by a folder search: the found row moves below, with its new place.
    dialog.chooseFolder = [&](const QString& title, const QString&) {
        EXPECT_EQ(title, "Search a folder for the missing audio");
        return base;
    };
    // The folder comes from the chooseFolder callback set above, so no real folder dialog opens.
    // `base` holds only kick.wav at this point, which leaves snare.wav missing.
    dialog.searchChosenFolder();
    EXPECT_EQ(dialog.titleLabel()->text(), "1 audio file could not be found");
    // rowOrder gives the item index shown on each row: item 1, still missing, is on row 0 and item
    // 0, now found, on row 1.
    EXPECT_EQ(dialog.rowOrder(), (QList<qsizetype> { 1, 0 }));
    EXPECT_EQ(table->item(1, 0)->text(), "\u2713  kick.wav");
    EXPECT_EQ(table->item(1, 2)->text(), "Found: " + base + "/Drums/kick.wav");
    EXPECT_EQ(qobject_cast<QPushButton*>(table->cellWidget(1, 3))->text(), "Change...");
    // Written only now, because the search above would otherwise have found it as well.
    writeFile(base + "/snare.wav");
    // The 1 is the item's index, not its table row: snare.wav is item 1 but sits on row 0 at this
    // moment.
    dialog.assignFile(1, base + "/snare.wav");
    EXPECT_EQ(dialog.titleLabel()->text(), "All missing audio has been found");
    EXPECT_EQ(dialog.primaryButton()->text(), "Open Project");
    EXPECT_EQ(dialog.rowOrder(), (QList<qsizetype> { 0, 1 })) << "found rows keep the list's order";
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(artefact("missing_audio_found.png")));
}

// An entry with a fixed time of creation, so the saved picture doesn't change with the day of the
// run. The name is the file name without its last extension.
AssetBin::Entry generated(const QString& path, int kind = 0)
{
    AssetBin::Entry e;
    e.path = QDir::cleanPath(path);
    e.kind = kind;
    e.name = QFileInfo(path).completeBaseName();
    e.added = QDateTime(QDate(2026, 3, 14), QTime(10, 15, 30));
    return e;
}

TEST(UnsavedAudio, CopiesTakeFreeNamesAndKeepIsRemembered)
{
    const QString from = freshFolder("generated"), other = freshFolder("other"), to = freshFolder("saved");
    // Each file has a content of its own, so reading a copy back tells which source it came from
    // and whether an older file was overwritten.
    writeFile(from + "/take.wav", "t");
    writeFile(from + "/notes", "n");
    writeFile(other + "/take.wav", "second");
    // These names are taken before the save: take.wav and take_1.wav push the two new files on to
    // take_2.wav and take_3.wav, and notes, which has no extension, becomes notes_1.
    writeFile(to + "/take.wav", "old");
    writeFile(to + "/take_1.wav", "old");
    writeFile(to + "/notes", "old");
    const QList<AssetBin::Entry> entries { generated(from + "/take.wav"), generated(other + "/take.wav", 1),
                                           generated(from + "/notes", 3) };
    genmedia::UnsavedMediaDialog dialog(nullptr, entries);
    dialog.folderChooser = [&] { return to; };
    QStringList boxes;
    // Answers Yes for a message box in place of a user and records its title, so the test can tell
    // afterwards whether one came up.
    dialog.boxShown = [&](QMessageBox* box) { boxes << box->windowTitle(); box->setResult(QMessageBox::Yes); };
    // At least 620 wide; the height of 0 leaves the size hint's own height in force.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(620, 0)));
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(artefact("unsaved_audio.png")));

    // Sets a known value first, so the check further down proves that a plain save leaves the
    // policy as it was.
    app::openSettings()->setValue(settingskey::unsavedMediaPolicy, "ask");
    // Nothing was ticked by the test, yet all three files get copied: entries start out ticked.
    // The target comes from folderChooser, and finding free names raises no question.
    dialog.saveCheckedTo();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dialog.choice(), genmedia::UnsavedMediaDialog::SavedTo);
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    EXPECT_EQ(read(to + "/take_2.wav"), "t");
    EXPECT_EQ(read(to + "/take_3.wav"), "second") << "two ticked files of one name";
    EXPECT_EQ(read(to + "/notes_1"), "n");
    EXPECT_EQ(read(to + "/take.wav"), "old");
    EXPECT_TRUE(QFileInfo::exists(from + "/take.wav")) << "the originals stay";
    EXPECT_EQ(app::openSettings()->value(settingskey::unsavedMediaPolicy).toString(), "ask");

    // "Always keep" ticked: Delete still deletes this time and keeps from now on.
    genmedia::UnsavedMediaDialog again(nullptr, entries);
    again.boxShown = dialog.boxShown;
    // The tick concerns later projects, not this choice: deleteChecked still reports Delete, while
    // the stored policy becomes "keep" and not a standing order to delete.
    again.dontAsk()->setChecked(true);
    again.deleteChecked();
    EXPECT_EQ(again.choice(), genmedia::UnsavedMediaDialog::Delete);
    EXPECT_EQ(again.checkedFiles().size(), 3);
    EXPECT_EQ(app::openSettings()->value(settingskey::unsavedMediaPolicy).toString(), "keep");
    // The setting outlives the dialog, so it is put back to "ask" for whatever runs next on the
    // same settings.
    app::openSettings()->setValue(settingskey::unsavedMediaPolicy, "ask");
}

} // namespace
