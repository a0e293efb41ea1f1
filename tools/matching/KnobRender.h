#pragma once
// One deterministic note of a knob vector on a fresh sound-model voice.

#include "tools/matching/KnobTable.h"

#include <cstdint>
#include <vector>

namespace a2ie {

struct KnobRenderSettings {
    double sampleRate = 48000.0;
    std::int32_t note = 60;
    std::int32_t velocity = 100;
    double holdMs = 1000.0;
    double releaseMs = 1000.0;
    std::int32_t blockSize = 128;
};

/** Sets flush-to-zero and denormals-are-zero for its lifetime and restores the saved state. */
class FlushDenormalsScope
{
public:
    FlushDenormalsScope();
    ~FlushDenormalsScope();
    FlushDenormalsScope(const FlushDenormalsScope&) = delete;
    FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

private:
    unsigned m_saved = 0;
};

/** The control word of this thread's SSE unit (0 where there is none). */
unsigned floatControlState();
void setFloatControlState(unsigned state);

/** Hold plus release samples of the knobs' note, mono. [[ any_thread ]] */
std::vector<float> renderKnobs(const KnobVector& knobs, const KnobRenderSettings& settings);

} // namespace a2ie
