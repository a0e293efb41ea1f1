// The host's panel calls: drawing one layer of a panel into the registry's
// scratch list under the draw budget, and handing input events to a panel's
// input handler.

#include "extensions/scripting/SkinScriptHost.h"

#include "extensions/panels/PanelRegistry.h"

#include <lua.hpp>

#include <QSet>

#include <cstring>

namespace Scripts {

namespace {

// Both keys must match the names under which the tables are stored in the registry.
const char* const kHandlersKey = "morvellan.panels";
const char* const kDrawKey = "morvellan.panels.g";

// Carries the arguments through Lua as a light userdata. It lives on drawPanel's stack and id
// points into a buffer there, so neither may be kept after the call.
struct DrawCall
{
    const char* id = nullptr;
    bool isStatic = false;
    int width = 0, height = 0;
    double ratio = 1.0, seconds = 0.0;
};

// Pushes the panel's handler `field` and returns true; false (nothing pushed) without one.
bool pushHandler(lua_State* L, const char* id, const char* field)
{
    if (lua_getfield(L, LUA_REGISTRYINDEX, kHandlersKey) != LUA_TTABLE) {
        // A failed lookup still pushes a value, so the pops are 1, 2 and 3, one more for each
        // level reached.
        lua_pop(L, 1);
        return false;
    }
    if (lua_getfield(L, -1, id) != LUA_TTABLE) {
        lua_pop(L, 2);
        return false;
    }
    if (lua_getfield(L, -1, field) != LUA_TFUNCTION) {
        lua_pop(L, 3);
        return false;
    }
    // The stack holds the outer table, the panel's table and the function. The function takes the
    // outer table's slot and the pop drops the panel's table, leaving one value.
    lua_replace(L, -3);
    lua_pop(L, 1);
    return true;
}

int callDrawHandler(lua_State* L)
{
    auto* call = static_cast<DrawCall*>(lua_touserdata(L, 1));
    // The pointer was read first, because this clears the stack that held it.
    lua_settop(L, 0);
    if (!pushHandler(L, call->id, call->isStatic ? "drawStatic" : "draw"))
        return 0;
    // The handler's first argument is the stored drawing table; the second is a new table with the
    // size, pixel ratio and time.
    lua_getfield(L, LUA_REGISTRYINDEX, kDrawKey);
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, call->width);
    lua_setfield(L, -2, "w");
    lua_pushinteger(L, call->height);
    lua_setfield(L, -2, "h");
    lua_pushnumber(L, call->ratio);
    lua_setfield(L, -2, "dpr");
    lua_pushnumber(L, call->seconds);
    lua_setfield(L, -2, "time");
    lua_call(L, 2, 0);
    return 0;
}

struct InputCall
{
    const char* id = nullptr;
    const Panels::InputEvent* event = nullptr;
    // The handler's answer travels back in this field, since callInputHandler returns no Lua
    // values.
    bool consumed = false;
};

int callInputHandler(lua_State* L)
{
    auto* call = static_cast<InputCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (!pushHandler(L, call->id, "input"))
        return 0;
    static const char* const types[] = { "press", "release", "move", "wheel", "enter", "leave", "key" };
    const Panels::InputEvent& e = *call->event;
    lua_createtable(L, 0, 9);
    // The names are indexed by the event's type number, so their order must follow that numbering.
    // From 7 on, the event is reported as "move".
    lua_pushstring(L, e.type < 7 ? types[e.type] : "move");
    lua_setfield(L, -2, "type");
    lua_pushnumber(L, e.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, e.y);
    lua_setfield(L, -2, "y");
    lua_pushinteger(L, e.button);
    lua_setfield(L, -2, "button");
    lua_pushinteger(L, e.mods);
    lua_setfield(L, -2, "mods");
    lua_pushnumber(L, e.delta);
    lua_setfield(L, -2, "delta");
    lua_pushinteger(L, e.key);
    lua_setfield(L, -2, "key");
    // The length is bounded by the field's size, so text that fills it without a terminator is not
    // read past the end.
    lua_pushlstring(L, e.text, strnlen(e.text, sizeof e.text));
    lua_setfield(L, -2, "text");
    lua_call(L, 1, 1);
    // Any result except false and nil counts as consumed; a handler that returns nothing gives
    // nil.
    call->consumed = lua_toboolean(L, -1);
    return 0;
}

/** The overflow warnings given in this process (panel id, "#static" for the static layer). */
QSet<QString>& reportedOverflows()
{
    // Lasts as long as the process, so a panel that is destroyed and created again does not repeat
    // its warning.
    static QSet<QString> keys;
    return keys;
}

} // namespace

