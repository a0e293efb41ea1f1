#pragma once
// A widget whose hover tips come from a function of the pointer position: the
// painted track header names the part under the pointer this way. [[ gui_thread ]]

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QObject;

namespace hovertip {

/** Fills text and rect (widget coordinates) and returns true when there is a tip. */
using ZoneProvider = std::function<bool(const QPoint& pos, QString& text, QRect& rect)>;

/** Makes the widget a hover-tip zone with that provider (replacing an earlier
    one); the entry goes with the widget. A non-widget object is ignored. */
void installZone(QObject* widget, ZoneProvider provider);

} // namespace hovertip
