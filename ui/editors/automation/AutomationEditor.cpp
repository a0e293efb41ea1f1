// The automation editor's state, coordinates, time navigation, grid snapping
// and value rules.
#include "ui/editors/automation/AutomationEditor.h"

#include "app/core/SettingsKeys.h"
#include "model/AutomationCurve.h"
#include "ui/theme/UiPrefs.h"

#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace autoeditor {

namespace {

// Converts between the 0 to 1 values that points hold, the text a user reads or types, and
// positions on screen. The free functions go through the target's minimum and maximum; the panel
// derives its scale from the plot rectangle and the window viewStart to viewEnd, and snapping
// picks its grid step from that scale. Lanes and clips are fetched through the hooks at each use
// rather than stored. A change of view marks the cached picture stale and asks for a repaint.
const QString kSnapKey = QStringLiteral("automationEditor/snap");

/** Every character but digits, '.', '+', ',' and '-' dropped, ',' read as '.'. */
bool lenientNumber(const QString& text, double* out)
{
    QString kept;
    for (QChar ch : text)
        if (ch.isDigit() || ch == u'.' || ch == u'+' || ch == u',' || ch == u'-')
            kept.append(ch == u',' ? QChar(u'.') : ch);
    bool ok = false;
    const double n = kept.toDouble(&ok);
    if (ok && std::isfinite(n))
        *out = n;
    return ok && std::isfinite(n);
}

QString fixedByMagnitude(double f)
{
    const double m = std::fabs(f);
    return QString::number(f, 'f', m < 10.0 ? 2 : m < 100.0 ? 1 : 0);
}

} // namespace

// automationValueText and parseAutomationValue list the same three kinds in their own switches, so
// a new switch kind has to be added there too.
bool isSwitchKind(int kind) { return kind == 5 || kind == 6 || kind == 9; }

double normaliseTargetValue(const Automation::Target& target, double value)
{
    const double range = target.maximum - target.minimum;
    // fabs lets a maximum below the minimum work: from 10 to 0, a value of 2.5 gives -7.5 / -10 =
    // 0.75. A range near zero would divide by almost nothing.
    if (std::fabs(range) < 1e-12)
        return 0.0;
    return std::clamp((value - target.minimum) / range, 0.0, 1.0);
}

QString automationValueText(const Automation::Target& target, double value)
{
    const double x = std::clamp(value, 0.0, 1.0);
    const double f = target.minimum + (target.maximum - target.minimum) * x;
    switch (target.kind) {
    case 0:
    case 12:
    case 13: {
        // log10 has no finite result for 0, so levels up to 1e-5, which is -100 dB, get a fixed
        // text. A level of 0.5 reads -6.0 dB.
        if (f <= 1e-5)
            return QStringLiteral("-inf dB");
        double db = 20.0 * std::log10(f);
        // Without this a level just under 1 would read -0.0 dB.
        if (std::fabs(db) < 0.05)
            db = 0.0;
        return QStringLiteral("%1 dB").arg(QString::number(db, 'f', 1));
    }
    case 1:
    case 7: {
        const long p = std::lround((x - 0.5) * 200.0);
        if (p == 0)
            return QStringLiteral("Centre");
        return p < 0 ? QStringLiteral("%1 Left").arg(-p) : QStringLiteral("%1 Right").arg(p);
    }
    case 5:
    case 6:
    case 9:
        return x >= 0.5 ? QStringLiteral("On") : QStringLiteral("Off");
    case 10:
        return QStringLiteral("%1 BPM").arg(QString::number(f, 'f', 1));
    case 11:
        return QStringLiteral("%1%").arg(std::lround(f * 100.0));
    default:
        if (std::fabs(target.minimum) < 1e-9 && std::fabs(target.maximum - 1.0) < 1e-9)
            return QStringLiteral("%1%").arg(QString::number(x * 100.0, 'f', 1));
        return fixedByMagnitude(f);
    }
}

