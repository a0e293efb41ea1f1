/*
 * Builds a tool window with a filter field above a three-column table, one row for each entry of
 * the shortcut catalog, and a note below. Building and showing are separate steps: the first
 * returns a complete but hidden window, the second puts it in front. Nothing here keeps a pointer
 * to the window, so every request to show it makes another one.
 */
#include "ui/mainwindow/actions/ShortcutsCheatSheet.h"

#include "app/core/Shortcuts.h"
#include "ui/mainwindow/actions/CheatSheetFilter.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/theme/ThemeTemplate.h"

#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QSizeGrip>
#include <QTableWidget>
#include <QVBoxLayout>

DawToolWindow* buildShortcutsCheatSheet(QWidget* parent)
{
    auto* window = new DawToolWindow(QStringLiteral("Shortcuts Cheat Sheet"), parent);
    // The window deletes itself on closing, so a caller that keeps the returned pointer must guard
    // it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(560, 640);

    auto* body = new QWidget(window);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    window->content->layout()->addWidget(body);

    auto* filter = new QLineEdit(body);
    filter->setPlaceholderText(QStringLiteral("Filter..."));
    filter->setClearButtonEnabled(true);
    applyThemeTemplate(filter, QStringLiteral("QLineEdit { background: ${surfaceRaised}; color: ${textStandard};  "
                                              "border: 1px solid ${border}; border-radius: 4px; padding: 6px 8px; "
                                              "font-size: 11px; }"));
    layout->addWidget(filter);

    const std::vector<Shortcuts::ActionDefinition>& rows = catalogShortcuts();
    // The row count is fixed here from the catalog, and the loop below fills row i from entry i.
    auto* table = new QTableWidget(int(rows.size()), 3, body);
    table->setHorizontalHeaderLabels({ QStringLiteral("Action"), QStringLiteral("Shortcut"), QStringLiteral("Where") });
    table->verticalHeader()->setVisible(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    // With focus kept off the table, keyboard input stays with the filter field.
    table->setFocusPolicy(Qt::NoFocus);
    // The action column takes whatever width the other two, sized to their text, leave over.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    applyThemeTemplate(table, QStringLiteral(
        "QTableWidget { background: ${panelBg}; color: ${textStandard}; border: 1px solid ${border};  "
        "border-radius: 4px; font-size: 11px; gridline-color: transparent; }QHeaderView::section { background: "
        "${panelBgAlt}; color: ${textSecondary}; border: none;  border-bottom: 1px solid ${border}; padding: 6px "
        "8px; font-size: 10px; font-weight: bold; }QTableWidget::item { padding: 5px 8px; }"));
    for (int i = 0; i < int(rows.size()); ++i) {
        const Shortcuts::ActionDefinition& row = rows[std::size_t(i)];
        // Bindings are stored in Qt's portable form and turned into the platform's own notation
        // for display; on macOS, for example, Ctrl+S appears with the Command symbol. An action
        // without a key gives empty text and is shown as two dashes.
        const QString key = QKeySequence(Shortcuts::bindingFor(row.id), QKeySequence::PortableText)
                                .toString(QKeySequence::NativeText);
        table->setItem(i, 0, new QTableWidgetItem(row.label));
        table->setItem(i, 1, new QTableWidgetItem(key.isEmpty() ? QStringLiteral("--") : key));
        table->setItem(i, 2, new QTableWidgetItem(Shortcuts::scopeName(row.scope)));
    }
    // Row heights depend on the text, so this has to follow the filling of the table.
    table->resizeRowsToContents();
    // The stretch factor gives the table all extra height when the window grows.
    layout->addWidget(table, 1);
    bindCheatSheetFilter(filter, table);

    auto* note = new QLabel(QStringLiteral("These are the keys in force right now -- rebind them in Settings > "
                                           "Shortcuts and this list follows."),
                            body);
    note->setWordWrap(true);
    applyThemeTemplate(note, QStringLiteral("color: ${textMuted}; font-size: 10px;"));
    layout->addWidget(note);

    // The grip belongs to the window and sits in no layout, so it needs a fixed size and
    // placeSizeGrip() to position it.
    window->sizeGrip = new QSizeGrip(window);
    window->sizeGrip->setFixedSize(14, 14);
    window->resizable = true;
    window->placeSizeGrip();
    return window;
}

void showShortcutsCheatSheet(QWidget* parent)
{
    DawToolWindow* window = buildShortcutsCheatSheet(parent);
    window->show();
    window->raise();
    window->activateWindow();
}
