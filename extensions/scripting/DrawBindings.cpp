// The drawing table `g`: sixteen functions append commands to the list the
// panel registry is recording (a panel draw or a skin part), three read the
// theme. One table per state, shared by panel draws and skin parts.

#include "extensions/scripting/PanelBindings.h"

#include "extensions/panels/PanelRegistry.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

namespace Scripts {

using Panels::DrawCommand;
using Panels::DrawList;

// Packs to red, green, blue, alpha from the highest byte down: 0xFF8000 with alpha 0.5 becomes
// 0xFF800080. Bits of the colour above the lowest 24 are shifted out.
std::uint32_t packColour(long long colour, double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    return (std::uint32_t(colour) << 8) | std::uint32_t(int(alpha * 255.0 + 0.5));
}

namespace {

const char* const kDrawKey = "morvellan.panels.g";

// Gives the list being recorded. luaL_error does not return, so callers use the result without a
// null check, and a script that kept the table and calls it later gets an error.
DrawList* current(lua_State* L, const char* name)
{
    DrawList* list = Panels::Registry::instance().recording;
    if (!list)
        luaL_error(L, "morvellan.panels: %s may only be called from inside a draw handler", name);
    return list;
}

// Raises when the colour is not an integer. A missing alpha, or an alphaAt of 0, means opaque.
std::uint32_t colourArg(lua_State* L, int colourAt, int alphaAt)
{
    const lua_Integer c = luaL_checkinteger(L, colourAt);
    const double alpha = alphaAt > 0 ? luaL_optnumber(L, alphaAt, 1.0) : 1.0;
    return packColour(c, alpha);
}
float num(lua_State* L, int at)
{
    return float(luaL_checknumber(L, at));
}

// The kind numbers are a contract with the code that reads the list, such as
// ScriptPanelWidget::damageOf(), and must change together with it.
DrawCommand base(std::uint8_t kind)
{
    DrawCommand c;
    c.kind = kind;
    return c;
}

void rectArgs(lua_State* L, DrawCommand& c)
{
    c.x = num(L, 1);
    c.y = num(L, 2);
    c.w = num(L, 3);
    c.h = num(L, 4);
}

int gClear(lua_State* L)
{
    DrawList* list = current(L, "clear");
    // Kind 0 makes the widget repaint as a whole, as its extent is not measured.
    DrawCommand c = base(0);
    c.colour = colourArg(L, 1, 2);
    list->append(c);
    return 0;
}

// Serves four functions whose arguments shift with the shape: position and size, then a radius if
// rounded, the colour, a line width if outlined, and last the alpha. All arguments are read before
// the append, so a bad one raises without changing the list.
int rectangle(lua_State* L, const char* name, bool filled, bool rounded)
{
    DrawList* list = current(L, name);
    DrawCommand c = base(1);
    c.filled = filled ? 1 : 0;
    rectArgs(L, c);
    int at = 5;
    if (rounded)
        c.radius = num(L, at++);
    // For a rounded outline the radius is argument 5, the colour 6, the line width 7 and the alpha
    // 8.
    c.colour = colourArg(L, at, filled ? at + 1 : at + 2);
    if (!filled)
        c.lineWidth = float(luaL_optnumber(L, at + 1, 1.0));
    list->append(c);
    return 0;
}

int gRect(lua_State* L) { return rectangle(L, "rect", true, false); }
int gRectOutline(lua_State* L) { return rectangle(L, "rectOutline", false, false); }
int gRoundRect(lua_State* L) { return rectangle(L, "roundRect", true, true); }
int gRoundRectOutline(lua_State* L) { return rectangle(L, "roundRectOutline", false, true); }

int gLine(lua_State* L)
{
    DrawList* list = current(L, "line");
    DrawCommand c = base(2);
    // The four numbers are the two end points here, so w and h hold the second x and y.
    rectArgs(L, c);
    c.colour = colourArg(L, 5, 7);
    c.lineWidth = float(luaL_optnumber(L, 6, 1.0));
    list->append(c);
    return 0;
}

int ellipse(lua_State* L, const char* name, bool filled)
{
    DrawList* list = current(L, name);
    DrawCommand c = base(3);
    c.filled = filled ? 1 : 0;
    const float cx = num(L, 1), cy = num(L, 2), rx = num(L, 3), ry = num(L, 4);
    // Scripts give a centre and radii, while the command stores the bounding box: centre 50,40
    // with radii 10 and 5 becomes 40,35 with size 20 by 10.
    c.x = cx - rx;
    c.y = cy - ry;
    c.w = 2 * rx;
    c.h = 2 * ry;
    c.colour = colourArg(L, 5, filled ? 6 : 7);
    if (!filled)
        c.lineWidth = float(luaL_optnumber(L, 6, 1.0));
    list->append(c);
    return 0;
}

int gEllipse(lua_State* L) { return ellipse(L, "ellipse", true); }
int gEllipseOutline(lua_State* L) { return ellipse(L, "ellipseOutline", false); }

// Copies a flat table of x,y numbers into the shared point buffer and records a command that
// refers to its range. Colour and line width are read first, so an argument error cannot leave
// stray points behind.
int points(lua_State* L, const char* name, bool filled)
{
    DrawList* list = current(L, name);
    luaL_checktype(L, 1, LUA_TTABLE);
    DrawCommand c = base(5);
    c.filled = filled ? 1 : 0;
    c.colour = colourArg(L, 2, filled ? 3 : 4);
    if (!filled)
        c.lineWidth = float(luaL_optnumber(L, 3, 1.0));
    lua_Integer n = lua_Integer(lua_rawlen(L, 1));
    // An odd last number has no partner and is dropped: 7 entries make 3 points. Fewer than two
    // points draw nothing and raise no error.
    n -= n % 2;
    if (n < 4)
        return 0;
    // Tested before copying, so a shape is never stored in part; the flag records that something
    // was left out.
    if (qint64(list->points.size()) + n > DrawList::kMaxPoints) {
        list->overflowed = true;
        return 0;
    }
    // The offset counts floats, the count below counts pairs.
    c.pointOffset = int(list->points.size());
    c.pointCount = int(n / 2);
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, i);
        // An entry that is not a number becomes 0, which keeps the following x and y values in
        // step.
        list->points.push_back(lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f);
        lua_pop(L, 1);
    }
    // When the list refuses the command, its points are taken back out, since nothing would refer
    // to them.
    if (!list->append(c))
        list->points.resize(std::size_t(c.pointOffset));
    return 0;
}

