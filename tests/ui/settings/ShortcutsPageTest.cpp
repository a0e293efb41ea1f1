// The Keyboard Shortcuts page: recording a key by double-click and key press,
// the clash rule between contexts with its box, keys equal to the default,
// the factory reset question, search and filter, keymaps.
#include "ModalAnswers.h"

#include "app/core/Shortcuts.h"
#include "ui/settings/ShortcutsPage.h"

#include <QApplication>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace settingstest;

namespace {

// Drives the shortcuts page inside a real settings dialog with synthetic mouse and key events,
// then reads back the stored settings, the shortcutsChanged signal and the table cells. Most tests
// go through record(), which plays the recording gesture, and key(), which reads what it stored. A
// BoxAnswer has to be armed before the gesture, because the clash box opens and closes inside
// record(). A test that writes a setting directly calls rebuildTable() before it records, so the
// page knows the key. An invalid value from key() means no setting, while a valid empty one means
// the command was left without a key.
class ShortcutsPageTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        Shortcuts::ActionDefinition mixer;
        mixer.id = QStringLiteral("mix.soloAll");
        mixer.label = QStringLiteral("Solo Every Strip");
        // Scope 3 is the context that the clash box names "Mixer" in the first test.
        mixer.scope = Actions::Scope(3);
        mixer.defaultKey = QStringLiteral("Ctrl+Shift+J");
        mixer.rebindable = true;
        mixer.provider = QStringLiteral("com.test.mixer");
        // Registered before the dialog is built, so the page can list the command from the start.
        ASSERT_TRUE(Shortcuts::addExtensionShortcut(mixer));
        dialog = std::make_unique<SettingsDialog>();
        dialog->openPagePath(QStringLiteral("Shortcuts/Keyboard"));
        dialog->resize(920, 680);
        dialog->show();
        dialog->activateWindow();
        // Key presses are meant for the active window, so the gesture waits for it. A failed
        // assertion here skips the test body, but TearDown() still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // Borrowed from the dialog, which owns the page. The pointer is dead once the dialog has
        // been reset.
        page = dialog->findChild<ShortcutsPage*>();
        ASSERT_NE(page, nullptr);
    }

    void TearDown() override
    {
        // The page goes while its extension command is still registered. Removing the command
        // afterwards lets the next SetUp() add the same id again.
        dialog.reset();
        Shortcuts::removeExtensionShortcuts(QStringLiteral("com.test.mixer"));
        SettingsTest::TearDown();
    }

    // The index in shownRows() serves as the table row, so both must keep the same order. The
    // result is -1 for an unknown or filtered-out command. Look the row up again after a rebuild,
    // search or filter, since the number may have moved.
    int rowOf(const QString& id) const
    {
        const auto& rows = page->shownRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return int(i);
        return -1;
    }

    /** Double-clicks the command's row and presses the key in the editor. */
    void record(const QString& id, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTableWidget* table = page->table();
        const int row = rowOf(id);
        // A failed assertion leaves record() alone; the calling test goes on with its own checks.
        ASSERT_GE(row, 0) << id.toStdString();
        table->scrollToItem(table->item(row, 0));
        QCoreApplication::processEvents(); // the table lays its rows out late
        // Measured after the scroll and the late layout, because the rectangle is in viewport
        // coordinates and would otherwise point at another place.
        const QPoint at = table->visualItemRect(table->item(row, 0)).center();
        // The clicks go to the viewport, the widget in which an item view receives its mouse
        // events.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // The double-click puts a key editor into column 2, the key column. A null here means that
        // recording did not start.
        auto* editor = qobject_cast<QKeySequenceEdit*>(table->cellWidget(row, 2));
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, key, modifiers);
        QCoreApplication::processEvents();
    }

    // For example "edit.undo" reads "shortcuts/edit.undo". Returning the QVariant itself lets a
    // caller tell a missing setting from an empty one.
    static QVariant key(const char* id) { return stored(QStringLiteral("shortcuts/") + QLatin1String(id)); }

    std::unique_ptr<SettingsDialog> dialog;
    ShortcutsPage* page = nullptr;
};

