// The engine's own sources allocate nothing inside the audio callback.
#include "../CallbackAllocations.h"
#include "../EngineTestSupport.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using enginetest::g_callbackAllocations;

using namespace engine;

TEST(SourcesNoAllocation, padsLaunchesMetronomeAuditionAndSampleVoicesAllocateNothing)
{
    enginetest::playFromStart(48000);
    // The end lies far beyond the 20 short callbacks below, so the song is still running when the
    // last checks are made.
    setSongEndSeconds(600.0);
    std::vector<float> mono(48000, 0.1f);
    ASSERT_TRUE(loadPadSample(0, mono.data(), 48000, 1, 44100));
    ASSERT_TRUE(launchrt::defineAudioSlot(7, -1, 2.0,
                                          std::make_shared<const std::vector<std::int16_t>>(96000, 1000), 2, 44100, 1.0f));
    ASSERT_TRUE(loadPreviewLoop(mono.data(), 48000, 1, 48000, 120.0, 2.0));
    postSlotSample(&sampleSlot(4), mono, 44100, 60, {});
    setMetronomeEnabled(true);

    // The set-up above allocates freely, so the count starts again here and covers the 20 rounds
    // alone.
    g_callbackAllocations = 0;
    for (int round = 0; round < 20; ++round) {
        padNoteOn(0, 100);
        // This note is due 300 past the engine clock, so it falls inside the coming 512-frame
        // callback and not at its start.
        padNoteAt(0, 90, transportState().engineClock.load() + 300);
        if (round == 2)
            launchrt::launchSlot(7, 0);
        if (round == 3)
            seekPreview(0);
        if (round == 12)
            launchrt::stopSlot(7, 0);
        enginetest::runCallback(512);
        // Voices start on the audio side: run the starts inside the callback scope.
        AudioCallbackScope scope;
        // These voices start after the round's callback has run, so the next round's callback is
        // the first that can render them.
        startPitchedVoice(static_cast<std::uint8_t>(60 + round), 100, 0, 0.2, false, -1, &sampleSlot(4));
        startSampleHit(&sampleSlot(4), 36, 100, 0, true, -1, 1.0f, 1.5f, 200, 1);
    }
    EXPECT_EQ(g_callbackAllocations.load(), 0);
    // These two checks keep a count of zero from meaning that nothing played.
    EXPECT_TRUE(isPreviewPlaying());
    EXPECT_GT(activeSampleVoices(), 0);
}
