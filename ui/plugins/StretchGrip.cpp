/*
 * Two small widgets that start a resize and report the drag in global coordinates through
 * callbacks; neither resizes anything itself. StretchGrip draws a corner of dots that brightens
 * under the pointer, while EdgeCatcher is a separate strip window laid over an edge or corner,
 * showing a given picture with an accent glow. Both use a 16 ms timer and a clock for a 120 ms
 * fade, and both track a press so that moves and releases count only within a drag.
 */
#include "ui/plugins/StretchGrip.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

StretchGrip::StretchGrip(QWidget* sizeBar) : QWidget(sizeBar)
{
    setFixedSize(18, 18);
    setCursor(Qt::SizeFDiagCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("Drag to draw this plug-in bigger or smaller. Double-click for its own size. Its other "
                              "edges and corners resize it too."));
    applyThemeTemplate(this, QStringLiteral("QWidget { background: transparent; }"));
    m_fade.setInterval(16);
    connect(&m_fade, &QTimer::timeout, this, [this] {
        // Progress follows the clock, not the number of ticks, so late ticks do not lengthen the
        // fade. Going from 0.4 to 1, hover is 0.7 after 60 ms.
        const double t = std::min(double(m_fadeClock.elapsed()) / 120.0, 1.0);
        hover = hoverFrom + (hoverTarget - hoverFrom) * t;
        update();
        if (t >= 1.0)
            m_fade.stop();
    });
}

void StretchGrip::fadeTo(double target)
{
    hoverTarget = target;
    if (!uiprefs::current().animatePanels) {
        hover = target;
        update();
        return;
    }
    // Starting from the present value lets a fade turn round halfway without a jump.
    hoverFrom = hover;
    m_fadeClock.restart();
    if (!m_fade.isActive())
        m_fade.start();
}

void StretchGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = true;
    fadeTo(1.0);
    if (onPress)
        onPress(event->globalPosition().toPoint());
    event->accept();
}

void StretchGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed && onMove)
        onMove(event->globalPosition().toPoint());
}

void StretchGrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    pressed = false;
    if (onRelease)
        onRelease();
    // leaveEvent does not fade during a drag, so a pointer that ended outside is dealt with here.
    if (!rect().contains(event->position().toPoint()))
        fadeTo(0.0);
}

// Ends a drag for which no release will arrive, as when the grip is hidden. The flag is cleared
// before onRelease, so a callback that hides the grip does not end the same press twice.
void StretchGrip::endPress()
{
    if (!pressed)
        return;
    pressed = false;
    if (onRelease)
        onRelease();
    if (!isVisible() || !rect().contains(mapFromGlobal(QCursor::pos())))
        fadeTo(0.0);
}

void StretchGrip::hideEvent(QHideEvent*)
{
    endPress();
}

void StretchGrip::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt sends this in place of the second press, so pressed stays false and the release that
    // follows is ignored.
    if (onDoubleClick)
        onDoubleClick();
}

void StretchGrip::enterEvent(QEnterEvent*)
{
    fadeTo(1.0);
}

void StretchGrip::leaveEvent(QEvent*)
{
    if (!pressed)
        fadeTo(0.0);
}

void StretchGrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor from = currentPalette()[PaletteRole::textMuted];
    const QColor to = currentPalette()[PaletteRole::textBright];
    // Blends each colour channel by hover: 100 and 200 at 0.5 give 150.
    const auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * hover)); };
    QColor dot(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
    dot.setAlphaF(float(0.45 + 0.55 * hover));
    p.setBrush(dot);
    // Row i has i + 1 dots, set from the right: in the 18 by 18 grip they lie at x 14, 10 and 6
    // and y 6, 10 and 14, a triangle filling the lower right corner.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            p.drawEllipse(QPointF(width() - 4 - 4 * j, height() - 12 + 4 * i), 1.1, 1.1);
}

