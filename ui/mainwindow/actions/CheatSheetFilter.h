#pragma once

// The shortcuts cheat sheet's filter: bound to the filter field's text, it
// shows the rows whose label, scope name or key text holds the text.

#include "app/core/Shortcuts.h"

#include <QPointer>
#include <QString>
#include <QTableWidget>

#include <memory>
#include <vector>

class CheatSheetFilter
{
public:
    /** The table's rows are the catalogue's in order; column 1 shows each key in force. */
    CheatSheetFilter(QTableWidget* table, std::shared_ptr<const std::vector<Shortcuts::ActionDefinition>> rows);

    /** Shows the matching rows, every row for a blank text; case is ignored. */
    void operator()(const QString& text) const;

private:
    QPointer<QTableWidget> m_table;
    std::shared_ptr<const std::vector<Shortcuts::ActionDefinition>> m_rows; // as the sheet was built
    int m_rowCount = 0;
};

/** Connects the field's text changes to a filter over a copy of the catalogue as it is now. */
void bindCheatSheetFilter(class QLineEdit* field, QTableWidget* table);
