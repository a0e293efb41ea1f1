/*
 * Converts frame counters to beats, metre beats and bars, and re-derives the step and metronome
 * state after a jump. Every conversion goes through framesToBeats, which uses the fixed base tempo
 * in pattern mode and the published map in song mode. Beats are quarter notes throughout, and the
 * denominator scales them to the metre's own note value. The reset functions read the transport's
 * mode and frame counters, so callers must store those first.
 */
#include "engine/transport/MusicalPosition.h"

#include "engine/devices/DeviceState.h"
#include "engine/transport/TempoMeterMap.h"
#include "engine/transport/TransportState.h"

#include <cmath>

namespace engine {
namespace {

// The fallback keeps the division in framesToBeats away from zero while no valid device rate is
// known.
double rateOr44100()
{
    const int rate = sampleRate();
    return rate > 0 ? rate : 44100.0;
}

int fixedNumerator()
{
    const int n = transportState().timeSignatureNumerator.load();
    return n > 0 ? n : 4;
}

int fixedDenominator()
{
    const int d = transportState().timeSignatureDenominator.load();
    return d > 0 ? d : 4;
}

} // namespace

MetronomeState& metronomeState()
{
    static MetronomeState state;
    return state;
}

double framesToBeats(std::uint64_t frames, bool patternMode)
{
    // In pattern mode at 48000 Hz and tempo 120, 96000 frames are 2 seconds and so 4 beats.
    const double seconds = static_cast<double>(frames) / rateOr44100();
    if (patternMode)
        return transportState().baseTempo.load() * seconds / 60.0;
    return publishedTempoMap()->tempo.beatsAt(seconds);
}

std::size_t meterSegmentAt(const MeterMap& meter, double beats)
{
    const auto& segs = meter.segments;
    std::size_t lo = 0;
    std::size_t hi = segs.size();
    // The search halves the range and keeps lo at the last segment known to have started, so
    // segments must be sorted by start. The small tolerance puts a position that rounding left
    // just under a boundary into the new segment. An empty list also gives 0, so callers check for
    // that before indexing.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (beats + 1e-9 >= segs[mid].startBeats)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

std::size_t tempoSegmentAt(const TempoMap& map, double seconds)
{
    const auto& segs = map.segments;
    std::size_t lo = 0;
    std::size_t hi = segs.size();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (seconds >= segs[mid].startSeconds)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

std::int64_t meterBeatIndexAt(double beats, bool patternMode)
{
    // Three eighths into a pattern with denominator 8 is beat 1.5, and 1.5 * 8 / 4 gives index 3.
    if (patternMode)
        return static_cast<std::int64_t>(std::floor(beats * fixedDenominator() / 4.0 + 1e-9));
    const MeterMap& meter = publishedTempoMap()->meter;
    if (meter.segments.empty())
        return static_cast<std::int64_t>(std::floor(beats + 1e-9));
    const MeterSegment& seg = meter.segments[meterSegmentAt(meter, beats)];
    const int den = seg.denominator > 0 ? seg.denominator : 4;
    // Counting restarts at the segment and adds the metre beats before it. For a segment at beat 4
    // with denominator 8 and firstMetreBeat 4, beat 5.5 gives 1.5 / 0.5 + 4 = 7.
    return static_cast<std::int64_t>(std::floor((beats - seg.startBeats) / (4.0 / den) + 1e-9)) + seg.firstMetreBeat;
}

BarInfo barInfoAt(std::uint64_t frames, bool patternMode)
{
    BarInfo info;
    info.beats = framesToBeats(frames, patternMode);
    if (patternMode) {
        const int num = fixedNumerator();
        const int den = fixedDenominator();
        // A 6/8 bar is 6 * 4 / 8 = 3 beats long, so beat 7 lies in bar 2, which starts at beat 6;
        // bars count from 0 here.
        const double length = num * 4.0 / den;
        info.barIndex = static_cast<std::int64_t>(std::floor(info.beats / length + 1e-9));
        info.barStartBeats = static_cast<double>(info.barIndex) * length;
        info.numerator = num;
        info.denominator = den;
        return info;
    }
    const MeterMap& meter = publishedTempoMap()->meter;
    if (meter.segments.empty())
        return info;
    // The qualified name picks the global BarInfo that the metre map returns, not the engine type
    // of the same name.
    const ::BarInfo bar = meter.barAt(info.beats);
    info.barIndex = bar.number;
    info.barStartBeats = bar.startBeats;
    info.numerator = bar.numerator;
    info.denominator = bar.denominator;
    return info;
}

void resetStepPosition()
{
    auto& t = transportState();
    const double beats = framesToBeats(t.stepClockFrame.load(), t.patternMode.load());
    t.positionBeats.store(beats);
    t.publishedPositionBeats.store(beats);
}

void resetMetronomePosition()
{
    const auto& t = transportState();
    const bool pattern = t.patternMode.load();
    MetronomeState& m = metronomeState();
    m.clickPosition = 0;
    m.clickPlaying = false;
    m.accent = false;
    m.beatInBar = 0;
    m.metronomeBeat = framesToBeats(pattern ? t.patternFrame.load() : t.songFrame.load(), pattern);
    m.lastBeatIndex = meterBeatIndexAt(m.metronomeBeat, pattern);
    // Looking a hair earlier tells whether the position sits exactly on a beat. At beat 0 the
    // earlier index is -1 and the current one 0, so the first beat counts as reached.
    m.onBeat = meterBeatIndexAt(m.metronomeBeat - 1e-7, pattern) < m.lastBeatIndex;
}

std::uint64_t declickFrames()
{
    const int rate = sampleRate();
    const double r = rate < 1 ? 44100.0 : rate;
    const auto frames = static_cast<std::uint64_t>(r * 0.003);
    return frames < 1 ? 1 : frames;
}

std::uint64_t clickLengthFrames()
{
    const double rate = sampleRate();
    // The length scales with the rate and rounds to the nearest frame: 96 frames at 44100 Hz, 104
    // at 48000 Hz. A rate of 0 ends at the minimum of 8.
    const auto frames = static_cast<std::uint64_t>(rate / 44100.0 * 96.0 + 0.5);
    return frames < 8 ? 8 : frames;
}

} // namespace engine
