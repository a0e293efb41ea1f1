/*
 * Runs a scroll bar whose thumb can be dragged, thrown, stretched at its ends to zoom, or steered
 * with the right button and a hidden pointer. Input handlers mostly set targetStart and
 * targetSpan; onFrame() eases shownStart and shownSpan towards them and hands the result to the
 * view through applyScroll() or commitToView(). commitPending marks a zoom not yet sent, and
 * dragMode selects which parts of a frame run. While applying is set, syncFromView() ignores the
 * view's reports, so the bar does not react to its own changes.
 */
#include "ui/kit/ScrollExtendBar.h"

#include "services/diag/DiagnosticsFolder.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTime>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QLinearGradient scrollGradient(const QRectF& r, int alpha)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, withAlpha(role(PaletteRole::scrollGradTop), alpha));
    g.setColorAt(1.0, withAlpha(role(PaletteRole::scrollGradBottom), alpha));
    return g;
}

QPoint rounded(const QPointF& p)
{
    return QPoint(qRound(p.x()), qRound(p.y()));
}

} // namespace

bool zoomLogEnabled()
{
    // Read once per process, so a later change of the variable has no effect; unset or non-numeric
    // counts as off.
    static const bool on = qEnvironmentVariableIntValue("MORVELLAN_ZOOMLOG") != 0;
    return on;
}

void writeZoomLogLine(const QString& line)
{
    if (!zoomLogEnabled())
        return;
    // Opened at the first logged line and kept open. A failed attempt is remembered as null and
    // not repeated.
    static QFile* file = [] {
        const QString folder = diag::diagnosticsFolder();
        if (folder.isEmpty())
            return static_cast<QFile*>(nullptr);
        auto* f = new QFile(QDir(folder).filePath(QStringLiteral("zoom_log.txt")));
        if (!f->open(QIODevice::Append | QIODevice::Text)) {
            delete f;
            return static_cast<QFile*>(nullptr);
        }
        return f;
    }();
    if (!file)
        return;
    file->write((QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + line
                 + QLatin1Char('\n'))
                    .toUtf8());
    file->flush();
}

void writeZoomLog(const QString& message)
{
    writeZoomLogLine(QStringLiteral("ZOOM ") + message);
}

// On false nothing has been drawn, and the caller must paint the thumb's body itself.
bool paintScrollThumbSkin(QPainter& painter, const QString& kind, bool active, const QRectF& rect)
{
    const int slot = skinparts::slotIndex(QStringLiteral("scrollThumb"));
    if (slot < 0 || !skinparts::slotIsSkinned(slot))
        return false;
    skinparts::Request request;
    request.slot = slot;
    // The picture is requested at one fixed size whatever the thumb's width; of its 24 px, 24 - 8
    // - 8 = 8 are left to stretch.
    request.width = 24;
    request.height = 14;
    request.ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    request.setText("kind", kind.toUtf8());
    request.setText("state", active ? "hot" : "rest");
    request.setNumber("insetLeft", 8);
    request.setNumber("insetTop", 0);
    request.setNumber("insetRight", 8);
    request.setNumber("insetBottom", 0);
    QPixmap picture;
    if (!skinparts::paintSlotPixmap(slot, request, picture))
        return false;
    // Three slices: the 8 px ends copied, the middle stretched.
    skinparts::paintNineSlice(painter, picture, rect, 8, 0, 8, 0);
    return true;
}

ScrollExtendBar::ScrollExtendBar(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The listener stays registered while the bar rests; the animating flag alone turns frames on
    // and off.
    registerChangeListener(this, [this] {
        if (animating)
            onFrame();
    });
    clock.start();
}

ScrollExtendBar::~ScrollExtendBar() = default;

QRectF ScrollExtendBar::trackRect() const
{
    QRectF r = QRectF(rect()).adjusted(8, 6, -8, -6);
    // The minimum sizes keep later divisions by the track's width valid in a tiny widget.
    r.setWidth(std::max(1.0, r.width()));
    r.setHeight(std::max(4.0, r.height()));
    return r;
}

double ScrollExtendBar::range() const
{
    // The stored length keeps the pixel scale steady during a drag even if the content grows;
    // refreshRange() takes up the new length. The floor of 1e-6 rules out a division by zero.
    return rangeLength > 0.0 ? rangeLength : std::max(contentLength(), 1e-6);
}