// The rule works in both directions: Ctrl+Shift+J, held by a Mixer command, is free for a Piano
// Roll command but clashes for the global Undo, and a Piano Roll command clashes with a key that
// Undo holds.
TEST_F(ShortcutsPageTest, aKeyClashesOnlyInItsOwnContextOrWithAGlobalCommand)
{
    struct Case
    {
        const char* recorded;   // command given the key
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // This is the label quoted in the box, not the id. Null also means that no box may open.
        const char* holder;     // command holding it already, or null
        const char* holderContext;
    };
    const Case cases[] = {
        {"roll.selectAll", Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier, nullptr, ""},       // Piano Roll vs Mixer
        {"roll.selectAll", Qt::Key_Z, Qt::ControlModifier, "Undo", "Global Application"},           // vs Global
        {"edit.undo", Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier, "Solo Every Strip", "Mixer"}, // Global vs Mixer
        {"marker.add", Qt::Key_A, Qt::ControlModifier, nullptr, ""},                                // Timeline vs Piano Roll
    };
    for (const Case& c : cases) {
        // Without this the first case would leave Ctrl+Shift+J stored for roll.selectAll, and the
        // third case, recording it for the global Undo, would have a second holder to clash with.
        app::openSettings()->clear();
        page->rebuildTable();
        BoxAnswer answer;
        answer.button = QStringLiteral("Cancel");
        answer.arm();
        // Made afresh after the rebuild, so the count covers this one recording.
        QSignalSpy changed(dialog.get(), &SettingsDialog::shortcutsChanged);
        record(QString::fromLatin1(c.recorded), c.key, c.modifiers);
        EXPECT_EQ(answer.seen, c.holder != nullptr) << c.recorded;
        if (c.holder) {
            EXPECT_EQ(answer.title, QStringLiteral("Shortcut Conflict"));
            EXPECT_TRUE(answer.text.contains(QStringLiteral("is already assigned to \"%1\" (%2).")
                                                 .arg(QLatin1String(c.holder), QLatin1String(c.holderContext))))
                << answer.text.toStdString();
            EXPECT_EQ(answer.buttons, (QStringList{QStringLiteral("Reassign"), QStringLiteral("Cancel")}));
            EXPECT_FALSE(key(c.recorded).isValid()) << "a cancelled clash stores nothing";
            EXPECT_EQ(changed.count(), 0);
        } else {
            EXPECT_TRUE(key(c.recorded).isValid()) << c.recorded;
            EXPECT_EQ(changed.count(), 1);
        }
        // Recording has ended whichever way the case went; -1 means that no row is waiting for a
        // key.
        EXPECT_EQ(page->captureRow(), -1);
    }
}

