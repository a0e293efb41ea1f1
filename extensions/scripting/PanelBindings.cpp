// The twelve functions of morvellan.panels: they create, change and query
// the calling extension's records in the panel registry and keep its draw and
// input handlers in the state's "morvellan.panels" table.

#include "extensions/scripting/PanelBindings.h"

#include "extensions/panels/PanelRegistry.h"
#include "extensions/scripting/ScriptHost.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Scripts {

namespace {

using Panels::Panel;
using Panels::Placement;
using Panels::Registry;

// The registry table maps a full panel id to a table with the fields "draw", "drawStatic" and
// "input". prepareState creates it under this same key, and the host's panel calls read it.
const char* const kHandlersKey = "morvellan.panels";
constexpr int kMaxPanels = 8;
// 256 * 1024 bytes. A file of exactly this size is accepted, since only a larger one is refused.
constexpr qint64 kIconLimit = 262144;

// The registry is recording while a draw handler runs. The error leaves the calling function at
// once, so callers place this ahead of their changes to the registry or the handler table.
void refuseInDraw(lua_State* L, const char* name)
{
    if (Registry::instance().recording)
        luaL_error(L, kDrawRefusal, name);
}

/** The full id of a script's id: kept when it already starts with the package id and ".". */
QString qualified(const Extension& r, const char* id)
{
    const QString text = QString::fromUtf8(id);
    // The dot belongs to the prefix. For the package "demo", "meter" becomes "demo.meter" and
    // "demo.meter" is kept, while "demometer" becomes "demo.demometer".
    const QString prefix = r.packageId + QLatin1Char('.');
    return text.startsWith(prefix) ? text : prefix + text;
}

/** The caller's record of the id, or null (a foreign record counts as none). */
Panel* ownPanel(const Extension& r, const QString& fullId)
{
    Panel* p = Registry::instance().find(fullId);
    // The result is a pointer to the registry's own record, so don't keep it across a destroy or a
    // call into a script.
    return p && p->extensionId == r.packageId && !p->orphaned ? p : nullptr;
}

/** Pushes the handler table of the id (made on first use). */
void pushHandlers(lua_State* L, const char* fullId)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kHandlersKey);
    // Whatever was found that is not a table is popped and replaced. The new table is pushed twice
    // because lua_setfield consumes one copy. The final lua_remove takes out the outer table, so
    // exactly one value is left for the caller.
    if (lua_getfield(L, -1, fullId) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, fullId);
    }
    lua_remove(L, -2);
}

// Reads a numeric field as an int, cutting towards zero: 319.9 gives 319 and -0.5 gives 0. A
// missing field, or a numeric string such as "320", gives the fallback, because the type is tested
// without conversion.
int cutNumber(lua_State* L, int table, const char* key, int fallback)
{
    lua_getfield(L, table, key);
    int value = fallback;
    if (lua_type(L, -1) == LUA_TNUMBER) {
        const double v = std::trunc(double(lua_tonumber(L, -1)));
        // Clamped before the cast, since converting a double outside the range of int is
        // undefined.
        value = int(std::clamp(v, -1e9, 1e9));
    }
    lua_pop(L, 1);
    return value;
}

// What the script asked for, before any limits. Bad values are only flagged here, and create turns
// the flags into messages, so reading the options and judging them stay separate.
struct CreateOptions
{
    bool mixer = false;
    // A width or height of 0 means that the script asked for no size; create passes it on as 0 and
    // does not raise it to the minimum.
    int width = 0, height = 0, minWidth = 160, minHeight = 120;
    bool continuous = false;
    Placement placement = Placement::Dock;
    bool badPlacement = false;
    QString title;
    bool hasIcon = false;
    QByteArray icon; // as the script wrote it
    bool iconNotString = false;
};

