// Values between the host and Lua: variants become Lua values (down to depth
// 8) and Lua values become variants (at most 9 nested tables, and a shared
// allowance of values).

#include "extensions/scripting/ScriptHost.h"

#include <lua.hpp>

#include <QVariantList>
#include <QVariantMap>

#include <cstdio>
#include <cstring>

namespace Scripts {

namespace {
constexpr int kMaxPushDepth = 8;
// Tested with >=, so counting from depth 0 the tables at depths 0 to 8 convert and the next one
// clears ok. The push limit is tested with > and gives nil instead of a failure.
constexpr int kMaxTableDepth = 9;
} // namespace

// Each branch leaves exactly one value on the stack, nil included, because the list and map loops
// store whatever is on top right after the call.
void pushVariant(lua_State* L, const QVariant& value, int depth)
{
    luaL_checkstack(L, 4, nullptr);
    if (depth > kMaxPushDepth || !value.isValid() || value.isNull()) {
        lua_pushnil(L);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        lua_pushboolean(L, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        lua_pushinteger(L, lua_Integer(value.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        lua_pushnumber(L, value.toDouble());
        return;
    case QMetaType::QVariantMap:
        pushVariantMap(L, value.toMap(), depth);
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        lua_createtable(L, int(list.size()), 0);
        lua_Integer i = 1;
        for (const QVariant& item : list) {
            // An invalid item still takes its index: a list of 1, null, 3 sets t[1] and t[3] and
            // leaves t[2] nil.
            pushVariant(L, item, depth + 1);
            lua_rawseti(L, -2, i++);
        }
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        lua_pushlstring(L, text.constData(), size_t(text.size()));
        return;
    }
    }
}

void pushVariantMap(lua_State* L, const QVariantMap& map, int depth)
{
    luaL_checkstack(L, 4, nullptr);
    lua_createtable(L, 0, int(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray key = it.key().toUtf8();
        lua_pushlstring(L, key.constData(), size_t(key.size()));
        pushVariant(L, it.value(), depth + 1);
        lua_rawset(L, -3);
    }
}

// Reads the value without popping it. ok is only ever cleared here, so the caller must start it as
// true, and one unsupported value ends the whole conversion. budget is shared by reference across
// the nesting levels.
QVariant luaToVariant(lua_State* L, int index, int depth, int& budget, bool& ok)
{
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        return {};
    case LUA_TBOOLEAN:
        return QVariant(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            return QVariant(qint64(lua_tointeger(L, index)));
        return QVariant(double(lua_tonumber(L, index)));
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case LUA_TTABLE:
        return luaTableToVariant(L, index, depth, budget, ok);
    default:
        ok = false;
        return {};
    }
}

QVariant luaTableToVariant(lua_State* L, int index, int depth, int& budget, bool& ok)
{
    if (depth >= kMaxTableDepth) {
        ok = false;
        return {};
    }
    // The pushes below would shift a relative index: after lua_pushnil, -1 would mean the key and
    // not the table.
    index = lua_absindex(L, index);
    if (!lua_checkstack(L, 4)) {
        ok = false;
        return {};
    }
    // A non-nil element 1 makes the table a list, and its other keys are then not read: {4, 5, x =
    // 6} gives [4, 5]. An empty table becomes an empty map.
    const bool isList = lua_rawgeti(L, index, 1) != LUA_TNIL;
    lua_pop(L, 1);
    if (isList) {
        QVariantList list;
        const lua_Integer n = lua_Integer(lua_rawlen(L, index));
        for (lua_Integer i = 1; i <= n; ++i) {
            // Charged before the item is read, so a budget of 2 lets two items through and the
            // third brings it to -1. A nested table costs one itself plus one for each of its
            // items.
            if (--budget < 0) {
                ok = false;
                return {};
            }
            lua_rawgeti(L, index, i);
            QVariant item = luaToVariant(L, -1, depth + 1, budget, ok);
            lua_pop(L, 1);
            if (!ok)
                return {};
            list.append(item);
        }
        return list;
    }
    QVariantMap map;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (--budget < 0) {
            ok = false;
            lua_pop(L, 2);
            return {};
        }
        QString key;
        if (lua_type(L, -2) == LUA_TSTRING) {
            key = QString::fromUtf8(lua_tostring(L, -2));
        } else if (lua_type(L, -2) == LUA_TNUMBER) {
            // Lua's own number form, without converting the key in place.
            char text[64];
            // lua_next needs the original key to find the following one, and lua_tostring would
            // turn a number key into a string on the stack.
            if (lua_isinteger(L, -2)) {
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(lua_tointeger(L, -2)));
            } else {
                std::snprintf(text, sizeof text, "%.14g", double(lua_tonumber(L, -2)));
                if (!std::strpbrk(text, ".eEinfa"))
                    std::strcat(text, ".0");
            }
            key = QString::fromLatin1(text);
        }
        QVariant value = luaToVariant(L, -1, depth + 1, budget, ok);
        lua_pop(L, 1);
        if (!ok) {
            lua_pop(L, 1);
            return {};
        }
        map.insert(key, value);
    }
    return map;
}

void pushPrintedArguments(lua_State* L)
{
    // Counted before the buffer starts, since a luaL_Buffer may put its own values on the stack;
    // the arguments keep their positive indices.
    const int n = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            luaL_addchar(&buffer, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
}

} // namespace Scripts
