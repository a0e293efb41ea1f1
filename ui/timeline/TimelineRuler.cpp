/*
 * Draws the timeline's ruler and turns its pixels into times, and handles marker renaming and hits
 * on the loop and punch edges. Bars, ticks, the marker band and the tempo row are rendered into a
 * cached pixmap, which paintEvent renews only when its key changes; fading labels, the loop and
 * punch strips and the playhead are painted over it on each pass. Positions go from beats to
 * seconds through the view's tempo map, then to pixels by seconds per pixel and scroll offset.
 * Marker edits go back through the view, so a change arrives here again as a signal.
 */
#include "ui/timeline/TimelineRuler.h"

#include "ui/kit/PlayheadHead.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

MarkerNameEdit::MarkerNameEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void MarkerNameEdit::finish(bool commit)
{
    // The callback is emptied before it runs, so it fires once. Hiding the field after Escape can
    // take its focus away, and the finish(true) from focusOutEvent then finds nothing to call. The
    // local copy also keeps the callable alive while finishMarkerRename clears the member.
    if (auto done = std::exchange(onFinished, nullptr))
        done(commit);
}

void MarkerNameEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: finish(false); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: finish(true); return;
    default: QLineEdit::keyPressEvent(event);
    }
}

void MarkerNameEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Leaving the field counts as accepting the text; only Escape cancels.
    finish(true);
}

TimelineRuler::TimelineRuler(TimelineView* view, QWidget* parent)
    : QWidget(parent), m_small(makeUiFont(10, 400, false)), m_view(view), m_large(makeUiFont(12, 400, false))
{
    setFixedHeight(36);
    m_reveal = std::make_unique<playheadptr::EdgeReveal>();
    m_reveal->owner = this;
    m_reveal->widget = this;
    // Qt no longer clears the widget first, so paintEvent has to cover the whole area itself, with
    // the pixmap or with a plain fill when there is no view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    if (view) {
        connect(view, &TimelineView::songTempoViewChanged, this, [this] {
            refreshHeight();
            dropBackground();
            update();
        });
        connect(view, &TimelineView::markersChanged, this, [this] {
            // The stamp is part of the background key, so a marker edit forces a new picture even
            // when size, scroll and zoom are the same.
            ++m_markerStamp;
            refreshHeight();
            dropBackground();
            update();
        });
        // Loop and punch strips are not in the cached picture, so a repaint is enough and the
        // background is kept.
        connect(view, &TimelineView::loopRegionChanged, this, qOverload<>(&TimelineRuler::update));
        connect(view, &TimelineView::punchRegionChanged, this, qOverload<>(&TimelineRuler::update));
    }
}

TimelineRuler::~TimelineRuler() = default;

void TimelineRuler::refreshHeight()
{
    const bool tall = m_view && m_view->songTempoRowShown() && m_view->hasTempoChanges();
    setFixedHeight(tall ? 80 : 36);
}

int TimelineRuler::scrollValue() const { return m_view ? m_view->horizontalScrollBar()->value() : 0; }

void TimelineRuler::setTempoShape(int markerId, int shape, double bend, const QString& undoText)
{
    if (!m_view)
        return;
    TimelineMarkers next = m_view->markers();
    for (TimelineMarker& m : next)
        if (m.id == markerId) {
            m.tempoShape = std::clamp(shape, 0, 3);
            // Only shape 2 keeps a bend; for the others it is reset to 0. Shape 5 becomes 3 with
            // bend 0, while shape 2 with bend 1.7 keeps 1.0, and a bend that is not finite becomes
            // 0.
            m.tempoBend = m.tempoShape == 2 ? std::clamp(std::isfinite(bend) ? bend : 0.0, -1.0, 1.0) : 0.0;
        }
    m_view->editMarkers(next, undoText);
    update();
}