// Reads the options in their documented order (raises only for a non-table).
void readOptions(lua_State* L, CreateOptions& o)
{
    // Without options the defaults of CreateOptions stand, which is a docked panel titled with its
    // id.
    if (lua_isnoneornil(L, 2))
        return;
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_getfield(L, 2, "mixer");
        o.mixer = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    luaL_checktype(L, 2, LUA_TTABLE);
    o.width = cutNumber(L, 2, "width", 0);
    o.height = cutNumber(L, 2, "height", 0);
    // The pointer from lua_tostring is valid only while the value is on the stack, so the text is
    // copied before the pop. A title that is not a string is ignored, and create falls back to the
    // id.
    if (lua_getfield(L, 2, "title") == LUA_TSTRING)
        o.title = QString::fromUtf8(lua_tostring(L, -1)).trimmed();
    lua_pop(L, 1);
    o.minWidth = cutNumber(L, 2, "minWidth", 160);
    o.minHeight = cutNumber(L, 2, "minHeight", 120);
    // Letter case is ignored here, and any other text leaves continuous false without an error.
    if (lua_getfield(L, 2, "redraw") == LUA_TSTRING)
        o.continuous = QByteArray(lua_tostring(L, -1)).toLower() == "continuous";
    lua_pop(L, 1);
    const int type = lua_getfield(L, 2, "placement");
    if (type != LUA_TNIL) {
        // Unlike redraw, placement must match exactly: "Dock", an unknown word or a value that is
        // not a string sets badPlacement. Only nil keeps the default.
        const QByteArray name = type == LUA_TSTRING ? QByteArray(lua_tostring(L, -1)) : QByteArray();
        if (name == "dock")
            o.placement = Placement::Dock;
        else if (name == "sidebar")
            o.placement = Placement::Sidebar;
        else if (name == "page")
            o.placement = Placement::Page;
        else if (name == "window")
            o.placement = Placement::Window;
        else
            o.badPlacement = true;
    }
    lua_pop(L, 1);
    // A value of the wrong type still counts as an icon that was asked for, so create reports it
    // instead of making a panel without one.
    const int iconType = lua_getfield(L, 2, "icon");
    if (iconType != LUA_TNIL) {
        o.hasIcon = true;
        if (iconType == LUA_TSTRING)
            o.icon = QByteArray(lua_tostring(L, -1));
        else
            o.iconNotString = true;
    }
    lua_pop(L, 1);
}