int gPolyline(lua_State* L) { return points(L, "polyline", false); }
int gPolygon(lua_State* L) { return points(L, "polygon", true); }

// Stores bytes in the list's shared text buffer and points the command at them. When they would
// exceed the limit, the command and the buffer stay untouched and false is returned.
bool appendText(DrawList* list, const char* bytes, std::size_t length, DrawCommand& c)
{
    if (qint64(list->text.size()) + qint64(length) > DrawList::kMaxText) {
        list->overflowed = true;
        return false;
    }
    c.textOffset = int(list->text.size());
    c.textLength = int(length);
    list->text.append(bytes, qsizetype(length));
    return true;
}

int gText(lua_State* L)
{
    DrawList* list = current(L, "text");
    DrawCommand c = base(4);
    c.x = num(L, 1);
    c.y = num(L, 2);
    std::size_t length = 0;
    const char* bytes = luaL_checklstring(L, 3, &length);
    c.colour = colourArg(L, 4, 7);
    // The command has no field of its own for the font size, so it travels in radius.
    c.radius = float(luaL_optnumber(L, 5, 12.0));
    if (lua_type(L, 6) == LUA_TSTRING) {
        const QByteArray style = QByteArray(lua_tostring(L, 6)).toLower();
        // Found anywhere in the string and in any letter case, with "center" winning over "right".
        // "Bold right" gives 2 and 16, so 18.
        c.flags = style.contains("center") ? 1 : style.contains("right") ? 2 : 0;
        if (style.contains("bold"))
            c.flags |= 16;
    }
    appendText(list, bytes, length, c);
    list->append(c);
    return 0;
}

int gGradient(lua_State* L)
{
    DrawList* list = current(L, "gradient");
    DrawCommand c = base(9);
    c.filled = 1;
    rectArgs(L, c);
    const lua_Integer c1 = luaL_checkinteger(L, 5);
    const lua_Integer c2 = luaL_checkinteger(L, 6);
    double a1 = 1.0, a2 = 1.0;
    if (lua_type(L, 7) == LUA_TTABLE) {
        // Reads one optional number from the table. A missing field or one of another type leaves
        // the default, and the pop keeps the Lua stack level.
        auto field = [L](const char* key, double& out, bool clamp) {
            lua_getfield(L, 7, key);
            if (lua_type(L, -1) == LUA_TNUMBER)
                out = clamp ? std::clamp(double(lua_tonumber(L, -1)), 0.0, 1.0) : std::max(0.0, double(lua_tonumber(L, -1)));
            lua_pop(L, 1);
        };
        double radius = 0.0;
        field("radius", radius, false);
        c.radius = float(radius);
        field("alpha1", a1, true);
        field("alpha2", a2, true);
        lua_getfield(L, 7, "direction");
        // Only the exact word "right" sets the flag; other values are ignored without an error.
        if (lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "right") == 0)
            c.flags = 1;
        lua_pop(L, 1);
    }
    c.colour = packColour(c1, a1);
    c.colour2 = packColour(c2, a2);
    list->append(c);
    return 0;
}

