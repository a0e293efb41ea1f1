// Library functions whose work grows with an argument: the work is worked out
// from the arguments and charged to the running call before the stock
// function starts, so one call cannot run far past the call's budget or ask
// for more memory than the state may still have. The budget hooks act only
// between instructions; inside a C function nothing else would stop it.

#include "extensions/scripting/ScriptHost.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace Scripts {

namespace {

const char kMeterKey = 0;

// Every call does this much work uncharged (the hooks see no finer grain).
constexpr double kFreeWork = double(kHookEvery);
// Copying this many bytes costs about one instruction. Copies are cheap next
// to the memory they take, which the memory limit bounds anyway.
constexpr double kBytesPerInstruction = 512.0;

double lengthOf(lua_State* L, int index)
{
    size_t length = 0;
    if (lua_type(L, index) == LUA_TSTRING)
        lua_tolstring(L, index, &length);
    return double(length);
}

// Charges the call's work beyond the free part; raises when the bytes it will
// hold cannot be had.
void charge(lua_State* L, double work, double bytes)
{
    const WorkMeter* meter = workMeterOf(L);
    if (!meter)
        return;
    if (bytes > 0 && meter->memoryLeft && bytes > double(meter->memoryLeft(L))) {
        // Garbage may hold what is missing, as the allocator's emergency collection finds.
        lua_gc(L, LUA_GCCOLLECT);
        if (bytes > double(meter->memoryLeft(L))) {
            // As the allocator's refusal reads: without a position.
            lua_pushliteral(L, "not enough memory");
            lua_error(L);
        }
    }
    work += bytes / kBytesPerInstruction;
    if (work > kFreeWork)
        meter->charge(L, int64_t(std::min(work - kFreeWork, 1e18)), false);
}

// The stock functions, the same in every state. A bounded function calls its
// stock one directly, in its own frame, so stock errors name it as before.
enum Stock { Rep, Format, Upper, Lower, Reverse, Move, Concat, Unpack, Sort, StockCount };
lua_CFunction g_stock[StockCount] = {};

// An integer argument as a double; the stock function raises for a bad one.
double integerArg(lua_State* L, int index, double fallback)
{
    int isInteger = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isInteger);
    return isInteger ? double(value) : fallback;
}

int boundedRep(lua_State* L)
{
    const double n = integerArg(L, 2, 0);
    if (n > 0) {
        // A repetition is one short copy, charged as a fraction of an instruction.
        const double total = n * lengthOf(L, 1) + (n - 1) * lengthOf(L, 3);
        charge(L, n / 128, total);
    }
    return g_stock[Rep](L);
}

int boundedMove(lua_State* L)
{
    const double from = integerArg(L, 2, 1), to = integerArg(L, 3, 0);
    if (to >= from)
        charge(L, to - from + 1, 0);
    return g_stock[Move](L);
}

// Only an explicit last index is charged: without one the length is the
// table's own, whose elements the memory limit bounds already.
void chargeRange(lua_State* L, int first, int last)
{
    if (!lua_isnoneornil(L, last)) {
        const double i = integerArg(L, first, 1), j = integerArg(L, last, 0);
        if (j >= i)
            charge(L, j - i + 1, 0);
    }
}

int boundedConcat(lua_State* L)
{
    chargeRange(L, 3, 4);
    return g_stock[Concat](L);
}

int boundedUnpack(lua_State* L)
{
    chargeRange(L, 2, 3);
    return g_stock[Unpack](L);
}

int boundedFormat(lua_State* L)
{
    // Widths and precisions have at most two digits: each directive writes at
    // most about a hundred bytes besides the strings it copies.
    double bytes = lengthOf(L, 1) * 100;
    for (int i = 2; i <= lua_gettop(L); ++i)
        bytes += lengthOf(L, i) * 4; // %q may escape every byte
    charge(L, 0, bytes);
    return g_stock[Format](L);
}

// upper, lower and reverse: one pass and one copy of the string.
template <Stock S>
int boundedCopy(lua_State* L)
{
    charge(L, 0, lengthOf(L, 1));
    return g_stock[S](L);
}

int boundedSort(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TTABLE) {
        if (lua_getmetatable(L, 1)) {
            lua_pop(L, 1);
        } else {
            const double n = double(lua_rawlen(L, 1));
            if (n > 1)
                charge(L, n * std::log2(n), 0);
        }
    }
    return g_stock[Sort](L);
}

void wrap(lua_State* L, const char* name, Stock which, lua_CFunction bounded)
{
    lua_getfield(L, -1, name);
    const lua_CFunction stock = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!stock || stock == bounded)
        return;
    g_stock[which] = stock;
    lua_pushcfunction(L, bounded);
    lua_setfield(L, -2, name);
}

} // namespace

void setWorkMeter(lua_State* L, const WorkMeter* meter)
{
    lua_pushlightuserdata(L, const_cast<WorkMeter*>(meter));
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kMeterKey);
}

const WorkMeter* workMeterOf(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kMeterKey);
    const auto* meter = static_cast<const WorkMeter*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return meter;
}

void installBoundedLibrary(lua_State* L)
{
    if (lua_getglobal(L, LUA_STRLIBNAME) == LUA_TTABLE) {
        wrap(L, "rep", Rep, boundedRep);
        wrap(L, "format", Format, boundedFormat);
        wrap(L, "upper", Upper, boundedCopy<Upper>);
        wrap(L, "lower", Lower, boundedCopy<Lower>);
        wrap(L, "reverse", Reverse, boundedCopy<Reverse>);
    }
    lua_pop(L, 1);
    if (lua_getglobal(L, LUA_TABLIBNAME) == LUA_TTABLE) {
        wrap(L, "move", Move, boundedMove);
        wrap(L, "concat", Concat, boundedConcat);
        wrap(L, "unpack", Unpack, boundedUnpack);
        wrap(L, "sort", Sort, boundedSort);
    }
    lua_pop(L, 1);
}

} // namespace Scripts
