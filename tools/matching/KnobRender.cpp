/*
 * Plays one note of a knob vector into a buffer, block by block, on a newly made voice. The hold
 * part is rendered first, then the voice is marked released and the rest follows. The fixed seed
 * and the denormal modes set for the duration make equal knobs and settings give equal samples on
 * the same build.
 */
#include "tools/matching/KnobRender.h"

#include "tools/matching/RenderPatch.h"
#include "tools/matching/SoundModelVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define MORV_HAS_MXCSR 1
#endif

namespace a2ie {

unsigned floatControlState()
{
#ifdef MORV_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void setFloatControlState(unsigned state)
{
#ifdef MORV_HAS_MXCSR
    _mm_setcsr(state);
#else
    (void)state;
#endif
}

// Adds the two bits to the saved word, so the rounding mode and exception masks of the calling
// thread stay as they were.
FlushDenormalsScope::FlushDenormalsScope()
    : m_saved(floatControlState())
{
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
    setFloatControlState(m_saved | 0x8040u);
}

FlushDenormalsScope::~FlushDenormalsScope() { setFloatControlState(m_saved); }

std::vector<float> renderKnobs(const KnobVector& knobs, const KnobRenderSettings& settings)
{
    FlushDenormalsScope scope;
    const double rate = settings.sampleRate;
    const std::int64_t held = renderLength(settings.holdMs, rate);
    const std::int64_t total = held + renderLength(settings.releaseMs, rate);
    std::vector<float> out(static_cast<std::size_t>(total), 0.0f);
    // A size of 0 would leave stop equal to pos and the loop would never advance. The size only
    // splits the copying and does not alter the samples.
    const int blockSize = std::max(1, settings.blockSize);

    auto voice = std::make_unique<SoundModelVoice>();
    voice->noteOn(settings.note, voiceSettingsFromKnobs(knobs), rate, SoundModelVoice::kDefaultSeed);
    std::int64_t steps = 0;
    const auto renderUpTo = [&](std::int64_t end) {
        std::int64_t pos = voice->samplesServed;
        while (pos < end) {
            const std::int64_t stop = std::min<std::int64_t>(end, pos + blockSize);
            while (pos < stop) {
                if (voice->blockPosition >= SoundModelVoice::kBlock) {
                    voice->renderBlock();
                    voice->blockPosition = 0;
                    ++steps;
                }
                const int n = static_cast<int>(std::min<std::int64_t>(stop - pos, SoundModelVoice::kBlock - voice->blockPosition));
                std::memcpy(out.data() + pos, voice->block + voice->blockPosition, sizeof(float) * static_cast<std::size_t>(n));
                voice->blockPosition += n;
                pos += n;
            }
        }
        voice->samplesServed = pos;
    };
    renderUpTo(held);
    if (!voice->released) {
        voice->released = true;
        // Release starts at the end of the last rendered block, not at the held sample: samples
        // already rendered in that block are still served as held ones.
        voice->releaseTime = static_cast<double>(steps) * (SoundModelVoice::kBlock / voice->sampleRate);
    }
    renderUpTo(total);
    return out;
}

} // namespace a2ie
