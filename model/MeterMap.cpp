/*
 * Maps between beats and bars across metre changes. buildMeterMap turns a loose list of changes
 * into ordered segments, the first at beat 0, and numbers their bars; the look-ups then find a
 * segment by binary search and count bars from its start. A change in mid-bar cuts that bar short
 * and begins a new one. With 4/4 changing to 3/4 at beat 6, bar 0 covers 0..4, bar 1 only 4..6,
 * and bar 2 starts at 6.
 */
#include "model/MeterMap.h"

#include "model/TempoMap.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEps = 1e-9;

// Bar offsets are kept well inside the range where a double holds whole numbers.
std::int64_t toOffset(double v)
{
    // NaN and infinity are caught first, as neither the clamp nor the conversion can make a whole
    // number of NaN.
    if (!std::isfinite(v))
        return 0;
    return std::int64_t(std::clamp(v, -9.0e15, 9.0e15));
}

bool sameMetre(const MeterSegment& a, int num, int den) { return a.numerator == num && a.denominator == den; }

// True when `distance` beats is a whole number of bars of length `bar`.
bool onBarLine(double distance, double bar)
{
    const double bars = std::round(distance / bar);
    return std::fabs(distance - bars * bar) <= kEps;
}

} // namespace

double MeterSegment::barLength() const
{
    if (numerator <= 0 || denominator <= 0)
        return 4.0;
    // In quarter-note beats: 6/8 gives 6 * 4 / 8 = 3.
    return numerator * 4.0 / denominator;
}

bool MeterMap::isValidMetre(int numerator, int denominator)
{
    if (numerator < 1 || numerator > 32)
        return false;
    switch (denominator) {
    case 1: case 2: case 4: case 8: case 16: case 32:
        return true;
    default:
        return false;
    }
}

// Describes bar m counted from the start of segment k. If that bar would begin at or past the next
// segment, the result is the first bar of that segment instead; k grows on each such step, so the
// loop ends.
BarInfo MeterMap::barFrom(std::size_t k, std::int64_t m) const
{
    if (segments.empty()) {
        const MeterSegment s;
        return {m, double(m) * 4.0, 4.0, s.numerator, s.denominator};
    }
    k = std::min(k, segments.size() - 1);
    for (;;) {
        const MeterSegment& s = segments[k];
        const double len = s.barLength();
        const double start = s.startBeats + double(m) * len;
        double length = len;
        if (k + 1 < segments.size()) {
            const double next = segments[k + 1].startBeats;
            if (start >= next - kEps) {
                ++k;
                m = 0;
                continue;
            }
            // The last bar before a change ends at the change: from beat 4 with the next segment
            // at 6, a 4-beat bar has length 2.
            length = std::min(len, next - start);
        }
        return {m + s.firstBar, start, length, s.numerator, s.denominator};
    }
}

BarInfo MeterMap::barAt(double x) const
{
    if (!std::isfinite(x))
        x = 0.0;
    std::size_t lo = 0, hi = segments.size();
    // Keeps lo at the last segment known to start at or before x, or at 0 when x lies before them.
    // The tolerance puts a position a rounding error short of a change into the new metre.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (x + kEps >= segments[mid].startBeats)
            lo = mid;
        else
            hi = mid;
    }
    if (segments.empty())
        return barFrom(0, toOffset(std::floor(x / 4.0 + kEps)));
    const MeterSegment& s = segments[lo];
    const double len = s.barLength();
    // The tolerance also keeps a position computed as a hair under a bar line from falling into
    // the bar before.
    return barFrom(lo, toOffset(std::floor((x - s.startBeats) / len + kEps)));
}

BarInfo MeterMap::barBounds(std::int64_t n) const
{
    if (segments.empty())
        return barFrom(0, n);
    std::size_t lo = 0, hi = segments.size();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        // The same search as in barAt, but over the bar numbers that buildMeterMap filled in.
        if (n >= segments[mid].firstBar)
            lo = mid;
        else
            hi = mid;
    }
    const MeterSegment& s = segments[lo];
    const double len = s.barLength();
    const double start = s.startBeats + double(n - s.firstBar) * len;
    double length = len;
    if (lo + 1 < segments.size()) {
        const double next = segments[lo + 1].startBeats;
        if (start >= next - kEps)
            return barFrom(lo + 1, 0);
        length = std::min(len, next - start);
    }
    return {n, start, length, s.numerator, s.denominator};
}

MeterMap buildMeterMap(int numerator, int denominator, std::vector<MeterChange> changes)
{
    if (!MeterMap::isValidMetre(numerator, denominator)) {
        numerator = 4;
        denominator = 4;
    }
    MeterMap map;
    map.segments = {MeterSegment{0.0, numerator, denominator, 0, 0}};

    std::erase_if(changes, [](const MeterChange& c) {
        return !std::isfinite(c.beats) || c.beats < 0.0 || !MeterMap::isValidMetre(c.numerator, c.denominator);
    });
    // Stable, so changes on the same beat keep their given order and the last one wins in the loop
    // below.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const MeterChange& a, const MeterChange& b) { return a.beats < b.beats; });

    auto& segs = map.segments;
    for (const MeterChange& c : changes) {
        MeterSegment& last = segs.back();
        if (c.beats <= last.startBeats + kEps) {
            last.numerator = c.numerator;
            last.denominator = c.denominator;
            continue;
        }
        // Repeating the metre on a bar line alters nothing. Off the bar line it is kept, because
        // it restarts the bar: 4/4 again at beat 6 begins a new bar there.
        if (sameMetre(last, c.numerator, c.denominator) && onBarLine(c.beats - last.startBeats, last.barLength()))
            continue;
        segs.push_back(MeterSegment{c.beats, c.numerator, c.denominator, 0, 0});
    }
    // Replacing a metre above can leave a segment equal to the one before it: 3/4 and then 4/4 at
    // beat 8 after 4/4 leaves a needless segment. After an erase the next one moves into place i,
    // so i stays.
    for (std::size_t i = 1; i < segs.size();) {
        const MeterSegment& prev = segs[i - 1];
        if (sameMetre(prev, segs[i].numerator, segs[i].denominator)
            && onBarLine(segs[i].startBeats - prev.startBeats, prev.barLength()))
            segs.erase(segs.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    // Runs last and in order, since each number builds on the previous segment's. A cut bar counts
    // as a whole one: 6 beats of 4/4 are 1.5 bars, so the next segment starts at bar 2.
    // Subtracting the tolerance keeps a rounding error from adding a bar.
    for (std::size_t i = 1; i < segs.size(); ++i) {
        const MeterSegment& prev = segs[i - 1];
        const double distance = segs[i].startBeats - prev.startBeats;
        segs[i].firstBar = prev.firstBar + toOffset(std::ceil(distance / prev.barLength() - kEps));
        segs[i].firstMetreBeat = prev.firstMetreBeat + toOffset(std::ceil(distance / (4.0 / prev.denominator) - kEps));
    }
    return map;
}

double barsToSeconds(const TempoMap& tempo, const MeterMap& metre, double bars)
{
    if (!std::isfinite(bars))
        return tempo.secondsAt(0.0);
    const double a = std::floor(bars);
    const BarInfo bar = metre.barBounds(toOffset(a));
    // The fraction is taken of the bar's real length, so 1.5 in the 4/4 to 3/4 example is beat 4 +
    // 0.5 * 2 = 5.
    return tempo.secondsAt(bar.startBeats + (bars - a) * bar.lengthBeats);
}