// `before` is the marker list as it was before the action that led here. A marker missing from it
// is treated as new when the rename ends, which decides how the undo step is built.
void TimelineRuler::beginMarkerRename(int markerId, const TimelineMarkers& before, const QString& undoText)
{
    // A rename still open is committed first, because the fields set below hold the state of one
    // rename only.
    finishMarkerRename(true);
    if (!m_view)
        return;
    const TimelineMarker* marker = nullptr;
    for (const TimelineMarker& m : m_view->markers())
        if (m.id == markerId)
            marker = &m;
    if (!marker)
        return;
    m_renameId = markerId;
    m_renameBefore = before;
    m_renameText = undoText;

    auto* edit = new MarkerNameEdit(this);
    edit->setFont(m_small);
    edit->setText(marker->name);
    edit->setFrame(false);
    const ThemePalette& p = currentPalette();
    edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:3px;padding:0 3px;}")
                            .arg(p[PaletteRole::panelBg].name(), p[PaletteRole::textBright].name(), p[PaletteRole::accent].name()));
    const double seconds = m_view->tempoMap().secondsAt(marker->beats);
    // With the marker at 2 s, 0.01 s per pixel and a scroll of 50, the field opens at x = 150. It
    // is placed once and does not move with a later scroll by itself.
    const int x = int(std::lround(seconds / std::max(m_view->secondsPerPixel(), 1e-12) - scrollValue()));
    const int w = std::max(QFontMetrics(m_small).horizontalAdvance(marker->name) + 24, 120);
    edit->setGeometry(x, 22, w, 13);
    edit->onFinished = [this](bool commit) { finishMarkerRename(commit); };
    m_edit = edit;
    edit->show();
    edit->setFocus();
    edit->selectAll();
    update();
}

void TimelineRuler::finishMarkerRename(bool commit)
{
    if (!m_edit)
        return;
    // The member and the callback are cleared before the field is hidden, so a focus loss caused
    // by hiding cannot come back in here. deleteLater is needed because this can run inside the
    // field's own key or focus handler.
    MarkerNameEdit* edit = m_edit;
    const QString text = edit->text().trimmed();
    const int id = std::exchange(m_renameId, 0);
    m_edit = nullptr;
    edit->onFinished = nullptr;
    edit->hide();
    edit->deleteLater();
    if (!m_view)
        return;
    bool isNew = true;
    for (const TimelineMarker& m : m_renameBefore)
        if (m.id == id)
            isNew = false;
    TimelineMarkers next = m_view->markers();
    bool renamed = false;
    for (TimelineMarker& m : next)
        if (m.id == id && commit && !text.isEmpty() && text != m.name) {
            m.name = text;
            renamed = true;
        }
    // Cancelling or emptying the name of a new marker does not remove it: `next` still holds it
    // under the name it had, and the step is recorded for the adding alone.
    if (isNew) {
        // Adding and naming the marker undo together.
        m_view->setMarkers(m_renameBefore);
        m_view->editMarkers(next, m_renameText);
    } else if (renamed) {
        m_view->editMarkers(next, m_renameText);
    }
    m_renameBefore.clear();
    update();
}

// Returns 1 for the in edge, 2 for the out edge and 0 for neither, within 5 pixels. The nearer
// edge wins and a tie goes to in: with edges at 100 and 106, x = 103 gives 1 and x = 104 gives 2.
int TimelineRuler::hitPunchMarker(double x) const
{
    if (!m_view || m_view->punchOutSeconds() - m_view->punchInSeconds() <= 1e-4)
        return 0;
    const double spp = std::max(m_view->secondsPerPixel(), 1e-12);
    const double dIn = std::abs(x - (m_view->punchInSeconds() / spp - scrollValue()));
    const double dOut = std::abs(x - (m_view->punchOutSeconds() / spp - scrollValue()));
    if (dIn <= 5 && dIn <= dOut)
        return 1;
    if (dOut <= 5)
        return 2;
    return 0;
}

// The 0 returned without a playhead is also a valid position, so a caller that draws must check
// hasPlayheadLine as well.
double TimelineRuler::playheadViewX() const
{
    if (!m_view || !m_view->hasPlayheadLine())
        return 0.0;
    const double sceneX = m_view->playheadSeconds() / std::max(m_view->secondsPerPixel(), 1e-12);
    return m_view->mapFromScene(QPointF(sceneX, 0)).x();
}

