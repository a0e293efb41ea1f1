// One repaint of the dynamic equaliser's full editor at 1040 x 620, offscreen:
// what the editor's frame loop costs per host frame.
#include "mvp/dynamiceq/DynEqPlugin.h"
#include "mvp/dynamiceq/editor/DynEqEditor.h"

#include "bench/BenchApplication.h"

#include <QPixmap>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct NullHost final : morvellan::mvp::IMorvellanHost {
    std::int32_t abiVersion() override { return morvellan::mvp::kAbiVersion; }
    void getTransport(morvellan::mvp::MvpTransport*) override {}
    void parameterTouched(std::int32_t, float) override {}
    void reserved() override {}
    std::uint32_t accentColour() override { return 0xFF3D8BFF; }
};

void feed(mvde::DynEqPlugin* plugin, unsigned& seed)
{
    std::vector<float> l(512), r(512);
    for (int i = 0; i < 512; ++i) {
        seed = seed * 1664525u + 1013904223u;
        l[i] = r[i] = 0.3f * (float(seed >> 8) / float(1 << 24) * 2.f - 1.f);
    }
    float* io[2] = { l.data(), r.data() };
    plugin->process(io, io, 512);
}

// mode 0: a paint with every cache valid (the usual frame); 1: a frame with a
// fresh analysis of moving input (spectrum picture rebuilt); 2: a parameter
// change each frame (curves and panel face rebuilt).
void BM_DynEqEditorRepaint(benchmark::State& state)
{
    const BenchApplication app;
    NullHost host;
    auto* plugin = new mvde::DynEqPlugin(&host);
    plugin->prepare(48000, 2048);
    auto* editor = static_cast<mvde::DynEqEditor*>(plugin->createEditor(nullptr));
    editor->resize(1040, 620);
    editor->show();
    editor->applyPreset(1);
    editor->selectBand(1);
    QPixmap target(1040, 620);
    unsigned seed = 7;
    for (int i = 0; i < 4; ++i) {
        feed(plugin, seed);
        editor->frameTick();
        editor->render(&target);
    }
    const int mode = int(state.range(0));
    float freq = 6500;
    for (auto _ : state) {
        if (mode == 1) {
            feed(plugin, seed);
            editor->frameTick();
        } else if (mode == 2) {
            freq = freq > 7000 ? 6000 : freq + 10;
            editor->setParamFromEditor(mvde::bandParam(1, mvde::FieldFreq), freq);
        }
        editor->render(&target);
    }
    plugin->destroy();
}

} // namespace

BENCHMARK(BM_DynEqEditorRepaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
