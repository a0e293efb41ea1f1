/*
 * Paints a solid background under scrolled widgets through an event filter that runs before the
 * widget's own painting. The filter returns false, so the normal paint event still follows.
 */
#include "ui/kit/OpaqueScroll.h"

#include "ui/theme/ThemePalette.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

namespace opaquescroll {

Filler::Filler(QObject* parent, std::function<QColor()> f)
    : QObject(parent)
    , fill(std::move(f))
{
}

Filler::~Filler() = default;

bool Filler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            QPainter painter(widget);
            painter.fillRect(static_cast<QPaintEvent*>(event)->rect(),
                             fill ? fill() : currentPalette()[PaletteRole::panelBg]);
        }
    }
    return false;
}

void installOn(QWidget* widget, std::function<QColor()> fill)
{
    // The property keeps a second call from stacking another filter; the fill given first stays in
    // force.
    if (!widget || widget->property("morvellanOpaqueScroll").toBool())
        return;
    widget->setProperty("morvellanOpaqueScroll", true);
    // Qt no longer clears the background of such a widget, so the filter has to cover the whole
    // exposed rectangle.
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->installEventFilter(new Filler(widget, std::move(fill)));
}

void apply(QAbstractScrollArea* area, std::function<QColor()> fill)
{
    if (!area)
        return;
    if (!fill)
        fill = [] { return currentPalette()[PaletteRole::panelBg]; };
    installOn(area->viewport(), fill);
    // The inner widget is covered only if it is already set at this call.
    if (auto* scroll = qobject_cast<QScrollArea*>(area))
        if (scroll->widget())
            installOn(scroll->widget(), fill);
}

} // namespace opaquescroll
