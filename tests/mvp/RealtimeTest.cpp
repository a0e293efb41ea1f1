// The dynamic equaliser's audio path never allocates.
#include "mvp/dynamiceq/DynEqPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> gCounting { false };
std::atomic<int> gAllocations { 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(DynEqRealtime, ProcessingAndParameterMovesDoNotAllocate)
{
    auto* plugin = new mvde::DynEqPlugin(nullptr);
    plugin->prepare(48000.0, 2048);
    const auto& preset = mvde::factoryPresetRows()[5];
    for (int i = 0; i < mvde::kParamCount; ++i)
        plugin->setParameter(i, preset.values[std::size_t(i)]);
    std::vector<float> l(2048, 0.3f), r(2048, -0.2f);
    float* io[2] = { l.data(), r.data() };

    gCounting = true;
    for (int block = 0; block < 50; ++block) {
        plugin->setParameter(mvde::bandParam(0, mvde::FieldFreq), 2000.f + float(block) * 100.f);
        plugin->setParameter(mvde::bandParam(3, mvde::FieldOn), float(block % 2));
        plugin->process(io, io, 1 + (block * 97) % 2048);
    }
    plugin->engine().takePeaks();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    plugin->destroy();
}
