/*
 * Translates between a timeline view's pixels and the seconds used by the scroll bar base class,
 * and paints a small map of the clips in the groove. The getters read zoom and scroll position
 * from the view on each call, and applyScroll() and applyView() write them back, so this class
 * keeps no copy of that state. For painting, songMapBlocks() collects the clips,
 * songMapBlockPixels() and songMapRowY() place them, renderSongMap() keeps the result in a pixmap
 * until its key changes, and paintSongMapBar() lays it over trough and thumb.
 */
#include "ui/timeline/TimelineScrollExtendBar.h"

#include "model/ClipData.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/TrackTones.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

double chipRadius()
{
    bool ok = false;
    // The last two characters are the px unit and must go before the number parses; text that
    // still fails to parse gives 3.
    const double r = theme::shapeTokenText(u"radius.chip|3px").chopped(2).toDouble(&ok);
    return ok ? r : 3.0;
}

} // namespace

QList<SongMapBlock> songMapBlocks(const TimelineView& view, int* rows)
{
    // A clip whose track is out of range or has no row counts as top 0, so it shares the map row
    // of whatever lies there.
    const auto topOf = [&view](const morvellan::ClipData* clip) {
        const TimelineRows::Row* row = view.trackRows.trackRow(clip->trackIndex);
        return clip->trackIndex >= 0 && clip->trackIndex < view.trackCount() && row ? row->top : 0;
    };
    // The map sorts by top and ignores repeats, so tops 144, 0, 144 become row 0 for 0 and row 1
    // for 144.
    std::map<int, int> tops;
    for (const ClipItem* item : view.clipItems())
        if (item->isVisible() && item->clip)
            tops.emplace(topOf(item->clip), 0);
    int n = 0;
    for (auto& [top, index] : tops)
        index = n++;
    if (rows)
        *rows = n;
    const QColor fill = currentPalette()[PaletteRole::clipFill];
    QList<SongMapBlock> blocks;
    for (const ClipItem* item : view.clipItems()) {
        if (!item->isVisible() || !item->clip)
            continue;
        const QColor track = view.trackColour(item->clip->trackIndex);
        // The lookup finds an existing key because this loop skips the same items as the first
        // one; with a different filter, operator[] would quietly add row 0.
        blocks.append({ tops[topOf(item->clip)], item->clip->timelinePositionSeconds, item->clip->clipLengthSeconds,
                        (track.isValid() ? track : fill).rgb() });
    }
    return blocks;
}

// On a 12 px band, 6 rows get 2 px each and 7 rows drop to 1 px.
int songMapRowHeight(int rows, int band) { return 2 * rows <= band ? 2 : 1; }

int songMapRowY(int row, int rows, int band)
{
    // Several rows then share a pixel: with 24 rows on 12 px, row 23 lands on y 11. The cap keeps
    // the result inside the band.
    if (rows > band)
        return std::min(row * band / std::max(rows, 1), band - 1);
    return row * songMapRowHeight(rows, band);
}

// Rounds both edges to pixels and derives the width from the rounded ones. On false, left and
// width stay untouched. A block from 10 s to 15 s of 100 s on 200 px gives left 20 and width 9.
bool songMapBlockPixels(double start, double length, double contentStart, double contentLength, int w, int* left,
                        int* width)
{
    if (contentLength <= 0 || w <= 0)
        return false;
    const double x0 = (start - contentStart) * w / contentLength;
    const double x1 = (start + length - contentStart) * w / contentLength;
    if (x1 <= 0 || x0 >= w)
        return false;
    const int l = std::clamp(int(std::floor(x0 + 0.5)), 0, w - 1);
    const int d = int(std::floor(x1 + 0.5)) - l;
    // Blocks of 3 px or more give up their last pixel, which leaves a gap before a clip that
    // follows directly; shorter ones keep at least 1 px so they stay visible.
    const int span = d < 2 ? 1 : (d == 2 ? 2 : d - 1);
    *left = l;
    *width = std::min(span, w - l);
    return true;
}

