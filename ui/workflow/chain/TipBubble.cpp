/*
 * One timer drives the bubble: tick() raises or lowers the opacity, starts the fade-out and closes
 * the widget, while the mouse handlers merely set flags and times that a later tick reads.
 * placeBeside() picks the side, and paintEvent() draws body, arrow and text from that choice.
 */
#include "ui/workflow/chain/TipBubble.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tipbubble {

std::function<qint64()>& clock()
{
    static std::function<qint64()> now = [] {
        static QElapsedTimer t = [] {
            QElapsedTimer e;
            e.start();
            return e;
        }();
        return t.elapsed();
    };
    return now;
}

Bubble::Bubble(QWidget* parent, const QString& text) : QWidget(parent), tipText(text)
{
    setObjectName(QStringLiteral("TipBubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::PointingHandCursor);
    setFont(makeUiFont(13, 500, false));
    const QRect box = fontMetrics().boundingRect(QRect(0, 0, 260, 400), Qt::TextWordWrap, tipText);
    // The extra 37 px hold the 14 px text margins on both sides plus the 9 px strip for the arrow;
    // the 20 px are the 10 px margins above and below. paintEvent() insets by the same amounts.
    resize(box.width() + 37, box.height() + 20);
    tickTimer.setInterval(16);
    QObject::connect(&tickTimer, &QTimer::timeout, this, [this] { tick(); });
    shownSince = clock()();
    tickTimer.start();
}

Bubble::~Bubble() = default;

void Bubble::placeBeside(QPoint spot, QSize window)
{
    int x = 0;
    if (window.width() >= spot.x() + width() + 8) {
        arrowLeft = true;
        x = spot.x() + 4;
    } else {
        arrowLeft = false;
        x = spot.x() - width() - 4;
    }
    // std::clamp needs its upper bound at or above the lower one, hence the inner max: a 120 px
    // bubble in a 100 px window gives -24, raised to 4, and sits at the top.
    const int y = std::clamp(spot.y() - height() / 2, 4, std::max(4, window.height() - height() - 4));
    move(x, y);
}

void Bubble::tick()
{
    // A step of 0.12 reaches full opacity on the ninth tick, after about 144 ms; 1.0 does it in
    // one.
    const double step = uiprefs::current().animatePanels ? 0.12 : 1.0;
    if (closing) {
        shownOpacity -= step;
        if (shownOpacity <= 0.0) {
            shownOpacity = 0.0;
            tickTimer.stop();
            close();
            return;
        }
    } else {
        if (shownOpacity < 1.0)
            shownOpacity = std::min(shownOpacity + step, 1.0);
        // Once closing is set nothing clears it, so moving the mouse back does not rescue a fading
        // bubble.
        if (!hovered && clock()() - shownSince > 9000)
            closing = true;
    }
    update();
}

void Bubble::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    closing = true;
}

void Bubble::enterEvent(QEnterEvent*) { hovered = true; }

void Bubble::leaveEvent(QEvent*)
{
    hovered = false;
    shownSince = clock()();
}

void Bubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(shownOpacity);
    const QRectF body(arrowLeft ? 9.0 : 0.5, 0.5, width() - 9.5, height() - 1.0);
    QPainterPath shape;
    shape.addRoundedRect(body, 9, 9);
    const double cy = height() / 2.0;
    QPainterPath arrow;
    if (arrowLeft) {
        arrow.moveTo(body.left() + 1, cy - 7);
        arrow.lineTo(1, cy);
        arrow.lineTo(body.left() + 1, cy + 7);
    } else {
        arrow.moveTo(body.right() - 1, cy - 7);
        arrow.lineTo(width() - 1, cy);
        arrow.lineTo(body.right() - 1, cy + 7);
    }
    arrow.closeSubpath();
    shape = shape.united(arrow);
    const ThemePalette& palette = currentPalette();
    p.setPen(QPen(palette[PaletteRole::accent], 1.2));
    p.setBrush(palette[PaletteRole::panelBgAlt]);
    p.drawPath(shape);
    p.setPen(palette[PaletteRole::textBright]);
    p.drawText(body.adjusted(14, 10, -14, -10), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, tipText);
}

} // namespace tipbubble
