// The automation editor's Pencil, Line and Eraser tools and the shape tool.
#include "ui/editors/automation/AutomationEditor.h"

#include "model/AutomationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace autoeditor {

// Adds one pencil sample and redraws the preview. Samples stay sorted by time, and a new one
// overwrites what the pointer has just passed over, so a stroke can double back: with samples at
// 1, 2 and 3 and the last at 3, moving to 1.5 drops 2 and leaves 1, 1.5, 3.
void Panel::addPencilSample(double t, double v)
{
    t = clampToClip(editClip, t);
    if (samples.isEmpty()) {
        sampleMin = sampleMax = t;
    } else {
        const double lo = std::min(lastSampleTime, t), hi = std::max(lastSampleTime, t);
        const double last = lastSampleTime;
        // The previous sample is spared because it is the other end of the piece being drawn now.
        samples.removeIf([&](const Automation::Point& p) { return p.t >= lo && p.t <= hi && p.t != last; });
        samples.removeIf([&](const Automation::Point& p) { return p.t == t; });
    }
    Automation::Point point;
    point.t = t;
    point.v = quantiseValue(v);
    const auto at = std::find_if(samples.begin(), samples.end(), [t](const Automation::Point& p) { return p.t >= t; });
    samples.insert(at - samples.begin(), point);
    lastSampleTime = t;
    sampleMin = std::min(sampleMin, t);
    sampleMax = std::max(sampleMax, t);
    // Rebuilt from the untouched curve each time, so samples dropped above leave no trace. The
    // replaced range only grows during a stroke.
    working = before;
    replacePointsInRange(working, sampleMin, sampleMax, samples);
    previewEdit(editClip, working);
}

// Erases from the previous pointer time to this one, so a fast drag leaves no gaps. Unlike the
// pencil, it keeps cutting into the working copy. The margin is 6 pixels on either side, 0.06 s at
// 100 pixels per second.
void Panel::eraseAlong(const QPointF& pos)
{
    const double a = xToTime(pos.x());
    const double margin = 6.0 / pixelsPerSecond();
    removePointsInRange(working, std::min(a, eraseTime) - margin, std::max(a, eraseTime) + margin);
    eraseTime = a;
    previewEdit(editClip, working);
}

// The first press sets an anchor point; each later press draws a straight piece from the anchor
// and moves the anchor to its end. Every press is committed as its own edit. Alt bypasses time
// snapping.
void Panel::linePress(double t, double y, bool alt)
{
    if (!lineActive) {
        const int clip = clipIndexAt(t);
        if (clip < 0)
            return;
        clearSelection();
        lineClip = clip;
        lineActive = true;
        lineTime = clampToClip(clip, alt ? t : snapTime(t));
        lineValue = quantiseValue(yToValue(y));
        QList<Automation::Point> copy = clipAt(clip)->points;
        Automation::Point p;
        p.t = lineTime;
        p.v = lineValue;
        replacePointsInRange(copy, lineTime, lineTime, { p });
        beginEdit(clip);
        previewEdit(clip, copy);
        commitEdit(QStringLiteral("Draw Automation Line"));
        return;
    }
    clearSelection();
    // The clip is looked up again by index on every press; if it is gone, the line ends here.
    const Automation::Clip* clip = clipAt(lineClip);
    if (!clip) {
        lineActive = false;
        return;
    }
    const double end = clampToClip(lineClip, alt ? t : snapTime(t));
    const double v = quantiseValue(yToValue(y));
    Automation::Point a, b;
    a.t = lineTime;
    a.v = lineValue;
    b.t = end;
    b.v = v;
    QList<Automation::Point> fresh;
    // With no time between the ends, only the new point is kept, so its value replaces the
    // anchor's.
    if (std::fabs(end - lineTime) < 1e-9)
        fresh = { b };
    else if (lineTime < end)
        fresh = { a, b };
    else
        fresh = { b, a };
    QList<Automation::Point> copy = clip->points;
    replacePointsInRange(copy, std::min(lineTime, end), std::max(lineTime, end), fresh);
    const int c = lineClip;
    beginEdit(c);
    previewEdit(c, copy);
    commitEdit(QStringLiteral("Draw Automation Line"));
    lineTime = end;
    lineValue = v;
}

