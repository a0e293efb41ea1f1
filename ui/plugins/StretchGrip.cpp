#include "ui/plugins/StretchGrip.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"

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
    if (!rect().contains(event->position().toPoint()))
        fadeTo(0.0);
}

void StretchGrip::mouseDoubleClickEvent(QMouseEvent*)
{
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
    const auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * hover)); };
    QColor dot(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
    dot.setAlphaF(float(0.45 + 0.55 * hover));
    p.setBrush(dot);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            p.drawEllipse(QPointF(width() - 4 - 4 * j, height() - 12 + 4 * i), 1.1, 1.1);
}
