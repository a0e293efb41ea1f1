/*
 * Keeps a table of commands by id and runs them. trigger looks an action up, opens an undo macro
 * if the action asks for one and a stack is set, calls the handler and hands back what the handler
 * passed to setResult. Table, id index, result stack and undo stack live in one shared Registry
 * that has no lock, so calls must not overlap across threads. An action with a provider name can
 * be removed again, while one without counts as built in and stays.
 */
#include "app/core/ActionRegistry.h"

#include "services/crash/Blackbox.h"

#include <QHash>
#include <QUndoCommand>
#include <QUndoStack>
#include <QtGlobal>

namespace Actions {
namespace {

struct Registry {
    std::vector<Action> table;
    QHash<QString, int> index;
    QList<QVariant> results;  // one entry per running trigger
    QPointer<QUndoStack> undoStack;
};

// One breadcrumb per trigger, so a crash report shows the last commands.
void noteActionBreadcrumb(const QString& id)
{
    blackbox::note("action %s", id.toUtf8().constData());
}

Registry& reg()
{
    static Registry r;
    return r;
}

// Begins a macro and remembers it, so that an empty one can be dropped
// again: a command that changed nothing leaves no undo entry.
const QUndoCommand* beginMacro(QUndoStack* stack, const QString& text)
{
    // Qt puts the new macro at the current index, which only advances when the outermost macro
    // closes. In a nested macro command(i) is therefore the outermost one.
    const int i = stack->index();
    stack->beginMacro(text);
    return stack->command(i);
}

void endMacro(QUndoStack* stack, const QUndoCommand* begun)
{
    if (!stack)
        return;
    stack->endMacro();
    const int idx = stack->index();
    // Dropped only if the macro just closed is the one begun and has no children. Undoing an
    // obsolete command makes Qt delete it instead of keeping it for redo. A nested macro fails the
    // index test and stays part of its parent.
    if (begun && idx > 0 && stack->command(idx - 1) == begun && begun->childCount() == 0) {
        const_cast<QUndoCommand*>(begun)->setObsolete(true);
        stack->undo();
    }
}

} // namespace

QString scopeName(int32_t scope)
{
    switch (scope) {
    case Arranger: return QStringLiteral("Arranger / Timeline");
    case PianoRoll: return QStringLiteral("Piano Roll");
    case Mixer: return QStringLiteral("Mixer");
    case PluginHost: return QStringLiteral("VST / Plugin Host");
    case AudioEditor: return QStringLiteral("Audio Editor");
    default: return QStringLiteral("Global Application");
    }
}

void registerAction(Action action)
{
    auto& r = reg();
    if (action.id.isEmpty()) {
        qWarning("Actions::registerAction: refusing an action with an empty id");
        return;
    }
    if (!action.handler) {
        qWarning("Actions::registerAction: '%s' has no handler", qPrintable(action.id));
        return;
    }
    const auto it = r.index.constFind(action.id);
    if (it == r.index.constEnd()) {
        // Done before the move, while action.id is still intact; the current size is the position
        // push_back will fill.
        r.index.insert(action.id, int(r.table.size()));
        r.table.push_back(std::move(action));
        return;
    }
    Action& existing = r.table[size_t(*it)];
    // A provider may replace an action of a provider, its own or another's, but not a built-in
    // one. Replacing keeps the position, so the index needs no change.
    if (!action.provider.isEmpty() && existing.provider.isEmpty()) {
        qWarning("Actions::registerAction: provider '%s' may not override built-in action '%s'",
                 qPrintable(action.provider), qPrintable(action.id));
        return;
    }
    qWarning("Actions::registerAction: replacing existing action '%s'", qPrintable(action.id));
    existing = std::move(action);
}

const Action* find(const QString& id)
{
    auto& r = reg();
    const auto it = r.index.constFind(id);
    // The pointer goes into the vector, so use it only until actions are next added or removed.
    return it == r.index.constEnd() ? nullptr : &r.table[size_t(*it)];
}

const std::vector<Action>& registry()
{
    return reg().table;
}

bool trigger(const QString& id, const QVariantMap& args, QVariant* result)
{
    if (result)
        *result = QVariant();
    const Action* action = find(id);
    if (!action)
        return false;

    // Copies: the handler may register or remove actions while it runs.
    const Handler handler = action->handler;
    const Handler enabled = action->enabled;
    const bool undoable = action->undoable;
    const QString label = action->label;

    if (!handler)
        return false;
    // Noted before the enabled test, so refused commands leave a breadcrumb too.
    noteActionBreadcrumb(id);
    if (enabled && !enabled(args))
        return false;

    auto& r = reg();
    // If a handler triggers another action, the outer result sits at 0 and the inner at 1;
    // setResult writes to the last, and cutting back to depth makes the outer one last again.
    const qsizetype depth = r.results.size();
    r.results.append(QVariant());

    // Closes the macro and cuts the result stack also when the handler throws.
    struct Scope {
        qsizetype depth;
        QPointer<QUndoStack> stack;
        const QUndoCommand* begun = nullptr;
        ~Scope()
        {
            if (stack)
                endMacro(stack, begun);
            auto& results = reg().results;
            while (results.size() > depth)
                results.removeLast();
        }
    } scope { depth, undoable ? r.undoStack : QPointer<QUndoStack>() };

    if (scope.stack)
        scope.begun = beginMacro(scope.stack, label);
    const bool ok = handler(args);
    // Read before scope is destroyed, which cuts the entry off. A handler that returns false
    // leaves *result empty.
    if (ok && result)
        *result = depth < r.results.size() ? r.results.at(depth) : QVariant();
    return ok;
}

void setResult(const QVariant& value)
{
    auto& results = reg().results;
    if (!results.isEmpty())
        results.last() = value;
}

void setUndoStack(QUndoStack* stack)
{
    reg().undoStack = stack;
}

void rebuildIndex()
{
    // Removing position 2 of 5 moves 3 and 4 down by one, so the positions are counted anew.
    auto& r = reg();
    r.index.clear();
    for (size_t i = 0; i < r.table.size(); ++i)
        r.index.insert(r.table[i].id, int(i));
}

void unregisterAction(const QString& id)
{
    auto& table = reg().table;
    for (size_t i = table.size(); i-- > 0;) {
        if (table[i].id != id)
            continue;
        if (table[i].provider.isEmpty())
            return;  // built-in actions stay
        table.erase(table.begin() + ptrdiff_t(i));
        rebuildIndex();
        return;
    }
}

void unregisterProvider(const QString& provider)
{
    // An empty name marks built-in actions and would match all of them below.
    if (provider.isEmpty())
        return;
    auto& table = reg().table;
    bool removed = false;
    // Going backwards, an erase shifts only entries already checked.
    for (size_t i = table.size(); i-- > 0;) {
        if (table[i].provider == provider) {
            table.erase(table.begin() + ptrdiff_t(i));
            removed = true;
        }
    }
    if (removed)
        rebuildIndex();
}

// The stack is taken at construction, so the destructor closes the macro on the same one even
// after setUndoStack.
UndoMacro::UndoMacro(const QString& text)
    : m_stack(reg().undoStack)
{
    if (m_stack)
        m_command = beginMacro(m_stack, text);
}

UndoMacro::~UndoMacro()
{
    if (m_stack)
        endMacro(m_stack, static_cast<const QUndoCommand*>(m_command));
}

} // namespace Actions
