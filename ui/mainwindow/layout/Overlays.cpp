/*
 * Paints the loading card and provides a rounded fill for other painters. The card starts hidden
 * with its timer stopped: its user sets the message, shows it and starts spinTimer. Each timeout
 * then moves the angle and asks for a repaint, which reads angle, message and the current palette
 * afresh.
 */
#include "ui/mainwindow/layout/Overlays.h"

#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

// Clicks pass through to the widgets below, and the area outside the rounded corners stays
// see-through.
void makePassive(QWidget* w)
{
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace

// ---- Loading card ----

LoadingOverlay::LoadingOverlay(QWidget* parent)
    : QWidget(parent)
{
    makePassive(this);
    hide();
    spinTimer = new QTimer(this);
    spinTimer->setInterval(33);
    connect(spinTimer, &QTimer::timeout, this, &LoadingOverlay::advance);
}

void LoadingOverlay::advance()
{
    // The angle stays below 360: 348 + 12 wraps to 0, so a turn takes 30 steps.
    angle = std::fmod(angle + 12.0, 360.0);
    update();
}

void LoadingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    p.setBrush(role(PaletteRole::panelBg));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRectF spinner(r.center().x() - 16, r.top() + 28, 32, 32);
    QColor faint = role(PaletteRole::accent);
    faint.setAlpha(40);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(faint, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(spinner);
    p.setPen(QPen(role(PaletteRole::accent), 3, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, anticlockwise; the minus sign makes the
    // 100-degree arc turn clockwise.
    p.drawArc(spinner, static_cast<int>(-angle * 16), 100 * 16);

    p.setPen(role(PaletteRole::textBright));
    const double top = r.top() + 66;
    p.drawText(QRectF(r.left() + 12, top, 236, r.bottom() - top - 8), Qt::AlignCenter | Qt::TextWordWrap, message);
}

// ---- Rounded fill ----

void uikit::fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour)
{
    if (rect.width() < 0.4 || rect.height() < 0.4)
        return;
    // A 20 by 6 rectangle with radius 8 gets radius 3.
    const double r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(rect, r, r);
    painter.restore();
}