// Everything of panels.create past the Lua argument reading; false with the
// message to raise.
bool create(Extension& r, const QString& localId, const CreateOptions& o, QString& fullId, Text& error)
{
    // One leading letter or digit and up to 63 more characters, so an id has 1 to 64. The pattern
    // is static and is built once.
    static const QRegularExpression idRule(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$"));
    if (!idRule.match(localId).hasMatch()) {
        error.set(QStringLiteral("morvellan.panels.create: '%1' is not a valid panel id (letters, digits, '.', '_' "
                                 "and '-'; must start alphanumeric)")
                      .arg(localId));
        return false;
    }
    if (o.badPlacement) {
        error.set(QStringLiteral(
            "morvellan.panels.create: placement must be \"dock\", \"sidebar\", \"page\" or \"window\""));
        return false;
    }
    QString iconPath;
    if (o.hasIcon) {
        const QString text = QString::fromUtf8(o.icon).trimmed();
        if (o.iconNotString || text.isEmpty() || !text.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            error.set(QStringLiteral("morvellan.panels.create: icon must be the path of an .svg file in the package"));
            return false;
        }
        // Both paths are cleaned before the comparison, so ".." segments are resolved first. With
        // the folder /p/a, "img/../x.svg" becomes /p/a/x.svg and passes, while "../b/x.svg"
        // becomes /p/b/x.svg and is refused. The slash added to the folder keeps /p/ab from
        // counting as part of /p/a.
        const QString folder = QDir::cleanPath(QFileInfo(r.folder).absoluteFilePath());
        iconPath = QDir::cleanPath(folder + QLatin1Char('/') + text);
        if (iconPath != folder && !iconPath.startsWith(folder + QLatin1Char('/'))) {
            error.set(QStringLiteral("morvellan.panels.create: icon '%1' is outside the package").arg(text));
            return false;
        }
        const QFileInfo info(iconPath);
        if (!info.isFile()) {
            error.set(QStringLiteral("morvellan.panels.create: icon '%1' was not found in the package").arg(text));
            return false;
        }
        if (info.size() > kIconLimit) {
            error.set(QStringLiteral("morvellan.panels.create: icon '%1' is larger than 256 KB").arg(text));
            return false;
        }
    }
    Registry& registry = Registry::instance();
    fullId = r.packageId + QLatin1Char('.') + localId;
    // The limit applies only to an id the registry does not know yet, so an extension with 8
    // panels can still call create again to update one. The checks up to here leave the registry
    // untouched when they fail.
    if (!registry.find(fullId) && registry.countOf(r.packageId) >= kMaxPanels) {
        error.set(QStringLiteral("morvellan.panels.create: this extension already has %1 panels").arg(kMaxPanels));
        return false;
    }
    Panel* p = registry.createOrUpdate(r.packageId, localId, o.title.isEmpty() ? localId : o.title);
    if (!p) {
        error.set(QStringLiteral("morvellan.panels.create: '%1' could not be created").arg(fullId));
        return false;
    }
    // The minimum sizes must be settled first, because the sizes below are raised to them. With a
    // minWidth of 200, a width of 100 becomes 200, 5000 becomes 4000, and 0 or less becomes 0.
    p->minWidth = std::clamp(o.minWidth, 40, 4000);
    p->minHeight = std::clamp(o.minHeight, 40, 4000);
    p->continuous = o.continuous;
    // The mixer option takes effect only on a page; with another placement it is dropped without
    // an error.
    p->mixer = o.mixer && o.placement == Placement::Page;
    p->width = o.width <= 0 ? 0 : std::max(std::min(o.width, 4000), p->minWidth);
    p->height = o.height <= 0 ? 0 : std::max(std::min(o.height, 4000), p->minHeight);
    // The counter goes up only for a real difference, so repeating a call with the same placement
    // and icon does not raise it here.
    if (p->placement != o.placement) {
        p->placement = o.placement;
        ++registry.changeCount;
    }
    if (p->icon != iconPath) {
        p->icon = iconPath;
        ++registry.changeCount;
    }
    return true;
}

int panelsCreate(lua_State* L)
{
    Extension* r = needRecord(L);
    refuseInDraw(L, "morvellan.panels.create");
    const char* id = luaL_checkstring(L, 1);
    Text error;
    // A plain array holds the id past the block below, where the Qt strings are destroyed.
    // lua_pushstring and luaL_error can leave by a jump that skips destructors, so those strings
    // must be gone by then.
    char full[512] = {};
    bool ok = false;
    {
        // The options are read before any of their texts is set, so a raise
        // from the argument check leaves nothing behind.
        CreateOptions o;
        readOptions(L, o);
        QString fullId;
        ok = create(*r, QString::fromUtf8(id).trimmed(), o, fullId, error);
        if (ok)
            std::snprintf(full, sizeof full, "%s", fullId.toUtf8().constData());
    }
    if (!ok)
        return luaL_error(L, "%s", error.data);
    lua_pushstring(L, full);
    return 1;
}

int panelsDestroy(lua_State* L)
{
    Extension* r = needRecord(L);
    refuseInDraw(L, "morvellan.panels.destroy");
    const char* id = luaL_checkstring(L, 1);
    QByteArray full = qualified(*r, id).toUtf8();
    // Looked up before anything is removed, because it is also the return value.
    const bool found = ownPanel(*r, QString::fromUtf8(full)) != nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, kHandlersKey);
    lua_pushnil(L);
    // The handlers are dropped even when no record was found, so a panel made later under this id
    // does not inherit them. Setting an absent key to nil changes nothing.
    lua_setfield(L, -2, full.constData());
    lua_pop(L, 1);
    if (found)
        Registry::instance().destroy(QString::fromUtf8(full));
    lua_pushboolean(L, found);
    return 1;
}

int panelsShow(lua_State* L)
{
    Extension* r = needRecord(L);
    refuseInDraw(L, "morvellan.panels.show");
    const char* id = luaL_checkstring(L, 1);
    const QString full = qualified(*r, id);
    Registry& registry = Registry::instance();
    // False for an unknown or foreign panel, and also when the host has set no showPanel callback;
    // otherwise the callback decides.
    const bool shown = ownPanel(*r, full) && registry.showPanel && registry.showPanel(full);
    lua_pushboolean(L, shown);
    return 1;
}