void Host::drawPanel(const QString& panelId, int width, int height, double ratio, double seconds, bool staticLayer)
{
    Panels::Registry& registry = Panels::Registry::instance();
    // The registry has a single recording at a time, so a draw requested during another is
    // dropped.
    if (!skinparts::scriptingEnabled() || registry.recording)
        return;
    Panels::Panel* panel = registry.find(panelId);
    if (!panel || panel->failed || panel->orphaned)
        return;
    // Copied now because the script may remove the panel, and the messages below still need both
    // ids.
    const QString extensionId = panel->extensionId;
    const QString localId = panel->localId;
    Extension* r = record(extensionId);
    if (!r || !r->L)
        return;
    const QByteArray key = panelId.toUtf8();
    DrawCall call { key.constData(), staticLayer, width, height, ratio, seconds };
    // Every path from here reaches endRecording, as there is no return in between. An early return
    // would leave recording set and block later draws and input.
    registry.beginRecording(panel, staticLayer);
    lua_pushcfunction(r->L, callDrawHandler);
    lua_pushlightuserdata(r->L, &call);
    ++r->drawDepth;
    QString error;
    const bool ok = callInto(*r, kDrawBudget, 1, error);
    --r->drawDepth;
    registry.endRecording(ok);
    panel = registry.find(panelId); // gone when its extension went during the draw
    // Tested before ok, so that running out of budget gets its own message. failed then keeps the
    // panel from drawing until a draw handler is set again.
    if (r->budgetExceeded) {
        appendConsole(extensionId, 2,
                      QStringLiteral("'%1' exhausted its instruction budget while drawing and was stopped").arg(extensionId));
        if (panel)
            panel->failed = true;
        return;
    }
    if (!ok) {
        if (panel)
            panel->failed = true;
        appendConsole(extensionId, 2,
                      QStringLiteral("panel '%1' stopped drawing%2: %3")
                          .arg(localId, staticLayer ? QStringLiteral(" (in its onDrawStatic handler)") : QString(), error));
        return;
    }
    if (!panel)
        return;
    const Panels::DrawList& list = staticLayer ? panel->staticList : panel->frameList;
    if (list.overflowed) {
        // The frame and the static layer use different keys, so each can give one warning.
        const QString reportKey = staticLayer ? panelId + QStringLiteral("#static") : panelId;
        if (!reportedOverflows().contains(reportKey)) {
            reportedOverflows().insert(reportKey);
            appendConsole(extensionId, 1,
                          QStringLiteral("panel '%1' emitted more than %2 drawing commands in one %3; the rest were dropped")
                              .arg(localId)
                              .arg(Panels::DrawList::kMaxCommands)
                              .arg(staticLayer ? QStringLiteral("static layer") : QStringLiteral("frame")));
        }
    }
}

bool Host::panelInput(const QString& panelId, const Panels::InputEvent& event)
{
    Panels::Registry& registry = Panels::Registry::instance();
    if (!skinparts::scriptingEnabled() || registry.recording)
        return false;
    Panels::Panel* panel = registry.find(panelId);
    // failed is not tested, so a panel whose drawing has stopped still receives input.
    if (!panel || panel->orphaned)
        return false;
    const QString extensionId = panel->extensionId;
    const QString localId = panel->localId;
    Extension* r = record(extensionId);
    if (!r || !r->L)
        return false;
    const QByteArray key = panelId.toUtf8();
    InputCall call { key.constData(), &event, false };
    lua_pushcfunction(r->L, callInputHandler);
    lua_pushlightuserdata(r->L, &call);
    QString error;
    const bool ok = callInto(*r, kInputBudget, 1, error);
    if (!ok) {
        appendConsole(extensionId, 2, QStringLiteral("panel '%1' input handler failed: %2").arg(localId, error));
        // Runs last on both ways out, when the record and the panel are no longer used; the answer
        // returned is a local value.
        runPendingUnloads();
        return false;
    }
    if (call.consumed)
        if (Panels::Panel* p = registry.find(panelId))
            p->dirty = true;
    runPendingUnloads();
    return call.consumed;
}

} // namespace Scripts
