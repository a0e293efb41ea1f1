/*
 * Fades a widget by driving a QGraphicsOpacityEffect from a QVariantAnimation; both are children
 * of the widget and go away with it, and the animation deletes itself once it stops.
 */
#include "extensions/updates/OpacityFade.h"

#include "ui/theme/UiPrefs.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

void fadeWidgetOpacity(QWidget* widget, double from, double to, int ms, std::function<void()> done)
{
    if (!widget)
        return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(std::max(from, 0.01));
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    animation->setStartValue(std::max(from, 0.01));
    // The floor of 0.01 applies to both ends, so a fade to 0 stops at 0.01 with its effect still
    // installed.
    animation->setEndValue(std::max(to, 0.01));
    animation->setProperty("morvellanNaturalMs", ms);
    animation->setDuration(uiprefs::current().animatePanels ? ms : 0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QGraphicsOpacityEffect> guardEffect(effect);
    QPointer<QWidget> guardWidget(widget);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [guardEffect](const QVariant& v) {
        if (guardEffect)
            guardEffect->setOpacity(v.toDouble());
    });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [guardEffect, guardWidget, to, done] {
        // Qt deletes an effect when another replaces it, so these checks keep an older fade from
        // removing the effect of a newer one.
        if (guardWidget && guardEffect && to >= 1.0 && guardWidget->graphicsEffect() == guardEffect.data())
            guardWidget->setGraphicsEffect(nullptr);
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
