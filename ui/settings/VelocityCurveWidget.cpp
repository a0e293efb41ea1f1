/*
 * Shows and edits a velocity curve, output = input ^ power, with both axes running from 0 to 1.
 * The single value power is the whole state of the curve: mouse input changes it, and painting
 * derives curve, handle and caption from it. Changes made with the mouse are passed to onChange
 * when that is set.
 */
#include "ui/settings/VelocityCurveWidget.h"

#include "ui/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

VelocityCurveWidget::VelocityCurveWidget(QWidget* parent)
    : QWidget(parent)
{
}

VelocityCurveWidget::~VelocityCurveWidget() = default;

// The wider bottom margin holds the caption, which paintEvent draws 3 pixels below the plot and 16
// high.
QRectF VelocityCurveWidget::plotRect() const
{
    return QRectF(rect()).adjusted(8, 8, -8, -22);
}

// The handle sits on the curve at input 0.5, so its height is 0.5 ^ power: half the plot for power
// 1, a quarter for power 2.
QPointF VelocityCurveWidget::nodePoint() const
{
    const QRectF plot = plotRect();
    return {plot.left() + 0.5 * plot.width(), plot.bottom() - plot.height() * std::pow(0.5, power)};
}

QString VelocityCurveWidget::captionText() const
{
    if (std::abs(power - 1.0) < 0.005)
        return QStringLiteral("Linear  (no change)");
    // For power 2, (64 / 127) ^ 2 * 127 is about 32.3, so the caption says 64 plays as 32.
    const int plays = std::clamp(int(std::lround(std::pow(64.0 / 127.0, power) * 127.0)), 1, 127);
    return QStringLiteral("Curve %1  -  velocity 64 plays as %2").arg(power, 0, 'f', 2).arg(plays);
}

// Inverts nodePoint: a height of 0.25 gives log(0.25) / log(0.5) = 2. Only the vertical position
// counts.
void VelocityCurveWidget::setPowerFromY(const QPointF& position)
{
    const QRectF plot = plotRect();
    if (plot.height() <= 1)
        return;
    // Keeps h off 0 and 1, where the logarithm would be infinite or the power zero.
    const double h = std::clamp((plot.bottom() - position.y()) / plot.height(), 0.02, 0.98);
    power = std::clamp(std::log(h) / std::log(0.5), 0.02, 6.0);
    update();
    if (onChange)
        onChange(power);
}

void VelocityCurveWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    setPowerFromY(event->position());
}

void VelocityCurveWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging) {
        setPowerFromY(event->position());
        return;
    }
    const QPointF d = event->position() - nodePoint();
    const bool hover = std::hypot(d.x(), d.y()) < 12.0;
    if (hover != hovering) {
        hovering = hover;
        update();
    }
}

void VelocityCurveWidget::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

// Qt delivers a normal press first, so onChange has already reported that position before the
// reset to 1.
void VelocityCurveWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    power = 1.0;
    update();
    if (onChange)
        onChange(1.0);
}

void VelocityCurveWidget::leaveEvent(QEvent*)
{
    hovering = false;
    update();
}

void VelocityCurveWidget::paintEvent(QPaintEvent*)
{
    const ThemePalette& palette = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    p.fillRect(plot, palette[PaletteRole::workspaceBg]);

    QColor grid = palette[PaletteRole::borderSubtle];
    grid.setAlpha(150);
    p.setPen(QPen(grid, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (int i = 1; i < 8; ++i) {
        const double x = plot.left() + plot.width() * i / 8.0;
        const double y = plot.top() + plot.height() * i / 8.0;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    QColor diagonal = palette[PaletteRole::textSecondary];
    diagonal.setAlpha(90);
    p.setPen(QPen(diagonal, 1, Qt::DashLine));
    p.drawLine(plot.bottomLeft(), plot.topRight());

    QPainterPath curve;
    for (int i = 0; i <= 96; ++i) {
        const double in = i / 96.0;
        const QPointF point(plot.left() + in * plot.width(), plot.bottom() - std::pow(in, power) * plot.height());
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    p.setPen(QPen(palette[PaletteRole::accent], 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);

    p.setPen(QPen(palette[PaletteRole::accent], 2));
    p.setBrush(hovering || dragging ? palette[PaletteRole::accentBright] : palette[PaletteRole::panelBg]);
    p.drawEllipse(nodePoint(), 5, 5);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette[PaletteRole::borderSubtle], 1));
    p.drawRect(plot);

    QFont small = font();
    // A font sized in pixels reports -1 points, and the lower bound of 7 covers that too.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1.0));
    p.setFont(small);
    p.setPen(palette[PaletteRole::textSecondary]);
    p.drawText(QRectF(plot.left(), plot.bottom() + 3, plot.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, captionText());
}
