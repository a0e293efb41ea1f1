/*
 * Hides the cheat sheet rows that do not match the typed text. Binding copies the catalogue once
 * into a functor, which runs on each text change and tests table row i against entry i of that
 * copy.
 */
#include "ui/mainwindow/actions/CheatSheetFilter.h"

#include <QLineEdit>

CheatSheetFilter::CheatSheetFilter(QTableWidget* table,
                                   std::shared_ptr<const std::vector<Shortcuts::ActionDefinition>> rows)
    : m_table(table), m_rows(std::move(rows)), m_rowCount(m_rows ? int(m_rows->size()) : 0)
{
}

void CheatSheetFilter::operator()(const QString& text) const
{
    QTableWidget* table = m_table.data();
    if (!table)
        return;
    const QString needle = text.trimmed();
    // Stops at the shorter of the two, so neither the copy nor the table is indexed past its end.
    for (int i = 0; i < m_rowCount && i < table->rowCount(); ++i) {
        bool show = needle.isEmpty();
        if (!show) {
            const Shortcuts::ActionDefinition& row = (*m_rows)[size_t(i)];
            show = row.label.contains(needle, Qt::CaseInsensitive)
                || Shortcuts::scopeName(row.scope).contains(needle, Qt::CaseInsensitive);
            // Asked last, and of the table cell; with no cell there the row stays hidden.
            if (!show)
                if (const QTableWidgetItem* key = table->item(i, 1))
                    show = key->text().contains(needle, Qt::CaseInsensitive);
        }
        table->setRowHidden(i, !show);
    }
}

void bindCheatSheetFilter(QLineEdit* field, QTableWidget* table)
{
    if (!field || !table)
        return;
    auto rows = std::make_shared<const std::vector<Shortcuts::ActionDefinition>>(catalogShortcuts());
    QObject::connect(field, &QLineEdit::textChanged, table, CheatSheetFilter(table, std::move(rows)));
}
