// libFuzzer target for the library that skin and extension scripts run
// against: the bytes as a chunk run in a state opened as a Look's is (base,
// table, string, math and utf8; no files, modules or loaders), with the
// pattern functions and the bounded string and table functions charging a
// work meter, under an instruction budget and a memory limit. Whatever the
// chunk does, the call returns.
#include "extensions/scripting/ScriptHost.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int64_t kBudget = 2000000;
constexpr std::size_t kMemoryLimit = 16u << 20;

struct Run {
    std::int64_t work = 0;
    std::size_t memory = 0;
};

Run& runOf(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<Run*>(ud);
}

void* allocate(void* ud, void* block, std::size_t oldSize, std::size_t newSize)
{
    Run& run = *static_cast<Run*>(ud);
    const std::size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        run.memory -= old;
        return nullptr;
    }
    if (newSize > old && run.memory + (newSize - old) > kMemoryLimit)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown)
        run.memory = run.memory - old + newSize;
    return grown;
}

void charge(lua_State* L, std::int64_t work, bool pattern)
{
    Run& run = runOf(L);
    run.work += work;
    if (run.work > kBudget)
        luaL_error(L, pattern ? "pattern too complex" : "script budget exceeded");
}

std::uint64_t memoryLeft(lua_State* L)
{
    const Run& run = runOf(L);
    return run.memory < kMemoryLimit ? kMemoryLimit - run.memory : 0;
}

const Scripts::WorkMeter kMeter{charge, memoryLeft};

void countHook(lua_State* L, lua_Debug*)
{
    charge(L, Scripts::kHookEvery, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Run run;
    lua_State* L = lua_newstate(allocate, &run);
    if (!L)
        return 0;
    const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base}, {LUA_TABLIBNAME, luaopen_table},
                             {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
                             {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    for (const char* name : {"dofile", "loadfile", "load", "require", "collectgarbage"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    Scripts::installPatternFunctions(L);
    lua_pop(L, 1);
    Scripts::setWorkMeter(L, &kMeter);
    Scripts::installBoundedLibrary(L);
    lua_sethook(L, countHook, LUA_MASKCOUNT, Scripts::kHookEvery);

    // Text only: a precompiled chunk is refused as a Look's script is.
    if (luaL_loadbufferx(L, reinterpret_cast<const char*>(data), size, "=skin.lua", "t") == LUA_OK)
        (void)lua_pcall(L, 0, 0, 0);
    lua_close(L);
    if (run.memory != 0)
        std::abort();
    return 0;
}
