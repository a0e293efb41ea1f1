// The articulations dialog over its seams: the first rows, reading errors,
// row operations refusing bad cells, loading, saving into My Maps, learning.
#include "model/ArticulationMap.h"
#include "ui/editors/articulations/ArticulationsDialog.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

namespace {

using articui::Dialog;

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR) + QLatin1Char('/') + name;
}

// Works only on cells that hold a table item; the default and learn columns hold widgets and are
// reached through cellWidget instead.
void setCell(Dialog& d, int row, int column, const QString& text)
{
    d.table()->item(row, column)->setText(text);
}

// The cast gives null when the cell's widget is not a check box, so callers must pass a row that
// exists.
QCheckBox* defaultBox(Dialog& d, int row)
{
    return qobject_cast<QCheckBox*>(d.table()->cellWidget(row, Dialog::DefaultColumn));
}

/** My Maps, empty, inside the sandbox's home. */
QString freshMyMaps()
{
    // HOME is the test sandbox's, so this never touches a real user's maps.
    EXPECT_NE(QDir::homePath(), "/root");
    EXPECT_TRUE(articulationMapsFolder().startsWith(QDir::homePath()));
    // Clears maps saved by earlier runs, so a first save in a test finds no file of the same name
    // to replace.
    QDir(articulationMapsFolder()).removeRecursively();
    return articulationMapsFolder();
}

} // namespace

TEST(ArticulationsDialog, OpensWithSustainAndStaccatoForAnInstrumentWithoutAMap)
{
    Dialog d("Strings", artic::Map());
    EXPECT_EQ(d.windowTitle(), "Articulations - Strings");
    EXPECT_EQ(d.nameField()->text(), "Strings");
    ASSERT_EQ(d.table()->rowCount(), 2);
    EXPECT_EQ(d.table()->item(0, Dialog::NameColumn)->text(), "Sustain");
    EXPECT_EQ(d.table()->item(1, Dialog::NameColumn)->text(), "Staccato");
    EXPECT_EQ(d.map().items[1].sign, 1);
    EXPECT_TRUE(defaultBox(d, 0)->isChecked());
    EXPECT_FALSE(defaultBox(d, 1)->isChecked());
    EXPECT_EQ(d.statusText(), "Number keys follow this order");
    EXPECT_EQ(d.size(), QSize(720, 460));

    // Checking one default unchecks the other; OK then stores it.
    defaultBox(d, 1)->setChecked(true);
    EXPECT_FALSE(defaultBox(d, 0)->isChecked());
    d.acceptIfValid();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The default is kept as the item's id rather than its row number, so it is compared with the
    // id of item 1.
    EXPECT_EQ(d.map().defaultId, d.map().items[1].id);
}

// Each case opens a fresh dialog, so no status text or result carries over. An untouched QDialog
// has result 0, which is how a refusal is recognised here.
TEST(ArticulationsDialog, ReadingErrorsKeepTheDialogOpen)
{
    // A null error marks text that must be accepted.
    struct Case { int column; const char* text; const char* error; };
    // The first text holds five valid note names and is still refused, so the count matters as
    // well as the spelling. Controller 200 is refused because MIDI controller numbers end at 127.
    const Case cases[] = {
        { Dialog::KeysColumn, "C0, D0, E0, F0, G0", "Row 2: the key switch should read like C0 or C0, D0" },
        { Dialog::ControllersColumn, "CC 200 = 1", "Row 2: controllers should read like CC 32 = 1" },
        { Dialog::ControllersColumn, "CC 32 = 1, cc64:127", nullptr },
    };
    for (const Case& c : cases) {
        Dialog d("Strings", artic::Map());
        setCell(d, 1, c.column, QString::fromLatin1(c.text));
        d.acceptIfValid();
        if (c.error) {
            EXPECT_EQ(d.result(), 0) << c.text;
            EXPECT_EQ(d.statusText(), c.error);
            EXPECT_EQ(d.table()->item(1, c.column)->text(), c.text); // the user's text stays
        } else {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            // Lower case, a missing space and a colon in place of the equals sign all read the
            // same way: "cc64:127" becomes the pair 64, 127.
            EXPECT_EQ(d.map().items[1].cc, (QList<std::pair<int32_t, int32_t>> { { 32, 1 }, { 64, 127 } }));
        }
    }
    // A cleared name and no default.
    Dialog d("Strings", artic::Map());
    d.addRow();
    // A name of spaces counts as empty, and the row's position supplies the replacement: the third
    // row becomes "Articulation 3".
    setCell(d, 2, Dialog::NameColumn, "  ");
    // Unchecking the checked box does not move the default to another row; the map then stores id
    // 0 for no default.
    defaultBox(d, 0)->setChecked(false);
    d.acceptIfValid();
    EXPECT_EQ(d.map().items[2].name, "Articulation 3");
    EXPECT_EQ(d.map().defaultId, 0);
}