void TimelineRuler::followPlayhead()
{
    const double x = playheadViewX();
    // A negative old position gives no useful strip to start from, so the whole ruler is
    // repainted.
    if (m_markX < 0) {
        m_markX = x;
        update();
        return;
    }
    if (std::lround(x) == std::lround(m_markX)) {
        m_markX = x;
        return;
    }
    // The strip covers both the old and the new mark, or the old one would stay on screen. Moving
    // from 100 to 103 with a width of 10 repaints from 86 to 118.
    const double w = std::max(m_markWidth, 10);
    const double a = std::min(m_markX, x) - w - 4;
    const double b = std::max(m_markX, x) + w + 5;
    update(QRect(int(std::floor(a)), 0, int(std::ceil(b - a)), height()));
    m_markX = x;
}

void TimelineRuler::flashBars(const QList<qint64>& bars)
{
    m_flashBars = bars;
    if (!m_flashAnimation) {
        m_flashAnimation = new QVariantAnimation(this);
        m_flashAnimation->setProperty("morvellanNaturalMs", 140);
        m_flashAnimation->setStartValue(1.0);
        m_flashAnimation->setEndValue(0.0);
        m_flashAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_flashAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_flash = v.toDouble();
            update();
        });
        connect(m_flashAnimation, &QVariantAnimation::finished, this, [this] {
            m_flash = 0.0;
            m_flashBars.clear();
            update();
        });
    }
    m_flashAnimation->setDuration(uiprefs::current().animatePanels ? 140 : 0);
    // Stopping part-way does not emit finished, so the handler above does not clear the new bars
    // when a running flash is restarted.
    m_flashAnimation->stop();
    m_flash = 1.0;
    m_flashAnimation->start();
}

double TimelineRuler::secondsAtX(double x, bool snap) const
{
    if (!m_view)
        return 0.0;
    // Times left of the song start become 0 before snapping.
    const double t = std::max((scrollValue() + x) * std::max(m_view->secondsPerPixel(), 1e-12), 0.0);
    return snap ? m_view->snapSeconds(t) : t;
}

double TimelineRuler::xForSeconds(double seconds) const
{
    if (!m_view)
        return 0.0;
    return seconds / std::max(m_view->secondsPerPixel(), 1e-12) - scrollValue();
}

double TimelineRuler::xForBeats(double beats) const
{
    return m_view ? xForSeconds(m_view->tempoMap().secondsAt(beats)) : 0.0;
}

double TimelineRuler::beatsAtSeconds(double seconds) const
{
    return m_view ? m_view->tempoMap().beatsAt(seconds) : 0.0;
}

// Returns 1 for the start edge, 2 for the end edge, 3 for the inside and 0 for a miss. Edges are
// tested first and reach 5 pixels to both sides: for a loop from 200 to 300, x = 196 gives 1, 297
// gives 2 and 250 gives 3.
int TimelineRuler::loopHitAt(double x) const
{
    if (!m_view || m_view->loopEndSeconds() - m_view->loopStartSeconds() <= 1e-4)
        return 0;
    const double sx = xForSeconds(m_view->loopStartSeconds()), ex = xForSeconds(m_view->loopEndSeconds());
    const double ds = std::abs(x - sx), de = std::abs(x - ex);
    if (ds <= 5 && ds <= de)
        return 1;
    if (de <= 5)
        return 2;
    if (sx < x && x < ex)
        return 3;
    return 0;
}

void TimelineRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ThemePalette& pal = currentPalette();
    if (!m_view) {
        p.fillRect(rect(), pal[PaletteRole::workspaceBg]);
        return;
    }
    const double zoomPx = std::max(m_view->zoomFactor() * 100.0, 1.0) * 0.25;
    // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3.
    const double barBeats = double(m_view->meterNumerator()) * 4.0 / std::max(m_view->meterDenominator(), 1);
    // The band and the tempo row are part of the picture: everything they read is in the key.
    std::size_t colours = 0;
    for (const QColor& c : pal.colors)
        colours = colours * 31 + c.rgba();
    const QVariant key = QVariantList { width(), height(), devicePixelRatioF(), scrollValue(), barBeats * zoomPx,
                                        int(m_view->sceneRect().width()), m_view->mapsRevision(), m_markerStamp,
                                        m_pressedId, m_renameId, m_view->tempoTabsCollapsed(),
                                        m_view->songTempoRowShown(), m_view->hasTempoChanges(), m_view->tempoBpm(),
                                        qulonglong(colours) };
    // Scrolling, zooming or a theme change alters the key and renders anew; a moving playhead or a
    // changed loop only copies the stored picture.
    if (key != m_backgroundKey || m_background.isNull()) {
        m_backgroundKey = key;
        renderBackground();
    }
    // In bands of at most 32 device rows: taller blits go to the raster engine's thread pool.
    const double dpr = m_background.devicePixelRatio();
    // Steps in device rows, while the target rectangle is in logical units. A 36-pixel ruler at a
    // ratio of 2 has 72 rows, copied as 32, 32 and 8.
    for (int row = 0; row < m_background.height(); row += 32) {
        const int rows = std::min(32, m_background.height() - row);
        p.drawPixmap(QRectF(0, row / dpr, m_background.width() / dpr, rows / dpr), m_background,
                     QRectF(0, row, m_background.width(), rows));
    }

    const double spp = std::max(m_view->secondsPerPixel(), 1e-12);
    // Slightly less than the scene width, so a bar that starts exactly at the end gets no label.
    const double sceneEnd = std::max(m_view->sceneRect().width() - 0.001, 0.0);
    if (m_flash > 0.001 && !m_flashBars.isEmpty()) {
        p.save();
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setOpacity(m_flash);
        p.setPen(pal[PaletteRole::textBright]);
        p.setFont(m_large);
        for (qint64 bar : std::as_const(m_flashBars)) {
            const double sceneX = m_view->tempoMap().secondsAt(m_view->meterMap().barBounds(bar).startBeats) / spp;
            const double x = m_view->mapFromScene(QPointF(sceneX, 0)).x();
            if (sceneX > sceneEnd || x < -30 || x > width() + 2)
                continue;
            // Same font and offsets as the labels in renderBackground, so a vanished number fades
            // out in the place where it stood.
            p.drawText(QPointF(std::lround(x) + 3, 15), QString::number(bar + 1));
        }
        p.restore();
    }
    // The strips end above the band (row 22), so they may come after it.
    paintPunchStrip(p);
    // Painted after the punch strip, so the loop's bar lies on top where the two overlap.
    paintLoopStrip(p);
    paintEmptyBandHint(p);

    const double x = playheadViewX();
    // Records where the mark was really painted, as followPlayhead repaints from this position
    // next time.
    m_markX = x;
    const int r = int(std::lround(x));
    // Centres the head in the 22 rows above the marker band. A head of 12 gets a margin of 5, and
    // the line starts at 15, two pixels under the head's lower edge, so no gap shows.
    const int s = m_headSize, m = std::max((22 - s) / 2, 0);
    const bool shown = m_view->hasPlayheadLine();
    if (shown && x >= -2 && x <= width() + 2)
        p.fillRect(r - 1, s + m - 2, 2, height() - (s + m - 2), pal[PaletteRole::playhead]);
    if (shown && x >= -4 && x <= width() + 4)
        playheadptr::paintHead(p, QRectF(r - s / 2, m, s, s), pal[PaletteRole::playhead], "arrangement");
    // The edge reveal: the head cut at the left edge while the playhead itself is on screen.
    const QRectF head(r - s / 2, m, s, s);
    // True while the playhead is on screen but its head sticks out on the left: with a head of 12
    // and the playhead at 4, the head starts at -2.
    const bool clipped = shown && r >= 0 && head.left() < 0;
    m_reveal->colour = pal[PaletteRole::playhead];
    if (clipped) {
        m_reveal->report(head, r);
    } else {
        m_reveal->pastEdge = false;
        m_reveal->lastHead = head;
        m_reveal->timer.invalidate();
        if (m_reveal->overlay && m_reveal->overlay->isVisible())
            m_reveal->overlay->hide();
    }
}

bool TimelineRuler::playheadCutAtEdge() const { return m_reveal->pastEdge; }

