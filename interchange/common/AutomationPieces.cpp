/*
 * Turns the clips of an automation lane into pieces on one time axis. fromLane takes the clips
 * from clipsWithPoints in start order and moves a cursor to the end of what is covered so far;
 * gaps from the cursor to the next clip, and from the last clip to the end, become flat pieces.
 * unitValue stands apart and scales a lane value to 0..1.
 */
#include "interchange/common/AutomationPieces.h"

#include <algorithm>

namespace flpexport::lanes {

namespace {

constexpr double kEpsilon = 1e-9;

Piece flat(double a, double b, double v)
{
    return {a, b, v, v, 0.0, 0, 0.0, 0.0};
}

} // namespace

std::vector<const morvellan::AutomationClipState*> clipsWithPoints(const morvellan::AutomationLaneState& lane)
{
    std::vector<const morvellan::AutomationClipState*> out;
    for (const morvellan::AutomationClipState& c : lane.clips)
        if (!c.points.isEmpty())
            out.push_back(&c);
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->startSeconds < b->startSeconds; });
    return out;
}

double unitValue(const morvellan::AutomationLaneState& lane, double x)
{
    const double range = lane.maxValue - lane.minValue;
    // Written as a negated test so that a NaN range also gives 0, as does a reversed one. For a
    // lane of -10..10, x = 5 gives 15 / 20 = 0.75.
    if (!(range > 1e-12))
        return 0.0;
    return std::clamp((x - lane.minValue) / range, 0.0, 1.0);
}

std::vector<Piece> fromLane(const morvellan::AutomationLaneState& lane, double defaultValue, bool fill, double end)
{
    std::vector<Piece> pieces;
    double cursor = 0.0;
    double gapValue = defaultValue;
    // Without fill there is no piece before the first clip; later gaps hold the last value
    // reached.
    bool gap = fill;
    for (const morvellan::AutomationClipState* clip : clipsWithPoints(lane)) {
        // Sorts a copy, since the lane is const and its points may come in any order.
        QList<morvellan::AutomationPointState> points = clip->points;
        std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
        // A clip that starts inside the stretch already covered has its start moved to the cursor.
        const double start = std::max(clip->startSeconds, cursor);
        const double clipEnd = std::max(clip->startSeconds + clip->durationSeconds, start);
        if (gap) {
            if (fill)
                gapValue = defaultValue;
            if (start > cursor + kEpsilon)
                pieces.push_back(flat(cursor, start, gapValue));
        }
        const morvellan::AutomationPointState& first = points.first();
        if (first.t > start + kEpsilon)
            pieces.push_back(flat(start, first.t, first.v));
        cursor = std::max(first.t, start);
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            const morvellan::AutomationPointState& a = points[i];
            const morvellan::AutomationPointState& b = points[i + 1];
            // Two points at the same time are a jump: no piece joins them, and the next piece
            // starts from the later point's value.
            if (b.t <= a.t + kEpsilon)
                continue;
            Piece p {a.t, b.t, a.v, b.v, a.c, a.s, a.y1, a.y2};
            // Curve type 1 holds every point's value until the next point, whatever shape the
            // points ask for.
            if (lane.curveType == 1) {
                p.endValue = a.v;
                p.curve = 0.0;
                p.shape = 0;
            } else if (a.s == 1) {
                p.endValue = a.v;
                p.shape = 0;
            }
            pieces.push_back(p);
            cursor = std::max(cursor, b.t);
        }
        gapValue = points.last().v;
        if (clipEnd > cursor) {
            if (clipEnd > cursor + kEpsilon)
                pieces.push_back(flat(cursor, clipEnd, gapValue));
            cursor = clipEnd;
        }
        gap = true;
    }
    // A lane with no points gives one flat default piece with fill, and nothing without it.
    if (gap && end > cursor) {
        const double v = fill ? defaultValue : gapValue;
        if (end > cursor + kEpsilon)
            pieces.push_back(flat(cursor, end, v));
    }
    return pieces;
}

} // namespace flpexport::lanes
