// The dynamic equaliser's audio path never allocates.
#include "mvp/dynamiceq/DynEqPlugin.h"
#include "support/CountingNew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

using testsupport::gAllocations;
using testsupport::gCounting;

TEST(DynEqRealtime, ProcessingAndParameterMovesDoNotAllocate)
{
    auto* plugin = new mvde::DynEqPlugin(nullptr);
    plugin->prepare(48000.0, 2048);
    const auto& preset = mvde::factoryPresetRows()[5];
    for (int i = 0; i < mvde::kParamCount; ++i)
        plugin->setParameter(i, preset.values[std::size_t(i)]);
    std::vector<float> l(2048, 0.3f), r(2048, -0.2f);
    float* io[2] = { l.data(), r.data() };

    // Creating and preparing the plug-in, loading the preset and filling the buffers may all
    // allocate, so they come before counting starts; destroying it comes after counting ends.
    gCounting = true;
    for (int block = 0; block < 50; ++block) {
        plugin->setParameter(mvde::bandParam(0, mvde::FieldFreq), 2000.f + float(block) * 100.f);
        plugin->setParameter(mvde::bandParam(3, mvde::FieldOn), float(block % 2));
        // Sizes go 1, 98, 195 and so on, and the modulo keeps them between 1 and the 2048 samples
        // that were prepared. Input and output are the same buffers.
        plugin->process(io, io, 1 + (block * 97) % 2048);
    }
    plugin->engine().takePeaks();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    plugin->destroy();
}