void TimelineRuler::renderBackground()
{
    ++m_backgroundRenders;
    const ThemePalette& pal = currentPalette();
    const double dpr = devicePixelRatioF();
    const QSize size(std::max(int(std::lround(std::max(width(), 1) * dpr)), 1),
                     std::max(int(std::lround(std::max(height(), 1) * dpr)), 1));
    // The pixmap is sized in device pixels and reused while size and ratio stay the same; setting
    // the ratio lets the painter below work in logical units.
    if (m_background.size() != size || std::abs(m_background.devicePixelRatio() - dpr) > 1e-12 * dpr)
        m_background = QPixmap(size);
    m_background.setDevicePixelRatio(dpr);
    m_background.fill(pal[PaletteRole::workspaceBg]);

    QPainter p(&m_background);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = width();
    p.setPen(QPen(pal[PaletteRole::gridTrackSep], 1));
    p.drawLine(0, 21, w, 21);
    p.fillRect(0, 22, w, 13, pal[PaletteRole::panelBgAlt]);
    p.drawLine(0, 35, w, 35);

    const TempoMap& tempo = m_view->tempoMap();
    const MeterMap& metre = m_view->meterMap();
    const double left = m_view->mapToScene(QPoint(0, 0)).x();
    const double right = m_view->mapToScene(QPoint(w, 0)).x();
    const double perUnit = right > left + 1e-9 ? w / (right - left) : 1.0;
    const double spp = std::max(m_view->secondsPerPixel(), 1e-12);
    const double sceneWidth = m_view->sceneRect().width();
    const double leftBeats = tempo.beatsAt(std::max(left, 0.0) * spp);
    // Kept between the left edge and the scene's end, so the bar loops stop at the song's end even
    // when the view reaches past it.
    const double rightBeats = tempo.beatsAt(std::min(std::max(right, std::max(left, 0.0)), sceneWidth) * spp);
    const double sceneEnd = std::max(std::max(sceneWidth, 0.0) - 0.001, 0.0);

    // The narrowest full bar on screen sets the tick and label steps.
    double narrowest = -1.0;
    {
        BarInfo bar = metre.barAt(leftBeats);
        for (int n = 0; n < 100000 && bar.startBeats <= rightBeats + 1e-9; ++n) {
            // Bars cut short, such as one of 2 beats in 4/4, are left out, or a single short bar
            // would thin out the ticks of the whole view.
            if (bar.lengthBeats >= bar.numerator * 4.0 / bar.denominator - 1e-9) {
                const double bw = (tempo.secondsAt(bar.startBeats + bar.lengthBeats) - tempo.secondsAt(bar.startBeats)) / spp;
                narrowest = narrowest < 0 ? bw : std::min(narrowest, bw);
            }
            bar = metre.barBounds(bar.number + 1);
        }
    }
    // Without a full bar on screen, the width is estimated from the view's metre and zoom.
    if (narrowest < 0) {
        const double barBeats = double(m_view->meterNumerator()) * 4.0 / std::max(m_view->meterDenominator(), 1);
        narrowest = barBeats * std::max(m_view->zoomFactor() * 100.0, 1.0) * 0.25;
    }
    const double bw = std::max(narrowest, 1.0);
    auto stepFor = [](double target) {
        int step = 1;
        while (step < target && step < 4096)
            step *= 2;
        return step;
    };
    // Steps are powers of two that keep ticks about 14 and labels about 46 pixels apart. Bars 10
    // pixels wide give 1.4, so T = 2, and 4.6, so L = 8. As L is at least T, each labelled bar
    // also passes the tick test.
    const int T = stepFor(14.0 / bw);
    const int L = std::max(T, stepFor(46.0 / bw));

    QSet<int> labelled;
    p.setFont(m_large);
    BarInfo bar = metre.barAt(leftBeats);
    for (int n = 0; n < 99999 && bar.startBeats <= rightBeats + 1e-9; ++n, bar = metre.barBounds(bar.number + 1)) {
        const qint64 i = bar.number;
        // Testing the bar's own number, not its place on screen, keeps the same bars ticked while
        // the view scrolls.
        if (i < 0 || i % T != 0)
            continue;
        const double sceneX = tempo.secondsAt(bar.startBeats) / spp;
        if (sceneX > sceneEnd)
            break;
        const double x = (sceneX - left) * perUnit;
        if (x > w + 2)
            break;
        if (x >= -4)
            p.fillRect(int(std::lround(x)), 15, 1, 7, pal[PaletteRole::rulerTick]);
        if (i % L == 0 && x >= -30) {
            p.setPen(pal[PaletteRole::textBright]);
            p.drawText(QPointF(std::lround(x) + 3, 15), QString::number(i + 1));
            labelled.insert(int(i));
        }
        if (T == 1) {
            const double beat = 4.0 / bar.denominator;
            const double endX = tempo.secondsAt(bar.startBeats + bar.lengthBeats) / spp;
            // Beat ticks need an average spacing of 9 pixels in this bar. A 6/8 bar 60 pixels wide
            // has beats of 0.5 over a length of 3, so 10 pixels each, and gets five ticks.
            if (beat < bar.lengthBeats - 1e-9 && (endX - sceneX) / std::max(bar.lengthBeats, 1e-9) * beat >= 9.0) {
                for (int k = 1; k * beat < bar.lengthBeats - 1e-9; ++k) {
                    // Each beat goes through the tempo map, so ticks spread unevenly when the
                    // tempo changes within the bar.
                    const double bx = tempo.secondsAt(bar.startBeats + k * beat) / spp;
                    if (bx > sceneEnd)
                        break;
                    const double px = (bx - left) * perUnit;
                    if (px >= -4 && px <= w + 2)
                        p.fillRect(int(std::lround(px)), 18, 1, 4, pal[PaletteRole::rulerBeatTick]);
                }
            }
        }
    }
    paintMarkerBand(p);
    paintTempoRow(p);
    p.end();

    // Collects bars labelled last time that have lost their label but are still in view, as when
    // zooming out raises the step from 4 to 8. Bars that scrolled away are skipped. This has to
    // run before m_labelled is replaced.
    QList<qint64> vanished;
    for (int i : std::as_const(m_labelled)) {
        if (labelled.contains(i))
            continue;
        const double sceneX = tempo.secondsAt(metre.barBounds(i).startBeats) / spp;
        const double x = m_view->mapFromScene(QPointF(sceneX, 0)).x();
        if (sceneX <= sceneEnd && x >= -30 && x <= w + 2)
            vanished.append(i);
    }
    m_labelled = labelled;
    if (!vanished.isEmpty())
        flashBars(vanished);
}

