// Wheel and touch-pad scrolling over the view's scroll areas: pixel-exact with
// the fractions carried over; a wheel notch over the strips glides one strip
// pitch; touch-pad amounts over the strips apply once per interface update.
// Control+wheel is never taken.
#include "ui/mixer/MixerView.h"

#include "ui/kit/ScrollGestures.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/theme/UiPrefs.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

bool applyScrollDelta1(QScrollBar* bar, double delta, double& remainder)
{
    if (!bar || delta == 0.0 || !(bar->minimum() < bar->maximum()))
        return false;
    remainder += delta;
    // Truncation works toward zero in both directions: -0.4 carried plus -0.8 gives -1.2, so the
    // bar moves by -1 and -0.2 stays.
    const double whole = std::trunc(remainder);
    if (whole != 0.0) {
        remainder -= whole;
        bar->setValue(bar->value() + int(whole));
    }
    return true;
}

bool applyScrollDelta(QScrollBar* horizontal, QScrollBar* vertical, QPointF delta, QPointF& remainder)
{
    double rx = remainder.x(), ry = remainder.y();
    // Both axes run before the results are joined, so a handled horizontal part cannot keep the
    // vertical part from being applied.
    const bool h = applyScrollDelta1(horizontal, delta.x(), rx);
    const bool v = applyScrollDelta1(vertical, delta.y(), ry);
    remainder = QPointF(rx, ry);
    return h || v;
}

// A wheel delta is positive when the content should move down or right, while a bar's value grows
// the other way, hence the minus signs.
MixerWheelDelta mixerWheelDelta(const QWheelEvent* event)
{
    MixerWheelDelta d;
    const QPoint pixel = event->pixelDelta();
    if (!pixel.isNull()) {
        d.dx = -pixel.x();
        d.dy = -pixel.y();
        d.pixel = true;
        return d;
    }
    const QPoint angle = event->angleDelta();
    // Shift turns a purely vertical wheel sideways; 120 angle units become 60 pixels, so an angle
    // of -120 gives dx 60.
    if (angle.x() == 0 && (event->modifiers() & Qt::ShiftModifier)) {
        d.dx = -angle.y() / 120.0 * 60.0;
        return d;
    }
    d.dx = -angle.x() / 120.0 * 60.0;
    d.dy = -angle.y() / 120.0 * 60.0;
    return d;
}

bool MixerView::wheelFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* area = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!area)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier)
        return false;
    // The strip area has its own remainder and glide, so it branches off before m_wheelRemainders
    // is touched.
    if (area == stripScroll) {
        if (!stripAreaWheel(wheel))
            return false;
        wheel->accept();
        return true;
    }
    QPointF& remainder = m_wheelRemainders[watched];
    // Fractions left from an earlier gesture must not leak into a new one.
    if (wheel->phase() == Qt::ScrollBegin)
        remainder = QPointF();
    const MixerWheelDelta d = mixerWheelDelta(wheel);
    if (d.dx == 0.0 && d.dy == 0.0)
        return false;
    if (!applyScrollDelta(area->horizontalScrollBar(), area->verticalScrollBar(), QPointF(d.dx, d.dy), remainder))
        return false;
    wheel->accept();
    return true;
}

// Distance between the left edges of neighbouring strips, taken from the first visible one; 60
// stands in when no strip is visible or the sum is not positive.
int MixerView::stripPitch() const
{
    for (MixerStrip* w : m_stripWidgets)
        if (w && w->isVisible()) {
            const int pitch = w->width() + (m_stripLayout ? m_stripLayout->spacing() : 0);
            return pitch > 0 ? pitch : 60;
        }
    return 60;
}

bool MixerView::stripAreaWheel(QWheelEvent* event)
{
    if (!stripScroll)
        return false;
    QScrollBar* h = stripScroll->horizontalScrollBar();
    QScrollBar* v = stripScroll->verticalScrollBar();
    const bool canH = h && h->minimum() < h->maximum();
    const bool canV = v && v->minimum() < v->maximum();
    if (event->phase() == Qt::ScrollBegin) {
        m_stripRemainder = QPointF();
        m_stripPending = QPointF();
        m_stripLastApplyMs = 0;
    }
    MixerWheelDelta d = mixerWheelDelta(event);
    if (d.dx == 0.0 && d.dy == 0.0)
        return false;
    if (d.pixel) {
        if (!canH && !canV)
            return false;
        // The touch pad takes over from a running glide, which would otherwise go on moving the
        // same bar.
        stripGlide().stop();
        m_stripPending += QPointF(d.dx, d.dy);
        return true;
    }
    bool result = false;
    if (canV) {
        double ry = m_stripRemainder.y();
        result = applyScrollDelta1(v, d.dy, ry);
        m_stripRemainder.setY(ry);
    } else {
        d.dx += d.dy; // nothing to scroll down: the wheel moves the strips sideways
    }
    if (!canH || d.dx == 0.0)
        return result;
    // One notch is 60 in dx, so the division gives notches: dx 120 at a pitch of 84 pushes 168
    // pixels.
    stripGlide().push(this, h, d.dx / 60.0 * stripPitch());
    return true;
}

void MixerView::applyPendingStripScroll()
{
    if (!stripScroll || (m_stripPending.x() == 0.0 && m_stripPending.y() == 0.0))
        return;
    // Pending is cleared before the bars move, so amounts arriving meanwhile collect for the next
    // call; fractions of a pixel go to m_stripRemainder.
    const QPointF pending = m_stripPending;
    m_stripPending = QPointF();
    m_stripLastApplyMs = QDateTime::currentMSecsSinceEpoch();
    double rx = m_stripRemainder.x(), ry = m_stripRemainder.y();
    applyScrollDelta1(stripScroll->horizontalScrollBar(), pending.x(), rx);
    applyScrollDelta1(stripScroll->verticalScrollBar(), pending.y(), ry);
    m_stripRemainder = QPointF(rx, ry);
}

scrollgesture::Glide& MixerView::stripGlide()
{
    if (!m_stripGlide)
        m_stripGlide = std::make_shared<scrollgesture::Glide>();
    return *m_stripGlide;
}
