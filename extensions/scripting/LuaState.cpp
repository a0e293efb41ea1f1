// An extension's Lua state: the counting allocator, the panic function, the
// reduced libraries and the message handler placed under every call (the
// budgets' hook and pattern guard are in ScriptBudget.cpp).

#include "extensions/scripting/ScriptHost.h"

#include "extensions/scripting/SkinScriptHost.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

namespace Scripts {

namespace {

const char* const kOutOfMemory = "the script engine could not be started (out of memory)";

// setmetatable without finalizers: Lua runs __gc with the hook off, where no
// budget could stop a loop.
int safeSetmetatable(lua_State* L)
{
    // Lua marks an object for finalization only if __gc is present at the moment setmetatable
    // runs, so testing here is enough: a field added to the metatable later has no such effect.
    // lua_rawget bypasses any __index on the metatable, so the test sees only the table's own
    // field.
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer)
            return luaL_error(L, "setmetatable: a metatable with a __gc field is not allowed in scripts");
    }
    // Upvalue 1 is the setmetatable that prepareState found. It goes below the arguments, so the
    // top minus one is the argument count, and its own argument checks still apply.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Ends an xpcall both when safeXpcall calls it directly and when Lua resumes it as the
// continuation after a yield; LUA_YIELD then means success. base is the original argument count n,
// whose slots still lie at the bottom. With n = 3 and two results the top is 5, true goes in at 4,
// and the three values above slot 3 are returned.
int xpcallFinish(lua_State* L, int status, lua_KContext base)
{
    const int n = int(base);
    if (status == LUA_OK || status == LUA_YIELD) {
        lua_pushboolean(L, 1);
        lua_insert(L, n + 1);
        return lua_gettop(L) - n;
    }
    // The script's handler runs after the stack has unwound, with the hook on.
    if (status != LUA_ERRMEM) {
        // The error object is on top and the handler still sits in slot 2. The call replaces the
        // error with exactly one handler result. After a memory error the handler is skipped and
        // the message is returned as it is.
        lua_pushvalue(L, 2);
        lua_insert(L, -2);
        lua_call(L, 1, 1);
    }
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

int safeXpcall(lua_State* L)
{
    const int n = lua_gettop(L);
    luaL_checkany(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // The function and its arguments are copied above the originals, leaving out the handler, so
    // slot 2 is still valid in xpcallFinish. For xpcall(f, h, a, b), n is 4, f, a and b are
    // pushed, and n - 2 = 2 arguments are passed.
    for (int i = 1; i <= n; ++i)
        if (i != 2)
            lua_pushvalue(L, i);
    // The message handler index is 0, so the raw error object reaches xpcallFinish, which calls
    // the script's handler itself.
    const int status = lua_pcallk(L, n - 2 > 0 ? n - 2 : 0, LUA_MULTRET, 0, lua_KContext(n), xpcallFinish);
    return xpcallFinish(L, status, lua_KContext(n));
}

// New coroutines get a count hook of their own: the main thread's is off
// while a long frame runs uncounted, and Lua copies it only at creation.
int countedCreate(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    // The hook is set before the script receives the thread, so no instruction of the coroutine
    // can run ahead of it.
    if (lua_State* co = lua_tothread(L, -1))
        countCoroutine(co);
    return 1;
}

int countedWrap(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    // coroutine.wrap returns a C closure that holds its thread as upvalue 1, the only way to reach
    // it here. lua_getupvalue pushes nothing when it fails, which is why the pop is inside the
    // branch.
    if (lua_getupvalue(L, -1, 1)) {
        if (lua_State* co = lua_tothread(L, -1))
            countCoroutine(co);
        lua_pop(L, 1);
    }
    return 1;
}

// Everything that can raise while a state is prepared runs inside this call.
int prepareState(lua_State* L)
{
    Extension* r = recordOf(L);
    const luaL_Reg libs[] = { { LUA_GNAME, luaopen_base },         { LUA_TABLIBNAME, luaopen_table },
                              { LUA_STRLIBNAME, luaopen_string }, { LUA_MATHLIBNAME, luaopen_math },
                              { LUA_COLIBNAME, luaopen_coroutine }, { LUA_UTF8LIBNAME, luaopen_utf8 } };
    // luaL_requiref sets the global and also leaves the module on the stack, hence the pop in each
    // round.
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    // Runs after the base library is opened, which would otherwise set these globals again. A name
    // this Lua does not define is simply set to nil.
    for (const char* name : { "load", "loadstring", "dofile", "loadfile", "rawget", "rawset", "rawequal", "rawlen",
                              "collectgarbage" }) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    if (lua_getglobal(L, LUA_STRLIBNAME) == LUA_TTABLE) {
        lua_pushnil(L);
        lua_setfield(L, -2, "dump");
        installPatternFunctions(L);
    }
    lua_pop(L, 1);
    setWorkMeter(L, &kExtensionMeter);
    installBoundedLibrary(L);
    // The last argument 0 keeps the full os table from becoming a global. It stays on the stack as
    // the source of three fields, which are copied into the new table that scripts see as os.
    luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
    lua_newtable(L);
    for (const char* name : { "time", "clock", "date" }) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);

    // The current global is pushed first and becomes the closure's upvalue 1, which the wrapper
    // calls. The coroutine wrappers below are built the same way.
    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, safeSetmetatable, 1);
    lua_setglobal(L, "setmetatable");
    lua_pushcfunction(L, safeXpcall);
    lua_setglobal(L, "xpcall");
    if (lua_getglobal(L, LUA_COLIBNAME) == LUA_TTABLE) {
        lua_getfield(L, -1, "create");
        lua_pushcclosure(L, countedCreate, 1);
        lua_setfield(L, -2, "create");
        lua_getfield(L, -1, "wrap");
        lua_pushcclosure(L, countedWrap, 1);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 1);

    // A skin gets the API table but none of the registry tables below.
    if (r && r->skin) {
        pushApiTable(L);
        return 0;
    }
    // These must exist before a script runs: the panel functions index "morvellan.panels" without
    // checking that it is a table.
    for (const char* key : { "morvellan.loaded", "morvellan.hooks", "morvellan.actions", "morvellan.panels",
                             "morvellan.skin" }) {
        lua_newtable(L);
        lua_setfield(L, LUA_REGISTRYINDEX, key);
    }
    pushApiTable(L);
    return 0;
}

} // namespace