void TimelineRuler::paintLoopStrip(QPainter& p)
{
    if (m_view->loopEndSeconds() - m_view->loopStartSeconds() <= 1e-4)
        return;
    const double sx = xForSeconds(m_view->loopStartSeconds()), ex = xForSeconds(m_view->loopEndSeconds());
    if (ex < -8 || sx > width() + 8)
        return;
    const bool on = m_view->loopEnabled();
    QColor c = on ? currentPalette()[PaletteRole::accent] : currentPalette()[PaletteRole::textMuted];
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    // At least one pixel wide, so a very short loop stays visible when zoomed far out.
    const double w = std::max(ex - sx, 1.0);
    c.setAlpha(on ? 34 : 20);
    p.fillRect(QRectF(sx, 0, w, 22), c);
    c.setAlpha(on ? 235 : 150);
    p.fillRect(QRectF(sx, 0, w, 7), c);
    p.fillRect(QRectF(sx - 1, 0, 2, 11), c);
    p.fillRect(QRectF(ex - 1, 0, 2, 11), c);
}

void TimelineRuler::paintPunchStrip(QPainter& p)
{
    if (m_view->punchOutSeconds() - m_view->punchInSeconds() <= 1e-4)
        return;
    const double ix = xForSeconds(m_view->punchInSeconds()), ox = xForSeconds(m_view->punchOutSeconds());
    if (ox < -8 || ix > width() + 8)
        return;
    const bool on = m_view->punchEnabled();
    QColor c = on ? currentPalette()[PaletteRole::danger] : currentPalette()[PaletteRole::textMuted];
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    c.setAlpha(on ? 60 : 34);
    p.fillRect(QRectF(ix, 0, std::max(ox - ix, 1.0), 22), c);
    c.setAlpha(235);
    p.fillRect(QRectF(ix - 1, 0, 2, 22), c);
    p.fillRect(QRectF(ox - 1, 0, 2, 22), c);
    // The flags point inward from the edges: with edges at 100 and 200 they cover 99 to 105 and
    // 195 to 201.
    p.fillRect(QRectF(ix - 1, 0, 6, 5), c);
    p.fillRect(QRectF(ox - 5, 0, 6, 5), c);
}
