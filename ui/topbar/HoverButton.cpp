#include "ui/topbar/HoverButton.h"

#include "ui/theme/ThemePalette.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

HoverButton::HoverButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
}

void HoverButton::setIconNames(const QString& rest, const QString& hover)
{
    restIconPath = rest;
    hoverIconPath = hover;
    reloadIcons();
}

void HoverButton::reloadIcons()
{
    const QString& path = hovered && !hoverIconPath.isEmpty() ? hoverIconPath : restIconPath;
    setIcon(QFile::exists(path) ? QIcon(path) : QIcon());
}

void HoverButton::setGlyph(const QString& name, int pixelSize)
{
    glyph = name;
    glyphSize = pixelSize > 0 ? pixelSize : 20;
    update();
}

void HoverButton::setDrawModes(bool recessedTray, bool plateLook)
{
    if (recessed == recessedTray && plate == plateLook)
        return;
    recessed = recessedTray;
    plate = plateLook;
    update();
}

void HoverButton::setLit(bool on)
{
    if (lit == on)
        return;
    lit = on;
    update();
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    hovered = true;
    reloadIcons();
    update();
    QPushButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    hovered = false;
    reloadIcons();
    update();
    QPushButton::leaveEvent(event);
}

void HoverButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (glyph.isEmpty() || !icon().isNull())
        return;
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (lit && plate) {
        const QColor fill = glyph == QLatin1String("transport.record") ? pal[PaletteRole::armFill]
                                                                        : pal[PaletteRole::iconOnPlate];
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
    QColor ink = pal[recessed ? PaletteRole::iconInk : PaletteRole::textStandard];
    if (hovered)
        ink = pal[recessed ? PaletteRole::iconInkHover : PaletteRole::textBright];
    if (lit)
        ink = pal[recessed ? PaletteRole::iconOnInk : PaletteRole::accent];
    if (!ink.isValid())
        ink = palette().color(QPalette::ButtonText);
    const double s = glyphSize;
    const QRectF box(QPointF(width() / 2.0 - s / 2, height() / 2.0 - s / 2), QSizeF(s, s));
    const double u = s / 20.0;
    auto at = [&](double x, double y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    p.setPen(QPen(ink, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QString& g = glyph;
    if (g == QLatin1String("transport.play")) {
        QPainterPath path;
        path.moveTo(at(6, 4));
        path.lineTo(at(16, 10));
        path.lineTo(at(6, 16));
        path.closeSubpath();
        p.fillPath(path, ink);
    } else if (g == QLatin1String("transport.pause")) {
        p.fillRect(QRectF(at(5.5, 4), at(8.5, 16)), ink);
        p.fillRect(QRectF(at(11.5, 4), at(14.5, 16)), ink);
    } else if (g == QLatin1String("transport.stop")) {
        p.fillRect(QRectF(at(5, 5), at(15, 15)), ink);
    } else if (g == QLatin1String("transport.record")) {
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? ink : pal[PaletteRole::danger]);
        p.drawEllipse(at(10, 10), 5.5 * u, 5.5 * u);
    } else if (g == QLatin1String("view.arrangement")) {
        for (int i = 0; i < 3; ++i)
            p.drawLine(at(3 + 3 * i, 5 + 5 * i), at(11 + 4 * i, 5 + 5 * i));
    } else if (g == QLatin1String("view.pianoRoll")) {
        p.drawRect(QRectF(at(3, 4), at(17, 16)));
        for (int i = 1; i < 4; ++i)
            p.drawLine(at(3 + 3.5 * i, 4), at(3 + 3.5 * i, 16));
    } else if (g == QLatin1String("view.stepSequencer")) {
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(at(2.5 + 4 * i, 7.5), QSizeF(3 * u, 5 * u)));
    } else if (g == QLatin1String("view.mixer")) {
        for (int i = 0; i < 3; ++i) {
            p.drawLine(at(5 + 5 * i, 3), at(5 + 5 * i, 17));
            p.drawLine(at(3 + 5 * i, 7 + 4 * i), at(7 + 5 * i, 7 + 4 * i));
        }
    } else if (g == QLatin1String("view.pads") || g == QLatin1String("view.launcher")) {
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(at(3.5 + 7 * (i % 2), 3.5 + 7 * (i / 2)), QSizeF(6 * u, 6 * u)), u, u);
    } else if (g == QLatin1String("view.plugins")) {
        p.drawRoundedRect(QRectF(at(5, 8), at(15, 16)), 2 * u, 2 * u);
        p.drawLine(at(8, 4), at(8, 8));
        p.drawLine(at(12, 4), at(12, 8));
    } else if (g == QLatin1String("view.browser")) {
        QPainterPath path;
        path.moveTo(at(3, 15.5));
        path.lineTo(at(3, 5));
        path.lineTo(at(8, 5));
        path.lineTo(at(10, 7));
        path.lineTo(at(17, 7));
        path.lineTo(at(17, 15.5));
        path.closeSubpath();
        p.drawPath(path);
    } else if (g == QLatin1String("view.customize")) {
        for (int i = 0; i < 3; ++i) {
            p.drawLine(at(3, 5 + 5 * i), at(17, 5 + 5 * i));
            p.drawEllipse(at(6 + 4 * ((i + 1) % 3), 5 + 5 * i), 1.6 * u, 1.6 * u);
        }
    } else if (g == QLatin1String("view.history")) {
        p.drawEllipse(at(10, 10), 7 * u, 7 * u);
        p.drawLine(at(10, 10), at(10, 5.5));
        p.drawLine(at(10, 10), at(13, 12));
    } else {
        p.drawEllipse(at(10, 10), 3 * u, 3 * u);
    }
}