Extension::Extension() = default;

Extension::~Extension()
{
    // lua_close frees the state's blocks through extensionAllocator, which updates counters in
    // this record, so the state has to be closed here while the members still exist.
    forgetBudgetRecord(this);
    if (L)
        lua_close(L);
}

Extension* recordOf(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<Extension*>(ud);
}

QString budgetSubject(const Extension& record)
{
    return record.skin ? QStringLiteral("Look '%1'").arg(record.packageId)
                       : QStringLiteral("extension '%1'").arg(record.packageId);
}

void* extensionAllocator(void* ud, void* block, size_t oldSize, size_t newSize)
{
    auto* r = static_cast<Extension*>(ud);
    // For a new block Lua passes a type code in oldSize, not a size, so it must not enter the
    // count.
    const size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        if (block) {
            r->memoryUsed = r->memoryUsed > old ? r->memoryUsed - old : 0;
            std::free(block);
        }
        return nullptr;
    }
    // Only growth can be refused, because Lua relies on shrinking to succeed. With 900 bytes used
    // and a limit of 1000, growing a block from 50 to 200 would give 1050 and is refused. The flag
    // later makes reclaimRefusedMemory collect.
    if (newSize > old && r->memoryUsed + (newSize - old) > r->memoryLimit) {
        r->memoryRefused = true;
        return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (!grown)
        return nullptr;
    if (newSize >= old)
        r->memoryUsed += newSize - old;
    else
        r->memoryUsed = r->memoryUsed > old - newSize ? r->memoryUsed - (old - newSize) : 0;
    return grown;
}

// Reached only by an error outside a protected call. Lua aborts the process when this returns, so
// the console line is the last thing reported.
int luaPanic(lua_State* L)
{
    const char* text = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER ? lua_tostring(L, -1) : nullptr;
    Extension* r = recordOf(L);
    if (r && r->host)
        r->host->appendConsole(r->packageId, 2,
                               QStringLiteral("fatal script error: %1")
                                   .arg(text ? QString::fromUtf8(text) : QStringLiteral("unknown")));
    return 0;
}

int luaMessageHandler(lua_State* L)
{
    const char* message = nullptr;
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        message = lua_tostring(L, 1);
    } else {
        // A string from __tostring is returned without a traceback. Other values get a text naming
        // their type, and the traceback starts at level 1 to leave out this handler.
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            return 1;
        message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

void reclaimRefusedMemory(lua_State* L, Extension& record)
{
    if (!record.memoryRefused)
        return;
    // Cleared before the collection, so a refusal during it is remembered for the next call.
    record.memoryRefused = false;
    lua_gc(L, LUA_GCCOLLECT);
}

bool protectedCall(lua_State* L, int args, int results, QString& error)
{
    // base is the function's slot: with a top of 5 and 2 arguments it is 3. The handler goes in
    // there and moves the function to 4. Removing slot 3 afterwards leaves just the results, or
    // nothing after an error.
    const int base = lua_gettop(L) - args;
    lua_pushcfunction(L, luaMessageHandler);
    lua_insert(L, base);
    const int status = lua_pcall(L, args, results, base);
    if (status != LUA_OK) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        error = text ? QString::fromUtf8(text, qsizetype(length)) : QStringLiteral("unknown error");
        lua_pop(L, 1);
    }
    lua_remove(L, base);
    return status == LUA_OK;
}

bool openLuaState(Extension& record, QString* error)
{
    // Lua keeps the address of the record as allocator data and already allocates here, so the
    // record must have its memory limit set and must not move while the state lives.
    lua_State* L = lua_newstate(extensionAllocator, &record);
    if (!L) {
        if (error)
            *error = QString::fromLatin1(kOutOfMemory);
        return false;
    }
    lua_atpanic(L, luaPanic);
    lua_sethook(L, instructionHook, LUA_MASKCOUNT, kHookEvery);
    startBudgetWatchdog();
    lua_pushcfunction(L, prepareState);
    QString failure;
    if (!protectedCall(L, 0, 0, failure)) {
        // record.L is still unset here, so the destructor will not close the state a second time.
        lua_close(L);
        if (error)
            *error = failure.contains(QLatin1String("not enough memory")) ? QString::fromLatin1(kOutOfMemory) : failure;
        return false;
    }
    record.L = L;
    return true;
}

} // namespace Scripts
