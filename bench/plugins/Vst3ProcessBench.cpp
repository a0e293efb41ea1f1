// In-process VST3 processing cost per block: the guard, the ring drain, the bus layout
// and the plug-in's own work (ZamComp of zam-plugins).

#include "engine/Vst3EngineHooks.h"
#include "plugins/vst3/InProcHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

void BM_Vst3ProcessInChainZamComp(benchmark::State& state)
{
    const char* path = "/usr/lib/vst3/ZamComp.vst3";
    // Without the plug-in the benchmark is reported as skipped; returning before the loop is
    // allowed after SkipWithError.
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("zam-plugins is not installed");
        return;
    }
    vst3host::InProcHost& h = vst3host::host();
    const int id = vst3host::loadInProcess(h, path, -1, 48000.0, nullptr);
    if (id <= 0) {
        state.SkipWithError("ZamComp did not load");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    // The vectors own the audio, and the pointer arrays below only refer to them, so they must
    // keep their size while the loop runs.
    std::vector<float> inL(frames, 0.1f), inR(frames, 0.1f), outL(frames), outR(frames);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    engine::BlockTransport t;
    t.blockFrames = static_cast<std::uint32_t>(frames);
    for (auto _ : state) {
        // The transport is set before each block and moved on after it, so at 64 frames each block
        // starts 64 frames later than the one before, as in steady playback.
        engine::setBlockTransport(t);
        benchmark::DoNotOptimize(vst3host::processInChain(h, id, ins, outs, frames, false, nullptr, nullptr));
        t.blockStartFrame += static_cast<std::uint64_t>(frames);
        engine::countProcessedBlock();
    }
    // Items are frames, so the reported rate can be held against the 48,000 frames a second of
    // real time.
    state.SetItemsProcessed(state.iterations() * frames);
    // The function runs anew for each block size and loads its own instance each time, so it has
    // to remove it here or instances would build up in the shared host.
    vst3host::removeInstance(h, id);
}
BENCHMARK(BM_Vst3ProcessInChainZamComp)->Arg(64)->Arg(512);

} // namespace
