/*
 * Holds free helpers for painting, number parsing, sample and chunk reading, sampler chops and
 * automation. None keeps state between calls; results are returned or put into containers the
 * caller owns. The automation functions build on one another: the curve is sampled, each sample is
 * converted to its controller number, and an event is added when that number changes.
 */
#include "ui/mainwindow/actions/WindowUtilities.h"

#include "engine/graph/PluginBackend.h"

#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numeric>

void fillRectIfVisible(QPainter& painter, const QRect& rect, const QColor& colour)
{
    if (rect.width() > 0 && rect.height() > 0)
        painter.fillRect(rect, colour);
}

// Adds to the set without clearing it, so calls can be combined and shared targets appear once. At
// most 31 routes are read per plugin, and negative ones are left out.
void pluginOutputTargetsInto(QSet<int>& targets, const QList<std::int32_t>& ids)
{
    for (std::int32_t id : ids) {
        if (id <= 0)
            continue;
        std::int32_t routes[31];
        const int n = engine::pluginOutputTargets(id, routes, 31);
        for (int k = 0; k < n; ++k)
            if (routes[k] >= 0)
                targets.insert(routes[k]);
    }
}

// Drops everything except digits, signs, points and commas, and reads a comma as a decimal point:
// "-3,5 dB" becomes -3.5. Digits of other scripts are mapped to 0-9. On failure, as with empty
// text or two points, the value is left untouched.
bool numberFromText(const QString& text, double& value)
{
    QString kept;
    for (const QChar c : text) {
        if (c.isDigit())
            kept.append(QChar(u'0' + c.digitValue()));
        else if (c == u'.' || c == u'+' || c == u'-')
            kept.append(c);
        else if (c == u',')
            kept.append(u'.');
    }
    bool ok = false;
    const double v = kept.toDouble(&ok);
    if (ok)
        value = v;
    return ok;
}

double bezierTensionOf(std::int64_t packed)
{
    if (packed < 256)
        return 0.0;
    // The bits above the lowest eight hold the tension plus an offset: 1 there gives -1, 10001
    // gives 0 and 20001 gives 1. Larger numbers are clamped.
    const double t = double((packed >> 8) - 1) / 10000.0 - 1.0;
    return std::clamp(t, -1.0, 1.0);
}

float zeroCrossingRate(const float* samples, std::int64_t start, std::int64_t total, double sampleRate)
{
    // The window is 30 ms long, 1440 samples at 48 kHz, and is shortened where the data ends
    // sooner.
    const std::int64_t window = std::int64_t(sampleRate * 30.0 / 1000.0);
    const std::int64_t n = std::min(window, total - start);
    if (n <= 1 || !samples || start < 0)
        return 0.0f;
    std::int64_t z = 0;
    // Zero counts as positive. Four samples with alternating signs have three crossings, and the
    // division by the sample count gives 0.75.
    for (std::int64_t i = start + 1; i < start + n; ++i)
        z += (samples[i] >= 0.0f) != (samples[i - 1] >= 0.0f);
    return float(double(z) / double(n));
}

// Each chunk has a 12-byte header, of which the type and size are read, followed by its data. On
// false the list still holds the chunks read before the bad one; empty input is valid and gives no
// chunks.
bool splitChunks(QByteArrayView bytes, QList<ByteChunk>& chunks)
{
    chunks.clear();
    const qsizetype length = bytes.size();
    qsizetype o = 0;
    while (o < length) {
        if (length - o < 12)
            return false;
        const auto* p = reinterpret_cast<const uchar*>(bytes.data() + o);
        const std::uint32_t type = qFromLittleEndian<std::uint32_t>(p);
        const std::uint32_t size = qFromLittleEndian<std::uint32_t>(p + 4);
        // The size is compared with the bytes left before it is used, so neither the slice nor the
        // next offset can pass the end.
        if (qint64(size) > qint64(length - o - 12))
            return false;
        chunks.append({ type, bytes.sliced(o + 12, qsizetype(size)), size });
        o += 12 + qsizetype(size);
    }
    return true;
}

QList<SamplerChopBeat> samplerChops(const SamplerState& state, double tempo, double sampleRate,
                                    std::int64_t sourceLength)
{
    QList<SamplerChopBeat> chops;
    if (state.zones.isEmpty() || tempo <= 0.0 || sampleRate <= 0.0)
        return chops;
    QList<const SamplerZone*> zones;
    for (const auto& z : state.zones)
        zones.append(&z);
    // The sort is stable, so zones with the same low key keep their order in the state.
    std::stable_sort(zones.begin(), zones.end(),
                     [](const auto* a, const auto* b) { return a->keyLow < b->keyLow; });
    // Beats per source sample: at tempo 120 and 48000 Hz, 24000 samples make one beat.
    const double k = tempo / 60.0 / sampleRate;
    std::int64_t first = zones.first()->start;
    bool ascending = true;
    for (int i = 0; i < zones.size(); ++i) {
        first = std::min(first, zones[i]->start);
        if (i > 0 && zones[i]->start < zones[i - 1]->start)
            ascending = false;
    }
    const auto lengthOf = [&](const SamplerZone* z) {
        const std::int64_t end = z->end < 0 ? sourceLength : z->end;
        return std::max<std::int64_t>(0, end - z->start);
    };
    std::int64_t p = 0;
    for (const auto* z : zones) {
        const std::int64_t len = lengthOf(z);
        // If the zones start in the same order as their keys, the gaps and overlaps of the source
        // are kept, counted from the earliest start. Otherwise the chops are laid end to end in
        // key order.
        if (ascending) {
            chops.append({ z->keyLow, double(z->start - first) * k, double(len) * k });
        } else {
            chops.append({ z->keyLow, double(p) * k, double(len) * k });
            p += len;
        }
    }
    return chops;
}

