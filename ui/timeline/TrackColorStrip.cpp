/*
 * Draws a track's colour as a strip and lets a left click change it through a popup. Hover and
 * colour changes set a field and request a repaint, and paintEvent draws from those fields.
 */
#include "ui/timeline/TrackColorStrip.h"

#include "ui/theme/ThemePalette.h"
#include "ui/timeline/TrackColorPopup.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

TrackColorStrip::TrackColorStrip(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Track color"));
}

void TrackColorStrip::setColor(const QColor& c)
{
    if (color == c)
        return;
    color = c;
    update();
}

void TrackColorStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An invalid colour means none: the theme's stripe colour stands in and is drawn flat, without
    // the gradient.
    QColor c = color.isValid() ? color : currentPalette()[PaletteRole::headerStripe];
    if (hovered)
        c = c.lighter(118);
    if (color.isValid()) {
        QLinearGradient grad(0, 0, 0, height());
        grad.setColorAt(0, c.lighter(108));
        grad.setColorAt(1, c.darker(108));
        p.fillRect(rect(), grad);
    } else {
        p.fillRect(rect(), c);
    }
}

void TrackColorStrip::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TrackColorStrip::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TrackColorStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    auto* popup = new TrackColorPopup(color, this);
    connect(popup, &TrackColorPopup::colorChosen, this, [this](const QColor& c) {
        // Stored before the signal goes out, so a slot that reads color sees the new value.
        // Calling setColor directly emits nothing.
        setColor(c);
        emit colorPicked(c);
    });
    popup->move(mapToGlobal(QPoint(width() + 2, 0)));
    popup->show();
    event->accept();
}
