// What the script sandbox costs plain code: 10^8 virtual-machine instructions
// in an extension state, run the way the host runs calls (a budget frame:
// counted, then charged by the watchdog; counting allocator), against a stock
// state without a hook, and the budget-reporting find and gsub against the
// stock string library's in the same kind of state and frame.
// budget_ratio >= 1 means within 2 % (instructions) or 5 % (patterns).

#include "extensions/scripting/ScriptHost.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>

#include <time.h>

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

// The running thread's CPU time, so that time the thread spends preempted on
// a loaded machine does not count on either side.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double runMs(lua_State* L, const char* code)
{
    const double start = threadCpuMs();
    if (luaL_dostring(L, code) != LUA_OK)
        return -1.0;
    lua_settop(L, 0);
    return threadCpuMs() - start;
}

// The stock library's pattern functions put back into a script state.
void restoreStockPatterns(lua_State* L)
{
    lua_getglobal(L, "string");
    luaL_requiref(L, "stock.string", luaopen_string, 0);
    for (const char* name : { "find", "match", "gmatch", "gsub" }) {
        lua_getfield(L, -1, name);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 2);
}

// Runs the code in a budget frame of the record, as the host's calls do.
double runFramedMs(Scripts::Extension& record, const char* code)
{
    Scripts::BudgetFrame frame(record, 1LL << 60);
    return runMs(record.L, code);
}

// Runs the code in `baseline` and in `measured`; budget_ratio compares them.
void compare(benchmark::State& state, const char* code, double allowance, Scripts::Extension* framedBaseline,
             lua_State* baseline, Scripts::Extension& measured)
{
    double bestBase = 1e12, bestMeasured = 1e12;
    bool baseFirst = true;
    for (auto _ : state) {
        // The order alternates, so neither side always runs on a warmer or a
        // cooler core.
        double b = 0, m = 0;
        if (!baseFirst)
            m = runFramedMs(measured, code);
        b = framedBaseline ? runFramedMs(*framedBaseline, code) : runMs(baseline, code);
        if (baseFirst)
            m = runFramedMs(measured, code);
        baseFirst = !baseFirst;
        if (b < 0 || m < 0) {
            state.SkipWithError("the script failed");
            break;
        }
        bestBase = std::min(bestBase, b);
        bestMeasured = std::min(bestMeasured, m);
    }
    state.counters["baseline_ms"] = bestBase;
    state.counters["measured_ms"] = bestMeasured;
    state.counters["budget_ratio"] = bestMeasured > 0 ? bestBase * allowance / bestMeasured : 0.0;
}

// Baseline: a stock state without a hook.
void BM_ScriptInstructionHook(benchmark::State& state)
{
    lua_State* stock = luaL_newstate();
    luaL_openlibs(stock);
    Scripts::Extension record;
    record.packageId = QStringLiteral("com.bench.budget");
    if (Scripts::openLuaState(record))
        compare(state, kLoop, 1.02, nullptr, stock, record);
    else
        state.SkipWithError("no script state");
    lua_close(stock);
}
BENCHMARK(BM_ScriptInstructionHook)->Unit(benchmark::kMillisecond)->Iterations(20);

// Baseline: a script state (same budget frame and allocator) with the stock pattern functions.
void BM_ScriptPatternFunctions(benchmark::State& state)
{
    Scripts::Extension stock, ours;
    stock.packageId = ours.packageId = QStringLiteral("com.bench.patterns");
    if (!Scripts::openLuaState(stock) || !Scripts::openLuaState(ours)) {
        state.SkipWithError("no script state");
        return;
    }
    restoreStockPatterns(stock.L);
    compare(state, kPatterns, 1.05, &stock, stock.L, ours);
}
BENCHMARK(BM_ScriptPatternFunctions)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
