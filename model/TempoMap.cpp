/*
 * Converts between seconds and beats under a changing tempo. fromPoints turns changes given in
 * beats into segments that start at a time in seconds, and assign filters and sorts these and
 * works out the beat at which each one starts. Look-ups then find the segment by binary search and
 * compute the rest inside it. segments and segmentBeats run in parallel, so they must be changed
 * together.
 */
#include "model/TempoMap.h"

#include "model/MarkerState.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// Last index whose key is at most `value` (0 when none); equal keys resolve to the last.
template <class Key>
std::size_t bisect(std::size_t count, double value, Key key)
{
    // The answer stays within lo up to but not including hi. Keys 0, 2, 2, 5 with value 2 move lo
    // to 2, then hi to 3, and give index 2. Since an empty list also gives 0, callers check for
    // that first.
    std::size_t lo = 0, hi = count;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (value >= key(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

bool validBeat(double b) { return std::isfinite(b) && b >= 0.0; }

} // namespace

double TempoMap::clampBpm(double bpm)
{
    if (!std::isfinite(bpm))
        return 120.0;
    return std::clamp(bpm, 20.0, 999.0);
}

double TempoMap::curveShape(double u, int shape, double bend)
{
    u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 1.0);
    if (shape != 2)
        return u;
    const double k = (std::isnan(bend) ? 0.0 : std::clamp(bend, -1.0, 1.0)) * 5.0;
    // Near a bend of zero the formula below nears 0 / 0; its limit is the straight line u.
    if (std::fabs(k) < 1e-6)
        return u;
    // The divisor scales the curve to run from exactly 0 to 1. With bend 1, u = 0.5 gives about
    // 0.92, so a positive bend makes most of the change early.
    return (1.0 - std::exp(-k * u)) / (1.0 - std::exp(-k));
}

void TempoMap::reset(double bpm)
{
    baseTempo = clampBpm(bpm);
    segments.clear();
    segmentBeats.clear();
}

void TempoMap::assign(double bpm, const std::vector<TempoSegment>& list)
{
    // Comes first because the test for changes reads baseTempo and the early return must leave a
    // constant map.
    reset(bpm);
    std::vector<TempoSegment> copies;
    copies.reserve(list.size());
    for (const TempoSegment& s : list) {
        if (!std::isfinite(s.startSeconds) || s.startSeconds < 0.0)
            continue;
        copies.push_back({s.startSeconds, clampBpm(s.bpm), s.ramp});
    }
    // Changes at the same time keep their given order, and as look-ups pick the last of equal
    // keys, the later one takes effect.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const TempoSegment& a, const TempoSegment& b) { return a.startSeconds < b.startSeconds; });
    const bool changes = std::any_of(copies.begin(), copies.end(),
                                     [this](const TempoSegment& s) { return std::fabs(s.bpm - baseTempo) > 1e-9; });
    if (!changes)
        return;
    segments = std::move(copies);
    segmentBeats.resize(segments.size());
    // The base tempo runs up to the first segment: a start at 2 s with base 120 is beat 4.
    segmentBeats[0] = segments[0].startSeconds * baseTempo / 60.0;
    // A running sum over the finished segments; beatsInSegment reads the member list, so segments
    // must be filled before this loop.
    for (std::size_t i = 1; i < segments.size(); ++i)
        segmentBeats[i] = segmentBeats[i - 1] + beatsInSegment(i - 1, segments[i].startSeconds - segments[i - 1].startSeconds);
}

double TempoMap::beatsInSegment(std::size_t i, double t) const
{
    // Written as a negation so that a NaN time also gives 0.
    if (!(t > 0.0) || i >= segments.size())
        return 0.0;
    const TempoSegment& s = segments[i];
    // The last segment has no next tempo to ramp to, so it holds its own even when ramp is set.
    if (i + 1 >= segments.size() || !s.ramp)
        return t * s.bpm / 60.0;
    const double d = segments[i + 1].startSeconds - s.startSeconds;
    const double b0 = s.bpm, b1 = segments[i + 1].bpm;
    // The integral of a tempo that is linear in time. From 120 to 180 bpm over 4 s, the first 2 s
    // cover (30 + 240) / 60 = 4.5 beats.
    if (d > 0.0)
        return ((b1 - b0) / d * 0.5 * t * t + t * b0) / 60.0;
    return t * b0 / 60.0;
}

std::size_t TempoMap::lastSegmentAtBeats(double beats) const
{
    return bisect(segmentBeats.size(), beats, [this](std::size_t i) { return segmentBeats[i]; });
}

std::size_t TempoMap::lastSegmentAtSeconds(double seconds) const
{
    return bisect(segments.size(), seconds, [this](std::size_t i) { return segments[i].startSeconds; });
}

double TempoMap::secondsAt(double x) const
{
    // Positions before the first segment, negative ones included, run at the base tempo; the
    // negated test sends NaN here too.
    if (segments.empty() || !(x >= segmentBeats[0]))
        return x * 60.0 / baseTempo;
    const std::size_t i = lastSegmentAtBeats(x);
    const TempoSegment& s = segments[i];
    const double dx = x - segmentBeats[i];
    if (!(dx > 0.0))
        return s.startSeconds;
    if (i + 1 >= segments.size() || !s.ramp)
        return s.startSeconds + dx * 60.0 / s.bpm;
    const double a = s.startSeconds, b = s.bpm;
    const double d = segments[i + 1].startSeconds - a;
    if (!(d > 0.0))
        return a + dx * 60.0 / b;
    // Tempo change in bpm per second. The lines below solve the quadratic of beatsInSegment for
    // the time.
    const double k = (segments[i + 1].bpm - b) / d;
    double q = b * b + 120.0 * k * dx;
    if (q < 0.0)
        q = 0.0;
    // This form of the root stays valid when k is 0, where dividing by k would not. For the ramp
    // from 120 to 180 over 4 s, dx = 4.5 gives q = 22500 and 540 / (150 + 120) = 2 s. The limit d
    // keeps rounding from passing the next segment's start.
    const double into = std::min(120.0 * dx / (std::sqrt(q) + b), d);
    return a + into;
}

double TempoMap::beatsAt(double t) const
{
    if (segments.empty() || !(t >= segments[0].startSeconds))
        return t * baseTempo / 60.0;
    const std::size_t i = lastSegmentAtSeconds(t);
    return segmentBeats[i] + beatsInSegment(i, t - segments[i].startSeconds);
}

double TempoMap::bpmAt(double t) const
{
    if (segments.empty() || !(t >= segments[0].startSeconds))
        return baseTempo;
    const std::size_t i = lastSegmentAtSeconds(t);
    const TempoSegment& s = segments[i];
    // The last test keeps two segments with the same start from causing a division by zero below.
    if (i + 1 >= segments.size() || !s.ramp || !(segments[i + 1].startSeconds > s.startSeconds))
        return s.bpm;
    const TempoSegment& n = segments[i + 1];
    const double f = std::clamp((t - s.startSeconds) / (n.startSeconds - s.startSeconds), 0.0, 1.0);
    return s.bpm + (n.bpm - s.bpm) * f;
}

TempoMap TempoMap::fromPoints(double bpm, const std::vector<TempoPoint>& given, int steps)
{
    TempoMap map;
    // Points at unusable positions are dropped before the sort, which needs an order.
    std::vector<TempoPoint> points;
    points.reserve(given.size());
    for (const TempoPoint& p : given)
        if (validBeat(p.beats))
            points.push_back(p);
    std::stable_sort(points.begin(), points.end(),
                     [](const TempoPoint& a, const TempoPoint& b) { return a.beats < b.beats; });
    if (points.empty()) {
        map.reset(bpm);
        return map;
    }

    const double base = clampBpm(bpm);
    // Running time in seconds, advanced by the length of every piece emitted; the stretch before
    // the first point is played at the base tempo.
    double s = points.front().beats * 60.0 / base;
    std::vector<TempoSegment> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TempoPoint& p = points[i];
        const double h = clampBpm(p.bpm);
        double l = 0.0;
        if (i + 1 < points.size())
            l = std::max(0.0, points[i + 1].beats - p.beats);
        // Without a later point at a greater beat there is nothing to ramp towards, so the point
        // acts as a jump, as does any shape outside 1 to 3.
        const bool bends = i + 1 < points.size() && l > 0.0 && p.shape >= 1 && p.shape <= 3;
        if (!bends) {
            out.push_back({s, h, false});
            s += l * 60.0 / h;
            continue;
        }
        const double t = clampBpm(points[i + 1].bpm);
        if (p.shape == 3) {
            out.push_back({s, h, true});
            // A tempo linear in time averages (h + t) / 2, so one segment is exact: 4 beats from
            // 60 to 180 bpm take 480 / 240 = 2 s.
            s += l * 120.0 / (t + h);
            continue;
        }
        // At least one piece, so that a steps value of zero or less cannot divide by zero or lose
        // the point.
        const int n = std::max(1, p.shape == 1 ? steps : 2 * steps);
        for (int j = 0; j < n; ++j) {
            const double u0 = curveShape(double(j) / n, p.shape, p.bend);
            const double u1 = curveShape(double(j + 1) / n, p.shape, p.bend);
            const double b0 = h + u0 * (t - h);
            const double b1 = h + u1 * (t - h);
            // Only the starting tempo is stored, since a ramp aims at the next segment's bpm. That
            // equals b1, because the next piece starts there and the last piece ends on the next
            // point's tempo.
            out.push_back({s, b0, true});
            s += (l / n) * 120.0 / (b0 + b1);
        }
    }
    map.assign(bpm, out);
    return map;
}