// Reads back what automationValueText writes and also takes a bare number without its unit. Pan
// and switch kinds set value directly and return early; the others leave a number in the target's
// units for normaliseTargetValue. On false, value is left as it was.
bool parseAutomationValue(const Automation::Target& target, const QString& input, double* value)
{
    const QString text = input.trimmed().toLower();
    if (text.isEmpty())
        return false;
    double n = 0.0;
    double result = 0.0;
    switch (target.kind) {
    case 0:
    case 12:
    case 13:
        // "-inf" holds no digits, so it must be caught before lenientNumber rejects it. A typed -6
        // gives 10^(-6/20), about 0.501.
        if (text.contains(QLatin1String("inf")))
            result = 0.0;
        else if (lenientNumber(text, &n))
            result = std::pow(10.0, n / 20.0);
        else
            return false;
        break;
    case 1:
    case 7: {
        if (text.startsWith(u'c')) {
            *value = 0.5;
            return true;
        }
        if (!lenientNumber(text, &n))
            return false;
        // A letter decides the side and beats the sign: "30 l" and "-30" both give 0.35, while
        // "-30 r" gives 0.65.
        double sign = 1.0;
        if (text.contains(u'l') || (!text.contains(u'r') && n < 0.0))
            sign = -1.0;
        *value = std::clamp(0.5 + std::fabs(n) * sign / 200.0, 0.0, 1.0);
        return true;
    }
    case 5:
    case 6:
    case 9:
        *value = (text.startsWith(QLatin1String("on")) || text == QLatin1String("1")) ? 1.0 : 0.0;
        return true;
    case 11:
        if (!lenientNumber(text, &n))
            return false;
        result = n / 100.0;
        break;
    default:
        if (!lenientNumber(text, &n))
            return false;
        result = n;
        // On a 0 to 1 target "50" and "50%" both mean 0.5, "0.5" is taken as it stands, and "1"
        // without a percent sign means the full 1.0.
        if (std::fabs(target.minimum) < 1e-9 && std::fabs(target.maximum - 1.0) < 1e-9
            && (text.contains(u'%') || n > 1.0))
            result = n / 100.0;
        break;
    }
    *value = normaliseTargetValue(target, result);
    return true;
}

// Removal comes first, so the remaining points at or after lo lie beyond hi and the first of them
// marks the place for the new ones. The list stays in time order as long as fresh is ordered and
// keeps within the range, which is not checked here.
int replacePointsInRange(QList<Automation::Point>& points, double a, double b, const QList<Automation::Point>& fresh)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    removePointsInRange(points, lo, hi);
    const auto at = std::find_if(points.begin(), points.end(), [lo](const Automation::Point& p) { return p.t >= lo; });
    const int index = int(at - points.begin());
    for (int i = 0; i < fresh.size(); ++i)
        points.insert(index + i, fresh[i]);
    return index;
}

void removePointsInRange(QList<Automation::Point>& points, double a, double b)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    points.removeIf([lo, hi](const Automation::Point& p) { return p.t >= lo && p.t <= hi; });
}

// Tries fine steps first. At 100 px per second, a 2 second bar of 4 beats has 50 px per beat:
// 0.125 gives 6.25 px, 0.25 gives 12.5 and 0.5 gives 25, so 0.5 is returned. A 0 makes snapTime
// use bar lines.
double gridStepBeats(double barSeconds, double beatsInBar, double pixelsPerSecond)
{
    if (!(barSeconds > 0.0) || !(beatsInBar > 0.0))
        return 0.0;
    for (double step : { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0 })
        if (step < beatsInBar - 1e-9 && pixelsPerSecond * barSeconds / beatsInBar * step >= 14.0)
            return step;
    return 0.0;
}

// ---- The panel.

Panel::Panel(Hooks h, QWidget* parent) : QWidget(parent), hooks(std::move(h))
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(220);
    setProperty("morvellanOwnsEditKeys", true);
    QSettings settings;
    smooth = settings.value(settingskey::automationSmooth, true).toBool();
    snap = settings.value(kSnapKey, true).toBool();
    // The callback captures this, so the destructor has to hand the id back.
    listenerId = registerChangeListener(this, [this] { followPlayhead(); });
    runMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
}

Panel::~Panel() { unregisterChangeListener(listenerId); }

void Panel::markStale() { cacheStale = true; }

// Selection and hover are indices into the old lane's clips, so they are dropped. fitView must
// follow the change of laneId, since it measures the lane that currentLane finds.
void Panel::setLane(int id)
{
    lineActive = false;
    laneId = id;
    selection.clear();
    selectedClip = -1;
    stretchStart = stretchEnd = 0.0;
    hoverClip = hoverPoint = -1;
    dragMode = 0;
    statusText.clear();
    fitView();
    refresh();
}

