#pragma once
// Frame positions <-> beats and bars, with the fixed tempo and metre (pattern
// mode) or the published tempo and metre map (song mode). Reads only
// published, immutable data; runs on the audio thread and on threads that
// apply transport commands while no stream runs.

#include <cstddef>
#include <cstdint>

class TempoMap;
class MeterMap;

namespace engine {

/** Bar information at a position. */
struct BarInfo {
    double beats = 0.0;
    double barStartBeats = 0.0;
    std::int64_t barIndex = 0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
};

/** The metronome's beat state, re-derived after every jump of the transport. */
struct MetronomeState {
    double metronomeBeat = 0.0;
    std::int64_t lastBeatIndex = 0;
    bool onBeat = false;
    bool clickPlaying = false;
    std::uint64_t clickPosition = 0;
    std::int32_t beatInBar = 0;
    bool accent = false;
};

/** Audio-side metronome state (single writer: the thread applying transport changes). */
MetronomeState& metronomeState();

/** Beats at a frame position. [[ any_thread ]] */
double framesToBeats(std::uint64_t frames, bool patternMode);

/** Metre beats (in the metre's own note value) before a beat position. */
std::int64_t meterBeatIndexAt(double beats, bool patternMode);

/** Bar information at a frame position. */
BarInfo barInfoAt(std::uint64_t frames, bool patternMode);

/** Index of the tempo segment in force at a time (0 before all of them). */
std::size_t tempoSegmentAt(const TempoMap& map, double seconds);

/** Index of the metre segment in force at a beat position. */
std::size_t meterSegmentAt(const MeterMap& meter, double beats);

/** Re-derives positionBeats (and its published copy) from stepClockFrame. */
void resetStepPosition();

/** Re-derives the metronome's position and clears the click. */
void resetMetronomePosition();

/** Length of a 3 ms fade in frames (at least 1). */
std::uint64_t declickFrames();

/** Length of a synthesised metronome click in frames (at least 8). */
std::uint64_t clickLengthFrames();

} // namespace engine
