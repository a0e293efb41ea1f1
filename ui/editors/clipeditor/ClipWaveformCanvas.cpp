// The canvas's state: construction, geometry, setters, column envelopes and
// the level commands of a selection.
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"

#include "model/edits/ClipLevels.h"
#include "ui/editors/WaveformTint.h"
#include "ui/theme/ThemePalette.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSampleScale = 3.0518509e-05; // 1 / 32767
constexpr double kMaxZoom = 500000.0;

} // namespace

bool canvasFuzzyEqual(double a, double b)
{
    const double x = a + 1.0, y = b + 1.0;
    return std::fabs(x - y) * 1e12 <= std::min(std::fabs(x), std::fabs(y));
}

QString levelDragLabel(double gainDb)
{
    if (gainDb <= -99.5)
        return QStringLiteral("Silence");
    if (std::fabs(gainDb) < 0.05)
        return QStringLiteral("As recorded");
    return QStringLiteral("%1 dB %2")
        .arg(QString::number(std::fabs(gainDb), 'f', 1), gainDb < 0 ? QStringLiteral("quieter") : QStringLiteral("louder"));
}

ClipWaveformCanvas::ClipWaveformCanvas(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ClipWaveCanvas"));
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setProperty("morvellanOwnsDelete", false);
}

ClipWaveformCanvas::~ClipWaveformCanvas() = default;

// ---- geometry ----

double ClipWaveformCanvas::visibleSpan() const
{
    return length > 0.0 ? length / zoom : 0.0;
}

double ClipWaveformCanvas::xForSeconds(double t) const
{
    const double span = visibleSpan();
    if (length <= 0.0 || span <= 0.0 || width() == 0)
        return -1000.0;
    return width() * (t - viewStart) / span;
}

double ClipWaveformCanvas::secondsForX(double x) const
{
    const double span = visibleSpan();
    if (length <= 0.0 || span <= 0.0 || width() <= 0)
        return 0.0;
    return x / width() * span + viewStart;
}

double ClipWaveformCanvas::clampedSecondsForX(double x) const
{
    return std::clamp(secondsForX(x), 0.0, std::max(0.0, length));
}

int ClipWaveformCanvas::waveTop() const
{
    return markersShown ? 36 : 20;
}

QRectF ClipWaveformCanvas::laneRect() const
{
    const int top = waveTop();
    return QRectF(0, top, width(), std::max(0, height() - top));
}

double ClipWaveformCanvas::yForGainDb(double g) const
{
    const QRectF lane = laneRect();
    const double h = lane.height();
    const double b = std::max(12.0, std::min(0.16 * h, 40.0));
    const double unityY = lane.top() + b;
    const double bottomY = lane.top() + h - 6.0;
    if (g >= 0.0)
        return unityY - std::min(1.0, g / 12.0) * (b - 5.0);
    if (g <= -36.0)
        return bottomY;
    return unityY + std::pow(g / -36.0, 0.62) * (bottomY - unityY);
}

double ClipWaveformCanvas::gainDbForY(double y) const
{
    const double unityY = yForGainDb(0.0);
    double gain;
    if (y <= unityY) {
        const double top = yForGainDb(12.0);
        gain = unityY > top ? 12.0 * std::clamp((unityY - y) / (unityY - top), 0.0, 1.0) : 0.0;
    } else {
        const double r = (y - unityY) / std::max(yForGainDb(-36.0) - unityY, 1.0);
        gain = r >= 0.985 ? -100.0 : -36.0 * std::pow(r, 1.6129032258064517);
    }
    return std::fabs(gain) < 0.35 ? 0.0 : gain;
}

QPointF ClipWaveformCanvas::pointFor(double t, double gainDb) const
{
    return QPointF(xForSeconds(t), yForGainDb(gainDb));
}

qint64 ClipWaveformCanvas::frameCount() const
{
    return samples ? qint64(samples->size()) / std::max(1, channels) : 0;
}

double ClipWaveformCanvas::sourceRate() const
{
    const qint64 frames = frameCount();
    return (samples && frames > 0 && length > 0.0) ? double(frames) / length : double(sampleRate);
}

int ClipWaveformCanvas::laneCount() const
{
    const double area = std::max(0, height() - waveTop());
    return (samples && channels == 2 && area >= 98.0) ? 2 : 1;
}