// The bad cell sits in row 2 while the operations act on row 3, so the refusal has to come from
// reading the whole table and not just the row being moved.
TEST(ArticulationsDialog, RowOperationsRefuseABadCellInsteadOfDroppingEdits)
{
    Dialog d("Strings", artic::Map());
    d.addRow();
    setCell(d, 1, Dialog::KeysColumn, "not a note");
    setCell(d, 2, Dialog::NameColumn, "Pizzicato");
    d.table()->setCurrentCell(2, Dialog::NameColumn);
    d.moveRow(-1);
    EXPECT_EQ(d.statusText(), "Row 2: the key switch should read like C0 or C0, D0");
    EXPECT_EQ(d.table()->item(1, Dialog::KeysColumn)->text(), "not a note");
    EXPECT_EQ(d.table()->item(2, Dialog::NameColumn)->text(), "Pizzicato");
    // Adding and removing are refused as well, so the count is still 3. Had both run, it would
    // also be 3, but the earlier checks show the edited texts surviving.
    d.addRow();
    d.removeRow();
    EXPECT_EQ(d.table()->rowCount(), 3);

    // Mended, the same operations run.
    setCell(d, 1, Dialog::KeysColumn, "C0");
    d.table()->setCurrentCell(2, Dialog::NameColumn);
    d.moveRow(-1);
    EXPECT_EQ(d.table()->item(1, Dialog::NameColumn)->text(), "Pizzicato");
    // The selection follows the moved row, which lets the next moveRow act on Pizzicato again
    // without selecting it anew.
    EXPECT_EQ(d.table()->currentRow(), 1);
    // The mended row slid down to index 2 with its key, and the map was updated by the move
    // itself. C0 reads as note 12, which puts middle C, note 60, at C4.
    EXPECT_EQ(d.map().items[2].keys, QList<int32_t>({ 12 }));
    d.moveRow(-1);
    d.moveRow(-1); // at the top: nothing
    EXPECT_EQ(d.table()->item(0, Dialog::NameColumn)->text(), "Pizzicato");
    d.removeRow();
    EXPECT_EQ(d.table()->rowCount(), 2);
    // Selects a row again before each removal, so the test does not rest on where the selection
    // goes after a row disappears.
    d.table()->setCurrentCell(0, 1);
    d.removeRow();
    d.table()->setCurrentCell(0, 1);
    d.removeRow();
    EXPECT_EQ(d.statusText(), "Add an articulation, or Remove Map");
}

TEST(ArticulationsDialog, RowHeadersNumberTheFirstNine)
{
    artic::Map map;
    // Eleven items give two rows past the ninth; row index 9 must have an empty header rather than
    // "10", as there is no single digit for it.
    for (int i = 0; i < 11; ++i)
        map.addItem(QStringLiteral("A%1").arg(i));
    Dialog d("Piano", map);
    ASSERT_EQ(d.table()->rowCount(), 11);
    EXPECT_EQ(d.table()->verticalHeaderItem(0)->text(), "1");
    EXPECT_EQ(d.table()->verticalHeaderItem(8)->text(), "9");
    EXPECT_EQ(d.table()->verticalHeaderItem(9)->text(), "");
    EXPECT_EQ(d.nameField()->text(), "Piano"); // an unnamed map takes the instrument's name
}

