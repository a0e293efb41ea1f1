/*
 * Paints three small overlay widgets: a clickable bubble with an arrow, a cover that draws a panel
 * picture over a background, and a picture that fades away by itself. The bubble and the cover
 * paint straight from public fields that are set from outside, and setting a field does not
 * repaint by itself. The fader runs on its own clock: start() begins the timing and kicks the
 * pulse, whose callback repaints until the duration has passed.
 */
#include "ui/browser/spotlight/SpotlightViews.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace spotlight {

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

} // namespace


DestinationHint::DestinationHint(const QString& t, const QString& b, QWidget* parent)
    : QWidget(parent), title(t), body(b)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void DestinationHint::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 7.5, -0.5, -0.5);
    // 16 px is the 9 px corner radius plus half of the 14 px arrow base, so the arrow stays on the
    // straight part of the top edge.
    const double a = std::clamp(arrowX, r.left() + 16, r.right() - 16);
    QPainterPath shape;
    shape.addRoundedRect(r, 9, 9);
    QPainterPath arrow;
    // The base lies 1 px inside the bubble so that united() merges both into one outline.
    arrow.moveTo(a - 7, r.top() + 1);
    arrow.lineTo(a, 0.5);
    arrow.lineTo(a + 7, r.top() + 1);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    QPen edge(pal[PaletteRole::accent], 1);
    edge.setCapStyle(Qt::SquareCap);
    edge.setJoinStyle(Qt::BevelJoin);
    p.setPen(edge);
    p.setBrush(spotlight::mixColors(pal[PaletteRole::panelBg], pal[PaletteRole::accent], 0.12));
    p.drawPath(shape);
    const QRectF t = r.adjusted(14, 11, -14, -11);
    const QFont titleFont = makeUiFont(13, 600, true);
    const double line = QFontMetricsF(titleFont).height();
    p.setFont(titleFont);
    p.setPen(pal[PaletteRole::textActive]);
    p.drawText(QRectF(t.left(), t.top(), t.width(), line), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(makeUiFont(12, 400, true));
    p.setPen(pal[PaletteRole::textSecondary]);
    p.drawText(QRectF(t.left(), t.top() + line + 4, t.width(), t.bottom() - (t.top() + line + 4)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, body);
}

void DestinationHint::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (callback)
        callback();
}

FadeCover::FadeCover(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (parent)
        setGeometry(parent->rect());
}

void FadeCover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, background);
    if (panel.isNull() || opacity <= 0)
        return;
    p.setOpacity(std::clamp(opacity, 0.0, 1.0));
    p.drawPixmap(QPointF(panelAt.x(), panelAt.y() + drop), panel);
}

Fader::Fader(const QPixmap& pic, double d, int ms, QWidget* parent)
    : QWidget(parent), picture(pic), drift(d), duration(std::max(1, ms))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_pulse = std::make_unique<Pulse>(this, [this](double) {
        update();
        if (m_elapsed.elapsed() < duration)
            return true;
        // Deletion is deferred because this code runs inside the pulse that the fader owns.
        hide();
        deleteLater();
        return false;
    });
}

void Fader::start()
{
    m_elapsed.start();
    show();
    raise();
    m_pulse->kick();
}

void Fader::paintEvent(QPaintEvent*)
{
    const double t = std::clamp(m_elapsed.isValid() ? double(m_elapsed.elapsed()) / duration : 0.0, 0.0, 1.0);
    // The cubic curve fades fast at first: halfway through, k is 0.125, so a drift of 8 has
    // already moved the picture up by 7 px.
    const double k = (1 - t) * (1 - t) * (1 - t);
    QPainter p(this);
    p.setOpacity(k);
    p.drawPixmap(QPointF(0, -drift * (1 - k)), picture);
}

} // namespace spotlight
