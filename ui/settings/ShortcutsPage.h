#pragma once

// The Keyboard Shortcuts page: every command of the shortcut catalogue with
// its context and key, searched and filtered; a double-click records a new key
// with a clash check; factory keys, keymaps and preset files. Bindings live in
// the settings store only. GUI thread only.

#include "app/core/Shortcuts.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;

/** "Global Application", "Arranger / Timeline", ...; any other code reads "Global Application". */
QString shortcutContextName(int code);

/** Stores a rebindable command's key; a key equal to its default removes the
    setting. Unknown ids and gestures are left alone. */
void setShortcutBinding(const QString& actionId, const QString& keyText);

/** Removes the stored key of every rebindable command. */
void resetAllShortcuts();

class ShortcutsPage : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutsPage(QWidget* parent = nullptr);
    ~ShortcutsPage() override;

    /** Stops a capture and fills the table again. */
    void rebuildTable();
    void startKeyCapture(int row);
    void assignCapturedKey(const QString& actionId, const QKeySequence& sequence);
    void applyKeymap(int index);
    void importPreset();

    QLineEdit* searchField() const { return m_search; }
    QComboBox* contextFilter() const { return m_filter; }
    QComboBox* keymapCombo() const { return m_keymaps; }
    QTableWidget* table() const { return m_table; }
    int captureRow() const { return m_captureRow; }
    const std::vector<Shortcuts::ActionDefinition>& shownRows() const { return m_shown; }

    std::function<void()> onChanged;

private:
    void stopKeyCapture();
    void restoreDefaults();
    void changed();

    QLineEdit* m_search = nullptr;
    QComboBox* m_filter = nullptr;
    QTableWidget* m_table = nullptr;
    QComboBox* m_keymaps = nullptr;
    std::vector<Shortcuts::ActionDefinition> m_shown;
    int m_captureRow = -1;
};
