/*
 * Mixes one sub-block of sound into the mixer channels' input buffers or the direct stereo pair.
 * Launched clips and pads each render the sub-block in one call, while sample voices advance one
 * frame at a time, interleaved with the live events that start or stop them. The metronome comes
 * last and goes to the direct pair alone.
 */
#include "engine/sources/EngineSources.h"

#include "engine/launch/LaunchRuntime.h"
#include "engine/metronome/Metronome.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/mixer/MixerState.h"
#include "engine/pads/PadSampler.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sources/SampleVoices.h"

#include <algorithm>

namespace engine {

void rtRenderEngineSources(float* directLeft, float* directRight, const float* frameGain, std::uint32_t frames,
                           std::uint32_t advancing, bool playing, double beatsPerFrame, bool patternMode,
                           double rate, std::uint64_t blockStartClock, bool offline, bool metronomeDone)
{
    setPadSampleRate(rate);
    ChannelActivity& a = channelActivity();
    launchrt::renderLaunchAudio(blockStartClock, static_cast<int>(frames), a.inputPointersLeft, a.inputPointersRight,
                                std::min(channelCount(), kMaxChannels), directLeft, directRight);
    renderPadVoices(directLeft, directRight, a.inputPointersLeft, a.inputPointersRight, kMaxChannels,
                    static_cast<int>(frames), blockStartClock);
    const int channels = std::min(channelCount(), kMaxChannels);
    for (std::uint32_t k = 0; k < frames; ++k) {
        // Draining comes before rendering within each frame, so an event applied at clock
        // blockStartClock + k is already heard in frame k and not one frame later.
        rtDrainLiveEventsIntoVoices(static_cast<int>(k), blockStartClock + k, playing);
        renderSampleVoices(directLeft[k], directRight[k], a.inputPointersLeft, a.inputPointersRight, channels,
                           static_cast<int>(k), frameGain[k], playing, false);
    }
    if (!metronomeDone && metronomeActive(offline))
        rtRenderMetronome(directLeft, directRight, frameGain, advancing, playing, beatsPerFrame, patternMode, rate);
}

} // namespace engine