// The steps build on one another: the file written by the first save is what the later saves
// replace, what the failed write must leave alone and what the second dialog loads. Lambdas stand
// in for the message box, menu and file chooser, so nothing waits for a user.
TEST(ArticulationsDialog, SaveAsksBeforeReplacingAndLoadReportsWhatItRead)
{
    const QString folder = freshMyMaps();
    Dialog d("Strings", artic::Map());
    setCell(d, 1, Dialog::KeysColumn, "C0");
    int asked = 0;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // Captures by reference, so changing answer further down changes the reply to the next
    // question.
    d.ask = [&](const QString& title, const QString& text) {
        ++asked;
        EXPECT_EQ(title, "Replace the Saved Map?");
        EXPECT_EQ(text, "\"Strings\" is already in My Maps. Replace it?");
        return answer;
    };
    d.saveToMyMaps();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(d.statusText(), "Saved to My Maps");
    const QString file = folder + "/Strings.mvartic";
    ASSERT_TRUE(QFile::exists(file));

    setCell(d, 0, Dialog::NameColumn, "Long");
    d.acceptIfValid(); // a status text to see whether No changes it
    d.setResult(0);
    const QString before = d.statusText();
    d.saveToMyMaps();
    EXPECT_EQ(asked, 1);
    // After No, neither a success nor an error text may appear; the status stays as it was.
    EXPECT_EQ(d.statusText(), before);
    answer = QMessageBox::Yes;
    d.saveToMyMaps();
    EXPECT_EQ(d.statusText(), "Saved to My Maps");
    artic::Map read;
    // Reads the file back instead of asking the dialog, so the check covers what reached the disk.
    ASSERT_TRUE(readArticulationMapFile(file, read));
    EXPECT_EQ(read.items[0].name, "Long");

    // A write that fails after "Replace it?" keeps the saved map (a file size limit
    // fails it even for root).
    setCell(d, 0, Dialog::NameColumn, "Changed");
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the dialog can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Lowers only the soft limit, to 16 bytes, too few for the map. The hard limit stays as it
    // was, so the old value can be put back without privileges.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    d.saveToMyMaps();
    // The limit holds for the whole process, so it is lifted before the next assertion can leave
    // the test. It goes before the signal handler, so no write can meet the small limit with the
    // default action back in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(d.statusText(), "Could not write " + file);
    ASSERT_TRUE(readArticulationMapFile(file, read));
    // Still "Long" and not "Changed": the failed save left the previous contents readable.
    EXPECT_EQ(read.items[0].name, "Long");

    // Load: the menu lists the saved maps; an unreadable file changes nothing.
    Dialog other("Piano", artic::Map());
    QStringList entries;
    // Takes the place of running the menu and returns the chosen action as QMenu::exec would. Null
    // would mean that nothing was picked.
    other.runMenu = [&](QMenu& menu) -> QAction* {
        QAction* pick = nullptr;
        for (QAction* a : menu.actions()) {
            entries.append(a->isSeparator() ? "-" : a->text());
            if (a->text() == "Strings")
                pick = a;
        }
        return pick;
    };
    other.showLoadMenu();
    EXPECT_EQ(entries, QStringList({ "Strings", "-", "Open a File..." }));
    EXPECT_EQ(other.statusText(), "Loaded Strings");
    EXPECT_EQ(other.nameField()->text(), "Strings");
    EXPECT_EQ(other.table()->item(0, Dialog::NameColumn)->text(), "Long");
    QFile junk(folder + "/junk.txt");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Valid JSON that holds no map, so the refusal rests on the content and not on a parse error
    // alone.
    junk.write("{}");
    junk.close();
    other.loadFile(junk.fileName());
    EXPECT_EQ(other.statusText(), "That file is not an articulation map");
    EXPECT_EQ(other.nameField()->text(), "Strings");

    // With no saved maps, a disabled entry; "Open a File..." asks for a file in My Maps.
    QDir(folder).removeRecursively();
    entries.clear();
    QString askedFolder;
    other.runMenu = [&](QMenu& menu) -> QAction* {
        for (QAction* a : menu.actions()) {
            entries.append(a->isSeparator() ? "-" : a->text());
            if (a->text() == "No saved maps yet")
                EXPECT_FALSE(a->isEnabled());
        }
        // The last action is "Open a File...", which leads on to chooseFile.
        return menu.actions().last();
    };
    other.chooseFile = [&](const QString& caption, const QString& where, const QString& filter) {
        EXPECT_EQ(caption, "Open an Articulation Map");
        EXPECT_EQ(filter, "Articulation maps (*.mvartic)");
        askedFolder = where;
        // An empty path is what a cancelled Qt file dialog returns, so nothing is loaded.
        return QString();
    };
    other.showLoadMenu();
    EXPECT_EQ(entries, QStringList({ "No saved maps yet", "-", "Open a File..." }));
    EXPECT_EQ(askedFolder, folder);
}