double ScrollExtendBar::unitsPerPixel() const
{
    return range() / std::max(trackRect().width(), 1.0);
}

void ScrollExtendBar::refreshRange()
{
    rangeLength = std::max(contentLength(), 1e-6);
}

void ScrollExtendBar::ensureAnimating()
{
    if (!animating) {
        // Reset only when starting from rest, so that the idle time does not count as the first
        // frame's step.
        lastFrameTime = clock.nsecsElapsed();
        animating = true;
    }
}

QRectF ScrollExtendBar::thumbRect() const
{
    const QRectF track = trackRect();
    const double R = range();
    // Long content would make the thumb too thin to grab, so it is at least 18 px wide, but not
    // wider than the track.
    const double width = std::min(std::max(track.width() * shownSpan / R, 18.0), track.width());
    double left = track.left() + track.width() * shownStart / R;
    // The thumb may stick out by 12 percent of its width to show overshoot. On a track from 8 to
    // 408, a 50 px thumb can start between 2 and 364 and so pass either end by 6 px.
    left = std::min(left, track.right() - 0.88 * width);
    left = std::max(left, track.left() - 0.12 * width);
    return QRectF(left, track.top() - 2, width, track.height() + 4);
}

// Returns -1 for the left edge, 1 for the right edge, 0 for the body and 2 for anywhere else. The
// grab margin is 30 percent of the thumb's width within 3 to 8 px: 6 px for a 20 px thumb, 8 px
// for a 100 px one.
int ScrollExtendBar::dragZoneAt(const QPointF& point) const
{
    const QRectF thumb = thumbRect();
    const double m = std::clamp(thumb.width() * 0.3, 3.0, 8.0);
    if (!thumb.adjusted(-m, -6, m, 6).contains(point))
        return 2;
    if (std::abs(point.x() - thumb.left()) <= m)
        return -1;
    if (std::abs(point.x() - thumb.right()) <= m)
        return 1;
    return 0;
}

void ScrollExtendBar::readBackFromView()
{
    targetStart = shownStart = scrollPosition();
    targetSpan = shownSpan = visibleSpan();
}

void ScrollExtendBar::syncFromView()
{
    if (applying)
        return;
    if (hasView()) {
        // While a button holds the bar, its own targets win over the view's; at rest or coasting,
        // the view's win.
        if (dragMode == MoveThumb || dragMode == StretchLeft || dragMode == StretchRight || dragMode == Navigate)
            return;
        userDriven = false;
        targetStart = shownStart = scrollPosition();
        targetSpan = visibleSpan();
        // The start jumps to the view's value but the span eases from its old one, unless there is
        // no usable old span yet.
        if (!(shownSpan > 0.0))
            shownSpan = targetSpan;
        refreshRange();
        ensureAnimating();
    }
    update();
}

void ScrollExtendBar::anchoredZoom(double factor, double x)
{
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    // The content under the pointer keeps its place. With start 4, span 8 and the pointer at a
    // quarter of the width, the anchor is 6; a factor of 0.5 gives span 4 and start 5, and 6 is
    // again at a quarter. Clamping at the content's ends can shift it.
    const double f = width() < 1 ? 0.5 : std::clamp(x / width(), 0.0, 1.0);
    const double anchor = targetStart + targetSpan * f;
    const double limit = std::min(std::max(contentLength(), minVisibleSpan()), maxVisibleSpan());
    // The minimum is applied last, so it wins when the content is shorter than the minimum span.
    const double span = std::max(std::min(targetSpan * factor, limit), minVisibleSpan());
    targetSpan = span;
    commitPending = true;
    const double room = std::max(contentLength() - span, 0.0);
    targetStart = std::max(std::min(anchor - span * f, room), 0.0);
    ensureAnimating();
    update();
}

