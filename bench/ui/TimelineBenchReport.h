#pragma once
// How the timeline benchmarks report a run: its milliseconds, its share of a
// 60 Hz frame, and budget_ratio (>= 1 within the budget of `share` of a frame).

#include <benchmark/benchmark.h>

inline void reportFrameShare(benchmark::State& state, const char* name, double ms, double share)
{
    const double frame = 1000.0 / 60.0;
    state.counters[name] = ms;
    state.counters["frame_ratio"] = ms / frame;
    state.counters["budget_ratio"] = ms > 0.0 ? share * frame / ms : 0.0;
}
