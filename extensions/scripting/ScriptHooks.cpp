// Hook dispatch into the extensions' handler lists, MIDI offered to their
// mappings, and the extensions' context-menu entries.

#include "extensions/scripting/SkinScriptHost.h"

#include "app/core/ActionRegistry.h"

#include <lua.hpp>

namespace Scripts {

namespace {

// Carries C++ pointers into callHandlers as light userdata. Both are borrowed from
// runHandlerList's frame and are valid only during that call.
struct HandlerCall
{
    const char* name = nullptr;
    const QVariantMap* payload = nullptr;
};

// Calls every function of the hook's list with a fresh payload table; the
// first error ends the list (the caller's message handler sees it).
int callHandlers(lua_State* L)
{
    const auto* call = static_cast<const HandlerCall*>(lua_touserdata(L, 1));
    // The struct lives outside Lua, so clearing the stack does not affect it. From here the hooks
    // table sits at index 1 and the handler list at index 2.
    lua_settop(L, 0);
    if (lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.hooks") != LUA_TTABLE)
        return 0;
    if (lua_getfield(L, 1, call->name) != LUA_TTABLE)
        return 0;
    // The length is read once, so a handler appended to this list while it runs waits for the next
    // firing.
    const lua_Integer n = lua_Integer(lua_rawlen(L, 2));
    for (lua_Integer i = 1; i <= n; ++i) {
        if (lua_rawgeti(L, 2, i) != LUA_TFUNCTION) {
            lua_pop(L, 1);
            continue;
        }
        // A new table for each handler keeps one handler's changes to the payload from reaching
        // the next.
        pushVariantMap(L, *call->payload, 0);
        lua_call(L, 1, 0);
    }
    return 0;
}

// Runs under lua_pcall, because setting a field can raise a Lua error. The name pointer belongs to
// runHook, which keeps its byte array alive over the call.
int dropHandlers(lua_State* L)
{
    const char* name = static_cast<const char*>(lua_touserdata(L, 1));
    if (lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.hooks") == LUA_TTABLE) {
        // Assigning nil removes the whole list, so a later registration does not bring the failed
        // handler back.
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    return 0;
}

} // namespace

// This mask selects the hooks that runHook records in hookCalls. It is separate from
// extensionMask_, which comes from the extensions' own registrations.
void Host::setHookMask(uint32_t mask)
{
    hookMask_ = mask;
    refreshGlobalSwitches();
}

// A true result means the handlers ended without error, even if there were none. callInto finishes
// before this returns, so passing pointers to locals is enough.
bool Host::runHandlerList(Extension& r, int kind, const QVariantMap& payload, QString& error)
{
    if (!r.L) {
        error = QStringLiteral("no script state");
        return false;
    }
    const QByteArray name = hookName(kind).toUtf8();
    HandlerCall call { name.constData(), &payload };
    lua_pushcfunction(r.L, callHandlers);
    lua_pushlightuserdata(r.L, &call);
    return callInto(r, kHookBudget, 1, error);
}

void Host::runHook(int kind, const QVariantMap& payload)
{
    // The kind serves both as a shift count and as an index into hookFireCounts.
    if (kind < 0 || kind > 17)
        return;
    const uint32_t bit = 1u << unsigned(kind);
    // Recording comes before the scripting check, so it works even with scripting off or no
    // extension listening.
    if (hookMask_ & bit)
        hookCalls.append({ kind, hookName(kind), payload });
    if (!skinparts::scriptingEnabled() || !(extensionMask_ & bit))
        return;
    const QString name = hookName(kind);
    if (hookDepth >= kMaxHookDepth) {
        if (!nestedReported) {
            nestedReported = true;
            appendConsole(QString(), 1,
                          QStringLiteral("extension hooks nested more than %1 deep; the chain was stopped at '%2'. "
                                         "One extension's hook is invoking an action that fires another's.")
                              .arg(kMaxHookDepth)
                              .arg(name));
        }
        return;
    }
    // While this is above zero, runPendingUnloads returns at once, so an action invoked from a
    // handler cannot free the deferred extensions in the middle of the loop.
    ++hookDepth;
    // Iterates over a copy of the ids and looks each one up again, because a handler may load or
    // unload extensions.
    const QStringList ids = loadedIds();
    for (const QString& id : ids) {
        Extension* r = record(id);
        if (!r || r->pendingUnload || !(r->hookRegistered & bit) || (r->hookDisabled & bit))
            continue;
        // Reached when a handler's action fires this hook again. Only the extension already
        // running it is skipped; the others still get the nested firing.
        if (r->hookFiring & bit) {
            if (!(r->hookReentryReported & bit)) {
                r->hookReentryReported |= bit;
                appendConsole(id, 1,
                              QStringLiteral("hook '%1' tried to fire itself again while it was still running and was "
                                             "blocked. An action invoked from a hook must not fire that same hook. "
                                             "(Reported once.)")
                                  .arg(name));
            }
            continue;
        }
        r->hookFiring |= bit;
        QString error;
        const bool ok = runHandlerList(*r, kind, payload, error);
        r->hookFiring &= ~bit;
        ++hookFireCounts[std::size_t(kind)];
        // Tested before the ordinary failure, since disabling one hook is pointless when the
        // extension goes. `r` may be freed by the unload and must not be used after it.
        if (r->budgetExceeded) {
            appendConsole(id, 2,
                          QStringLiteral("extension '%1' was unloaded: its '%2' hook exceeded the hook instruction "
                                         "budget (it is probably stuck in a loop)")
                              .arg(id, name));
            unloadExtension(id);
            refreshGlobalSwitches();
            continue;
        }
        if (!ok) {
            const QByteArray key = name.toUtf8();
            lua_pushcfunction(r->L, dropHandlers);
            lua_pushlightuserdata(r->L, const_cast<char*>(key.constData()));
            if (lua_pcall(r->L, 1, 0, 0) != LUA_OK)
                lua_pop(r->L, 1);
            // The bit moves from registered to disabled, and the refresh below takes it out of
            // extensionMask_ unless another extension still listens.
            r->hookRegistered &= ~bit;
            r->hookDisabled |= bit;
            appendConsole(id, 2,
                          QStringLiteral("hook '%1' failed and has been disabled for this extension. Register it "
                                         "again to re-enable it. %2")
                              .arg(name, error));
            refreshGlobalSwitches();
        }
    }
    --hookDepth;
    // Has to follow the decrement, or the outermost call would still see hookDepth at 1 and leave
    // the deferred unloads waiting.
    runPendingUnloads();
}

void Host::routeMidi(int status, int channel, int data1, int data2)
{
    if (!skinparts::scriptingEnabled())
        return;
    if (midiRouting_) {
        // Matches are gathered first and triggered afterwards, because an action can change
        // extensions_ or a mapping list during the iteration.
        QList<std::pair<QString, QVariantMap>> pending;
        for (const auto& [id, r] : extensions_) {
            if (r->pendingUnload)
                continue;
            for (const MidiMapping& m : r->midiMappings) {
                // A negative field matches any value. Status 0x90, channel -1 and data1 60 match
                // note 60 on every channel.
                if ((m.status >= 0 && m.status != status) || (m.channel >= 0 && m.channel != channel)
                    || (m.data1 >= 0 && m.data1 != data1))
                    continue;
                QVariantMap params = m.parameters;
                // These inserts replace parameters of the same name that came with the mapping.
                // "value" repeats data2.
                params.insert(QStringLiteral("status"), status);
                params.insert(QStringLiteral("channel"), channel);
                params.insert(QStringLiteral("data1"), data1);
                params.insert(QStringLiteral("data2"), data2);
                params.insert(QStringLiteral("value"), data2);
                pending.append({ m.action, params });
            }
        }
        for (const auto& [action, params] : pending)
            Actions::trigger(action, params);
    }
    // By MIDI convention a note-on with velocity 0 is a note-off, so it does not count as a played
    // note.
    if (status == 0x90 && data2 > 0 && (hookMask() & (1u << NotePlayed)))
        runHook(NotePlayed, { { QStringLiteral("note"), data1 },
                              { QStringLiteral("velocity"), data2 },
                              { QStringLiteral("channel"), channel },
                              { QStringLiteral("source"), QStringLiteral("midi") } });
}

QList<MenuEntry> Host::menuEntriesFor(const QString& menu, const QString& clipKind) const
{
    QList<MenuEntry> out;
    for (const MenuItem& item : menuItems) {
        // The kind filter applies only if both sides name one: an empty clipKind shows all of the
        // menu's items, and an item with an empty `only` appears for each kind.
        if (item.menu != menu || (!clipKind.isEmpty() && !item.only.isEmpty() && item.only != clipKind))
            continue;
        // Items whose action is not registered at the moment are left out but stay in menuItems.
        const Actions::Action* action = Actions::find(item.actionId);
        if (!action)
            continue;
        out.append({ item.actionId, item.title.isEmpty() ? action->label : item.title, item.owner });
    }
    return out;
}

// The action id is not checked here, so an entry may be added before its action exists.
void Host::addMenuEntry(const QString& menu, const QString& clipKind, const MenuEntry& entry)
{
    menuItems.append({ nextMenuId++, entry.owner, menu, entry.actionId, entry.title, clipKind });
}

} // namespace Scripts