// ---- Shapes.

namespace {

struct Rate {
    double beats;
    const char* name;
};
// Ordered slowest to fastest, so a higher index means a shorter cycle. Index 2, every beat, is the
// starting rate.
const Rate kRates[6] = { { 4, "every bar" },       { 2, "every half bar" },     { 1, "every beat" },
                         { 0.5, "every half beat" }, { 0.25, "every quarter beat" }, { 0.125, "every eighth of a beat" } };
// Same order as the cases in automationShapePoints, with Random as its default case.
const char* const kShapes[6] = { "Sine", "Triangle", "Saw", "Square", "Steps", "Random" };

} // namespace

// Fills the stretch, or failing that the span of the selected points, with shape k. Pressing the
// same shape again over the same range changes the rate and keeps the centre and depth.
void Panel::applyShape(int k, bool slower)
{
    if (!currentLane() || k < 0 || k > 5)
        return;
    double start = stretchStart, end = stretchEnd;
    if (!(start < end)) {
        const Automation::Clip* clip = clipAt(selectedClip);
        if (clip && selection.size() >= 2) {
            // Reversed extremes: if no selected index is valid, start stays above end and the
            // message below appears.
            start = 1e300;
            end = -1e300;
            for (int i : selection)
                if (i >= 0 && i < clip->points.size()) {
                    start = std::min(start, clip->points[i].t);
                    end = std::max(end, clip->points[i].t);
                }
        }
    }
    if (!(start < end)) {
        statusText = QStringLiteral(
            "Select a stretch first: with the pointer, drag across the part of the curve the shape should fill.");
        markStale();
        update();
        return;
    }
    int clipIndex = selectedClip;
    if (!clipAt(clipIndex))
        clipIndex = clipIndexAt((start + end) / 2.0);
    const Automation::Clip* clip = clipAt(clipIndex);
    if (!clip)
        return;
    const double f = std::max(start, clip->startSeconds);
    const double g = std::min(end, clip->startSeconds + clip->durationSeconds);
    if (!(g > f))
        return;
    const bool repeat = shapeValid && shapeKind == k && std::fabs(shapeStart - f) < 1e-6 && std::fabs(shapeEnd - g) < 1e-6;
    // Adding 5 modulo 6 steps back by one, so both directions wrap: faster from 5 gives 0, slower
    // from 0 gives 5.
    const int rate = repeat ? (slower ? (shapeRate + 5) % 6 : (shapeRate + 1) % 6) : 2;
    shapeRate = rate;
    double p;
    if (hooks.secondsToBeats && hooks.beatsToSeconds)
        p = hooks.beatsToSeconds(hooks.secondsToBeats(f) + kRates[rate].beats) - f;
    else
        p = kRates[rate].beats * 0.5;
    if (!(p > 0.0))
        p = g - f;
    double centre, depth;
    const bool switchLane = isSwitchLane();
    if (switchLane) {
        centre = 0.5;
        depth = 0.5;
    } else if (repeat) {
        centre = shapeCentre;
        depth = shapeDepth;
    } else {
        double sum = 0.0;
        // Averages the curve at the middles of 16 equal slices. Clamping the centre keeps a depth
        // of 0.25 within 0 to 1: an average of 0.9 becomes 0.75, giving 0.5 to 1.
        for (int i = 0; i < 16; ++i)
            sum += automationPointsValueAt(clip->points, f + (i + 0.5) * (g - f) / 16.0, 0, 0.5);
        centre = std::clamp(sum / 16.0, 0.25, 0.75);
        depth = 0.25;
    }
    ++shapeSeed;
    QList<Automation::Point> points = automationShapePoints(k, f, g, p, centre, depth, shapeSeed);
    if (switchLane)
        for (Automation::Point& q : points) {
            q.v = q.v >= 0.5 ? 1.0 : 0.0;
            q.c = 0.0;
        }
    QList<Automation::Point> copy = clip->points;
    const int index = replacePointsInRange(copy, f, g, points);
    beginEdit(clipIndex);
    previewEdit(clipIndex, copy);
    commitEdit(QStringLiteral("Automation Shape"));
    selectedClip = clipIndex;
    selection.clear();
    for (int i = 0; i < points.size(); ++i)
        selection.push_back(index + i);
    // Storing the clipped range lets the next press match it and count as a repeat.
    stretchStart = f;
    stretchEnd = g;
    shapeValid = true;
    shapeKind = k;
    shapeStart = f;
    shapeEnd = g;
    shapeCentre = centre;
    shapeDepth = depth;
    statusText = QStringLiteral("%1, %2. Press it again for faster, Shift+press for slower. Scale sets the depth.")
                     .arg(QString::fromLatin1(kShapes[k]), QString::fromLatin1(kRates[rate].name));
    markStale();
    update();
}

} // namespace autoeditor

