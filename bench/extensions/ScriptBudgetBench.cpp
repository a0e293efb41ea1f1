// What the script sandbox costs plain code: 10^8 virtual-machine instructions
// in an extension state (count hook every 10,000 instructions, counting
// allocator) against a stock state without a hook, and the budget-reporting
// find and gsub against the stock string library. budget_ratio >= 1 means the
// sandbox stays within 2 % (instructions) or 5 % (patterns) of stock.

#include "extensions/scripting/ScriptHost.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>

namespace {

// About 10^8 instructions: two per iteration (the add and the loop step).
const char* const kLoop = "local x = 0 for i = 1, 50000000 do x = x + i end return x";

const char* const kPatterns = "local text = ('the quick brown fox jumps over the lazy dog 12345 '):rep(20000)\n"
                              "local n = 0\n"
                              "for i = 1, 10 do\n"
                              "  local _, c = text:gsub('%a+', '%0')\n"
                              "  n = n + c\n"
                              "  local at = 1\n"
                              "  while true do\n"
                              "    local s, e = text:find('o%w', at)\n"
                              "    if not s then break end\n"
                              "    n = n + 1\n"
                              "    at = e + 1\n"
                              "  end\n"
                              "end\n"
                              "return n";

double runMs(lua_State* L, const char* code)
{
    QElapsedTimer t;
    t.start();
    if (luaL_dostring(L, code) != LUA_OK)
        return -1.0;
    lua_settop(L, 0);
    return t.nsecsElapsed() / 1e6;
}

void compare(benchmark::State& state, const char* code, double allowance)
{
    lua_State* stock = luaL_newstate();
    luaL_openlibs(stock);
    Scripts::Extension record;
    record.packageId = QStringLiteral("com.bench.budget");
    if (!Scripts::openLuaState(record)) {
        state.SkipWithError("no script state");
        lua_close(stock);
        return;
    }
    double bestStock = 1e12, bestOurs = 1e12;
    for (auto _ : state) {
        record.instructionCount = 0;
        record.currentBudget = 1LL << 60;
        const double s = runMs(stock, code);
        const double o = runMs(record.L, code);
        if (s < 0 || o < 0) {
            state.SkipWithError("the script failed");
            break;
        }
        bestStock = std::min(bestStock, s);
        bestOurs = std::min(bestOurs, o);
    }
    lua_close(stock);
    state.counters["stock_ms"] = bestStock;
    state.counters["sandbox_ms"] = bestOurs;
    state.counters["budget_ratio"] = bestOurs > 0 ? bestStock * allowance / bestOurs : 0.0;
}

void BM_ScriptInstructionHook(benchmark::State& state)
{
    compare(state, kLoop, 1.02);
}
BENCHMARK(BM_ScriptInstructionHook)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScriptPatternFunctions(benchmark::State& state)
{
    compare(state, kPatterns, 1.05);
}
BENCHMARK(BM_ScriptPatternFunctions)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
