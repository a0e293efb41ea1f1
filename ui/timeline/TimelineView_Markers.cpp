// The view's markers as names, tempo and metre: default names, additions,
// metre changes on bar lines, the song tempo view flags and the grid metrics.
#include "ui/timeline/SongMarkers.h"
#include "ui/timeline/TimelineView.h"

#include "model/MarkerState.h"

#include <algorithm>
#include <cmath>

// Turns the view's marker list into tempo points, a metre map, default names and tempo statistics,
// and holds small setters for the view's snap, punch and hint state. One marker can carry a name,
// a tempo and a metre together, so each reader picks out the fields it needs and ignores markers
// without them. Edits build a changed copy of the list and hand it to editMarkers with an undo
// text, leaving m_markers untouched here. Tempo lookups rely on points sorted by beat.
QString formatBpm(double tempo)
{
    QString text = QString::number(tempo, 'f', 2);
    // Two fixed decimals guarantee a point in a finite number, so trimming stops there and spares
    // the whole part: 100.00 becomes "100." and then "100", while 97.50 becomes "97.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral(" BPM");
}

std::vector<TempoPoint> tempoPointsOf(const TimelineMarkers& markers)
{
    QList<morvellan::MarkerState> states;
    states.reserve(markers.size());
    for (const TimelineMarker& m : markers) {
        morvellan::MarkerState s;
        s.id = m.id;
        s.beats = m.beats;
        s.tempo = m.tempo;
        s.tempoShape = m.tempoShape;
        s.tempoBend = m.tempoBend;
        s.group = m.group;
        states.append(s);
    }
    return tempoPointsFromMarkers(states);
}

// Walks points in ascending beat order and stops at the first one past the beat, so an unsorted
// list gives wrong answers. Before the first point the clamped song tempo applies; shape 0 holds a
// point's tempo until the next.
double tempoAtBeat(double songTempo, const std::vector<TempoPoint>& points, double beat)
{
    double tempo = TempoMap::clampBpm(songTempo);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TempoPoint& p = points[i];
        if (p.beats > beat)
            break;
        tempo = TempoMap::clampBpm(p.bpm);
        if (i + 1 < points.size() && p.shape != 0 && beat < points[i + 1].beats && points[i + 1].beats > p.beats) {
            const TempoPoint& n = points[i + 1];
            const double u = std::clamp((beat - p.beats) / (n.beats - p.beats), 0.0, 1.0);
            const double h = TempoMap::clampBpm(n.bpm), r = tempo;
            // The squared tempo runs straight over beats, which makes the tempo itself straight
            // over time. Halfway from 60 to 120 this gives sqrt(9000), about 94.9, not 90.
            if (p.shape == 3)
                return std::sqrt(std::max((h * h - r * r) * u + r * r, 0.0));
            return r + TempoMap::curveShape(u, p.shape, p.bend) * (h - r);
        }
    }
    return tempo;
}

std::vector<MeterChange> metrePointsFromMarkers(const TimelineMarkers& markers)
{
    std::vector<MeterChange> out;
    for (const TimelineMarker& m : markers)
        if (m.sigNum > 0 && m.sigDen > 0)
            out.push_back({ std::max(m.beats, 0.0), m.sigNum, m.sigDen });
    return out;
}

MeterMap meterMapFromMarkers(int numerator, int denominator, const TimelineMarkers& markers)
{
    return buildMeterMap(numerator, denominator, metrePointsFromMarkers(markers));
}

// Finds the tempo at the shares p and 1 - p of the playing time, counting markers of group 1.
// Given 100 BPM for 1 s, 120 for 18 s and 180 for 1 s, p = 0.1 looks for 2 s and 18 s of 20 and
// returns 120 twice, so brief outliers drop out.
TempoRange tempoRange(const TimelineView& view, double p)
{
    const TimelineMarkers& markers = view.markers();
    const TempoMap& map = view.tempoMap();
    std::vector<std::pair<double, double>> pairs;
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const TimelineMarker& m = markers[i];
        if (m.group != 1 || !(m.tempo > 0.0))
            continue;
        const double start = m.beats;
        // A last tempo has no end, so it counts for four beats; otherwise the next marker with a
        // tempo ends it, whatever its group.
        double end = start + 4.0;
        for (qsizetype j = i + 1; j < markers.size(); ++j)
            if (markers[j].tempo > 0.0) {
                end = markers[j].beats;
                break;
            }
        pairs.emplace_back(m.tempo, std::max(map.secondsAt(end) - map.secondsAt(start), 1e-6));
    }
    TempoRange r;
    r.changes = int(pairs.size());
    if (pairs.empty()) {
        r.low = r.high = view.tempoBpm();
        return r;
    }
    std::sort(pairs.begin(), pairs.end());
    double total = 0.0;
    for (const auto& pr : pairs)
        total += pr.second;
    auto at = [&](double target) {
        double sum = 0.0;
        for (const auto& pr : pairs) {
            sum += pr.second;
            if (sum >= target)
                return pr.first;
        }
        return pairs.back().first;
    };
    r.low = at(p * total);
    r.high = at((1.0 - p) * total);
    return r;
}

bool isEmptyMarker(const TimelineMarker& m)
{
    return m.name.isEmpty() && !(m.tempo > 0.0) && !(m.sigNum > 0 && m.sigDen > 0);
}