QString timelineZoomLogLine(double requestedSpan, double requestedStart, double appliedStart, double spp, int width,
                            double barSeconds, double zoomPercent, double minZoomFactor, int scroll, int scrollMax,
                            double sceneWidth)
{
    // Guards the divisions only; the line still logs barSeconds as passed. Bars count from 1, so a
    // start of 4 s with 2 s bars reads 3.00.
    const double bar = std::max(barSeconds, 1e-9);
    // Each arg() fills the lowest marker left, so the calls below must keep the order of the
    // numbers.
    return QStringLiteral("RULER reqVis=%1 reqStart=%2 | bars %3 -> %4 | zoom%=%5 minZoom%=%6 spp=%7 scroll=%8/%9 "
                          "sceneW=%10 vpPx=%11 barSec=%12")
        .arg(requestedSpan, 0, 'f', 3)
        .arg(requestedStart, 0, 'f', 3)
        .arg(appliedStart / bar + 1, 0, 'f', 2)
        .arg((spp * width + appliedStart) / bar + 1, 0, 'f', 2)
        .arg(zoomPercent, 0, 'f', 1)
        .arg(minZoomFactor * 100, 0, 'f', 1)
        .arg(spp, 0, 'f', 6)
        .arg(scroll)
        .arg(scrollMax)
        .arg(sceneWidth, 0, 'f', 0)
        .arg(double(width), 0, 'f', 0)
        .arg(barSeconds, 0, 'f', 3);
}

TimelineScrollExtendBar::TimelineScrollExtendBar(QWidget* parent) : ScrollExtendBar(parent) { setFixedHeight(22); }

void TimelineScrollExtendBar::setTimelineView(TimelineView* view)
{
    m_view = view;
    // A default key never equals a rendered one, as its length is negative. Without the reset, a
    // new view with equal counters could show the old view's picture.
    m_key = Key();
    syncFromView();
    update();
}

void TimelineScrollExtendBar::setSongMapShown(bool on)
{
    if (on == m_songMap)
        return;
    m_songMap = on;
    update();
}

// Four beats at the current tempo, whatever the meter: 2 s at 120. The zoom percent builds on it,
// with 100 % meaning 100 px per such bar. The negated test also catches NaN.
double TimelineScrollExtendBar::barSeconds() const
{
    double tempo = m_view ? m_view->tempoBpm() : 120.0;
    if (!(tempo > 0))
        tempo = 120.0;
    return 60.0 / std::clamp(tempo, 20.0, 999.0) * 4.0;
}

int TimelineScrollExtendBar::viewWidth() const
{
    return m_view && m_view->viewport() ? std::max(m_view->viewport()->width(), 1) : 1;
}

double TimelineScrollExtendBar::contentLength() const
{
    if (!m_view)
        return 0.001;
    const double end = m_view->contentEndSeconds();
    if (end > 0) {
        const double bar = std::max(m_view->secondsPerBarAt(0.0), 1e-9);
        // The small subtraction keeps an end that lies on a bar line, give or take rounding, from
        // counting one bar more. With 2 s bars, an end at 9.5 s gives 5 bars, plus 4 makes 18 s.
        const double bars = std::ceil(end / bar - 1e-9);
        return std::max((bars + 4) * bar, m_view->minimumSceneSeconds());
    }
    return std::max(m_view->sceneEndSeconds(), 0.001);
}

double TimelineScrollExtendBar::musicLength() const
{
    return m_view ? std::max(m_view->contentEndSeconds(), 0.0) : 0.0;
}

double TimelineScrollExtendBar::visibleSpan() const
{
    return m_view ? std::max(viewWidth() * m_view->secondsPerPixel(), 0.001) : 0.001;
}

double TimelineScrollExtendBar::scrollPosition() const
{
    return m_view ? m_view->horizontalScrollBar()->value() * m_view->secondsPerPixel() : 0.0;
}

