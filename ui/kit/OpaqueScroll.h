#pragma once
// Opaque scroll viewports filled with a theme colour before their contents
// paint, so scrolling does not compose a transparent background.

#include <QColor>
#include <QObject>

#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace opaquescroll {

/** Fills each paint event's rectangle before the widget paints over it. */
class Filler : public QObject
{
public:
    Filler(QObject* parent, std::function<QColor()> fill);
    ~Filler() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::function<QColor()> fill;
};

/** Makes one widget opaque with a Filler, once ("morvellanOpaqueScroll"). */
void installOn(QWidget* widget, std::function<QColor()> fill);

/** The area's viewport (and a QScrollArea's inner widget) made opaque;
    an empty fill is the palette's panelBg. */
void apply(QAbstractScrollArea* area, std::function<QColor()> fill);

} // namespace opaquescroll