QColor readableOn(const QColor& fill)
{
    const double l = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    return l > 0.55 ? QColor(18, 18, 22) : QColor(250, 250, 252);
}

QJsonObject TimelineView::songTempoViewJson() const
{
    return QJsonObject { { QStringLiteral("tabs"), !m_tabsHidden },
                         { QStringLiteral("unlocked"), !m_tempoLocked },
                         { QStringLiteral("row"), m_songTempoRow } };
}

void TimelineView::setSongTempoViewJson(const QJsonObject& o)
{
    setSongTempoView(!o.value(QStringLiteral("tabs")).toBool(false), !o.value(QStringLiteral("unlocked")).toBool(false),
                     o.value(QStringLiteral("row")).toBool(false));
}

// Returns a reference into the list, valid until the list changes. newId is used when no marker
// lies within 1e-6 beats.
TimelineMarker& markerAtBeat(TimelineMarkers& list, double beats, int newId)
{
    for (TimelineMarker& m : list)
        if (std::abs(m.beats - beats) <= 1e-6)
            return m;
    TimelineMarker m;
    m.id = newId;
    m.beats = beats;
    list.append(m);
    return list.last();
}

// Ids start at 1, which leaves 0 free as the failure result of addTimeSignatureChange.
int TimelineView::nextMarkerId() const
{
    int top = 0;
    for (const TimelineMarker& m : m_markers)
        top = std::max(top, m.id);
    return std::max(top + 1, 1);
}

// Continues from the highest number in use without filling gaps: "Marker 2" and "Marker 7" lead to
// "Marker 8". Text that does not parse as a number is ignored.
QString TimelineView::defaultMarkerName() const
{
    int highest = 0;
    for (const TimelineMarker& m : m_markers) {
        if (!m.name.startsWith(QLatin1String("Marker ")))
            continue;
        bool ok = false;
        const int n = m.name.mid(7).toInt(&ok, 10);
        if (ok && n > 0)
            highest = std::max(highest, n);
    }
    return QStringLiteral("Marker %1").arg(highest + 1);
}

int TimelineView::addMarker(double beats, const QString& name)
{
    TimelineMarker m;
    m.id = nextMarkerId();
    m.beats = std::max(beats, 0.0);
    m.name = name.isEmpty() ? defaultMarkerName() : name;
    TimelineMarkers next = m_markers;
    next.append(m);
    editMarkers(next, QStringLiteral("Add Marker"));
    return m.id;
}

int TimelineView::addTimeSignatureChange(double beats, int numerator, int denominator)
{
    if (!MeterMap::isValidMetre(numerator, denominator))
        return 0;
    double pos = std::max(beats, 0.0);
    const BarInfo bar = m_meterMap.barAt(pos);
    const double s = bar.startBeats, n = bar.lengthBeats;
    // A metre change must sit on a bar line, so the nearer one wins and a tie goes to the start.
    // In a bar from 8 to 12, beat 10 goes to 8 and 10.5 goes to 12.
    pos = (s + n) - pos >= pos - s ? s : s + n;
    TimelineMarkers next = m_markers;
    TimelineMarker& m = markerAtBeat(next, pos, nextMarkerId());
    m.sigNum = numerator;
    m.sigDen = denominator;
    const int id = m.id;
    editMarkers(next, QStringLiteral("Add Time Signature Change"));
    return id;
}

TimelineView::BarGridMetrics TimelineView::barGridMetrics(const BarInfo& bar) const
{
    BarGridMetrics g;
    const double s = bar.startBeats, n = bar.lengthBeats;
    const double seconds = m_tempoMap.secondsAt(s + n) - m_tempoMap.secondsAt(s);
    g.pixelsPerBeat = std::max(seconds / std::max(m_secondsPerPixel, 1e-12) / std::max(n, 1e-9), 1e-6);
    const double a = bar.numerator, b = std::max(bar.denominator, 1);
    // Beats are quarter notes and steps sixteenths: 6/8 gives 3 beats, 12 steps and a beat length
    // of 0.5.
    g.stepsPerBar = std::max(int(std::lround(a * 4.0 / b * 4.0)), 1);
    g.beatsPerBar = a * 4.0 / b;
    g.beatLength = 4.0 / b;
    return g;
}

void TimelineView::setPunchEnabled(bool on)
{
    if (on == m_punchEnabled)
        return;
    m_punchEnabled = on;
    emit punchRegionChanged();
    viewport()->update();
}

void TimelineView::setSnapMode(int mode)
{
    if (mode == m_snapDivision)
        return;
    m_snapDivision = mode;
    resetCachedContent();
    viewport()->update();
}

void TimelineView::setStepsPerBar(int steps)
{
    steps = steps < 2 ? 1 : steps;
    if (steps == m_cellSteps)
        return;
    m_cellSteps = steps;
    // Other snap modes keep the picture; a later switch to mode 6 redraws through setSnapMode.
    if (m_snapDivision == 6) {
        resetCachedContent();
        viewport()->update();
    }
}

void TimelineView::setEmptyDropHint(const QString& text, std::function<int()> trackForDrop)
{
    // Stored before the text check, so a new callback takes effect even with the same text.
    m_emptyDrop = std::move(trackForDrop);
    if (text == m_emptyHint)
        return;
    m_emptyHint = text;
    m_emptyHintHover = false;
    updateEmptyHint();
    viewport()->update();
}