void TimelineScrollExtendBar::applyScroll(double start)
{
    if (!m_view)
        return;
    QScrollBar* bar = m_view->horizontalScrollBar();
    bar->setValue(std::clamp(int(std::lround(start / std::max(m_view->secondsPerPixel(), 1e-9))), bar->minimum(),
                             bar->maximum()));
}

// The zoom has to come first, because it changes the seconds per pixel that turn the start into a
// scroll value. On 1000 px with 2 s bars, a span of 10 s asks for 200 %.
void TimelineScrollExtendBar::applyView(double span, double start)
{
    if (!m_view)
        return;
    const int width = viewWidth();
    const double zoom = std::clamp(width * (barSeconds() / 100) / std::max(span, 1e-9) * 100, 1.0, 10000.0);
    QScrollBar* bar = m_view->horizontalScrollBar();
    m_view->zoomToPercent(zoom, bar->value());
    // Read again after zooming, so that the start is placed with the scale now in force.
    const double spp = std::max(m_view->secondsPerPixel(), 1e-9);
    bar->setValue(std::clamp(int(std::lround(start / spp)), bar->minimum(), bar->maximum()));
    m_lastLogLine = timelineZoomLogLine(span, start, bar->value() * spp, spp, width, m_view->secondsPerBarAt(0.0),
                                        zoom, m_view->minimumZoomFactor(), bar->value(), bar->maximum(),
                                        m_view->scene() ? m_view->scene()->sceneRect().width() : 0.0);
    writeZoomLogLine(m_lastLogLine);
    m_view->keepPlayheadPinned();
}

// The span at 10000 %, the upper limit in applyView(); change the two together.
double TimelineScrollExtendBar::minVisibleSpan() const { return barSeconds() / 100 * viewWidth() / 100; }

double TimelineScrollExtendBar::maxVisibleSpan() const
{
    if (!m_view)
        return contentLength();
    // The zoom factor is a fraction, 1 for 100 %, so the floor of 0.01 matches the 1 % lower limit
    // in applyView().
    return std::min(contentLength(), barSeconds() / 100 * viewWidth() / std::max(m_view->minimumZoomFactor(), 0.01));
}

std::int64_t TimelineScrollExtendBar::viewPaintCount() const { return m_view ? m_view->paintCount() : 0; }

void TimelineScrollExtendBar::paintEvent(QPaintEvent* event)
{
    if (!m_songMap || !m_view)
        return ScrollExtendBar::paintEvent(event);
    QPainter p(this);
    paintSongMapBar(p);
}

// Draws the map twice into one pixmap, the mapBlock tones in the upper half and the band tones in
// the lower, so that moving the thumb only changes which parts are copied. The pointer refers to a
// member and holds until the next render.
const QPixmap* TimelineScrollExtendBar::renderSongMap(const QRectF& plate, double ratio)
{
    const int w = std::max(int(plate.width()), 1);
    // One pixel stays free above and below: the bar's 22 px height gives a 14 px plate and a 12 px
    // band.
    const int hb = int(plate.height()) - 2 > 1 ? int(plate.height()) - 2 : 1;
    const double length = std::max(rangeLength > 0 ? rangeLength : contentLength(), 1e-6);
    // Whatever the drawing depends on belongs in this key, or a stale picture stays up. Calling an
    // unset std::function would throw, hence the test.
    const Key key { m_view->clipsRevision(), trackColourRevision ? trackColourRevision() : 0, clipToneGeneration(),
                    currentPalette()[PaletteRole::clipFill].rgb(), length, 0.0, w, hb, int(std::lround(ratio * 100)) };
    // Set before the early return, since paintSongMapBar() reads it on a cache hit too.
    m_band = hb;
    if (!m_picture.isNull() && key == m_key)
        return &m_picture;
    m_key = key;
    ++m_renders;
    m_picture = QPixmap(int(std::ceil(w * ratio)), int(std::ceil(2 * hb * ratio)));
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    int rows = 0;
    const QList<SongMapBlock> blocks = songMapBlocks(*m_view, &rows);
    if (rows == 0)
        return &m_picture;
    const int rowHeight = songMapRowHeight(rows, hb);
    QPainter p(&m_picture);
    // Many clips share a colour, so the tones are worked out once per colour and render.
    QHash<QRgb, ClipTones> tones;
    for (const SongMapBlock& b : blocks) {
        int left = 0, width = 0;
        if (!songMapBlockPixels(b.start, b.length, 0.0, length, w, &left, &width))
            continue;
        auto it = tones.find(b.colour);
        if (it == tones.end())
            it = tones.insert(b.colour, clipToneFor(QColor(b.colour)));
        const int y = songMapRowY(b.row, rows, hb);
        p.fillRect(QRect(left, y, width, rowHeight), it->mapBlock);
        p.fillRect(QRect(left, hb + y, width, rowHeight), it->band);
    }
    return &m_picture;
}

