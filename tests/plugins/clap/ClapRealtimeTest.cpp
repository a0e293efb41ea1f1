// The CLAP host's audio side allocates nothing: event conversion, process calls,
// aux outputs and the instrument bus run on buffers made at activation.

#include "ClapTestFixture.h"

#include "support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

using testsupport::gAllocations;
using testsupport::gCounting;

// Runs twenty blocks of 512 frames through a note synth, a MIDI instrument and an effect while
// allocations are counted, and expects a count of zero. Instances, vectors and the first parameter
// read come before counting is switched on, since those steps may allocate.
TEST_F(ClapTest, ProcessingWithEventsAndAuxOutputsDoesNotAllocate)
{
    // Only the effect kind reads this count. It then reports its main port and two extra ones, the
    // same number as requestedCount below.
    probe(synthPath()).outputPorts = 3;
    const PluginId synth = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    const PluginId midi = ClapHost::createInstance(synthPath().c_str(), kMidiSynth, 0);
    const PluginId fx = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_GT(synth, 0);
    ASSERT_GT(fx, 0);
    std::vector<float> l(512, 0.1f), r(512, 0.1f), bl(512), br(512), sl(512), sr(512), al(512), ar(512);
    float* io[2] = {l.data(), r.data()};
    float* bus[2] = {bl.data(), br.data()};
    morvellan::plugins::ClapAuxOutputs aux;
    aux.requestedCount = 2;
    aux.left[0] = al.data();
    aux.right[0] = ar.data();

    ClapHost::paramNormalized(fx, 1); // the range cache is built on the GUI side, once

    gCounting = true;
    for (int b = 0; b < 20; ++b) {
        const std::int64_t start = 512 * static_cast<std::int64_t>(b);
        ClapHost::setBlockPosition(start, 512);
        ClapHost::setTransport(48000.0, 120.0, static_cast<double>(start), true);
        // An offset of 17 falls inside the block that begins at start, and b % 12 keeps the key
        // between 60 and 71.
        ClapHost::noteOnSequenced(synth, 60 + b % 12, 100, start + 17);
        ClapHost::noteOffSequenced(midi, 60, start + 40);
        ClapHost::pitchBend(synth, 9000);
        ClapHost::setParamFromAutomation(fx, 2, -3.0);
        ClapHost::setParamNormalized(fx, 1, 0.5);
        ClapHost::renderInstruments(bus, sl.data(), sr.data(), 512, &midi, 1);
        ClapHost::processInChain(midi, io, io, 512, b == 5, nullptr, nullptr);
        ClapHost::processInChain(fx, io, io, 512, false, io, &aux);
        ClapHost::dropDueEvents(synth);
    }
    // Switched off before the check, so that gtest's own allocations stay out of the count.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}
