// MorvPoly's editor frame: one frame tick with sixteen voices sounding and the
// full-size preset drawer open, then the repaints it asked for, offscreen. The
// result is the share of a 16.7 ms frame, and that share against its budget
// (a quarter of the frame): below 1 is within budget.
#include "mvp/poly/PolyPlugin.h"
#include "mvp/poly/editor/PolyEditor.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// Argument 0: nothing but the sound changes between frames; 1: the host also
// moves a parameter every frame (controls re-sync, the drawer's list redraws).
void MorvPoly_EditorFrameWithFullBrowser(benchmark::State& state)
{
    const bool automated = state.range(0) != 0;
    const BenchApplication benchApp;
    auto* plugin = new mpoly::PolyPlugin(nullptr);
    plugin->setParameter(mpoly::Voices, 16.f);
    auto* editor = static_cast<mpoly::PolyEditor*>(plugin->createEditor(nullptr));
    ::setenv("MORVPOLY_INTRO_AT", "1", 1);
    ::setenv("MORVPOLY_BROWSER_FULL", "1", 1);
    ::setenv("MORVPOLY_DRAWER_AT", "1", 1);
    editor->show();
    ::unsetenv("MORVPOLY_INTRO_AT");
    ::unsetenv("MORVPOLY_BROWSER_FULL");
    ::unsetenv("MORVPOLY_DRAWER_AT");
    for (int k = 0; k < 16; ++k)
        plugin->noteOn(36 + 3 * k, 0.8f, 0);
    std::vector<float> l(800), r(800);
    float* out[2] = { l.data(), r.data() };
    double total = 0;
    int frame = 0;
    for (auto _ : state) {
        // A frame's worth of audio at 48 kHz arrives between ticks, with a parameter moving.
        if (automated)
            plugin->setParameter(mpoly::Cutoff, 0.3f + 0.4f * float(frame % 50) / 50.f);
        plugin->process(nullptr, out, 800);
        const auto start = std::chrono::steady_clock::now();
        editor->frameTick();
        QCoreApplication::processEvents(); // the repaints the tick asked for
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    const double share = total / double(state.iterations()) / (1.0 / 60.0);
    state.counters["frame_fraction"] = share;
    state.counters["frame_vs_budget"] = share / 0.25;
    plugin->destroy();
}

} // namespace

BENCHMARK(MorvPoly_EditorFrameWithFullBrowser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
