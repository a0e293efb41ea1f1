/*
 * Evaluates automation curves and thins out dense point lists. A lookup on a list or clip goes
 * through automationCurveValue, which finds the two neighbouring points and hands them to
 * automationSegmentValue. The reduction is separate: it marks the points to keep in a scaled copy
 * and then builds a new list from the original values.
 */
#include "model/AutomationCurve.h"

#include <cmath>
#include <utility>
#include <vector>

double automationSegmentValue(const AutomationKnot& a, const AutomationKnot& b, double t, bool stepLane)
{
    if (stepLane || a.s == 1)
        return a.v;
    // Two points at practically the same time would divide by almost zero below, so the later
    // value wins.
    if (b.t - a.t < 1e-12)
        return b.v;
    const double f = (t - a.t) / (b.t - a.t);
    const double d = b.v - a.v;
    if (a.s == 0)
        return a.v + d * automationCurveShape(f, a.c);
    if (a.s == 2) {
        const double u = 1.0 - f;
        // A cubic Bezier from 0 to 1 with the handles as its inner heights. With y1 = 1/3 and y2 =
        // 2/3, f = 0.5 gives 0.125 + 0.25 + 0.125 = 0.5, a straight line. Larger handles can
        // overshoot, hence the clamp.
        return std::clamp(a.v + d * (3.0 * f * u * u * a.y1 + 3.0 * f * f * u * a.y2 + f * f * f), 0.0, 1.0);
    }
    return std::clamp(a.v + d * automationCurveShape(f, a.c), 0.0, 1.0);
}

double automationPointsValueAt(const QList<Automation::Point>& points, double t, int curveType, double fallback)
{
    return automationCurveValue(points.cbegin(), points.cend(), t, curveType == 1, fallback, automationKnot);
}

double BreakpointCurve::valueAt(const Automation::Clip& clip, double x, int curveType)
{
    return automationPointsValueAt(clip.points, x, curveType, 0.0);
}

QList<Automation::Point> reduceAutomationPoints(const QList<Automation::Point>& points, double xScale, double yScale,
                                                double tolerance)
{
    const qsizetype n = points.size();
    if (n < 3)
        return points;
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        x[std::size_t(i)] = xScale * points[i].t;
        y[std::size_t(i)] = yScale * points[i].v;
    }
    std::vector<char> keep(static_cast<std::size_t>(n), 0);
    keep.front() = keep.back() = 1;
    // Ranges wait on an explicit stack, so a long recording cannot exhaust the call stack as deep
    // recursion could.
    std::vector<std::pair<qsizetype, qsizetype>> stack { { 0, n - 1 } };
    while (!stack.empty()) {
        const auto [i, k] = stack.back();
        stack.pop_back();
        if (k - i < 2)
            continue;
        const double dx = x[std::size_t(k)] - x[std::size_t(i)], dy = y[std::size_t(k)] - y[std::size_t(i)];
        const double length = std::hypot(dx, dy);
        double best = -1.0;
        qsizetype at = -1;
        for (qsizetype j = i + 1; j < k; ++j) {
            const double px = x[std::size_t(j)] - x[std::size_t(i)], py = y[std::size_t(j)] - y[std::size_t(i)];
            // The cross product over the chord length is the distance to the line: chord (0,0) to
            // (4,0) and point (2,3) give 12 / 4 = 3. When both ends coincide there is no line, so
            // the distance to that end counts.
            const double d = length > 1e-9 ? std::abs(px * dy - py * dx) / length : std::hypot(px, py);
            if (d > best) {
                best = d;
                at = j;
            }
        }
        // The farthest point becomes an end of both halves, which are then tested against their
        // own shorter chords.
        if (at >= 0 && best > tolerance) {
            keep[std::size_t(at)] = 1;
            stack.push_back({ i, at });
            stack.push_back({ at, k });
        }
    }
    QList<Automation::Point> out;
    for (qsizetype i = 0; i < n; ++i)
        if (keep[std::size_t(i)]) {
            // Shape, tension and handles stay at their defaults, since they described a segment to
            // a neighbour that may be gone.
            Automation::Point p;
            p.t = points[i].t;
            p.v = points[i].v;
            out.append(p);
        }
    return out;
}
