/*
 * Plays the opening or closing of a band from two pictures of the host, one with the band and one
 * without. slide() grabs the host's new state and decides which picture is which; the caller must
 * have taken the earlier one before changing the layout. The overlay then repaints on each
 * listener call until its time is up and deletes itself.
 */
#include "ui/kit/RevealSlides.h"

#include "ui/theme/UiPrefs.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace revealslide {

Overlay::Overlay(QWidget* host, const QPixmap& bandPicture, const QPixmap& basePicture, int split, int bandH,
                 int areaH, bool open)
    : QWidget(host)
    , band(bandPicture)
    , base(basePicture)
    , splitY(split)
    , bandHeight(bandH)
    , areaHeight(areaH)
    , opening(open)
{
    setObjectName(QStringLiteral("MorvellanRevealSlide"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (host)
        setGeometry(host->rect());
    clock.start();
    tickId = registerChangeListener(this, [this] {
        // Switching panel animation off midway ends the slide at the next call.
        if (clock.elapsed() < 180 && uiprefs::current().animatePanels) {
            update();
            return;
        }
        unregisterChangeListener(tickId);
        tickId = 0;
        hide();
        deleteLater();
    });
}

Overlay::~Overlay()
{
    // Still registered only when the overlay dies early, for example together with its host.
    if (tickId)
        unregisterChangeListener(tickId);
}

void Overlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double t = std::clamp(clock.elapsed() / 180.0, 0.0, 1.0);
    // Cubic ease-out: at half time e is 0.875, so an opening band of 100 px already shows 88.
    const double e = 1 - std::pow(1 - t, 3);
    const int v = int(std::lround(bandHeight * (opening ? e : 1 - e)));
    const int bottom = std::min(height(), areaHeight);
    auto rows = [&](const QPixmap& picture, int fromY, int toY, int atY) {
        const int h = toY - fromY;
        if (h <= 0 || picture.isNull())
            return;
        double r = picture.devicePixelRatioF();
        if (!(r > 0))
            r = 1.0;
        p.drawPixmap(QRectF(0, atY, width(), h), picture, QRectF(0, fromY * r, width() * r, h * r));
    };
    rows(base, 0, splitY, 0);
    // The band's last v rows sit right under the split, so it seems to slide out from behind it.
    // With split 50, height 100 and v 30, rows 120 to 150 are drawn at 50 and the base continues
    // at 80.
    rows(band, splitY + bandHeight - v, splitY + bandHeight, splitY);
    rows(base, splitY, bottom - v, splitY + v);
    // Rows below the area stay where they are.
    rows(base, bottom, height(), bottom);
}

Overlay* slide(QWidget* host, const QPixmap& before, int splitY, int bandHeight, int areaHeight, bool opening)
{
    if (!host || host->isHidden() || before.isNull() || bandHeight <= 0)
        return nullptr;
    // Without this the grab could still show the old geometry.
    if (host->layout())
        host->layout()->activate();
    const QPixmap after = host->grab();
    if (after.isNull())
        return nullptr;
    if (areaHeight < 0)
        areaHeight = host->height();
    auto* overlay = opening ? new Overlay(host, after, before, splitY, bandHeight, areaHeight, true)
                            : new Overlay(host, before, after, splitY, bandHeight, areaHeight, false);
    overlay->show();
    overlay->raise();
    return overlay;
}

} // namespace revealslide
