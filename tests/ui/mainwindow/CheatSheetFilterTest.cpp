// The cheat sheet's filter over a table built from the catalogue, and the
// automation picker that opens only with targets.
#include "ui/mainwindow/actions/CheatSheetFilter.h"
#include "ui/mainwindow/actions/WindowUtilities.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>

namespace {

// The sheet as it lists the catalogue: label, key in force, scope name.
void fill(QTableWidget& table)
{
    const auto& rows = catalogShortcuts();
    table.setColumnCount(3);
    // The row count comes first because setItem ignores a row the table does not have. Row i holds
    // catalogue entry i, which shownIds relies on.
    table.setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        table.setItem(i, 0, new QTableWidgetItem(rows[size_t(i)].label));
        table.setItem(i, 1, new QTableWidgetItem(Shortcuts::bindingFor(rows[size_t(i)].id)));
        table.setItem(i, 2, new QTableWidgetItem(Shortcuts::scopeName(rows[size_t(i)].scope)));
    }
}

// The table holds no ids, so each visible row is traced back to its catalogue entry by row number.
// This works only while the rows keep the order fill gave them; a sorted table would yield wrong
// ids.
QStringList shownIds(const QTableWidget& table)
{
    QStringList ids;
    const auto& rows = catalogShortcuts();
    for (int i = 0; i < table.rowCount(); ++i)
        if (!table.isRowHidden(i))
            ids << rows[size_t(i)].id;
    return ids;
}

} // namespace

TEST(CheatSheetFilter, ByLabelScopeNameOrKeyText)
{
    QTableWidget table;
    fill(table);
    QLineEdit field;
    bindCheatSheetFilter(&field, &table);

    // The filter must act within setText, because the rows are read on the next line with no event
    // loop run in between.
    field.setText(QStringLiteral("audio"));
    const QStringList audio = shownIds(table);
    int audioScope = 0;
    for (const auto& row : Shortcuts::builtInActions())
        if (row.scope == Actions::AudioEditor) {
            ++audioScope;
            EXPECT_TRUE(audio.contains(row.id)) << row.id.toStdString(); // by the scope name alone
        }
    // A fixed count, so that the loop above cannot pass by finding no audio rows. It changes when
    // a built-in action joins or leaves that scope.
    EXPECT_EQ(audioScope, 10);
    EXPECT_TRUE(audio.contains(QStringLiteral("file.importAudio"))); // by its label

    field.setText(QStringLiteral("SHIFT+"));
    const QStringList shifted = shownIds(table);
    EXPECT_TRUE(shifted.contains(QStringLiteral("edit.redoAlt")));
    EXPECT_TRUE(shifted.contains(QStringLiteral("audio.key.edge")));
    EXPECT_FALSE(shifted.contains(QStringLiteral("edit.undo")));

    // Blanks alone filter nothing, so no row is hidden.
    field.setText(QStringLiteral("   "));
    EXPECT_EQ(shownIds(table).size(), table.rowCount());
    field.setText(QStringLiteral("no such words"));
    EXPECT_TRUE(shownIds(table).isEmpty());
}

TEST(WindowUtilities, AutomationPickerOpensOnlyWithTargets)
{
    QWidget parent;
    EXPECT_EQ(showAutomationPicker(&parent, QPoint(10, 10), {}, QStringLiteral("Track 1"), {}, {}), nullptr);
    AutomationChoice choice;
    choice.label = QStringLiteral("Volume");
    int picked = 0;
    // QPointer turns null if the popup is deleted, so the assertion below also catches a popup
    // that did not outlive the call.
    QPointer<AutomationPicker::Popup> popup = showAutomationPicker(
        &parent, QPoint(10, 10), { choice }, QStringLiteral("Track 1"),
        [&](const Automation::Target&) { ++picked; }, {});
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->title(), QStringLiteral("Track 1"));
    EXPECT_TRUE(popup->isVisible());
    popup->choose(0);
    EXPECT_EQ(picked, 1);
}