namespace {

// Holds the first and last values outside the curve and interpolates linearly between points; an
// empty curve reads as 0.
double curveValueAt(const QList<CurvePoint>& curve, double x)
{
    if (curve.isEmpty())
        return 0.0;
    if (x <= curve.first().time)
        return curve.first().value;
    if (x >= curve.last().time)
        return curve.last().value;
    for (int i = 1; i < curve.size(); ++i) {
        const CurvePoint& b = curve[i];
        if (b.time <= x)
            continue;
        const CurvePoint& a = curve[i - 1];
        if (b.time == a.time)
            return b.value;
        return a.value + (b.value - a.value) * (x - a.time) / (b.time - a.time);
    }
    return curve.last().value;
}

} // namespace

// Plain controllers map 0..1 to 0..127, so 0.5 gives 64. Pitch bend is centred on 8192 with one
// step less above than below: for a range of 2, the value 1 gives 12288, 2 gives 16383 and -2
// gives 0.
int automationControllerValue(const ControllerLane& lane, double value)
{
    if (!lane.pitchBend)
        return int(std::clamp<long>(std::lround(value * 127.0), 0, 127));
    if (lane.bendRange <= 0.0)
        return 8192;
    const double scale = value >= 0.0 ? 8191.0 : 8192.0;
    return int(std::clamp<long>(std::lround(value / lane.bendRange * scale + 8192.0), 0, 16383));
}

void appendControllerEvent(const ControllerLane& lane, double x, double u, QList<ControllerEvent>& events)
{
    // The offset is added before the conversion and the base position subtracted after it, so the
    // base must be in converted units.
    const double at = x + lane.startOffset;
    const double converted = lane.convert ? lane.convert(at) : at;
    events.append({ float(converted - lane.basePosition), float(u), lane.controller });
}

void automationToControllerEvents(const QList<CurvePoint>& curve, double length, double step,
                                  const ControllerLane& lane, QList<ControllerEvent>& events)
{
    const double u0 = curveValueAt(curve, 0.0);
    // The starting value is always sent, even when the length is zero.
    appendControllerEvent(lane, 0.0, u0, events);
    int last = automationControllerValue(lane, u0);
    int nextPoint = 0;
    while (nextPoint < curve.size() && curve[nextPoint].time <= 0.0f)
        ++nextPoint;
    std::int64_t multiple = 1;
    for (;;) {
        // The grid position is multiplied out each time, so rounding errors do not add up. Without
        // a positive step only the curve's own points are visited.
        const double onGrid = step > 0.0 ? double(multiple) * step : INFINITY;
        const double atPoint = nextPoint < curve.size() ? double(curve[nextPoint].time) : INFINITY;
        const double x = std::min(onGrid, atPoint);
        // The end is exclusive, and the test also stops the loop when grid and points have both
        // run out and x is infinite.
        if (!(x < length))
            break;
        // Both sources move past x, so a grid line that falls on a point is visited once. With a
        // step of 0.25 and a point at 0.3, the visits are 0.25, 0.3, 0.5.
        if (onGrid <= x)
            ++multiple;
        while (nextPoint < curve.size() && double(curve[nextPoint].time) <= x)
            ++nextPoint;
        const double u = curveValueAt(curve, x);
        const int data = automationControllerValue(lane, u);
        // Compared as controller numbers, so changes too small to alter the sent value add no
        // event.
        if (data != last) {
            appendControllerEvent(lane, x, u, events);
            last = data;
        }
    }
}

// An index without a key counts as key 0, and equal keys fall back to the index, which keeps the
// order strict for sorting. Keys 5, 5, 2 give the order 2, 0, 1.
bool channelOrderLess(int a, int b, const QList<std::uint32_t>& keys)
{
    const std::uint32_t ka = a >= 0 && a < keys.size() ? keys[a] : 0;
    const std::uint32_t kb = b >= 0 && b < keys.size() ? keys[b] : 0;
    if (ka != kb)
        return ka < kb;
    return a < b;
}

AutomationPicker::Popup* showAutomationPicker(QWidget* parent, const QPoint& globalPos,
                                              const QList<AutomationChoice>& targets, const QString& title,
                                              AutomationPicker::Popup::Chosen chosen,
                                              AutomationPicker::Popup::Present present)
{
    // With nothing to choose from no popup is made, so callers must expect null.
    if (targets.isEmpty())
        return nullptr;
    auto* popup = new AutomationPicker::Popup(targets, title, std::move(chosen), std::move(present), parent);
    popup->popupAt(globalPos);
    return popup;
}