std::vector<TempoPoint> TempoMap::simplified(std::vector<TempoPoint> points, double bpm)
{
    // NaN positions sort last so that the comparison stays a strict order.
    std::stable_sort(points.begin(), points.end(), [](const TempoPoint& a, const TempoPoint& b) {
        const bool an = std::isnan(a.beats), bn = std::isnan(b.beats);
        if (an || bn)
            return !an && bn;
        return a.beats < b.beats;
    });
    std::vector<TempoPoint> out;
    out.reserve(points.size());
    double current = clampBpm(bpm);
    bool rampOpen = false;
    // With base 120, the points 120 jump, 120 ramp, 140 jump, 140 jump keep only the second and
    // third: the first repeats the base, and the fourth repeats the 140 that the ramp reached.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TempoPoint& p = points[i];
        // A ramp towards an equal tempo changes nothing and is treated as a jump.
        if (p.shape != 0 && i + 1 < points.size() && std::fabs(points[i + 1].bpm - p.bpm) > 1e-6) {
            out.push_back(p);
            rampOpen = true;
            current = p.bpm;
        } else if (!rampOpen && std::fabs(p.bpm - current) < 1e-6) {
            continue;
        } else {
            TempoPoint q = p;
            q.shape = 0;
            out.push_back(q);
            rampOpen = false;
            current = p.bpm;
        }
    }
    return out;
}

std::vector<TempoPoint> tempoPointsFromMarkers(const QList<morvellan::MarkerState>& markers)
{
    std::vector<TempoPoint> points;
    for (const morvellan::MarkerState& m : markers) {
        if (!(m.tempo > 0.0))
            continue;
        TempoPoint p;
        p.beats = m.beats > 0.0 ? m.beats : 0.0;
        p.bpm = TempoMap::clampBpm(m.tempo);
        // Clamped before the narrowing cast, as -1 would otherwise become 255.
        p.shape = std::uint8_t(std::clamp(m.tempoShape, 0, 3));
        p.bend = std::isnan(m.tempoBend) ? 0.0 : std::clamp(m.tempoBend, -1.0, 1.0);
        points.push_back(p);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const TempoPoint& a, const TempoPoint& b) { return a.beats < b.beats; });
    return points;
}