void TimelineScrollExtendBar::paintSongMapBar(QPainter& p)
{
    const ThemePalette& pal = currentPalette();
    const QRectF groove(8, 6, std::max(width() - 16.0, 1.0), std::max(height() - 12.0, 4.0));
    const QRectF thumb = thumbRect();
    const QRectF plate(std::floor(groove.left()), std::floor(groove.top() - 2), std::floor(groove.width()),
                       std::floor(groove.height() + 4));
    const double radius = chipRadius();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal[PaletteRole::scrollTrough]);
    p.drawRoundedRect(plate, radius, radius);
    const double spanLeft = std::max(thumb.left(), plate.left());
    const double spanRight = std::min(thumb.right(), plate.right());
    // The thumb is cut to the plate; one entirely outside gives width 0 and is not drawn.
    const QRectF span(spanLeft, plate.top(), std::max(spanRight - spanLeft, 0.0), plate.height());
    const bool dragged = dragMode == MoveThumb || dragMode == StretchLeft || dragMode == StretchRight
                         || dragMode == Navigate;
    if (span.width() > 0 && !paintScrollThumbSkin(p, QStringLiteral("songMap"), dragged, span)) {
        const QColor c = pal[PaletteRole::songMapThumb];
        p.setBrush(dragged ? c.lighter(118) : c);
        p.drawRoundedRect(span, radius, radius);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // Narrower thumbs have no room for the two grips, which sit 5 px in from either end.
    if (span.width() >= 28) {
        const auto grip = [&](double x, bool hot) {
            const int gx = int(std::floor(x));
            const int length = std::max(int(span.height()) - 8, 2);
            const QColor ink = hot ? pal[PaletteRole::textStandard] : pal[PaletteRole::scrollOutline];
            p.fillRect(QRect(gx - 2, int(span.top()) + 4, 1, length), ink);
            p.fillRect(QRect(gx + 1, int(span.top()) + 4, 1, length), ink);
        };
        grip(span.left() + 5, hoverZone == -1 || dragMode == StretchLeft);
        grip(span.right() - 5, hoverZone == 1 || dragMode == StretchRight);
    }
    const QPixmap* picture = renderSongMap(plate, devicePixelRatioF());
    if (!picture)
        return;
    const int w = std::max(int(plate.width()), 1);
    const int hb = m_band;
    const double r = picture->devicePixelRatio();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Source rectangles count device pixels, hence the factor r. The lower half goes down first
    // over the full width, then the upper half covers the visible span.
    p.drawPixmap(QRectF(plate.left(), plate.top() + 1, w, hb), *picture, QRectF(0, hb * r, w * r, hb * r));
    // Rounding outwards lets a partly covered pixel count as visible: 92.4 to 142.2 becomes 92 to
    // 143.
    const int from = std::max(0, std::min(w, int(std::floor(span.left() - plate.left()))));
    const int to = std::max(0, std::min(w, int(std::ceil(span.right() - plate.left()))));
    if (to > from)
        p.drawPixmap(QRectF(plate.left() + from, plate.top() + 1, to - from, hb), *picture,
                     QRectF(from * r, 0, (to - from) * r, hb * r));
}