// Sends a pending zoom to the view and takes the view's answer as the shown state. Without force
// it may hold back and leave commitPending set, so a later frame tries again.
void ScrollExtendBar::commitToView(bool force)
{
    if (!commitPending)
        return;
    if (!hasView()) {
        commitPending = false;
        return;
    }
    const std::int64_t c = viewPaintCount();
    if (force) {
        paintCountRepeats = 0;
        lastPaintCount = c;
    } else if (c != 0) {
        // An unchanged paint count holds the commit for one frame and lets it through on the
        // second, so a view that does not paint slows zooming but cannot block it. A count of 0
        // skips the wait.
        if (c == lastPaintCount) {
            ++paintCountRepeats;
            if (paintCountRepeats < 2)
                return; // the view has not painted the last commit yet
        }
        paintCountRepeats = 0;
        lastPaintCount = c;
    }
    commitPending = false;
    // Right-button steering sends the eased values, so the view itself glides; a stretch sends the
    // targets directly.
    const double span = smoothCommit ? shownSpan : targetSpan;
    const double start = smoothCommit ? shownStart : targetStart;
    applying = true;
    applyView(span, start);
    applying = false;
    // The view may have limited the request, so what it really shows is read back.
    shownSpan = std::max(visibleSpan(), 1e-6);
    shownStart = scrollPosition();
    if (zoomLogEnabled()) {
        // Wheel and pinch zooms are logged as L too, since only two modes have letters of their
        // own.
        const QChar m = dragMode == Navigate ? QLatin1Char('N') : dragMode == StretchRight ? QLatin1Char('R')
                                                                                           : QLatin1Char('L');
        auto n = [](double v) { return QString::number(v, 'f', 3); };
        // Arguments fill the placeholders by number, so musicLength(), passed last, goes to %9
        // although it is printed before maxVis.
        writeZoomLog(QStringLiteral("mode=%1 | req vis=%2 scroll=%3 | got vis=%4 scroll=%5 | content=%6 music=%9 "
                                    "maxVis=%7 minVis=%8")
                         .arg(m)
                         .arg(n(targetSpan), n(targetStart), n(shownSpan), n(shownStart), n(contentLength()),
                              n(maxVisibleSpan()), n(minVisibleSpan()), n(musicLength())));
    }
}

// Advances one frame in a fixed order: fling, spring, easing, sending to the view, repaint, and
// finally the test for rest. Each stage works on the start position left by the one before.
void ScrollExtendBar::onFrame()
{
    if (!hasView()) {
        animating = false;
        return;
    }
    const qint64 now = clock.nsecsElapsed();
    // A stall counts as at most 1/30 s, so the spring and fling never take one huge step.
    const double dt = std::clamp((now - lastFrameTime) / 1e9, 0.0, 1.0 / 30.0);
    lastFrameTime = now;
    if (dt == 0.0) {
        commitToView(false);
        update();
        return;
    }
    const double room = std::max(contentLength() - shownSpan, 0.0);
    double s = targetStart;
    if (dragMode == Coast) {
        s += flingVelocity * dt;
        targetStart = s;
        // The decay is 0.92 per 1/60 s whatever the frame rate: a 1/30 s frame multiplies the
        // speed by 0.92 squared, about 0.85.
        flingVelocity *= std::pow(0.92, 60.0 * dt);
        if (std::abs(flingVelocity) < 0.5) {
            flingVelocity = 0.0;
            dragMode = Idle;
        }
    }
    // A held thumb may stay past the end; the spring pulls it back only after release.
    if (dragMode != MoveThumb && dragMode != Navigate) {
        const double overshoot = s < 0.0 ? s : s > room ? s - room : 0.0;
        if (overshoot == 0.0) {
            springVelocity = 0.0;
        } else {
            flingVelocity = 0.0;
            // The damping of 2 * sqrt(220) is the critical value for a stiffness of 220, so the
            // thumb returns without swinging past the end again and again.
            springVelocity += dt * (-220.0 * overshoot - 2.0 * std::sqrt(220.0) * springVelocity);
            s += springVelocity * dt;
            targetStart = s;
            // Near enough and slow enough, the position snaps to the limit, as the spring alone
            // would only creep towards it.
            if (std::abs(overshoot) < 0.02 && std::abs(springVelocity) < 0.5) {
                s = std::clamp(s, 0.0, room);
                springVelocity = 0.0;
                targetStart = s;
            }
        }
    }
    // The exponential makes easing independent of the frame rate: in 1/60 s the start closes about
    // 31 percent of its gap and the span about 25 percent.
    shownStart += (1.0 - std::exp(-22.0 * dt)) * (s - shownStart);
    shownSpan += (1.0 - std::exp(-17.6 * dt)) * (targetSpan - shownSpan);
    if (!uiprefs::current().animatePanels) {
        shownStart = s;
        shownSpan = targetSpan;
    }
    if (smoothCommit) {
        // Any remaining gap requests another commit, so the view follows each eased step; once
        // settled, the mode ends unless the right button still steers.
        if (std::abs(s - shownStart) < 1e-4 && std::abs(targetSpan - shownSpan) < 1e-6) {
            if (dragMode != Navigate)
                smoothCommit = false;
        } else {
            commitPending = true;
        }
    }
    // Plain scrolling passes only a position and does not wait for the view to paint; the other
    // cases go through commitToView().
    if (userDriven && (dragMode == Idle || dragMode == MoveThumb || dragMode == Coast)) {
        applying = true;
        applyScroll(shownStart);
        applying = false;
    } else {
        commitToView(false);
    }
    const QRectF thumb = thumbRect();
    // Movements of up to a quarter pixel are not worth a repaint.
    if (std::abs(thumb.left() - cachedThumb.left()) > 0.25 || std::abs(thumb.width() - cachedThumb.width()) > 0.25) {
        cachedThumb = thumb;
        update();
    }
    // A drag keeps the frames running even when nothing moves, because rest also requires the Idle
    // mode.
    if (std::abs(targetStart - shownStart) <= 0.05 && std::abs(targetSpan - shownSpan) <= 0.05 && dragMode == Idle
        && flingVelocity == 0.0 && springVelocity == 0.0) {
        userDriven = false;
        animating = false;
    }
}