double ClipWaveformCanvas::laneHeight() const
{
    const double area = std::max(0, height() - waveTop());
    return laneCount() == 2 ? (area - 3.0) / 2.0 : area;
}

double ClipWaveformCanvas::framesPerPixel() const
{
    return sourceRate() * visibleSpan() / std::max(1, width());
}

ClipWaveformCanvas::DrawMethod ClipWaveformCanvas::drawMethod() const
{
    const bool usableSamples = samples && frameCount() >= 2;
    if (length <= 0.0 || (!usableSamples && overview.size() < 2))
        return NoAudio;
    if (!usableSamples)
        return ColumnsFromOverview;
    const double fpp = framesPerPixel();
    if (fpp <= 1.0)
        return SampleLine;
    return fpp < 368.0 ? ColumnsFromSamples : ColumnsFromPeaks;
}

QColor ClipWaveformCanvas::waveColour() const
{
    return colour.isValid() ? colour : currentPalette()[PaletteRole::accent];
}

// ---- setters ----

void ClipWaveformCanvas::setWaveform(Samples newSamples, int newChannels, int newRate, std::vector<float> newOverview,
                                     double lengthSeconds, const QColor& newColour)
{
    playhead = -1.0;
    const bool same = newSamples == samples && std::max(1, newChannels) == channels
        && canvasFuzzyEqual(std::max(0.0, lengthSeconds), length);
    samples = std::move(newSamples);
    channels = std::max(1, newChannels);
    sampleRate = std::max(1, newRate);
    overview = std::move(newOverview);
    length = std::max(0.0, lengthSeconds);
    colour = waveformTint(newColour);
    ++waveGeneration;
    if (!same)
        rebuildPeakTable();
    clampViewStart();
    update();
}

void ClipWaveformCanvas::rebuildPeakTable()
{
    ++peakTableBuilds;
    peaks.clear();
    peakRate = 0.0;
    const qint64 frames = frameCount();
    if (!samples || frames < 2 || length <= 0.0)
        return;
    const int bins = std::clamp(int(length * 120.0), 1, 12000);
    peakRate = bins / length;
    const double f = double(frames) / bins;
    const std::int16_t* data = samples->data();
    peaks.assign(std::size_t(channels), Columns {});
    for (Columns& c : peaks) {
        c.minimum.assign(std::size_t(bins), 1.0f);
        c.maximum.assign(std::size_t(bins), -1.0f);
        c.rms.assign(std::size_t(bins), 0.0f);
    }
    for (int m = 0; m < bins; ++m) {
        const qint64 u = std::clamp<qint64>(qint64(std::floor(m * f)), 0, frames - 1);
        const qint64 v = std::max<qint64>(u + 1, std::min<qint64>(frames, qint64(std::ceil((m + 1) * f))));
        for (int ch = 0; ch < channels; ++ch) {
            int lo = 32767, hi = -32768;
            double sq = 0.0;
            for (qint64 j = u; j < v; ++j) {
                const int s = data[j * channels + ch];
                lo = std::min(lo, s);
                hi = std::max(hi, s);
                sq += double(s) * s;
            }
            Columns& c = peaks[std::size_t(ch)];
            c.minimum[std::size_t(m)] = float(lo * kSampleScale);
            c.maximum[std::size_t(m)] = float(hi * kSampleScale);
            c.rms[std::size_t(m)] = float(std::sqrt(sq / double(v - u)) * kSampleScale);
        }
    }
}

void ClipWaveformCanvas::setLength(double seconds)
{
    const double x = std::max(0.0, seconds);
    const double old = length;
    if (selectionEnd > selectionStart && old > 0.0 && x > 0.0) {
        selectionStart *= x / old;
        selectionEnd *= x / old;
    }
    if (canvasFuzzyEqual(x, old))
        return;
    const double ratio = old > 0.0 ? viewStart / old : 0.0;
    length = x;
    const std::size_t bins = peaks.empty() ? 0 : peaks.front().minimum.size();
    peakRate = (bins == 0 || x == 0.0) ? 0.0 : double(bins) / x;
    viewStart = x * ratio;
    clampViewStart();
    update();
}

void ClipWaveformCanvas::clampViewStart()
{
    viewStart = std::max(0.0, std::min(viewStart, std::max(length - visibleSpan(), 0.0)));
}

