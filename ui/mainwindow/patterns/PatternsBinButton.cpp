// The new-pattern button's strip look in the patterns header zone.

#include "ui/mainwindow/layout/ShellWidgets.h"

#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

bool PatternNewStripButton::isInHeaderZone() const
{
    // The parent's object name is looked up on each call, so a button moved to another parent
    // changes its look and size without a flag to keep in step.
    return parentWidget() && parentWidget()->objectName() == QLatin1String("PatternsHeaderZone");
}

QSize PatternNewStripButton::minimumSizeHint() const
{
    return isInHeaderZone() ? QSize(110, 32) : QPushButton::minimumSizeHint();
}

void PatternNewStripButton::paintEvent(QPaintEvent* event)
{
    if (!isInHeaderZone())
        return QPushButton::paintEvent(event);
    const ThemePalette& pal = currentPalette();
    const bool hovered = underMouse();
    const bool down = isDown();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.75 is half the pen's width of 1.5, so the stroke's outer edge meets the
    // widget's border and is not cut off.
    const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (hovered || down) {
        QPainterPath plate;
        plate.addRoundedRect(frame, 6, 6);
        // Pressed goes before hovered, since the pointer is usually over the button while it is
        // held down.
        p.fillPath(plate, down ? pal[PaletteRole::selectionBg] : pal[PaletteRole::iconHoverPlate]);
    }
    QPen dashed(hovered ? pal[PaletteRole::accent] : pal[PaletteRole::headerStripe], 1.5);
    // Dash lengths count in pen widths: 3 and 2.5 at a width of 1.5 make 4.5 px dashes and 3.75 px
    // gaps. The square caps add 0.75 px at both ends of a dash, which leaves gaps of 2.25 px.
    dashed.setDashPattern({ 3, 2.5 });
    dashed.setCapStyle(Qt::SquareCap);
    dashed.setJoinStyle(Qt::BevelJoin);
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 6, 6);

    QFont label = font();
    label.setPixelSize(13);
    label.setWeight(QFont::Medium);
    const QString text = QStringLiteral("New Pattern");
    const double t = QFontMetricsF(label).horizontalAdvance(text);
    const QPointF centre = QRectF(rect()).center();
    // Badge, gap and text are centred as one block of 18 + 8 + t: with t = 74 the block is 100
    // wide and the badge starts 50 left of the centre.
    const QRectF badge(centre.x() - (t + 26) / 2, centre.y() - 9, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(hovered ? pal[PaletteRole::accent] : pal[PaletteRole::buttonBg]);
    p.drawRoundedRect(badge, 4.5, 4.5);
    QPen plus(hovered ? pal[PaletteRole::textOnAccent] : pal[PaletteRole::textBright], 1.6);
    plus.setCapStyle(Qt::RoundCap);
    plus.setJoinStyle(Qt::BevelJoin);
    p.setPen(plus);
    const QPointF c = badge.center();
    p.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
    p.setFont(label);
    p.setPen(hovered ? pal[PaletteRole::textBright] : pal[PaletteRole::textStandard]);
    // The extra 4 px give the text some slack, as drawText clips to its rectangle unless a flag
    // says otherwise.
    p.drawText(QRectF(badge.right() + 8, 0, t + 4, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}
