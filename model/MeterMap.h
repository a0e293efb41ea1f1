#pragma once
// Song beats <-> bars under the song metre and its metre changes.
// Built on the GUI thread; look-ups are pure and allocate nothing. [[ any_thread ]]

#include <cstddef>
#include <cstdint>
#include <vector>

class TempoMap;

struct MeterSegment {
    double startBeats = 0.0;          // first segment starts at 0
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::int64_t firstBar = 0;        // bar number of the segment's first bar
    std::int64_t firstMetreBeat = 0;  // first beat counted in 1/denominator notes

    /** numerator x 4 / denominator beats. */
    double barLength() const;

    bool operator==(const MeterSegment&) const = default;
};

struct BarInfo {
    std::int64_t number = 0;
    double startBeats = 0.0;
    double lengthBeats = 4.0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;

    bool operator==(const BarInfo&) const = default;
};

/** A metre change as the markers hold it. */
struct MeterChange {
    double beats = 0.0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
};

class MeterMap {
public:
    std::vector<MeterSegment> segments{MeterSegment{}}; // ascending; never empty once built

    /** The bar that holds beat x (negative bars before the song start). */
    BarInfo barAt(double beats) const;
    /** Bar number n. */
    BarInfo barBounds(std::int64_t bar) const;
    /** Bar m of segment k; a bar that starts at or after the next segment is its first bar. */
    BarInfo barFrom(std::size_t segment, std::int64_t barOffset) const;

    /** Metre valid for a song or a change: numerator 1..32, denominator a power of two 1..32. */
    static bool isValidMetre(int numerator, int denominator);

    bool operator==(const MeterMap&) const = default;
};

/** The ruler's metre map: the song metre (4/4 when invalid) from beat 0, then each
    change that does not repeat the running metre on one of its bar lines. */
MeterMap buildMeterMap(int numerator, int denominator, std::vector<MeterChange> changes);

/** Seconds at a position in bars (bar a = floor(x), then the fraction of its length)
    under a timeline's metre and tempo maps. Without a timeline, callers use x times 2. */
double barsToSeconds(const TempoMap& tempo, const MeterMap& metre, double bars);