void ClipWaveformCanvas::setZoom(double z)
{
    z = std::clamp(std::isfinite(z) ? z : 1.0, 1.0, kMaxZoom);
    if (canvasFuzzyEqual(z, zoom))
        return;
    zoom = z;
    clampViewStart();
    update();
    if (onViewChanged)
        onViewChanged();
}

void ClipWaveformCanvas::setViewStart(double t)
{
    viewStart = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, std::max(0.0, length - visibleSpan()));
    update();
    if (onViewChanged)
        onViewChanged();
}

void ClipWaveformCanvas::setPlayheadSeconds(double t)
{
    if (t < 0.0 || !std::isfinite(t))
        t = -1.0;
    if (canvasFuzzyEqual(t, playhead))
        return;
    const double old = playhead;
    playhead = t;
    for (double at : { old, t }) {
        if (at < 0.0)
            continue;
        const double x = xForSeconds(at);
        if (x > -100.0 && x < width() + 100.0)
            update(QRect(int(x) - 3, 0, 7, height()));
    }
}

void ClipWaveformCanvas::setClipRange(double start, double end)
{
    if (canvasFuzzyEqual(start, windowStart) && canvasFuzzyEqual(end, windowEnd))
        return;
    windowStart = start;
    windowEnd = end;
    update();
}

void ClipWaveformCanvas::setRangeHandlesShown(bool on)
{
    windowEditMode = on;
    handleDrag = 0;
    setMouseTracking(on || interactive);
    if (!on)
        unsetCursor();
    update();
}

void ClipWaveformCanvas::setBeatGrid(const GridModel& g)
{
    grid = g;
    update();
}

void ClipWaveformCanvas::setBeatMarkers(std::vector<BeatMarker> markers, bool shown)
{
    beatMarkers = std::move(markers);
    markersShown = shown;
    update();
}

void ClipWaveformCanvas::setSounds(std::vector<SoundSpan> sounds)
{
    soundPieces = std::move(sounds);
    hoveredSound = -1;
    update();
}

void ClipWaveformCanvas::setOnsets(std::vector<double> times)
{
    onsets = std::move(times);
    update();
}

void ClipWaveformCanvas::rebuildLevelPoints()
{
    levelPoints.clear();
    for (const cliplevel::TimeKnot& k : cliplevel::levelsToKnots(levelRanges))
        levelPoints.push_back({ k.time, k.gain });
}

void ClipWaveformCanvas::setLevels(const QList<cliplevel::Level>& levels, bool on)
{
    QList<cliplevel::Level> normal = levels;
    cliplevel::normaliseLevels(normal);
    bool changed = false;
    if (normal != levelRanges) {
        levelRanges = normal;
        rebuildLevelPoints();
        ++levelGeneration;
        changed = true;
    }
    if (on != interactive) {
        interactive = on;
        setMouseTracking(on || windowEditMode);
        setFocusPolicy(on ? Qt::ClickFocus : Qt::NoFocus);
        if (!on) {
            mode = Idle;
            setSelection(0.0, 0.0);
            unsetCursor();
        }
        changed = true;
    }
    if (changed)
        update();
}

void ClipWaveformCanvas::setSelection(double start, double end)
{
    if (!extraRanges.empty()) {
        extraRanges.clear();
        update();
    }
    if (start > end)
        std::swap(start, end);
    const double top = std::max(0.0, length);
    start = std::clamp(start, 0.0, top);
    end = std::clamp(end, 0.0, top);
    if (end - start < 0.002 - 1e-9) // a 2-ms selection made by steps stays
        start = end = 0.0;
    if (start == selectionStart && end == selectionEnd)
        return;
    selectionStart = start;
    selectionEnd = end;
    setProperty("morvellanOwnsDelete", end > start);
    if (onSelectionChanged)
        onSelectionChanged();
    update();
}

void ClipWaveformCanvas::clearSelection()
{
    setSelection(0.0, 0.0);
}

void ClipWaveformCanvas::clear()
{
    playhead = -1.0;
    windowEnd = -1.0;
    samples.reset();
    overview = std::vector<float>();
    peaks.clear();
    peakRate = 0.0;
    length = 0.0;
    zoom = 1.0;
    viewStart = 0.0;
    beatMarkers.clear();
    onsets.clear();
    markersShown = false;
    grid = GridModel {};
    ++waveGeneration;
    update();
}