void ScrollExtendBar::mousePressEvent(QMouseEvent* event)
{
    if (!hasView() || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        // A last count of 0 never equals a non-zero paint count, so the drag's first commit is not
        // held back.
        lastPaintCount = 0;
        paintCountRepeats = 0;
        flingVelocity = springVelocity = 0.0;
        // Starts the drag from what the view really shows, dropping any unfinished easing; the
        // press values below are the fixed base for all later moves.
        readBackFromView();
        refreshRange();
        pressX = pos.x();
        pressY = pos.y();
        pressStart = targetStart;
        pressSpan = targetSpan;
        savedCursorPos = lastGlobalPos = rounded(event->globalPosition());
        accumX = accumY = 0.0;
        warped = false;
        warpWaitCount = 0;
        smoothCommit = true;
        dragMode = Navigate;
        setCursor(Qt::BlankCursor);
    } else {
        smoothCommit = false;
        lastPaintCount = 0;
        paintCountRepeats = 0;
        // An empty cached rectangle makes the next frame see a difference and repaint.
        cachedThumb = QRectF();
        flingVelocity = springVelocity = 0.0;
        readBackFromView();
        refreshRange();
        const int zone = dragZoneAt(pos);
        pressX = pos.x();
        pressStart = targetStart;
        pressSpan = targetSpan;
        if (zone == -1) {
            dragMode = StretchLeft;
            setCursor(Qt::SizeHorCursor);
        } else if (zone == 1) {
            dragMode = StretchRight;
            setCursor(Qt::SizeHorCursor);
        } else {
            dragMode = MoveThumb;
            setCursor(Qt::ClosedHandCursor);
            // A press outside the thumb centres it on the pointer: range 100, span 20 and a press
            // at 30 percent give a start of 30 - 10 = 20.
            if (zone == 2) {
                const QRectF track = trackRect();
                const double f = std::clamp((pos.x() - track.left()) / track.width(), 0.0, 1.0);
                targetStart = pressStart = f * range() - targetSpan * 0.5;
            }
        }
    }
    userDriven = true;
    lastDragStart = targetStart;
    lastDragTime = clock.nsecsElapsed();
    ensureAnimating();
    event->accept();
}