void Panel::refresh()
{
    // Points may have gone since the selection was made. One index past the end drops the whole
    // selection, because the other indices may name different points by now.
    if (selectedClip >= 0 && !selection.empty()) {
        const Automation::Clip* clip = clipAt(selectedClip);
        const int count = clip ? int(clip->points.size()) : 0;
        if (std::any_of(selection.begin(), selection.end(), [count](int i) { return i >= count; }))
            selection.clear();
    }
    markStale();
    update();
}

// ---- Geometry.

QRectF Panel::plotRect() const
{
    // The floor of 40 px keeps the coordinate methods from dividing by a zero or negative plot
    // size.
    return { 86.0, 76.0, double(std::max(width() - 100, 40)), double(std::max(height() - 100, 40)) };
}

QRectF Panel::rulerRect() const
{
    const QRectF p = plotRect();
    // With the plot at y 76 the ruler starts at 52, the limit that the mouse and wheel code uses
    // for the header. These numbers have to move together.
    return { p.left(), p.top() - 24.0, p.width(), 24.0 };
}

double Panel::valueTop() const { return plotRect().top() + 12.0; }
double Panel::valueSpan() const { return std::max(plotRect().height() - 24.0, 8.0); }
// Needs viewEnd above viewStart; setView keeps at least 0.05 s between them.
double Panel::pixelsPerSecond() const { return plotRect().width() / (viewEnd - viewStart); }

double Panel::timeToX(double t) const
{
    const QRectF p = plotRect();
    return p.left() + p.width() * (t - viewStart) / (viewEnd - viewStart);
}

double Panel::xToTime(double x) const
{
    const QRectF p = plotRect();
    return viewStart + (viewEnd - viewStart) * (x - p.left()) / p.width();
}

double Panel::valueToY(double v) const { return valueTop() + valueSpan() * (1.0 - v); }
double Panel::yToValue(double y) const { return std::clamp(1.0 - (y - valueTop()) / valueSpan(), 0.0, 1.0); }

// ---- Lookups.

const Automation::Lane* Panel::currentLane() const
{
    if (laneId <= 0 || !hooks.laneById)
        return nullptr;
    return hooks.laneById(laneId);
}

// The pointer reaches into the lane's own list, so hold it no longer than the lane stays
// unchanged. An index of -1 is fine and gives null.
const Automation::Clip* Panel::clipAt(int index) const
{
    const Automation::Lane* lane = currentLane();
    if (!lane || index < 0 || index >= lane->clips.size())
        return nullptr;
    return &lane->clips[index];
}

int Panel::clipIndexAt(double t) const
{
    const Automation::Lane* lane = currentLane();
    if (!lane)
        return -1;
    for (int i = 0; i < lane->clips.size(); ++i) {
        const Automation::Clip& c = lane->clips[i];
        // Both ends count as inside, so where two clips touch, the one listed first wins.
        if (t >= c.startSeconds && t <= c.startSeconds + c.durationSeconds)
            return i;
    }
    return -1;
}

double Panel::clampToClip(int index, double t) const
{
    const Automation::Clip* c = clipAt(index);
    if (!c)
        return t;
    return std::clamp(t, c->startSeconds, c->startSeconds + c->durationSeconds);
}

double Panel::curveValue(const Automation::Clip& clip, double t) const
{
    const Automation::Lane* lane = currentLane();
    return BreakpointCurve::valueAt(clip, t, lane ? lane->curveType : 0);
}

bool Panel::isSwitchLane() const
{
    const Automation::Lane* lane = currentLane();
    return lane && isSwitchKind(lane->target.kind);
}

double Panel::quantiseValue(double v) const
{
    const Automation::Lane* lane = currentLane();
    if (!lane)
        return v;
    const int kind = lane->target.kind;
    if (isSwitchKind(kind))
        return v >= 0.5 ? 1.0 : 0.0;
    // A catch area around the middle makes it easy to hit exactly: 0.52 becomes 0.5, while 0.54
    // stays.
    if ((kind == 1 || kind == 4 || kind == 7 || kind == 11) && std::fabs(v - 0.5) <= 0.03)
        return 0.5;
    return v;
}

