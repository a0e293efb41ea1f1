/*
 * Counts heap allocations while a heavy patch plays, to keep the render path free of them.
 * Everything that may allocate, such as the tables, the patch and the output buffers, is set up
 * before counting starts.
 */
#include "tests/support/CountingNew.h"
#include "tools/synth/Engine.h"
#include "tools/synth/Patch.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SynthRender, RenderingAllocatesNothing)
{
    mvsynth::Engine engine;
    ASSERT_TRUE(engine.prepare(48000, 32));
    std::vector<float> patch(morvsynth::kPatchSize);
    a2ie::fillPatchDefaults(patch.data());
    patch[1] = 28;    // "Choir"
    patch[6] = 8;     // unison
    patch[84] = 2;    // warp
    patch[85] = 60;
    patch[63] = 20;   // noise
    patch[66] = 30;   // sub
    patch[68] = 1;    // oscillator 2 through filter 2
    patch[65] = 2;    // ladder
    patch[64] = 40;   // drive
    patch[18] = 30;   // FM
    a2ie::applyPatch(engine, patch.data());
    // Built here: the counter sees every thread, the bank's builder too.
    engine.ensureTables();
    std::vector<float> l(1000), r(1000);
    testsupport::gAllocations = 0;
    testsupport::gCounting = true;
    // Sixteen notes, 36 to 81 in steps of three, fill the default polyphony of 16.
    for (int n = 0; n < 16; ++n)
        engine.noteOn(36 + 3 * n, 100);
    // Alternates blocks of 77 and 1000 frames, so an allocation tied to a changing block size
    // would show up.
    for (int block = 0; block < 50; ++block)
        engine.render(l.data(), r.data(), block % 2 ? 1000 : 77);
    engine.noteOff(36);
    engine.render(l.data(), r.data(), 1000);
    // Counting stops before the assertion, whose own allocations must not be included.
    testsupport::gCounting = false;
    EXPECT_EQ(testsupport::gAllocations.load(), 0);
}