int panelsList(lua_State* L)
{
    Extension* r = needRecord(L);
    lua_newtable(L);
    int n = 0;
    for (const auto& p : Registry::instance().panels) {
        if (p->extensionId != r->packageId || p->orphaned)
            continue;
        lua_createtable(L, 0, 6);
        const QByteArray id = p->id.toUtf8();
        const QByteArray title = p->title.toUtf8();
        lua_pushlstring(L, id.constData(), std::size_t(id.size()));
        lua_setfield(L, -2, "id");
        lua_pushlstring(L, title.constData(), std::size_t(title.size()));
        lua_setfield(L, -2, "title");
        lua_pushboolean(L, p->visible);
        lua_setfield(L, -2, "visible");
        // These are the current sizes from the record, not the width and height given to create.
        lua_pushinteger(L, p->currentWidth);
        lua_setfield(L, -2, "width");
        lua_pushinteger(L, p->currentHeight);
        lua_setfield(L, -2, "height");
        lua_pushstring(L, Panels::placementName(p->placement));
        lua_setfield(L, -2, "placement");
        // n advances only for panels that are listed, so the result is a sequence from 1 without
        // holes.
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int panelsIsVisible(lua_State* L)
{
    Extension* r = needRecord(L);
    const Panel* p = ownPanel(*r, qualified(*r, luaL_checkstring(L, 1)));
    lua_pushboolean(L, p && p->visible);
    return 1;
}

int panelsSetTitle(lua_State* L)
{
    Extension* r = needRecord(L);
    const char* id = luaL_checkstring(L, 1);
    const char* title = luaL_checkstring(L, 2);
    Panel* p = ownPanel(*r, qualified(*r, id));
    const QString text = QString::fromUtf8(title).trimmed();
    // A title that is blank after trimming is refused with false, and the old one stays.
    const bool ok = p && !text.isEmpty();
    if (ok) {
        p->title = text;
        ++Registry::instance().changeCount;
    }
    lua_pushboolean(L, ok);
    return 1;
}

int panelsSetRedraw(lua_State* L)
{
    Extension* r = needRecord(L);
    const char* id = luaL_checkstring(L, 1);
    const QByteArray mode = QByteArray(luaL_checkstring(L, 2)).toLower();
    Panel* p = ownPanel(*r, qualified(*r, id));
    if (p) {
        // Any mode other than "continuous" switches continuous drawing off. The record is marked
        // dirty in both cases.
        p->continuous = mode == "continuous";
        p->dirty = true;
    }
    lua_pushboolean(L, p != nullptr);
    return 1;
}

int panelsInvalidate(lua_State* L)
{
    Extension* r = needRecord(L);
    const char* id = luaL_checkstring(L, 1);
    // Both layers are marked unless one is named; naming a layer clears the flag of the other. A
    // layer that is not a string is read as "" and ends in the error below.
    bool dynamic = true, still = true;
    if (!lua_isnoneornil(L, 2)) {
        const char* layer = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
        if (std::strcmp(layer, "dynamic") == 0)
            still = false;
        else if (std::strcmp(layer, "static") == 0)
            dynamic = false;
        else
            return luaL_error(L, "morvellan.panels.invalidate: layer must be \"dynamic\" or \"static\" (or omitted "
                                 "for both)");
    }
    Panel* p = ownPanel(*r, qualified(*r, id));
    if (p) {
        // Combined with the old value, so invalidating one layer does not cancel a mark already
        // set on the other.
        p->dirty = p->dirty || dynamic;
        p->staticDirty = p->staticDirty || still;
    }
    lua_pushboolean(L, p != nullptr);
    return 1;
}

// Stores the handler under `field` for a found record; the caller marks it.
Panel* storeHandler(lua_State* L, const char* field, bool optional)
{
    Extension* r = needRecord(L);
    const char* id = luaL_checkstring(L, 1);
    // Checked before the panel is looked up, so a wrong argument raises even for an unknown id,
    // while an unknown id alone only makes the caller return false.
    if (!optional || !lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    const QByteArray full = qualified(*r, id).toUtf8();
    Panel* p = ownPanel(*r, QString::fromUtf8(full));
    if (!p)
        return nullptr;
    pushHandlers(L, full.constData());
    // Reached with nil only for an optional handler. Storing nil removes the field, and the host's
    // lookup then finds no handler.
    if (lua_isnoneornil(L, 2))
        lua_pushnil(L);
    else
        lua_pushvalue(L, 2);
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
    return p;
}

int panelsOnDraw(lua_State* L)
{
    Panel* p = storeHandler(L, "draw", false);
    if (p) {
        p->dirty = true;
        // drawPanel skips a failed panel, so setting a new handler is what lets it draw again
        // after an error.
        p->failed = false;
    }
    lua_pushboolean(L, p != nullptr);
    return 1;
}

int panelsOnDrawStatic(lua_State* L)
{
    const bool clearing = lua_isnoneornil(L, 2);
    Panel* p = storeHandler(L, "drawStatic", true);
    if (p) {
        p->hasStatic = !clearing;
        p->dirty = true;
        p->staticDirty = true;
        p->failed = false;
        // With no handler left, no later draw would replace the recorded static list, so it is
        // emptied here and given a new generation number to tell it from the earlier one.
        if (clearing) {
            p->staticList.clear();
            p->staticGeneration = ++Registry::instance().staticGenerationCounter;
        }
    }
    lua_pushboolean(L, p != nullptr);
    return 1;
}

int panelsOnInput(lua_State* L)
{
    // Leaves dirty and failed alone, so a new input handler does not revive a panel whose drawing
    // has stopped.
    Panel* p = storeHandler(L, "input", false);
    lua_pushboolean(L, p != nullptr);
    return 1;
}

// Expects the target table on top of the stack and leaves it there.
void setRect(lua_State* L, const Registry::StripSpan& s)
{
    lua_pushnumber(L, s.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, s.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, s.w);
    lua_setfield(L, -2, "w");
    lua_pushnumber(L, s.h);
    lua_setfield(L, -2, "h");
}

int panelsMixerLayout(lua_State* L)
{
    Extension* r = needRecord(L);
    const QString full = qualified(*r, luaL_checkstring(L, 1));
    Registry& registry = Registry::instance();
    QList<Registry::StripSpan> spans;
    // For a panel that is not the caller's, or without a stripSpans callback, the list stays empty
    // and the script gets an empty strips table and no master field.
    if (ownPanel(*r, full) && registry.stripSpans)
        spans = registry.stripSpans(full);
    // Copied out before anything that could raise.
    std::vector<Registry::StripSpan> list(spans.begin(), spans.end());
    spans.clear();
    // The outer table is the result and the inner one collects the strips. The inner one stays on
    // top through the loop, until it is stored as "strips".
    lua_newtable(L);
    lua_newtable(L);
    int n = 0;
    bool master = false;
    Registry::StripSpan masterSpan;
    for (const Registry::StripSpan& s : list) {
        // A negative track marks the master span. The first one is kept for the end and later ones
        // are ignored. Tracks 0, 1 and -1 give two strips and a master.
        if (s.track < 0) {
            if (!master) {
                master = true;
                masterSpan = s;
            }
            continue;
        }
        lua_createtable(L, 0, 5);
        lua_pushinteger(L, s.track);
        lua_setfield(L, -2, "track");
        setRect(L, s);
        lua_rawseti(L, -2, ++n);
    }
    lua_setfield(L, -2, "strips");
    if (master) {
        lua_createtable(L, 0, 4);
        setRect(L, masterSpan);
        lua_setfield(L, -2, "master");
    }
    return 1;
}

} // namespace

void setPanelsTable(lua_State* L)
{
    const luaL_Reg fns[] = {
        { "create", panelsCreate },         { "destroy", panelsDestroy },
        { "show", panelsShow },             { "list", panelsList },
        { "isVisible", panelsIsVisible },   { "setTitle", panelsSetTitle },
        { "setRedraw", panelsSetRedraw },   { "invalidate", panelsInvalidate },
        { "onDraw", panelsOnDraw },         { "onDrawStatic", panelsOnDrawStatic },
        { "onInput", panelsOnInput },       { "mixerLayout", panelsMixerLayout },
        { nullptr, nullptr },
    };
    // luaL_newlib takes the table size from the array itself, so fns must stay an array, not a
    // pointer, and end with the null entry. The caller's table has to be on top on entry, as the
    // new table is stored into it.
    luaL_newlib(L, fns);
    lua_setfield(L, -2, "panels");
}

} // namespace Scripts
