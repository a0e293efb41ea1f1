/*
 * Paints a compact picker strip by hand and hands left presses to a callback. The setters store
 * new state and ask for a repaint only when something changed; paintEvent then reads that state
 * together with the current palette. Follower stands apart from the painting: as an event filter
 * it turns a burst of layout events into one queued call of its callback.
 */
#include "ui/timeline/ArrangementPicker.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

QFont nameFont()
{
    return makeUiFont(12, 500, false);
}

QFont countFont()
{
    return makeUiFont(11, 400, false);
}

} // namespace

ArrangementPicker::ArrangementPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ArrangementPicker"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(24);
    setAutoFillBackground(false);
    // The selector relies on the object name set above, so the two must be renamed together.
    setStyleSheet(QStringLiteral("QWidget#ArrangementPicker { background: transparent; border: none; }"));
    setToolTip(QStringLiteral("Arrangement: each one has its own clips, automation and markers. Patterns, tracks and "
                              "the mixer are shared."));
}

ArrangementPicker::~ArrangementPicker() = default;

void ArrangementPicker::setArrangement(const QString& n, int i, int c)
{
    if (n == name && i == index && c == count)
        return;
    name = n;
    index = i;
    count = c;
    update();
}

QString ArrangementPicker::countText() const
{
    // The index is zero-based: index 1 with count 3 reads "2 of 3".
    return QStringLiteral("%1 of %2").arg(index + 1).arg(count);
}

void ArrangementPicker::setMenuOpen(bool open)
{
    if (menuOpen == open)
        return;
    menuOpen = open;
    update();
}

QSize ArrangementPicker::sizeHint() const
{
    return { 200, height() };
}

QSize ArrangementPicker::minimumSizeHint() const
{
    // Mirrors the spacing in paintEvent, so change both together: 27 pixels before the name and 24
    // after it make 51; with a count, 27 and 32 make 59, plus the count's own width. The name then
    // has just the room "Arrangement 1" needs.
    const int a = count < 2 ? 51 : QFontMetrics(countFont()).horizontalAdvance(countText()) + 59;
    return { a + QFontMetrics(nameFont()).horizontalAdvance(QStringLiteral("Arrangement 1")), height() };
}

void ArrangementPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignoring the event lets presses of other buttons travel on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    if (onClick)
        onClick();
}

void ArrangementPicker::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void ArrangementPicker::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void ArrangementPicker::paintEvent(QPaintEvent*)
{
    const ThemePalette& palette = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath outline;
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6.0, 6.0);
    p.fillPath(outline, (hovered || menuOpen) ? palette[PaletteRole::hoverBg] : palette[PaletteRole::panelBgAlt]);
    p.setPen(QPen(menuOpen ? palette[PaletteRole::accent] : palette[PaletteRole::borderSubtle], 1.0));
    p.drawPath(outline);

    p.setRenderHint(QPainter::Antialiasing, false);
    const int h2 = height() / 2;
    const QColor glyph = menuOpen ? palette[PaletteRole::accent] : palette[PaletteRole::textMuted];
    p.fillRect(QRect(9, h2 - 5, 7, 2), glyph);
    p.fillRect(QRect(12, h2 - 1, 7, 2), glyph);
    p.fillRect(QRect(10, h2 + 3, 5, 2), glyph);

    p.setRenderHint(QPainter::Antialiasing, true);
    QPen chevron(palette[PaletteRole::textMuted], 1.4);
    chevron.setCapStyle(Qt::RoundCap);
    chevron.setJoinStyle(Qt::RoundJoin);
    p.setPen(chevron);
    const double w = width();
    const QPointF points[] = { { w - 16.5, h2 - 1.5 }, { w - 13.0, h2 + 2.0 }, { w - 9.5, h2 - 1.5 } };
    p.drawPolyline(points, 3);

    p.setRenderHint(QPainter::Antialiasing, false);
    int end = width() - 24;
    if (count > 1) {
        p.setFont(countFont());
        const QString text = countText();
        const int t = QFontMetrics(countFont()).horizontalAdvance(text);
        p.setPen(palette[PaletteRole::textMuted]);
        p.drawText(QRect(end - t, 0, t, height()), Qt::AlignRight | Qt::AlignVCenter, text);
        // The name stops 8 pixels before the count. Width 200 with a 40-pixel count gives end 128,
        // which leaves 101 pixels for the name.
        end = width() - t - 32;
    }
    p.setFont(nameFont());
    p.setPen(palette[PaletteRole::textStandard]);
    const int room = std::max(0, end - 27);
    p.drawText(QRect(27, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont()).elidedText(name, Qt::ElideRight, room));
}

// Parenting to the picker ties the filter's lifetime to it. It still has to be installed on each
// widget to watch; the constructor does not do that.
ArrangementPicker::Follower::Follower(ArrangementPicker* picker, std::function<void()> callable)
    : QObject(picker), place(std::move(callable))
{
}

bool ArrangementPicker::Follower::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::LayoutRequest:
        if (!pending) {
            pending = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the callback runs, so a change that place() itself causes can
                // queue a new call.
                pending = false;
                if (place)
                    place();
            });
        }
        break;
    default:
        break;
    }
    return false;
}
