#pragma once

// The key and gesture bindings: the fixed built-in table and the catalogue
// that adds the rows of extensions. Rows are joined to registered actions by
// their id; documentation rows (gestures, keys one editor handles itself) are
// listed but never dispatched. GUI thread only, no locks.

#include "app/core/ActionRegistry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QSettings;

namespace Shortcuts {

using Scope = Actions::Scope;

/** One row of the table and of the catalogue. */
struct ActionDefinition {
    QString id;          // "edit.undo"; a gesture row: "roll.gest.dup"
    QString label;       // the cheat sheet's text
    Scope scope = Actions::Global;
    QString defaultKey;  // portable key text when rebindable, else the gesture as read ("Alt+Drag")
    bool rebindable = false;
    QString provider;    // empty for built-in rows, else the extension's id
};

/** The built-in table: 67 rows, made once. */
const std::vector<ActionDefinition>& builtInActions();

/** The display name of a scope; any value outside 0..5 reads "Global Application". */
QString scopeName(int32_t scope);

/** "shortcuts/" followed by the id. */
QString settingsKey(const QString& id);

/** The catalogue row of an id, or null. Valid until the catalogue is rebuilt. */
const ActionDefinition* findDefinition(const QString& id);

/** The binding in force: empty without a row; a rebindable row's user setting
    with its default as fallback; a documentation row's default text. */
QString bindingFor(const QString& id);

/** True when the binding in force is exactly one key combination equal to the
    pressed key and modifiers (keypad modifier already removed by the caller).
    Empty, unparsable and multi-combination bindings never match. */
bool keyMatches(int key, int modifiers, const QString& id);

/** keyMatches for many rows of one press, reading the settings once. */
class KeyMatcher
{
public:
    KeyMatcher();
    ~KeyMatcher();
    KeyMatcher(const KeyMatcher&) = delete;
    KeyMatcher& operator=(const KeyMatcher&) = delete;

    /** The binding in force of the row. */
    QString bindingOf(const ActionDefinition& row) const;
    bool matches(int key, int modifiers, const ActionDefinition& row) const;

private:
    mutable std::unique_ptr<QSettings> m_settings; // opened on the first rebindable row
};

// The extension rows, fed by the extension host.

/** Adds or replaces (in place, by id) an extension row; refused (false) for an
    empty id or provider or a built-in id. */
bool addExtensionShortcut(const ActionDefinition& row);

/** Removes every row of the provider; true when any went. */
bool removeExtensionShortcuts(const QString& provider);

/** The extension rows in their order. */
const std::vector<ActionDefinition>& extensionShortcuts();

} // namespace Shortcuts

/** The built-in rows followed by the extension rows; rebuilt first when an
    extension row came or went. */
std::vector<Shortcuts::ActionDefinition>& catalogShortcuts();

namespace shortcuts = Shortcuts;
