#pragma once
// Small routines of the browser that layout miniatures use: the strip cutter
// of a miniature's remaining area and the order of a layout's main panels.
// [[ gui_thread ]]

#include <QRectF>
#include <QStringList>

namespace LayoutIO { struct State; }

/** Cuts strips from the bottom of an area, always leaving `minimum` of its height. */
class LayoutPictureCutter
{
public:
    LayoutPictureCutter(const QRectF& area, double minimum) : rect(area), minimumHeight(minimum) {}

    /** The strip of `fraction` of the remaining height, at most what leaves the minimum. */
    QRectF cutFromBottom(double fraction);
    QRectF remaining() const { return rect; }

private:
    QRectF rect;
    double minimumHeight = 0;
};

/** The state's own main-panel order, else "assets", "trackHeaders", "timeline", "browser". */
QStringList layoutPanelOrder(const LayoutIO::State& state);
