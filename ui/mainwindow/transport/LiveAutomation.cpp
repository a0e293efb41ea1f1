/*
 * Plays automation lanes out to plugin parameters and records a moved parameter back into an armed
 * lane. Playback::pass reads the clip under the position and sends values that differ from the
 * last accepted ones. Writer::tick first takes a resting value, latches onto a clip once the
 * target moves away from it, and then writes points as the position advances. A pass ends when the
 * transport stops, jumps back or leaves the clip, and the finish hook then receives the points the
 * clip had before it.
 */
#include "ui/mainwindow/transport/LiveAutomation.h"

#include "model/AutomationCurve.h"
#include "ui/shared/AutomationLanes.h"

#include <algorithm>

namespace liveauto {

bool isReservedId(std::int32_t id) { return id >= 700000 && id <= 799999; }
bool playedHere(std::int32_t id) { return (id >= 1 && id <= 99999) || isReservedId(id); }
bool isOutOfProcessVst2(std::int32_t id) { return id >= 100000 && id <= 199999; }

double clipValueAt(const Automation::Clip& clip, double t, int curveType)
{
    return BreakpointCurve::valueAt(clip, t, curveType);
}

int Playback::pass(const QList<Automation::Lane>& lanes, double p, bool playing, const Send& send)
{
    if (!playing && !std::isnan(lastPosition) && std::fabs(p - lastPosition) < 1e-6)
        return 0;
    lastPosition = p;
    int sends = 0;
    for (const Automation::Lane& lane : lanes) {
        const Automation::Target& target = lane.target;
        if (lane.muted || target.kind != Automation::PluginParam || !playedHere(target.pluginId))
            continue;
        const auto clip = std::find_if(lane.clips.begin(), lane.clips.end(), [p](const Automation::Clip& c) {
            return !c.points.isEmpty() && c.startSeconds <= p && p <= c.startSeconds + c.durationSeconds;
        });
        if (clip == lane.clips.end())
            continue;
        const double v = std::clamp(clipValueAt(*clip, p, lane.curveType), 0.0, 1.0);
        const double x = target.minimum + (target.maximum - target.minimum) * v;
        // The plugin id fills the upper 32 bits and the parameter id is combined below it; going
        // through quint32 stops a sign from spreading.
        const quint64 key = (quint64(quint32(target.pluginId)) << 32) | quint64(target.paramId);
        const auto it = lastSent.constFind(key);
        if (it != lastSent.constEnd() && std::fabs(*it - x) < 1e-4)
            continue;
        if (isReservedId(target.pluginId)) {
            lastSent.insert(key, x);
            continue;
        }
        ++sends;
        // Only an accepted value is remembered, so a refused one is tried again on the next pass,
        // though it is counted as a send.
        if (send && send(target.pluginId, target.paramId, x))
            lastSent.insert(key, x);
    }
    return sends;
}

void Writer::finishPass(const Hooks& hooks)
{
    if (hooks.finish)
        hooks.finish(armedLane, clipIndex, kept);
    latched = false;
}

void Writer::finish(const Hooks& hooks)
{
    if (latched)
        finishPass(hooks);
}

QList<Automation::Point> thinRecordedTake(const QList<Automation::Point>& points, double from, double to, bool smooth)
{
    if (!smooth)
        return points;
    const double a = from - 1e-9, b = to + 1e-9;
    QList<Automation::Point> inside, out;
    for (const Automation::Point& p : points)
        if (p.t >= a && p.t <= b)
            inside.append(p);
    if (inside.size() <= 2)
        return points;
    const QList<Automation::Point> thinned = automationlanes::simplifyAutomationPoints(inside, 120.0, 400.0, 1.6);
    bool placed = false;
    // The thinned points go in once, at the first point of the range, which keeps the list in time
    // order.
    for (const Automation::Point& p : points) {
        if (p.t >= a && p.t <= b) {
            if (!placed)
                out.append(thinned);
            placed = true;
            continue;
        }
        out.append(p);
    }
    return out;
}

void Writer::tick(const Automation::Lane* lane, bool playing, bool patternMode, double f, const Hooks& hooks)
{
    if (armedLane == 0)
        return;
    if (!lane) {
        armedLane = 0;
        latched = false;
        return;
    }
    if (patternMode || !playing) {
        if (writing && latched) {
            finishPass(hooks);
            armedLane = 0;
        }
        writing = false;
        return;
    }
    // These targets are read on every sixth tick; the counter moves for no others.
    if (isOutOfProcessVst2(lane->target.pluginId) && ++tickCounter % 6 != 0)
        return;
    const std::optional<double> read = hooks.readTarget ? hooks.readTarget() : std::nullopt;
    if (!read)
        return;
    // A step lane drives an on/off target: it is written as off or on.
    const double g = lane->curveType == 1 ? (*read >= 0.5 ? 1.0 : 0.0) : *read;
    // The first tick only notes where the target rests, so nothing is written until it moves.
    if (!writing) {
        latched = false;
        writing = true;
        lastValue = g;
        return;
    }
    // A step back of more than 0.05 means a loop or jump. The current value becomes the new
    // resting value, so the target must move again before the next pass writes.
    if (latched && f < lastWritten - 0.05) {
        finishPass(hooks);
        lastValue = g;
    }
    const bool latchedBefore = latched;
    if (!latched) {
        // The resting value stays fixed while waiting, so a slow drift adds up and latches too.
        if (std::fabs(g - lastValue) < 0.004)
            return;
        int index = -1;
        for (int i = 0; i < lane->clips.size(); ++i) {
            const Automation::Clip& c = lane->clips[i];
            if (c.startSeconds <= f && f <= c.startSeconds + c.durationSeconds) {
                index = i;
                break;
            }
        }
        if (index < 0)
            return;
        latched = true;
        clipIndex = index;
        kept = lane->clips[index].points;
        lastWritten = writeStart = furthest = f;
    }
    // Points are spaced at least 0.02 apart; the tick that latches is let through because its
    // distance is 0.
    if (latchedBefore && f - lastWritten < 0.02)
        return;
    if (clipIndex < 0 || clipIndex >= lane->clips.size())
        return;
    const Automation::Clip& clip = lane->clips[clipIndex];
    if (f > clip.startSeconds + clip.durationSeconds) {
        finishPass(hooks);
        return;
    }
    QList<Automation::Point> points = clip.points;
    // Old points after the last written one are replaced up to the current position. From 1.00 to
    // 1.03, points at 1.01 and 1.02 go and the one at 1.00 stays. Each tick starts from the lane's
    // own points, so the lane must already hold what setPoints was last given.
    const double from = lastWritten + 1e-9;
    points.removeIf([from, f](const Automation::Point& q) { return q.t >= from && q.t <= f; });
    Automation::Point written;
    written.t = f;
    written.v = g;
    const auto at = std::upper_bound(points.begin(), points.end(), f, [](double x, const Automation::Point& q) {
        return x < q.t;
    });
    points.insert(at, written);
    lastWritten = f;
    furthest = std::max(furthest, f);
    if (hooks.setPoints)
        hooks.setPoints(armedLane, clipIndex, points);
}

} // namespace liveauto
