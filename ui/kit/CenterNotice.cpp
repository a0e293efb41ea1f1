/*
 * Shows a title and an optional detail line over the parent widget. flash stores the text,
 * restarts the time and registers a tick listener if none is active; onTick then adds up shownMs,
 * keeps the notice centred and repaints, and at the end hides it and unregisters. paintEvent turns
 * shownMs into an opacity through opacityAt.
 */
#include "ui/kit/CenterNotice.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

} // namespace

namespace centernotice {

Notice::Notice(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CenterNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

Notice::~Notice()
{
    // The listener captures this, so it must not outlive the notice.
    if (tickId)
        unregisterChangeListener(tickId);
}

void Notice::flash(const QString& t, const QString& d)
{
    title = t;
    detail = d;
    clock.start();
    lastMs = 0;
    shownMs = 0.0;
    if (QWidget* parent = parentWidget()) {
        const double titleW = QFontMetricsF(makeUiFont(17, 500, true)).horizontalAdvance(title);
        const double detailW = QFontMetricsF(makeUiFont(13, 400, true)).horizontalAdvance(detail);
        const int w = std::max(320, int(std::ceil(std::max(titleW, detailW))) + 64);
        const int h = detail.isEmpty() ? 76 : 98;
        const int x = (parent->width() - w) / 2;
        const int y = (parent->height() - (detail.isEmpty() ? 0 : 22) - 76) / 2 + yOffset;
        setGeometry(x, y, w, h);
    }
    raise();
    show();
    update();
    // A second flash during the display reuses the running listener and starts the time again.
    if (!tickId)
        tickId = registerChangeListener(this, [this] { onTick(); });
}

void Notice::onTick()
{
    const qint64 now = clock.elapsed();
    // A tick counts for at most 50 ms, so a 400 ms stall of the interface does not use up the
    // display time.
    shownMs += std::min<qint64>(now - lastMs, 50);
    lastMs = now;
    if (shownMs >= 1920) {
        hide();
        unregisterChangeListener(tickId);
        tickId = 0;
        return;
    }
    if (QWidget* parent = parentWidget()) {
        const QPoint at((parent->width() - width()) / 2, yOffset + (parent->height() - height()) / 2);
        if (pos() != at)
            move(at);
    }
    update();
}

// Fades in over 120 ms, holds until 1220, then eases out over 700, ending at the 1920 ms where
// onTick hides the notice. At t = 1570 b is 0.5 and so is the opacity.
double Notice::opacityAt(double t, bool animate)
{
    if (!animate)
        return t <= 1220 ? 1.0 : 0.0;
    if (t < 120)
        return t / 120.0;
    if (t <= 1220)
        return 1.0;
    const double b = 1.0 - (t - 1220) / 700.0;
    return b > 0 ? b * b * (3 - 2 * b) : 0.0;
}

void Notice::paintEvent(QPaintEvent*)
{
    if (!clock.isValid())
        return;
    const double opacity = opacityAt(shownMs, uiprefs::current().animatePanels);
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(opacity);
    // The margin leaves room for the shadow, which reaches 6 px sideways and 8 px below.
    const QRectF body = QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5);
    p.setPen(Qt::NoPen);
    for (int n = 2; n >= 1; --n) {
        const int s = n == 2 ? 6 : 3;
        p.setBrush(QColor(0, 0, 0, n == 2 ? 17 : 34));
        p.drawRoundedRect(body.adjusted(-3 * n, 2 - s, s, s + 2), s + 14, s + 14);
    }
    p.setBrush(role(PaletteRole::panelBg));
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    p.drawRoundedRect(body, 14, 14);
    const QRectF titleRect(body.left() + 24, body.top() + 18, body.width() - 48, 26);
    p.setFont(makeUiFont(17, 500, true));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(titleRect, Qt::AlignCenter, title);
    if (!detail.isEmpty()) {
        p.setFont(makeUiFont(13, 400, true));
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRectF(body.left() + 24, titleRect.bottom() + 4, body.width() - 48, 20), Qt::AlignCenter, detail);
    }
}

} // namespace centernotice