TEST(ArticulationsDialog, LearningFillsTheRowAndEndsWithTheDialog)
{
    // Lives outside the inner block so that the callback can still be called after the dialog is
    // destroyed.
    std::function<void(int)> capture;
    int ends = 0;
    {
        Dialog d("Strings", artic::Map());
        // The dialog is never shown here, so isVisible would be false for every button. isHidden
        // tells whether the button itself was hidden.
        EXPECT_TRUE(d.table()->cellWidget(0, Dialog::LearnColumn)->isHidden());
        d.beginLearn = [&](std::function<void(int)> f) { capture = std::move(f); };
        d.endLearn = [&] { ++ends; };
        // The constructor built the rows before beginLearn was set; the learn buttons appear only
        // once the table is rebuilt.
        d.rebuildTable();
        EXPECT_FALSE(d.table()->cellWidget(0, Dialog::LearnColumn)->isHidden());
        QTest::mouseClick(qobject_cast<QPushButton*>(d.table()->cellWidget(1, Dialog::LearnColumn)), Qt::LeftButton);
        EXPECT_TRUE(d.learning());
        EXPECT_EQ(d.statusText(), "Play the key switch for row 2...");
        ASSERT_TRUE(capture);
        // Plays the part of an incoming note: 12 is written to row 2 as C0, and learning stops
        // after this one note.
        capture(12);
        EXPECT_FALSE(d.learning());
        EXPECT_EQ(d.table()->item(1, Dialog::KeysColumn)->text(), "C0");
        EXPECT_EQ(d.statusText(), "Row 2 sends C0");
        d.acceptIfValid();
        EXPECT_EQ(d.map().items[1].keys, QList<int32_t>({ 12 }));
        d.startLearn(0); // closed while waiting
    }
    // Two learns were started, one finished by a note and one cut off by the dialog's destruction,
    // yet endLearn ran once.
    EXPECT_EQ(ends, 1);
    capture(14); // a late note reaches no dialog
}

// Removal is an accepted result with an empty map, so a caller can tell it from cancelling;
// removeRequested states it outright.
TEST(ArticulationsDialog, RemoveMapAcceptsWithAnEmptyMap)
{
    artic::Map map;
    map.name = "Brass";
    map.addItem("Sustain");
    Dialog d("Brass", map);
    d.button("Remove Map")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.removeRequested());
    EXPECT_TRUE(d.map().items.isEmpty());
    EXPECT_TRUE(d.map().name.isEmpty());
}

TEST(ArticulationsDialog, Picture)
{
    artic::Map map;
    map.name = "Strings";
    // Each reference is filled in before the next addItem, since growing the list may move its
    // items.
    artic::Item& a = map.addItem("Sustain");
    a.keys = { 12 };
    artic::Item& b = map.addItem("Staccato");
    b.keys = { 13, 14 };
    b.cc = { { 32, 1 } };
    b.earlyMs = 40;
    map.addItem("Legato");
    QApplication::setPalette(theme::qtPalette()); // as the program sets it from the theme
    Dialog d("Strings", map);
    // An empty learn hook is enough to make the learn buttons show in the picture after the
    // rebuild.
    d.beginLearn = [](std::function<void(int)>) {};
    d.rebuildTable();
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.size(), QSize(720, 460));
    EXPECT_TRUE(d.grab().save(artefact("articulations-dialog-720x460.png")));
    // The table fills the width between the margins; the fixed columns keep their widths.
    EXPECT_EQ(d.table()->columnWidth(Dialog::KeysColumn), 110);
    EXPECT_EQ(d.table()->columnWidth(Dialog::EarlyColumn), 120);
    EXPECT_EQ(d.table()->geometry().left(), 16);
    // QRect::right() is left + width - 1, hence the extra 1: the table covers pixels 16 to 703,
    // which is 688 wide.
    EXPECT_EQ(d.table()->geometry().right(), 720 - 16 - 1);
    EXPECT_GT(d.table()->height(), 150);
}
