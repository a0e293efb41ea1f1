/*
 * Registers a position-driven tip provider for a widget in the shared provider table and removes
 * it when the widget is destroyed.
 */
#include "ui/timeline/HoverTipZone.h"

#include "ui/kit/HoverTips.h"
#include "ui/kit/HoverTipWidgets.h"

#include <QWidget>

namespace hovertip {

void installZone(QObject* object, ZoneProvider provider)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return;
    detail::Controller::ensure();
    widget->setProperty("morvellanHoverTipZone", true);
    const bool known = tooltipProviders().contains(widget);
    tooltipProviders().insert(widget, [provider = std::move(provider)](const QPoint& pos, QRect& area) {
        QString text;
        QRect rect;
        if (!provider || !provider(pos, text, rect))
            return QString();
        area = rect;
        return text;
    });
    // Connected only when the widget had no entry yet, so replacing its provider does not add a
    // second cleanup.
    if (!known)
        QObject::connect(widget, &QObject::destroyed, [widget] { tooltipProviders().remove(widget); });
}

} // namespace hovertip
