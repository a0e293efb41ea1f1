#pragma once

// The process-wide table of named commands ("transport.play", "edit.undo").
// The main window registers the built-in actions and hands over its undo
// stack; the script host adds and removes the actions of extensions.
// Everything here is [[ gui_thread ]] only and has no lock; handlers may
// re-enter (trigger, register or remove actions) while they run.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

class QUndoStack;

namespace Actions {

/** Where a command belongs. Any value not listed reads as Global. */
enum Scope : int32_t {
    Global = 0,
    Arranger = 1,
    PianoRoll = 2,
    Mixer = 3,
    PluginHost = 4,
    AudioEditor = 5,
};

/** The name the command palette and the script host show for a scope. */
QString scopeName(int32_t scope);

/** One named argument of an action. The registry stores it and never reads it. */
struct Param {
    QString name;           // key in the argument map
    int32_t kind = 0;       // 0 integer ids, 1 real numbers, 3 note list / pattern id
    QVariant defaultValue;  // invalid when there is none
    QStringList choices;    // empty when free
};

using Handler = std::function<bool(const QVariantMap&)>;

/** One entry of the table; moved in, never shared. */
struct Action {
    QString id;              // unique; an empty id is refused
    QString label;           // display name, also the undo macro's text
    int32_t scope = Global;
    QList<Param> params;
    bool undoable = false;   // wrap the handler in one undo macro
    Handler enabled;         // optional: run only when it answers true
    bool hidden = false;     // not listed by the command palette
    QString provider;        // empty for built-in actions, else the extension's package id
    Handler handler;         // the command; an action without one is refused
};

/** Adds the action, or replaces the one with its id in place. Refusals and
    replacements are logged on the Qt warning channel. */
void registerAction(Action action);

/** The action with this id, or null. Valid until the next registration or removal. */
const Action* find(const QString& id);

/** The whole table in registration order. */
const std::vector<Action>& registry();

/** Runs the action with these arguments. False when the id is unknown, the
    enabled test says no or the handler reports failure; result (when given)
    is then invalid. Exceptions from the handler pass through after the undo
    macro is closed. */
bool trigger(const QString& id, const QVariantMap& args = {}, QVariant* result = nullptr);

/** Sets the result of the innermost running trigger; nothing outside a trigger. */
void setResult(const QVariant& value);

/** The undo stack that undoable actions use; null clears it. */
void setUndoStack(QUndoStack* stack);

/** Refills the id index from the table. */
void rebuildIndex();

/** Removes the last action with this id unless it is built-in. */
void unregisterAction(const QString& id);

/** Removes every action of one extension (nothing for an empty provider). */
void unregisterProvider(const QString& provider);

/** Groups the undo commands of a stretch of code into one macro on the
    registered undo stack; an empty macro is dropped at the end of the scope. */
class UndoMacro {
public:
    explicit UndoMacro(const QString& text);
    ~UndoMacro();
    UndoMacro(const UndoMacro&) = delete;
    UndoMacro& operator=(const UndoMacro&) = delete;

private:
    QPointer<QUndoStack> m_stack;
    const void* m_command = nullptr;  // the macro begun here, when it was top level
};

} // namespace Actions