// Works inside the bar that holds t, so grid lines start afresh at each bar line whatever the
// bar's length. Without snapping, or with a conversion hook missing, t comes back unchanged.
double Panel::snapTime(double t, bool force) const
{
    if (!(snap || force) || !hooks.secondsToBeats || !hooks.beatsToSeconds || !hooks.secondsToBars
        || !hooks.barsToSeconds)
        return t;
    const double bar = std::floor(hooks.secondsToBars(std::max(t, 0.0)));
    const double barStart = hooks.barsToSeconds(bar);
    const double barEnd = hooks.barsToSeconds(bar + 1.0);
    const double beatStart = hooks.secondsToBeats(barStart);
    const double beatEnd = hooks.secondsToBeats(barEnd);
    const double step = gridStepBeats(barEnd - barStart, beatEnd - beatStart, pixelsPerSecond());
    if (step <= 0.0)
        return (t - barStart < barEnd - t) ? barStart : barEnd;
    // A tie goes to the later line: round half up.
    const double beat = beatStart + std::floor((hooks.secondsToBeats(t) - beatStart) / step + 0.5) * step;
    // Rounding up from the last step can reach or pass the bar's end: in a 4 beat bar with step 1,
    // beat 3.6 rounds to 4. barEnd is then the exact line, even if the bar is not a whole number
    // of steps long.
    if (beat >= beatEnd)
        return barEnd;
    return hooks.beatsToSeconds(beat);
}

QString Panel::positionText(double t) const
{
    if (hooks.secondsToBeats && hooks.secondsToBars && hooks.barsToSeconds) {
        // The 1e-9 keeps a bar line that converts to 2.9999999999 from being shown as the end of
        // the bar before.
        const double bar = std::floor(hooks.secondsToBars(std::max(t, 0.0)) + 1e-9);
        const double beat = hooks.secondsToBeats(t) - hooks.secondsToBeats(hooks.barsToSeconds(bar)) + 1.0;
        QString b = QString::number(beat, 'f', 2);
        while (b.endsWith(u'0'))
            b.chop(1);
        if (b.endsWith(u'.'))
            b.chop(1);
        return QStringLiteral("Bar %1, beat %2").arg(qint64(bar) + 1).arg(b);
    }
    return QStringLiteral("%1 s").arg(QString::number(t, 'f', 2));
}

QString Panel::hintText() const
{
    switch (tool) {
    case 1:
        return smooth ? QStringLiteral("Draw the move. It is reduced to a few points when you let go (Smooth).")
                      : QStringLiteral("Draw the move. Every sample is kept (Smooth is off).");
    case 2:
        return lineActive
                   ? QStringLiteral("Click where the line ends. Keep clicking for more; right-click or Esc to finish.")
                   : QStringLiteral("Click where the line starts.");
    case 3:
        return QStringLiteral("Drag across points to remove them.");
    default:
        return QStringLiteral("Click adds a point   |   Double-click a point to type its value   |   Right-click a "
                              "point removes it   |   Drag a segment to bend it   |   Drag across to select");
    }
}

// ---- The time axis.

void Panel::setView(double a, double b)
{
    // The window is moved back into range rather than cut, which keeps the zoom where there is
    // room: -1 to 3 becomes 0 to 4. With a limit of 100 s, farthest is 114 and a view of 100 to
    // 120 becomes 94 to 114.
    double limit = hooks.contentEndSeconds ? std::max(hooks.contentEndSeconds(), 8.0) : 600.0;
    if (const Automation::Lane* lane = currentLane())
        for (const Automation::Clip& c : lane->clips)
            if (!c.points.isEmpty())
                limit = std::max(limit, c.points.back().t);
    const double farthest = limit * 1.1 + 4.0;
    double start = a, end = b;
    if (a < 0.0) {
        const double span = b - a;
        start = 0.0;
        end = span;
    }
    const double span = end - start;
    if (end > farthest) {
        end = farthest;
        start = std::max(farthest - span, 0.0);
    } else {
        start = std::max(start, 0.0);
    }
    viewStart = start;
    viewEnd = std::max(end, start + 0.05);
    // No real pixel column has this value, so the next followPlayhead repaints under the new
    // scale.
    playheadX = -1e9;
    markStale();
    update();
}

