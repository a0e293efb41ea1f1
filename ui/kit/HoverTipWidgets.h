#pragma once
// Widgets that supply their own tool tips.

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

/** A widget's tool tip at a point: the text and the area it covers. */
using TooltipProvider = std::function<QString(const QPoint& point, QRect& area)>;

/** The process-wide providers by widget, created on first use; the hover-tip
    machinery reads it and widgets register themselves. [[ gui_thread ]] */
QHash<const QWidget*, TooltipProvider>& tooltipProviders();