// Follows the accepted clash: the new command takes the key, and what happens to the old holder
// depends on whether it has a default key to fall back on.
TEST_F(ShortcutsPageTest, reassigningLeavesTheOtherCommandWithoutAKey)
{
    BoxAnswer answer;
    answer.button = QStringLiteral("Reassign");
    answer.shot = QStringLiteral("shortcut-conflict.png");
    answer.arm();
    QSignalSpy changed(dialog.get(), &SettingsDialog::shortcutsChanged);
    record(QStringLiteral("transport.record"), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.text, QStringLiteral("\"Ctrl+Z\" is already assigned to \"Undo\" (Global Application)."));
    EXPECT_EQ(answer.informative, QStringLiteral("Reassigning it to \"Record\" will leave \"Undo\" with no shortcut."));
    EXPECT_EQ(key("transport.record"), QVariant(QStringLiteral("Ctrl+Z")));
    // Ctrl+Z is the default of Undo, so deleting its setting would bring the key straight back. A
    // stored empty string is what holds the default off.
    EXPECT_EQ(key("edit.undo"), QVariant(QString()));
    // Two settings changed, yet listeners are told once.
    EXPECT_EQ(changed.count(), 1);
    // The cleared command shows an empty key in the accent colour.
    QTableWidgetItem* undo = page->table()->item(rowOf(QStringLiteral("edit.undo")), 2);
    EXPECT_TRUE(undo->text().isEmpty());
    // The accent colour marks a binding that differs from its default, and that includes one that
    // was emptied.
    EXPECT_EQ(undo->foreground().color(), currentPalette()[PaletteRole::accent]);

    // A command whose default is no key loses its setting instead.
    BoxAnswer again;
    again.button = QStringLiteral("Reassign");
    app::openSettings()->setValue(QStringLiteral("shortcuts/file.revert"), QStringLiteral("Ctrl+Alt+V"));
    page->rebuildTable();
    again.arm();
    record(QStringLiteral("edit.paste"), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(again.seen);
    // With no default to hold off, a missing setting already means no key, so nothing empty is
    // stored.
    EXPECT_FALSE(key("file.revert").isValid());
}

// The settings hold differences from the defaults. Recording the present key is no change, and
// recording the default deletes the entry.
TEST_F(ShortcutsPageTest, theDefaultKeyRemovesTheSettingAndTheSameKeyChangesNothing)
{
    app::openSettings()->setValue(QStringLiteral("shortcuts/transport.record"), QStringLiteral("F12"));
    page->rebuildTable();
    QSignalSpy changed(dialog.get(), &SettingsDialog::shortcutsChanged);
    record(QStringLiteral("transport.record"), Qt::Key_F12, Qt::NoModifier);
    EXPECT_EQ(changed.count(), 0) << "the key it already has";
    EXPECT_EQ(key("transport.record"), QVariant(QStringLiteral("F12")));
    // Ctrl+R is the default here, so the stored F12 is removed instead of being replaced by
    // "Ctrl+R".
    record(QStringLiteral("transport.record"), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(key("transport.record").isValid());
    EXPECT_NE(page->table()->item(rowOf(QStringLiteral("transport.record")), 2)->foreground().color(),
              currentPalette()[PaletteRole::accent]);

    // Esc cancels the recording.
    record(QStringLiteral("edit.undo"), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(page->captureRow(), -1);
    EXPECT_FALSE(key("edit.undo").isValid());
    // Still 1 from the Ctrl+R step: the cancelled recording sent no signal.
    EXPECT_EQ(changed.count(), 1);

    // Gestures are never recorded or stored.
    setShortcutBinding(QStringLiteral("roll.gest.dup"), QStringLiteral("Ctrl+1"));
    // The refusal sits in setShortcutBinding() itself, so it holds for callers outside the page
    // too.
    EXPECT_FALSE(key("roll.gest.dup").isValid());
    const int gesture = rowOf(QStringLiteral("roll.gest.dup"));
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(page->table()->item(gesture, column)->foreground().color(), currentPalette()[PaletteRole::textMuted]);
    // Called directly, without the double-click, to show that the method itself turns a gesture
    // row away.
    page->startKeyCapture(gesture);
    EXPECT_EQ(page->captureRow(), -1);
}

TEST_F(ShortcutsPageTest, restoreDefaultsAsksFirstWithNoAsTheDefault)
{
    app::openSettings()->setValue(QStringLiteral("shortcuts/edit.undo"), QStringLiteral("F11"));
    // Written straight to the settings, since setShortcutBinding() would drop a key for a gesture.
    app::openSettings()->setValue(QStringLiteral("shortcuts/roll.gest.dup"), QStringLiteral("X"));
    QPushButton* restore = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Restore Defaults"))
            restore = b;
    ASSERT_NE(restore, nullptr);
    // "No" has to come first: it must leave F11 in place, which then gives "Yes" something to
    // remove.
    for (const char* reply : {"No", "Yes"}) {
        BoxAnswer answer;
        answer.button = QString::fromLatin1(reply);
        answer.arm();
        QTest::mouseClick(restore, Qt::LeftButton);
        ASSERT_TRUE(answer.seen);
        EXPECT_EQ(answer.title, QStringLiteral("Restore Default Shortcuts"));
        EXPECT_EQ(answer.text, QStringLiteral("Reset every keyboard shortcut to the Morvellan factory defaults?"));
        // The ampersand is a mnemonic mark that may be part of a button's caption, so it is
        // dropped before the comparison.
        EXPECT_EQ(answer.defaultButton.remove(QLatin1Char('&')), QStringLiteral("No"));
        EXPECT_EQ(key("edit.undo").isValid(), QLatin1String(reply) == QLatin1String("No"));
    }
    EXPECT_TRUE(key("roll.gest.dup").isValid()) << "gesture keys are not touched";
}

TEST_F(ShortcutsPageTest, searchAndFilterNarrowTheList)
{
    // Reads the rows anew at each call, because every search or filter step changes them.
    auto ids = [this] {
        QStringList list;
        for (const auto& row : page->shownRows())
            list << row.id;
        return list;
    };
    QTest::keyClicks(page->searchField(), QStringLiteral("ctrl+r"));
    EXPECT_TRUE(ids().contains(QStringLiteral("transport.record")));
    // A row may match by its key or by its label. The test is for a part of the text, so a binding
    // such as Ctrl+Return would count as well.
    for (const auto& row : page->shownRows())
        EXPECT_TRUE(Shortcuts::bindingFor(row.id).contains(QStringLiteral("Ctrl+R"), Qt::CaseInsensitive)
                    || row.label.contains(QStringLiteral("ctrl+r"), Qt::CaseInsensitive));
    page->searchField()->setText(QStringLiteral("mixer"));
    // Neither the id, the label nor the key of this command contains "mixer", so the search has to
    // look at more than those three.
    EXPECT_TRUE(ids().contains(QStringLiteral("mix.soloAll")));
    EXPECT_TRUE(ids().contains(QStringLiteral("view.mixer")));

    // The search is emptied first, so the next check sees the filter working alone.
    page->searchField()->clear();
    page->contextFilter()->setCurrentIndex(page->contextFilter()->findText(QStringLiteral("Piano Roll")));
    for (const auto& row : page->shownRows())
        EXPECT_EQ(int(row.scope), 2);
    const qsizetype roll = page->shownRows().size();
    page->searchField()->setText(QStringLiteral("zoom"));
    // Search and filter apply together, and gestures are searchable too. Comparing whole lists
    // also fixes the order of the rows.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("roll.gest.zoomH"), QStringLiteral("roll.gest.zoomV")}));
    EXPECT_LT(page->shownRows().size(), size_t(roll));
}

// Picking an entry applies it at once and the combo returns to its prompt at index 0. That return
// is an index change as well, and it must not apply anything.
TEST_F(ShortcutsPageTest, aKeymapResetsFirstAndTheComboGoesBack)
{
    app::openSettings()->setValue(QStringLiteral("shortcuts/edit.duplicate"), QStringLiteral("F10"));
    QSignalSpy changed(dialog.get(), &SettingsDialog::shortcutsChanged);
    QComboBox* keymaps = page->keymapCombo();
    keymaps->setCurrentIndex(keymaps->findText(QStringLiteral("Ableton Live style")));
    EXPECT_EQ(keymaps->currentIndex(), 0);
    EXPECT_EQ(keymaps->currentText(), QStringLiteral("Apply a keymap..."));
    // The reset and the new keys together send one signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Shortcuts::bindingFor(QStringLiteral("transport.record")), QStringLiteral("F9"));
    EXPECT_EQ(Shortcuts::bindingFor(QStringLiteral("transport.metronome")), QStringLiteral("O"));
    // The keymap says nothing that keeps F10, so its absence shows that earlier changes were
    // cleared before the keymap went in.
    EXPECT_FALSE(key("edit.duplicate").isValid());

    keymaps->setCurrentIndex(keymaps->findText(QStringLiteral("Morvellan (default)")));
    EXPECT_FALSE(key("transport.record").isValid());
    EXPECT_EQ(changed.count(), 2);
}

// Has no expectations of its own; it produces a picture to look at. There is no rebuildTable()
// call, so it relies on the filter change to refill the rows with the stored key.
TEST_F(ShortcutsPageTest, picture)
{
    // A changed key in the accent colour beside the greyed gestures.
    app::openSettings()->setValue(QStringLiteral("shortcuts/roll.selectAll"), QStringLiteral("Ctrl+Shift+A"));
    page->contextFilter()->setCurrentIndex(page->contextFilter()->findText(QStringLiteral("Piano Roll")));
    QCoreApplication::processEvents();
    saveShot(dialog.get(), QStringLiteral("settings-shortcuts.png"));
}

} // namespace