void Panel::fitView()
{
    double from = 0.0, to = 8.0;
    const Automation::Lane* lane = currentLane();
    if (lane && !lane->clips.isEmpty()) {
        const double play = hooks.playheadSeconds ? hooks.playheadSeconds() : 0.0;
        int index = 0;
        for (int i = 0; i < lane->clips.size(); ++i) {
            const Automation::Clip& c = lane->clips[i];
            if (play >= c.startSeconds && play <= c.startSeconds + c.durationSeconds) {
                index = i;
                break;
            }
        }
        const Automation::Clip& c = lane->clips[index];
        const double clipEnd = c.startSeconds + c.durationSeconds;
        from = c.startSeconds;
        to = clipEnd;
        // A clip that runs far past the content is cut to it: with 40 s of content and a clip from
        // 0 to 100, the range ends at 40 unless the clip's last point lies later.
        if (hooks.contentEndSeconds) {
            const double content = hooks.contentEndSeconds();
            if (content > c.startSeconds + 1.0 && clipEnd > 1.25 * content)
                to = content;
        }
        if (!c.points.isEmpty())
            to = std::max(to, std::min(clipEnd, c.points.back().t));
    }
    double span = to - from;
    if (span < 0.25) {
        span = 0.25;
        to = from + span;
    }
    const double margin = span * 0.02;
    viewStart = std::max(from - margin, 0.0);
    viewEnd = to + margin;
    playheadX = -1e9;
    markStale();
    update();
}

// Keeps time a at the same fraction of the view. From 0 to 8 with a = 2 and k = 0.5, the span
// becomes 4 and the start 2 - 2/8 * 4 = 1, so 2 is still a quarter of the way in. setView may then
// shift the window at the ends of the range.
void Panel::zoomAround(double a, double k)
{
    const double span = viewEnd - viewStart;
    const double newSpan = std::max(span * k, 0.05);
    const double newStart = a - (a - viewStart) / span * newSpan;
    setView(newStart, newStart + newSpan);
}

void Panel::wheelEvent(QWheelEvent* event)
{
    const QPointF pos = event->position();
    if (pos.y() < 52.0) {
        event->ignore();
        return;
    }
    const double a = xToTime(pos.x());
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    auto panBy = [this](double px) {
        const double dt = px / pixelsPerSecond();
        setView(viewStart + dt, viewEnd + dt);
    };
    if (pixels.x() != 0) {
        panBy(-pixels.x());
    } else if (pixels.y() != 0) {
        zoomAround(a, std::pow(1.004, -pixels.y()));
    } else {
        const bool horizontal = std::abs(angle.x()) > std::abs(angle.y());
        if ((event->modifiers() & Qt::ShiftModifier) || horizontal) {
            const double notches = (horizontal ? angle.x() : angle.y()) / 120.0;
            panBy(-80.0 * notches);
        } else {
            // One notch up narrows the view to 1 / 1.2, about 83 percent; one notch down widens it
            // by 1.2.
            zoomAround(a, std::pow(1.2, -angle.y() / 120.0));
        }
    }
    event->accept();
}

void Panel::followPlayhead()
{
    if (!isVisible())
        return;
    // The lane can disappear while its editor is open; this regular callback notices and asks for
    // the editor to be closed.
    if (laneId > 0 && !currentLane()) {
        if (hooks.closeEditor)
            hooks.closeEditor();
        return;
    }
    const double x = std::floor(timeToX(hooks.playheadSeconds ? hooks.playheadSeconds() : 0.0));
    if (x == playheadX)
        return;
    const QRectF p = plotRect();
    const int top = int(p.top() - 24.0), h = int(p.height() + 24.0);
    // Repaints the old and new playhead columns, not the whole widget. With playheadX at -1e9 the
    // first strip falls outside the widget.
    update(QRect(int(playheadX) - 1, top, 4, h));
    update(QRect(int(x) - 1, top, 4, h));
    playheadX = x;
}

void Panel::resizeEvent(QResizeEvent* event)
{
    markStale();
    QWidget::resizeEvent(event);
}

void Panel::showEvent(QShowEvent* event)
{
    markStale();
    QWidget::showEvent(event);
}

void Panel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        markStale();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace autoeditor
