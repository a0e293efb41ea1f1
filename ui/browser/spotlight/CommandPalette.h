#pragma once
// The command palette: a small frameless dialog listing the registered actions
// with their section and key binding, filtered as the user types; the chosen
// action id is kept for the opener to run once the dialog is gone. [[ gui_thread ]]

#include "app/core/Shortcuts.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QTreeWidget;

class CommandPalette : public QDialog
{
public:
    using ScopeTest = std::function<bool(Shortcuts::Scope)>;
    CommandPalette(QWidget* parent, ScopeTest scopeTest);

    /** Refills the list from the registry and the search text. */
    void rebuild();
    /** Keeps the current item's action id and accepts; nothing for an item without one. */
    void runCurrent();
    void moveSelection(int delta);

    QString chosenActionId() const { return m_chosen; }
    QLineEdit* searchField() const { return m_search; }
    QTreeWidget* list() const { return m_list; }

    /** The section text of a scope. */
    static QString sectionOf(int scope);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_search = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_hint = nullptr;
    ScopeTest m_scopeTest;
    QString m_chosen;
};