QList<Automation::Point> automationShapePoints(int shape, double a, double b, double p, double m, double d, int seed)
{
    QList<Automation::Point> out;
    if (a > b)
        std::swap(a, b);
    if (!(a < b) || !(p > 0.0))
        return out;
    const double lo = std::clamp(m - d, 0.0, 1.0), hi = std::clamp(m + d, 0.0, 1.0), mid = std::clamp(m, 0.0, 1.0);
    // A part cycle counts as a whole one: 2.1 s at 0.5 s gives 5. The small subtraction stops
    // rounding error from adding an extra cycle to an exact fit.
    const int n = int(std::ceil((b - a) / p - 1e-9));
    // Jumps are two points this far apart, at most 1 ms and 1% of a cycle.
    const double e = std::min(0.01 * p, 0.001);
    auto add = [&out](double t, double v, double c = 0.0) {
        Automation::Point q;
        q.t = t;
        q.v = v;
        q.c = c;
        out.append(q);
    };
    std::uint32_t state = std::uint32_t(seed);
    for (int i = 0; i < n; ++i) {
        const double o = a + i * p;
        switch (shape) {
        case 0:
            add(o, mid, 0.122);
            add(o + p / 4, hi, -0.122);
            add(o + p / 2, mid, 0.122);
            add(o + 3 * p / 4, lo, -0.122);
            break;
        case 1:
            add(o, lo);
            add(o + p / 2, hi);
            break;
        case 2:
            add(o, hi);
            add(o + p - e, lo);
            break;
        case 3:
            add(o, hi);
            add(o + p / 2 - e, hi);
            add(o + p / 2, lo);
            add(o + p - e, lo);
            break;
        case 4:
            for (int j = 0; j < 4; ++j) {
                const double w = std::clamp(lo + (hi - lo) * j / 3.0, 0.0, 1.0);
                add(o + j * p / 4, w);
                add(o + (j + 1) * p / 4 - e, w);
            }
            break;
        default: {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits, divided by 2^24, give a fraction from 0 up to but not including 1.
            // The same seed repeats the same levels.
            const double w = std::clamp(lo + double(state >> 8) * (1.0 / 16777216.0) * (hi - lo), 0.0, 1.0);
            add(o, w);
            add(o + p - e, w);
            break;
        }
        }
    }
    if (shape == 0)
        add(a + n * p, mid);
    else if (shape == 1)
        add(a + n * p, lo);
    // Read before trimming, since the value at b may depend on a later point. A triangle from 0 to
    // 2.25 with cycle 1 needs its peak at 2.5 for this.
    const double end = automationPointsValueAt(out, b, 0, m);
    out.removeIf([b](const Automation::Point& q) { return q.t >= b; });
    add(b, end);
    return out;
}