int gClip(lua_State* L)
{
    DrawList* list = current(L, "clip");
    DrawCommand c = base(6);
    rectArgs(L, c);
    list->append(c);
    return 0;
}

int gClipReset(lua_State* L)
{
    current(L, "clipReset")->append(base(7));
    return 0;
}

int gClipPreview(lua_State* L)
{
    DrawList* list = current(L, "clipPreview");
    DrawCommand c = base(8);
    const lua_Integer id = luaL_checkinteger(L, 1);
    c.x = num(L, 2);
    c.y = num(L, 3);
    c.w = num(L, 4);
    c.h = num(L, 5);
    c.colour = colourArg(L, 6, 7);
    // The id goes through the text buffer as decimal digits, because a float holds whole numbers
    // exactly only up to 16777216.
    const QByteArray digits = QByteArray::number(qint64(id));
    // Without its id the command would be useless, so nothing is recorded when the text does not
    // fit.
    if (!appendText(list, digits.constData(), std::size_t(digits.size()), c))
        return 0;
    list->append(c);
    return 0;
}

int gAntialias(lua_State* L)
{
    DrawList* list = current(L, "antialias");
    DrawCommand c = base(10);
    // Lua truth applies: a missing argument, nil or false turns it off, while 0 turns it on.
    c.filled = lua_toboolean(L, 1) ? 1 : 0;
    list->append(c);
    return 0;
}

// The match is exact and case-sensitive; an unknown name gives null, which the callers turn into
// nil.
const PaletteRoleEntry* roleNamed(const char* name)
{
    for (const PaletteRoleEntry& e : paletteRoleTable())
        if (std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

// Returns the colour and its alpha as two values, in the form the drawing functions take, or a
// single nil for an unknown name. It needs no recording list, so it also works outside a draw
// handler.
int gRole(lua_State* L)
{
    const PaletteRoleEntry* e = roleNamed(luaL_checkstring(L, 1));
    if (!e) {
        lua_pushnil(L);
        return 1;
    }
    const QColor c = currentPalette()[e->role];
    // rgb() carries alpha in its top byte, and the mask removes it.
    lua_pushinteger(L, lua_Integer(c.rgb() & 0xFFFFFF));
    lua_pushnumber(L, c.alpha() / 255.0);
    return 2;
}

int gThemeColor(lua_State* L)
{
    const PaletteRoleEntry* e = roleNamed(luaL_checkstring(L, 1));
    if (!e)
        lua_pushnil(L);
    else
        lua_pushinteger(L, lua_Integer(currentPalette()[e->role].rgb() & 0xFFFFFF));
    return 1;
}

int gRadius(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const lua_Number fallback = luaL_optnumber(L, 2, 0.0);
    const int token = shapeTokenIndex(QString::fromUtf8(name));
    // An unknown name gives -1, and a negative token value is treated alike: both lead to the
    // caller's fallback.
    const float value = token >= 0 ? currentPalette().shape[token] : -1.0f;
    lua_pushnumber(L, value >= 0.0f ? lua_Number(value) : fallback);
    return 1;
}

} // namespace

// Builds the table once per call and keeps it in the Lua registry, not as a global, so scripts do
// not find it by name. A second call on the same state replaces the stored table.
void installDrawTable(lua_State* L)
{
    const luaL_Reg draw[] = {
        { "clear", gClear },           { "rect", gRect },
        { "rectOutline", gRectOutline }, { "roundRect", gRoundRect },
        { "line", gLine },             { "ellipse", gEllipse },
        { "ellipseOutline", gEllipseOutline }, { "text", gText },
        { "polyline", gPolyline },     { "polygon", gPolygon },
        { "clip", gClip },             { "clipReset", gClipReset },
        { "clipPreview", gClipPreview }, { "themeColor", gThemeColor },
        { "role", gRole },             { "radius", gRadius },
        { "roundRectOutline", gRoundRectOutline }, { "gradient", gGradient },
        { "antialias", gAntialias },   { nullptr, nullptr },
    };
    luaL_newlib(L, draw);
    lua_setfield(L, LUA_REGISTRYINDEX, kDrawKey);
}

} // namespace Scripts
