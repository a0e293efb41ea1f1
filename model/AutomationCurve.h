#pragma once
// The value of an automation curve at a time and the reduction of drawn or
// recorded points. The editor, the timeline and the engine's lane evaluation
// all read a curve through automationCurveValue, so a curve has one value at
// every time: at a point's exact time it is that point's own value. Pure,
// [[ any_thread ]]; automationCurveValue never allocates.

#include "model/AutomationState.h"
#include "model/Curves.h"

#include <QList>

#include <algorithm>
#include <cstdint>

/** One breakpoint as the curve rule reads it. */
struct AutomationKnot {
    double t = 0.0;
    double v = 0.0;
    double c = 0.0;
    std::int32_t s = 0;
    double y1 = 0.0;
    double y2 = 0.0;
};

/** The segment from a to b at time t (a.t <= t < b.t): held on a step lane or
    shape 1; shape 0 by tension, not clamped; shape 2 cubic through y1 and y2,
    clamped; other shapes by tension, clamped. A segment without length is b.v. */
double automationSegmentValue(const AutomationKnot& a, const AutomationKnot& b, double t, bool stepLane);

/** The curve of points sorted by time at t: `fallback` without points, the first
    value up to the first point, the last value from the last point, else the
    segment with t(i) <= t < t(i+1). `knotOf` reads one point as a knot. */
template <class It, class KnotOf>
double automationCurveValue(It first, It last, double t, bool stepLane, double fallback, KnotOf knotOf)
{
    if (first == last)
        return fallback;
    const AutomationKnot front = knotOf(*first);
    if (t <= front.t)
        return front.v;
    const AutomationKnot back = knotOf(*(last - 1));
    if (t >= back.t)
        return back.v;
    const It next = std::upper_bound(first, last, t, [&](double x, const auto& p) { return x < knotOf(p).t; });
    return automationSegmentValue(knotOf(*(next - 1)), knotOf(*next), t, stepLane);
}

inline AutomationKnot automationKnot(const Automation::Point& p) { return { p.t, p.v, p.c, p.s, p.y1, p.y2 }; }

/** A list of points at t (`fallback` when empty); curveType 1 is a step lane. */
double automationPointsValueAt(const QList<Automation::Point>& points, double t, int curveType, double fallback = 0.0);

namespace BreakpointCurve {
/** The clip's curve at x: 0 without points; curveType 1 is a step lane. */
double valueAt(const Automation::Clip& clip, double x, int curveType);
} // namespace BreakpointCurve

/** Ramer-Douglas-Peucker in scaled space (x = t * xScale, y = v * yScale): the first
    and last points stay, an inner point stays when it lies farther than
    `tolerance` from the chord of its range (the first of equal distances). The kept
    points keep t and v only. Fewer than three points come back unchanged. */
QList<Automation::Point> reduceAutomationPoints(const QList<Automation::Point>& points, double xScale, double yScale,
                                                double tolerance);