// Turns the hidden pointer's travel into a zoom (vertical) and a pan (horizontal). Near a screen
// edge the pointer is put back in the middle, so the travel has no end; the sums in accumX and
// accumY carry on across these jumps.
void ScrollExtendBar::navigateMove(const QPoint& g)
{
    bool ignored = false;
    bool accumulate = true;
    if (warped) {
        const int distance = std::abs(g.x() - warpPoint.x()) + std::abs(g.y() - warpPoint.y());
        // After a jump, moves may still report the old place. Up to seven reports more than 160 px
        // from the centre are ignored; the eighth is accepted as the new base without adding its
        // distance.
        if (distance > 160) {
            ++warpWaitCount;
            if (warpWaitCount < 8)
                ignored = true;
            else {
                warped = false;
                accumulate = false;
            }
        } else {
            warped = false;
        }
    }
    if (!ignored) {
        // A leap of more than 220 px on either axis is not counted as travel, but its end still
        // becomes the new base.
        if (accumulate && std::abs(g.x() - lastGlobalPos.x()) <= 220 && std::abs(g.y() - lastGlobalPos.y()) <= 220) {
            accumX += g.x() - lastGlobalPos.x();
            accumY += g.y() - lastGlobalPos.y();
        }
        lastGlobalPos = g;
        QScreen* screen = QGuiApplication::screenAt(g);
        if (!screen)
            screen = this->screen();
        if (screen) {
            const QRect geo = screen->geometry();
            if (g.x() - geo.left() < 96 || geo.right() - g.x() < 96 || g.y() - geo.top() < 96
                || geo.bottom() - g.y() < 96) {
                const QPoint centre = geo.center();
                QCursor::setPos(screen, centre);
                lastGlobalPos = warpPoint = centre;
                warped = true;
                warpWaitCount = 0;
            }
        }
    }
    const double q = std::abs(accumY) / 136.0;
    // One unit of q is 136 px and doubles the span; moving down widens it. Half of that, 68 px,
    // gives 0.5^1.35 = 0.39, a factor of about 1.31. Beyond 1 the curve goes on as a straight line
    // of the same slope.
    double e = q <= 1.0 ? std::pow(q, 1.35) : (q - 1.0) * 1.35 + 1.0;
    if (accumY < 0)
        e = -e;
    const double wanted = pressSpan * std::pow(2.0, e);
    const double span = std::max(std::min(wanted, std::min(std::max(contentLength(), minVisibleSpan()), maxVisibleSpan())),
                                 minVisibleSpan());
    // At a limit the travel is recomputed from the span reached, inverting the curve above, so
    // that reversing the pointer acts at once. With a press span of 10 and a limit of 20, accumY
    // is held at 136.
    if (span != wanted && pressSpan > 0.0 && span > 0.0) {
        const double u = std::log2(span / pressSpan);
        const double au = std::abs(u);
        const double e2 = au <= 1.0 ? std::pow(au, 1.0 / 1.35) : (au - 1.0) / 1.35 + 1.0;
        accumY = u < 0 ? -136.0 * e2 : 136.0 * e2;
    }
    // Zooming keeps the middle of the pressed span in place, and the pan is added to it.
    const double start = pressSpan * 0.5 + pressStart - span * 0.5 + unitsPerPixel() * accumX;
    targetSpan = span;
    targetStart = std::max(std::min(start, std::max(contentLength() - span, 0.0)), 0.0);
    commitPending = true;
}

// Ends steering after a release, a lost release or a loss of focus. The pending zoom is forced out
// while the mode still holds, then the pointer returns to where it was pressed.
void ScrollExtendBar::endNavigate()
{
    flingVelocity = springVelocity = 0.0;
    commitToView(true);
    dragMode = Idle;
    refreshRange();
    QCursor::setPos(savedCursorPos);
    setCursor(Qt::ArrowCursor);
    ensureAnimating();
}

void ScrollExtendBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (dragMode == Idle || dragMode == Coast) {
        if (hasView()) {
            const int zone = dragZoneAt(pos);
            setCursor(zone == -1 || zone == 1 ? Qt::SizeHorCursor : zone == 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
            if (zone != hoverZone) {
                hoverZone = zone;
                update();
            }
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qint64 now = clock.nsecsElapsed();
    if (dragMode == Navigate && !(event->buttons() & Qt::RightButton)) {
        endNavigate(); // the release was lost
        event->accept();
        return;
    }
    if (dragMode == MoveThumb) {
        double s = pressStart + unitsPerPixel() * (pos.x() - pressX);
        const double room = std::max(contentLength() - targetSpan, 0.0);
        // Past either end the thumb follows at 55 percent: pulling 10 units beyond the start shows
        // 5.5.
        if (s < 0.0)
            s *= 0.55;
        else if (s > room)
            s = room + (s - room) * 0.55;
        targetStart = s;
        // Speed in content units per second, smoothed by taking a fifth of each new sample; the
        // minimum interval prevents a division by zero for two moves at the same time.
        const double v = (s - lastDragStart) / std::max((now - lastDragTime) / 1e9, 1e-4);
        flingVelocity = 0.2 * v + 0.8 * flingVelocity;
        lastDragStart = s;
        lastDragTime = now;
    } else if (dragMode == StretchLeft) {
        const double d = (pos.x() - pressX) * unitsPerPixel();
        // The right end stays fixed and the start is limited instead. With the right end at 50, a
        // minimum of 5 and a maximum of 40, the start can lie between 10 and 45.
        const double right = pressStart + pressSpan;
        const double lo = std::max(right - maxVisibleSpan(), 0.0);
        const double hi = std::max(right - minVisibleSpan(), lo);
        const double start = std::max(std::min(pressStart + d, hi), lo);
        targetSpan = std::max(right - start, minVisibleSpan());
        targetStart = start;
        commitPending = true;
    } else if (dragMode == StretchRight) {
        const double d = (pos.x() - pressX) * unitsPerPixel();
        // Here the start stays fixed, so the span may reach only to the end of the content.
        const double cap = std::min(std::max(contentLength() - pressStart, minVisibleSpan()), maxVisibleSpan());
        const double want = std::max(pressSpan + d, minVisibleSpan());
        targetSpan = std::max(std::min(want, cap), minVisibleSpan());
        targetStart = pressStart;
        commitPending = true;
    } else if (dragMode == Navigate) {
        navigateMove(rounded(event->globalPosition()));
    }
    ensureAnimating();
    event->accept();
}

void ScrollExtendBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragMode == Navigate) {
        if (event->button() == Qt::RightButton)
            endNavigate();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const qint64 now = clock.nsecsElapsed();
    // A throw needs a move within the last 45 ms and more than 350 px per second; dividing by
    // unitsPerPixel() turns content units into pixels. Holding the thumb still before release
    // therefore just drops it.
    const bool thrown = (now - lastDragTime) < 45LL * 1000000
        && std::abs(flingVelocity) / std::max(unitsPerPixel(), 1e-9) > 350.0;
    if (dragMode == MoveThumb && thrown) {
        dragMode = Coast;
    } else {
        flingVelocity = 0.0;
        dragMode = Idle;
        refreshRange();
    }
    commitToView(true);
    setCursor(Qt::ArrowCursor);
    ensureAnimating();
    event->accept();
}

void ScrollExtendBar::wheelEvent(QWheelEvent* event)
{
    if (!hasView()) {
        QWidget::wheelEvent(event);
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && event->angleDelta().y() != 0) {
        // Only the wheel's direction counts: one event up turns a span of 112 into 100, one down
        // does the reverse.
        anchoredZoom(event->angleDelta().y() > 0 ? 1.0 / 1.12 : 1.12, event->position().x());
        event->accept();
        return;
    }
    double amount = 0.0;
    const QPoint pixel = event->pixelDelta();
    // Pixel deltas take precedence where the device sends them; otherwise a standard notch of 120
    // scrolls 60 px. Both axes are added, so a sideways wheel works as well.
    if (!pixel.isNull())
        amount = -(pixel.x() + pixel.y());
    else
        amount = -(event->angleDelta().x() + event->angleDelta().y()) * 60.0 / 120.0;
    if (std::abs(amount) <= 1e-9) {
        QWidget::wheelEvent(event);
        return;
    }
    const double room = std::max(contentLength() - targetSpan, 0.0);
    userDriven = true;
    // Unlike a drag, the wheel stops hard at the ends and never sets off the spring.
    targetStart = std::max(std::min(targetStart + unitsPerPixel() * amount, room), 0.0);
    ensureAnimating();
    update();
    event->accept();
}

bool ScrollExtendBar::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // A pinch value of 0.25 gives a factor of 0.8, so the span shrinks. A value of -1 or
            // below gives an infinite or negative factor, which anchoredZoom() turns away.
            if (std::abs(gesture->value()) > 1e-9)
                anchoredZoom(1.0 / (1.0 + gesture->value()), gesture->position().x());
            event->accept();
            return true;
        }
    }
    if (dragMode == Navigate
        && (event->type() == QEvent::FocusOut || event->type() == QEvent::WindowDeactivate
            || event->type() == QEvent::Hide)) {
        endNavigate(); // a lost release must not leave the pointer hidden
    }
    return QWidget::event(event);
}

void ScrollExtendBar::leaveEvent(QEvent* event)
{
    if (dragMode == Idle || dragMode == Coast) {
        // Zone 0 highlights neither grip.
        hoverZone = 0;
        update();
    }
    QWidget::leaveEvent(event);
}

void ScrollExtendBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncFromView();
    // A bar that has just appeared shows its place at once instead of easing into it; this is
    // repeated from the event loop to catch changes made while it was being shown.
    if (dragMode == Idle) {
        shownSpan = targetSpan;
        shownStart = targetStart;
    }
    QTimer::singleShot(0, this, [this] {
        syncFromView();
        if (dragMode == Idle) {
            shownSpan = targetSpan;
            shownStart = targetStart;
        }
        update();
    });
}

void ScrollExtendBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncFromView();
}

void ScrollExtendBar::paintFlat(QPainter& p, const QRectF& thumb, bool active, bool hotLeft, bool hotRight,
                                bool skinned)
{
    const double radius = std::min(thumb.width(), thumb.height()) / 2.0;
    QColor fill = role(PaletteRole::scrollHandle);
    if (active)
        fill = fill.lighter(118);
    // A skin replaces only the body; the grips below are drawn over it as well.
    if (!skinned) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(thumb, radius, radius);
    }
    if (thumb.width() < 28)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // The grips sit just inside the rounded ends but at most a quarter of the way in: a 100 by 14
    // thumb gives 7 + 3 = 10, a 32 px wide one gives 8.
    const double inset = std::min(radius + 3, thumb.width() * 0.25);
    auto grip = [&](double x, bool hot) {
        const QColor c = hot ? role(PaletteRole::textStandard) : role(PaletteRole::scrollOutline);
        const int top = int(std::floor(thumb.top())) + 4;
        const int h = std::max(int(std::floor(thumb.height())) - 8, 2);
        const int fx = int(std::floor(x));
        p.fillRect(QRect(fx - 2, top, 1, h), c);
        p.fillRect(QRect(fx + 1, top, 1, h), c);
    };
    grip(thumb.left() + inset, hotLeft);
    grip(thumb.right() - inset, hotRight);
    p.setRenderHint(QPainter::Antialiasing, true);
}

void ScrollExtendBar::paintGlass(QPainter& p, const QRectF& thumb, bool active, bool hotLeft, bool hotRight,
                                 bool skinned)
{
    if (!skinned) {
        QPen pen(QBrush(scrollGradient(thumb, 255)), active ? 1.6 : 1.3);
        p.setPen(pen);
        p.setBrush(scrollGradient(thumb, active ? 150 : 110));
        p.drawRoundedRect(thumb, 4, 4);
    }
    auto grip = [&](double x, bool hot) {
        const QRectF g(x - 3, thumb.top() + 2, 6, thumb.height() - 4);
        p.setPen(Qt::NoPen);
        p.setBrush(scrollGradient(g, hot ? 255 : 200));
        p.drawRoundedRect(g, 2, 2);
        p.setPen(QPen(role(PaletteRole::workspaceBg), 1));
        p.drawLine(QPointF(x - 1, g.top() + 3), QPointF(x - 1, g.bottom() - 3));
        p.drawLine(QPointF(x + 1, g.top() + 3), QPointF(x + 1, g.bottom() - 3));
    };
    // The grips are centred on the thumb's edges, the same lines from which dragZoneAt() measures.
    grip(thumb.left(), hotLeft);
    grip(thumb.right(), hotRight);
}

void ScrollExtendBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool flat = theme::lookTestHolds(u"scrollThumb.style=flat");
    const QRectF track = trackRect();
    if (flat) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::scrollTrough));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    } else {
        p.setPen(QPen(withAlpha(role(PaletteRole::scrollOutline), 170), 1));
        p.setBrush(role(PaletteRole::panelBgAlt));
        p.drawRoundedRect(track, 2.5, 2.5);
    }
    if (!hasView())
        return;
    const QRectF thumb = thumbRect();
    // Coasting paints as at rest, since no button holds the thumb.
    const bool active = dragMode != Idle && dragMode != Coast;
    const bool hotLeft = hoverZone == -1 || dragMode == StretchLeft;
    const bool hotRight = hoverZone == 1 || dragMode == StretchRight;
    const bool skinned = paintScrollThumbSkin(p, QStringLiteral("extend"), active, thumb);
    if (flat)
        paintFlat(p, thumb, active, hotLeft, hotRight, skinned);
    else
        paintGlass(p, thumb, active, hotLeft, hotRight, skinned);
}