EdgeCatcher::EdgeCatcher(QWidget* window)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("PluginEdgeCatcher"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Promises Qt that painting covers every pixel, so paintEvent has to fill the whole strip even
    // without a picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty("morvellanThemeFade", true);
    m_fade.setInterval(16);
    connect(&m_fade, &QTimer::timeout, this, [this] {
        glow = std::min(double(m_fadeClock.elapsed()) / 120.0, 1.0);
        update();
        if (glow >= 1.0)
            m_fade.stop();
    });
    hide();
}

// The edges are bits: 1 top, 2 left, 4 right, 8 bottom, and a corner is the sum of two, such as 3
// for top left. A call with unchanged place and edges returns early and keeps the old picture and
// fade.
void EdgeCatcher::showAt(const QRect& globalRect, int newEdges, const QPixmap& newPicture)
{
    if (isVisible() && geometry() == globalRect && edges == newEdges)
        return;
    edges = newEdges;
    picture = newPicture;
    const bool tl = (edges & 3) == 3; // top and left
    const bool br = (edges & 12) == 12;
    const bool tr = (edges & 5) == 5;
    const bool bl = (edges & 10) == 10;
    if (tl || br)
        setCursor(Qt::SizeFDiagCursor);
    else if (tr || bl)
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & 6)
        setCursor(Qt::SizeHorCursor);
    else
        setCursor(Qt::SizeVerCursor);
    setGeometry(globalRect);
    if (isVisible()) {
        raise();
        // A strip that already glows fully just moves and repaints, so sliding from edge to edge
        // does not flash.
        if (glow >= 1.0) {
            update();
            return;
        }
    } else {
        show();
        raise();
    }
    glow = uiprefs::current().animatePanels ? 0.0 : 1.0;
    m_fadeClock.restart();
    if (glow < 1.0 && !m_fade.isActive())
        m_fade.start();
    update();
}

void EdgeCatcher::dismiss()
{
    // Hiding during a drag would take away the window that receives the moves. The release does
    // not hide it either, so the owner has to call this again afterwards.
    if (pressed)
        return;
    m_fade.stop();
    glow = 0;
    hide();
}

void EdgeCatcher::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = true;
    if (onPress)
        onPress(event->globalPosition().toPoint(), edges);
}

void EdgeCatcher::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed && onMove)
        onMove(event->globalPosition().toPoint());
}

void EdgeCatcher::mouseReleaseEvent(QMouseEvent*)
{
    if (!pressed)
        return;
    pressed = false;
    if (onRelease)
        onRelease();
}

void EdgeCatcher::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!picture.isNull())
        p.drawPixmap(rect(), picture);
    else
        p.fillRect(rect(), currentPalette()[PaletteRole::panelBgAlt]);
    const QColor accent = currentPalette()[PaletteRole::accent];
    // Paints a tint that fades from the edge across the strip, 28 percent opaque at full glow and
    // 14 at half, then a solid line on the edge itself.
    const auto along = [&](QPointF from, QPointF to, QRect line) {
        QLinearGradient g(from, to);
        QColor a = accent;
        a.setAlphaF(float(0.28 * glow));
        g.setColorAt(0, a);
        a.setAlphaF(0);
        g.setColorAt(1, a);
        p.fillRect(rect(), g);
        QColor solid = accent;
        solid.setAlphaF(float(glow));
        p.fillRect(line, solid);
    };
    const int w = width();
    const int h = height();
    // Each set bit is drawn on its own, so a corner gets two lines and two overlapping tints.
    if (edges & 2)
        along({0, 0}, {double(w), 0}, QRect(0, 0, 2, h));
    if (edges & 4)
        along({double(w), 0}, {0, 0}, QRect(w - 2, 0, 2, h));
    if (edges & 1)
        along({0, 0}, {0, double(h)}, QRect(0, 0, w, 2));
    if (edges & 8)
        along({0, double(h)}, {0, 0}, QRect(0, h - 2, w, 2));
}
