#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace benchtimed {

// Runs one step per iteration and reports its mean time as step_ms and budget / mean as budget_ratio.
template<typename F>
void timed(benchmark::State& state, double budgetMs, F&& step)
{
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const double mean = runs > 0 ? total / runs : 0.0;
    state.counters["step_ms"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? budgetMs / mean : 0.0;
}

} // namespace benchtimed
