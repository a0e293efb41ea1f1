/*
 * Slides the lower rows of several widgets together after a layout change. run() grabs each
 * target, applies the change, grabs again and covers each target with an overlay that shows the
 * new picture with the old rows moving over it. A single animation drives the overlays, and its
 * end or the next run clears them. Its callbacks hold a plain pointer to the Slides object, which
 * must therefore outlive the animation.
 */
#include "ui/kit/RowSlides.h"

#include "ui/theme/UiPrefs.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rowanim {

SlideOverlay::SlideOverlay(QWidget* target, const QPixmap& b, const QPixmap& a, int split, int s)
    : QWidget(target)
    , before(b)
    , after(a)
    , splitY(split)
    , shift(s)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(target->rect());
}

SlideOverlay::~SlideOverlay() = default;

void SlideOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, after);
    if (before.isNull())
        return;
    double r = before.devicePixelRatioF();
    if (!(r > 0))
        r = 1.0;
    // Logical height of the old rows below the split: 400 device pixels at ratio 2 with a split at
    // 50 leave 150.
    const double h = before.height() / r - splitY;
    if (h <= 0)
        return;
    // With a negative shift the old rows move up, and the clip keeps them off the part above the
    // split.
    p.setClipRect(QRect(0, splitY, width(), height() - splitY));
    p.drawPixmap(QRectF(0, splitY + std::lround(shift * progress), width(), h), before,
                 QRectF(0, splitY * r, before.width(), h * r));
}

void Slides::clear()
{
    if (animation) {
        animation->stop();
        animation->deleteLater();
    }
    animation = nullptr;
    for (const QPointer<SlideOverlay>& overlay : overlays)
        if (overlay) {
            // Hidden right away, as deletion comes later and run() grabs the widgets straight
            // after clearing.
            overlay->hide();
            overlay->deleteLater();
        }
    overlays.clear();
}

bool run(Slides& slides, QObject* animationParent, QList<Target> targets, const std::function<int()>& change)
{
    slides.clear();
    bool grabbed = true;
    for (Target& target : targets) {
        if (!target.widget) {
            // A missing widget or failed grab cancels only the slide; the loop goes on and the
            // change is still applied.
            grabbed = false;
            continue;
        }
        target.before = target.widget->grab();
        if (target.before.isNull())
            grabbed = false;
    }
    // Must run between the two rounds of grabs, since the slide lives from their difference.
    const int shift = change ? change() : 0;
    if (targets.isEmpty() || !grabbed || shift == 0)
        return false;
    for (const Target& target : targets) {
        // The change itself may have destroyed a target, so the pointer is tested again.
        if (!target.widget) {
            slides.clear();
            return false;
        }
        const QPixmap after = target.widget->grab();
        if (after.isNull()) {
            slides.clear();
            return false;
        }
        auto* overlay = new SlideOverlay(target.widget, target.before, after, std::max(0, target.splitY), shift);
        overlay->show();
        overlay->raise();
        slides.overlays.append(overlay);
    }
    auto* animation = new QVariantAnimation(animationParent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    setNaturalDuration(animation, 150);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    Slides* owner = &slides;
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [owner](const QVariant& v) {
        for (const QPointer<SlideOverlay>& overlay : owner->overlays)
            if (overlay) {
                overlay->progress = v.toDouble();
                overlay->update();
            }
    });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [owner, animation] {
        // Only the animation still on record may clear the overlays; a replaced one just removes
        // itself.
        if (owner->animation == animation)
            owner->clear();
        else
            animation->deleteLater();
    });
    slides.animation = animation;
    animation->start();
    return true;
}

} // namespace rowanim