// ---- queries ----

int ClipWaveformCanvas::hoveredSoundKind() const
{
    return hoveredSound >= 0 && hoveredSound < int(soundPieces.size()) ? soundPieces[std::size_t(hoveredSound)].kind : -1;
}

int ClipWaveformCanvas::selectedRangeCount() const
{
    return selectionEnd > selectionStart ? 1 + int(extraRanges.size()) : 0;
}

std::vector<std::pair<double, double>> ClipWaveformCanvas::selectedRanges() const
{
    std::vector<std::pair<double, double>> out;
    if (selectionEnd <= selectionStart)
        return out;
    out.emplace_back(selectionStart, selectionEnd);
    out.insert(out.end(), extraRanges.begin(), extraRanges.end());
    return out;
}

int ClipWaveformCanvas::selectedRangeIndexAt(double t) const
{
    const auto ranges = selectedRanges();
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].first <= t && t <= ranges[i].second)
            return int(i);
    return -1;
}

const cliplevel::Level* ClipWaveformCanvas::levelAt(double t) const
{
    for (const cliplevel::Level& l : levelRanges)
        if (l.start <= t && t < l.end)
            return &l;
    return nullptr;
}

double ClipWaveformCanvas::levelDbAt(double t) const
{
    const cliplevel::Level* l = levelAt(t);
    return l ? l->gain : 0.0;
}

int ClipWaveformCanvas::fadeHandleAt(const QPointF& point, bool* fadeOut) const
{
    if (!interactive)
        return -1;
    for (qsizetype i = 0; i < levelRanges.size(); ++i) {
        const cliplevel::Level& l = levelRanges[i];
        if (std::fabs(point.y() - yForGainDb(l.gain)) > 7.0)
            continue;
        const double dIn = std::fabs(point.x() - xForSeconds(l.start + l.fadeIn));
        const double dOut = std::fabs(point.x() - xForSeconds(l.end - l.fadeOut));
        if (std::min(dIn, dOut) <= 5.0) {
            if (fadeOut)
                *fadeOut = dOut < dIn;
            return int(i);
        }
    }
    return -1;
}

QPointF ClipWaveformCanvas::fadeHandlePoint(int index, bool fadeOut) const
{
    if (index < 0 || index >= levelRanges.size())
        return QPointF();
    const cliplevel::Level& l = levelRanges[index];
    return QPointF(xForSeconds(fadeOut ? l.end - l.fadeOut : l.start + l.fadeIn), yForGainDb(l.gain));
}

