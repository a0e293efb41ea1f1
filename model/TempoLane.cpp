/*
 * Turns a stored tempo automation lane into tempo changes on the project's markers. The first
 * unmuted tempo lane is copied to its live form and sampled into points measured in beats; then it
 * is removed, the other tempo lanes are muted, the points are merged into the markers and the
 * project is re-timed. Lane times are seconds and become beats at the constant project tempo.
 */
#include "model/TempoLane.h"

#include "model/ProjectState.h"
#include "model/Retime.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

namespace {

// Slack for rounding when positions are compared, used on seconds and on beats alike.
constexpr double kEps = 1e-9;

// The clip's value at x: held before the first and after the last point, held
// between points in step mode, else linear. Points are in time order.
double curveValue(const Automation::Clip& clip, double x, bool step)
{
    // The clip must hold at least one point, as front() and back() are read unchecked;
    // tempoPointsFromLane filters out empty clips.
    const QList<Automation::Point>& p = clip.points;
    if (x <= p.front().t)
        return p.front().v;
    if (x >= p.back().t)
        return p.back().v;
    // x lies strictly between the first and last time here, so the result is neither begin() nor
    // end() and next - 1 is valid. Of several points at x, the last one becomes a.
    const auto next = std::upper_bound(p.begin(), p.end(), x,
                                       [](double t, const Automation::Point& q) { return t < q.t; });
    const Automation::Point& a = *(next - 1);
    const Automation::Point& b = *next;
    if (step || !(b.t > a.t))
        return a.v;
    // Points (0, 0.2) and (4, 0.6) give 0.2 + 0.4 * 1 / 4 = 0.3 at x = 1.
    return a.v + (b.v - a.v) * (x - a.t) / (b.t - a.t);
}

} // namespace

Automation::Lane liveLaneFromState(const AutomationLaneState& stored)
{
    Automation::Lane lane;
    lane.laneId = stored.laneId;
    lane.name = stored.name;
    lane.parentTrack = stored.parentTrack;
    lane.muted = stored.muted;
    lane.curveType = stored.curveType;
    lane.target.kind = stored.targetKind;
    lane.target.minimum = stored.minValue;
    lane.target.maximum = stored.maxValue;
    lane.target.defaultValue = stored.defaultValue;
    for (const AutomationClipState& c : stored.clips) {
        Automation::Clip clip;
        clip.name = c.name;
        clip.startSeconds = c.startSeconds;
        clip.durationSeconds = c.durationSeconds;
        clip.sourceClipUid = c.sourceClipUid;
        for (const AutomationPointState& p : c.points) {
            Automation::Point point;
            point.t = p.t;
            point.v = p.v;
            clip.points.append(point);
        }
        lane.clips.append(std::move(clip));
    }
    return lane;
}

std::vector<TempoPoint> tempoPointsFromLane(const Automation::Lane& lane, double baseTempo)
{
    const double base = TempoMap::clampBpm(baseTempo);
    // Beats per second: at 120 bpm k is 2, so a point at 3 s lands on beat 6.
    const double k = base / 60.0;
    const bool step = lane.curveType == 1;
    const std::uint8_t ramp = step ? 0 : 1;
    const double lo = lane.target.minimum, hi = lane.target.maximum;
    // Point values are fractions of the lane's range: 0.5 in a range of 60 to 180 is 120 bpm.
    auto bpmOf = [lo, hi](double v) { return lo + (hi - lo) * std::clamp(v, 0.0, 1.0); };

    std::vector<const Automation::Clip*> clips;
    for (const Automation::Clip& c : lane.clips)
        if (!c.points.isEmpty() && c.durationSeconds > 0.0)
            clips.push_back(&c);
    // Stable, so of two clips with the same start the one later in the lane is handled last and
    // wins.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Automation::Clip* a, const Automation::Clip* b) { return a->startSeconds < b->startSeconds; });

    std::vector<TempoPoint> out;
    for (const Automation::Clip* c : clips) {
        // A clip that begins before zero is cut there and its curve is sampled at 0. Point times
        // are on the same song timeline as startSeconds, not relative to the clip.
        const double s = std::max(c->startSeconds, 0.0);
        const double e = c->startSeconds + c->durationSeconds;
        if (!(e > s))
            continue;
        // A later clip replaces what an earlier one had from its start on.
        while (!out.empty() && out.back().beats > s * k - kEps)
            out.pop_back();
        // The last point left may have been a ramp whose target was just removed; as a jump it
        // holds its tempo up to the new clip.
        if (!out.empty())
            out.back().shape = 0;
        out.push_back({ s * k, bpmOf(curveValue(*c, s, step)), ramp, 0.0 });
        for (const Automation::Point& p : c->points)
            if (s + kEps < p.t && p.t < e - kEps)
                out.push_back({ p.t * k, bpmOf(p.v), ramp, 0.0 });
        // Shape 0 holds the clip's final tempo through any gap that follows.
        out.push_back({ e * k, bpmOf(curveValue(*c, e, step)), 0, 0.0 });
    }
    return TempoMap::simplified(std::move(out), base);
}

void addMissingTempoMarkers(QList<MarkerState>& markers, const std::vector<TempoPoint>& points)
{
    int32_t nextId = 1;
    for (const MarkerState& m : markers)
        nextId = std::max(nextId, m.id + 1);
    for (const TempoPoint& p : points) {
        auto it = std::find_if(markers.begin(), markers.end(), [&p](const MarkerState& m) {
            return !m.hasTempo() && std::fabs(m.beats - p.beats) <= 1e-6;
        });
        if (it == markers.end()) {
            MarkerState m;
            m.id = nextId++;
            m.beats = p.beats;
            markers.append(m);
            // append() may move the list's storage, so the iterator is taken anew.
            it = markers.end() - 1;
        }
        it->tempo = TempoMap::clampBpm(p.bpm);
        it->tempoShape = p.shape;
        it->tempoBend = p.bend;
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const MarkerState& a, const MarkerState& b) { return a.beats < b.beats; });
}

namespace {

qsizetype laneToConvert(const ProjectState& state)
{
    for (qsizetype i = 0; i < state.automation.size(); ++i)
        if (state.automation[i].targetKind == Automation::Tempo && !state.automation[i].muted)
            return i;
    return -1;
}

} // namespace

bool hasTempoLaneToConvert(const ProjectState& state)
{
    return laneToConvert(state) >= 0;
}

int convertTempoLane(ProjectState& state)
{
    const qsizetype converted = laneToConvert(state);
    if (converted < 0)
        return 0;
    // Must run before removeAt, which would shift another lane into this index.
    const std::vector<TempoPoint> points =
        tempoPointsFromLane(liveLaneFromState(state.automation[converted]), state.metadata.tempo);
    // Only the converted lane goes; further tempo lanes stay, muted, so no tempo
    // automation is lost without a trace.
    state.automation.removeAt(converted);
    // No unmuted tempo lane remains after this loop, so a second call converts nothing.
    for (AutomationLaneState& lane : state.automation)
        if (lane.targetKind == Automation::Tempo)
            lane.muted = true;
    // A lane that stays at the base tempo simplifies to no points; it is already removed by now,
    // and the markers are left as they were.
    if (points.empty())
        return 0;
    addMissingTempoMarkers(state.markers, points);
    retimeToTempoMap(state);
    return int(points.size());
}

} // namespace morvellan