int ClipWaveformCanvas::markerAt(const QPointF& point) const
{
    if (!markersShown || point.y() > 18.0)
        return -1;
    int best = -1;
    double bestDistance = 7.0;
    for (std::size_t i = 0; i < beatMarkers.size(); ++i) {
        const double d = std::fabs(xForSeconds(beatMarkers[i].position) - point.x());
        if (d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

int ClipWaveformCanvas::rangeHandleAt(const QPointF& point) const
{
    if (!windowEditMode || !(windowStart < windowEnd) || point.y() < waveTop())
        return 0;
    const double ds = std::fabs(point.x() - xForSeconds(windowStart));
    const double de = std::fabs(point.x() - xForSeconds(windowEnd));
    if (std::min(ds, de) > 7.0)
        return 0;
    return ds <= de ? 1 : 2;
}

// ---- column envelopes ----

bool ClipWaveformCanvas::columnsFromSamples(int channel, int count, Columns& out) const
{
    const qint64 frames = frameCount();
    if (!samples || channel >= channels || frames <= 1 || count < 1)
        return false;
    const double rate = sourceRate();
    const double span = visibleSpan();
    const int c0 = channel < 0 ? 0 : channel;
    const int c1 = channel < 0 ? channels : channel + 1;
    const std::int16_t* data = samples->data();
    out.minimum.assign(std::size_t(count), 1.0f);
    out.maximum.assign(std::size_t(count), -1.0f);
    out.rms.assign(std::size_t(count), 0.0f);
    for (int i = 0; i < count; ++i) {
        const double t0 = viewStart + span * i / count;
        const double t1 = viewStart + span * (i + 1) / count;
        const qint64 first = std::clamp<qint64>(qint64(std::floor(t0 * rate)), 0, frames - 1);
        const qint64 last = std::max<qint64>(std::min<qint64>(qint64(std::ceil(t1 * rate)), frames), first + 1);
        int lo = 32767, hi = -32768;
        std::int64_t sq = 0;
        for (int c = c0; c < c1; ++c) {
            const std::int16_t* s = data + first * channels + c;
            for (qint64 j = first; j < last; ++j, s += channels) {
                const int v = *s;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sq += v * v;
            }
        }
        const double n = double(last - first) * (c1 - c0);
        out.minimum[std::size_t(i)] = float(lo * kSampleScale);
        out.maximum[std::size_t(i)] = float(hi * kSampleScale);
        out.rms[std::size_t(i)] = n > 0 ? float(std::sqrt(double(sq) / n) * kSampleScale) : 0.0f;
    }
    return true;
}

bool ClipWaveformCanvas::columnsFromPeaks(int channel, int count, Columns& out) const
{
    if (peaks.empty() || peakRate <= 0.0 || peaks.front().minimum.size() <= 1 || count < 1
        || channel >= int(peaks.size()))
        return false;
    const qint64 bins = qint64(peaks.front().minimum.size());
    const double span = visibleSpan();
    const int c0 = channel < 0 ? 0 : channel;
    const int c1 = channel < 0 ? int(peaks.size()) : channel + 1;
    out.minimum.assign(std::size_t(count), 1.0f);
    out.maximum.assign(std::size_t(count), -1.0f);
    out.rms.assign(std::size_t(count), 0.0f);
    for (int i = 0; i < count; ++i) {
        const double t0 = viewStart + span * i / count;
        const double t1 = viewStart + span * (i + 1) / count;
        const qint64 first = std::clamp<qint64>(qint64(std::floor(t0 * peakRate)), 0, bins - 1);
        const qint64 last = std::max<qint64>(std::min<qint64>(qint64(std::ceil(t1 * peakRate)), bins), first + 1);
        float lo = 1.0f, hi = -1.0f, r = 0.0f;
        for (int c = c0; c < c1; ++c) {
            const Columns& p = peaks[std::size_t(c)];
            for (qint64 j = first; j < last; ++j) {
                lo = std::min(lo, p.minimum[std::size_t(j)]);
                hi = std::max(hi, p.maximum[std::size_t(j)]);
                r = std::max(r, p.rms[std::size_t(j)]);
            }
        }
        out.minimum[std::size_t(i)] = lo;
        out.maximum[std::size_t(i)] = hi;
        out.rms[std::size_t(i)] = r;
    }
    return true;
}

bool ClipWaveformCanvas::columnsFromOverview(int count, Columns& out) const
{
    if (overview.size() <= 1 || length <= 0.0 || count < 1)
        return false;
    const qint64 n = qint64(overview.size());
    const double span = visibleSpan();
    out.minimum.assign(std::size_t(count), 0.0f);
    out.maximum.assign(std::size_t(count), 0.0f);
    out.rms.assign(std::size_t(count), 0.0f);
    for (int i = 0; i < count; ++i) {
        const double t0 = viewStart + span * i / count;
        const double t1 = viewStart + span * (i + 1) / count;
        const qint64 first = std::clamp<qint64>(qint64(std::floor(n / length * t0)), 0, n - 1);
        const qint64 last = std::max<qint64>(std::min<qint64>(qint64(std::ceil(n / length * t1)), n), first + 1);
        float g = 0.0f;
        for (qint64 j = first; j < last; ++j)
            g = std::max(g, overview[std::size_t(j)]);
        g = std::clamp(g, 0.0f, 1.0f);
        out.minimum[std::size_t(i)] = -g;
        out.maximum[std::size_t(i)] = g;
        out.rms[std::size_t(i)] = g * 0.5f;
    }
    return true;
}

void ClipWaveformCanvas::applyLevelsToColumns(std::vector<float>& minimum, std::vector<float>& maximum) const
{
    const std::size_t n = std::min(minimum.size(), maximum.size());
    if (levelPoints.empty() || n == 0)
        return;
    const double span = visibleSpan();
    std::size_t k = 0;
    double lastT = -1e300;
    for (std::size_t j = 0; j < n; ++j) {
        const double t = viewStart + span * (double(j) + 0.5) / double(n);
        if (t < lastT)
            k = 0;
        lastT = t;
        float g;
        if (t <= levelPoints.front().time) {
            g = levelPoints.front().gain;
        } else if (t >= levelPoints.back().time) {
            g = levelPoints.back().gain;
        } else {
            while (k + 1 < levelPoints.size() && levelPoints[k + 1].time <= t)
                ++k;
            const LevelPoint& a = levelPoints[k];
            const LevelPoint& b = levelPoints[std::min(k + 1, levelPoints.size() - 1)];
            if (a.gain == b.gain) {
                g = a.gain;
            } else if (b.time == a.time) {
                g = b.gain;
            } else {
                const double h = (t - a.time) / (b.time - a.time);
                g = float(a.gain + (b.gain - a.gain) * h * h * (3.0 - 2.0 * h));
            }
        }
        minimum[j] *= g;
        maximum[j] *= g;
    }
}

float ClipWaveformCanvas::levelGainAt(double t) const
{
    if (levelPoints.empty())
        return 1.0f;
    if (t <= levelPoints.front().time)
        return levelPoints.front().gain;
    if (t >= levelPoints.back().time)
        return levelPoints.back().gain;
    const auto it = std::upper_bound(levelPoints.begin(), levelPoints.end(), t,
                                     [](double v, const LevelPoint& k) { return v < k.time; });
    const LevelPoint& b = *it;
    const LevelPoint& a = *(it - 1);
    if (a.gain == b.gain)
        return a.gain;
    if (b.time == a.time)
        return b.gain;
    const double h = (t - a.time) / (b.time - a.time);
    return float(a.gain + (b.gain - a.gain) * h * h * (3.0 - 2.0 * h));
}

// ---- selection actions ----

QList<cliplevel::Level> ClipWaveformCanvas::levelRangesForSelection(double gainDb) const
{
    QList<cliplevel::Level> out;
    for (const auto& r : selectedRanges())
        out.append({ r.first, r.second, gainDb, -1.0, -1.0 });
    return out;
}

QList<cliplevel::Level> ClipWaveformCanvas::levelRangesQuieter() const
{
    QList<cliplevel::Level> out;
    for (const auto& r : selectedRanges()) {
        const double e = levelDbAt(0.5 * (r.first + r.second));
        out.append({ r.first, r.second, e <= -99.5 ? -100.0 : std::max(e - 6.0, -60.0), -1.0, -1.0 });
    }
    return out;
}

QList<cliplevel::Level> ClipWaveformCanvas::levelRangesLouder() const
{
    QList<cliplevel::Level> out;
    for (const auto& r : selectedRanges()) {
        const double e = levelDbAt(0.5 * (r.first + r.second));
        out.append({ r.first, r.second, e <= -99.5 ? -24.0 : std::min(e + 6.0, 24.0), -1.0, -1.0 });
    }
    return out;
}

QList<cliplevel::Level> ClipWaveformCanvas::levelRangesAsRecorded() const
{
    return levelRangesForSelection(0.0);
}

void ClipWaveformCanvas::applyLevelToSelection(double gainDb, bool commit)
{
    if (!extraRanges.empty() && onLevelsMany) {
        onLevelsMany(levelRangesForSelection(gainDb), commit);
        return;
    }
    if (onLevelOnRange)
        onLevelOnRange(selectionStart, selectionEnd, gainDb, commit);
}

void ClipWaveformCanvas::runLevelCommand(const QList<cliplevel::Level>& levels, bool fades)
{
    if (levels.size() >= 2) {
        if (onLevelsMany)
            onLevelsMany(levels, true);
        return;
    }
    if (levels.isEmpty())
        return;
    const cliplevel::Level& l = levels.front();
    if (fades && onLevelShape)
        onLevelShape(l.start, l.end, l.gain, l.fadeIn, l.fadeOut, true);
    else if (onLevelOnRange)
        onLevelOnRange(l.start, l.end, l.gain, true);
}

void ClipWaveformCanvas::runMenuCommand(const QString& text, double t)
{
    const bool selected = selectionEnd > selectionStart;
    if (text == QLatin1String("Play This Part")) {
        if (selected && onPlayRange)
            onPlayRange(selectionStart, selectionEnd);
        return;
    }
    if (text == QLatin1String("Play From Here")) {
        if (onPlayRange)
            onPlayRange(t, 0.0);
        return;
    }
    if (text == QLatin1String("Split the Clip Here")) {
        if (onSplit) {
            if (selected)
                onSplit(selectionStart, selectionEnd);
            else
                onSplit(t, 0.0);
        }
        return;
    }
    if (!selected || !onLevelOnRange)
        return;
    if (text == QLatin1String("Silence")) {
        runLevelCommand(levelRangesForSelection(-100.0), false);
    } else if (text == QLatin1String("Quieter")) {
        runLevelCommand(levelRangesQuieter(), false);
    } else if (text == QLatin1String("Louder")) {
        runLevelCommand(levelRangesLouder(), false);
    } else if (text == QLatin1String("Put Back as Recorded")) {
        runLevelCommand(levelRangesAsRecorded(), false);
    } else if (text == QLatin1String("Fade In Across It") || text == QLatin1String("Fade Out Across It")) {
        const bool in = text == QLatin1String("Fade In Across It");
        QList<cliplevel::Level> levels = levelRangesForSelection(-100.0);
        for (cliplevel::Level& l : levels) {
            const double len = l.end - l.start;
            const double r = std::min(len / 2.0, 0.002);
            l.fadeIn = in ? r : len - r;
            l.fadeOut = in ? len - r : r;
        }
        runLevelCommand(levels, true);
    }
}

bool ClipWaveformCanvas::selectSoundAt(double t, bool addSameKind)
{
    int hit = -1;
    for (std::size_t i = 0; i < soundPieces.size(); ++i) {
        if (soundPieces[i].start <= t && t < soundPieces[i].end) {
            hit = int(i);
            break;
        }
    }
    if (hit < 0)
        return false;
    const SoundSpan& s = soundPieces[std::size_t(hit)];
    if (!addSameKind) {
        setSelection(s.start, s.end);
        return true;
    }
    std::vector<std::pair<double, double>> spans;
    spans.emplace_back(s.start, s.end);
    for (std::size_t i = 0; i < soundPieces.size(); ++i)
        if (int(i) != hit && soundPieces[i].kind == s.kind)
            spans.emplace_back(soundPieces[i].start, soundPieces[i].end);
    std::erase_if(spans, [](const auto& r) { return r.second - r.first < 0.002; });
    if (spans.empty()) {
        setSelection(0.0, 0.0);
        return true;
    }
    setSelection(spans.front().first, spans.front().second);
    extraRanges.assign(spans.begin() + 1, spans.end());
    if (onSelectionChanged)
        onSelectionChanged();
    update();
    return true;
}

std::vector<ClipWaveformCanvas::GestureHelpRow> ClipWaveformCanvas::waveformGestureHelp()
{
    const auto row = [](const char* k, const char* m) { return GestureHelpRow { QString::fromUtf8(k), QString::fromUtf8(m), false }; };
    const auto section = [](const char* k) { return GestureHelpRow { QString::fromUtf8(k), QString(), true }; };
    return {
        section("Choose what to change"),
        row("Drag across", "Select that part of the clip"),
        row("Double-click a sound", "Select that one sound"),
        row("Shift + double-click", "Select every sound of that kind (every breath, say)"),
        row("Left / Right", "Move the selection"),
        row("Shift / Alt + Left / Right", "Move its end / its start"),
        row("Click or Esc", "Clear the selection"),
        section("Change it"),
        row("Drag up or down inside it", "Make it louder or quieter; all the way down is silence"),
        row("Shift while dragging", "Finer steps"),
        row("Delete", "Silence it"),
        row("Drag a change's corner", "Fade it in or out"),
        row("Alt + drag", "Copy its level to another spot"),
        row("Double-click a change's line", "Put it back as recorded"),
        row("Ctrl + E", "Split the clip at the selection's edges"),
        row("Right-click", "Play This Part, Quieter, Louder, Fades, Put Back, Split"),
        section("Look around"),
        row("Wheel", "Scroll through the clip"),
        row("Ctrl + wheel", "Zoom in or out at the pointer"),
        row("Whole File", "See the whole file; drag the lit window's edges to crop the clip"),
        section("Beat markers (while Sync Tempo is on)"),
        row("Drag a marker", "Move that beat in the audio; Alt ignores the grid"),
        row("Double-click the strip", "Add a marker"),
        row("Right-click a marker", "Delete, detect the tempo, line markers up with the grid"),
    };
}
