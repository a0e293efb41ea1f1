/*
 * Does the arithmetic for scaling a plug-in editor and dragging its window frame, holding no state
 * beyond a constant table of steps. For a drag, frameEdgeAt names the edges under the pointer,
 * dragGrowth turns the movement into growth, dragWantedScale converts that to a scale, and
 * nearestScaleStep snaps it to a step the screen can hold. anchoredOffset then places the resized
 * window so that the opposite edges stay still.
 */
#include "ui/plugins/PluginStretch.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pluginui {

const std::array<double, 12>& stretchScaleSteps()
{
    static const std::array<double, 12> steps {0.5, 0.6, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
    return steps;
}

QSize scaledSize(const QSize& size, double scale)
{
    // Each side is rounded on its own, so the aspect ratio can shift by a fraction of a pixel: 401
    // x 300 at 0.67 becomes 269 x 201.
    return {int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))};
}

bool fitsScreenAtScale(const QSize& room, const QSize& size, double scale)
{
    if (!room.isValid())
        return true;
    const QSize s = scaledSize(size, scale);
    return s.width() <= room.width() && s.height() <= room.height();
}

double chooseFittingScale(const QSize& room, const QSize& size, double wanted)
{
    if (wanted < 0.5 || fitsScreenAtScale(room, size, wanted))
        return wanted;
    const auto& steps = stretchScaleSteps();
    // Walks from the largest step down. For 800 x 600 in a room of 1000 x 700 with 1.5 wanted, 1.5
    // and 1.25 are too tall and 1.1 (880 x 660) is returned.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (*it > wanted)
            continue;
        if (*it == 0.5 || fitsScreenAtScale(room, size, *it))
            return *it;
    }
    return 0.5;
}

double nearestScaleStep(double wanted, const QSize& editor, const QSize& room)
{
    double best = 0.5;
    double bestDistance = -1;
    for (double step : stretchScaleSteps()) { // ascending, so a tie keeps the smaller
        if (step != 0.5 && room.isValid()) {
            const QSize s = scaledSize(editor, step);
            if (s.width() > room.width() || s.height() > room.height())
                continue;
        }
        const double d = std::abs(step - wanted);
        // A negative best distance means no step has been taken yet. The small margin stops
        // rounding noise from breaking a tie: 1.05 lies between 1.0 and 1.1 and yields 1.0.
        if (bestDistance < 0 || d < bestDistance - 1e-12) {
            best = step;
            bestDistance = d;
        }
    }
    return best;
}

double dragWantedScale(const QSize& editor, double startScale, const QPoint& delta, int edges)
{
    // The lower bound of 1 keeps the divisions below defined for an empty editor.
    const double w = std::max(1, editor.width());
    const double h = std::max(1, editor.height());
    const double wx = (w * startScale + delta.x()) / w;
    const double wy = (h * startScale + delta.y()) / h;
    const bool sides = edges & (kEdgeLeft | kEdgeRight);
    const bool ends = edges & (kEdgeTop | kEdgeBottom);
    if (sides && !ends)
        return wx;
    if (ends && !sides)
        return wy;
    // For a corner, an 800 x 400 editor at scale 1 dragged by (200, 0) gives the mean of 1.25 and
    // 1.0, which is 1.125.
    return (wx + wy) / 2.0;
}

QPoint dragGrowth(int edges, const QPoint& press, const QPoint& now)
{
    const QPoint d = now - press;
    const int dx = (edges & kEdgeRight) ? d.x() : (edges & kEdgeLeft) ? -d.x() : 0;
    const int dy = (edges & kEdgeBottom) ? d.y() : (edges & kEdgeTop) ? -d.y() : 0;
    return {dx, dy};
}

QRect anchoredOffset(int edges, const QRect& start, const QSize& size, const QPoint& origin)
{
    if (!(edges & (kEdgeTop | kEdgeLeft)) || !start.isValid())
        return QRect(QPoint(0, 0), size);
    // QRect::right() is left + width - 1, hence the + 1. A start at x 100 with width 400 ends at
    // 500, so a new width of 500 puts the left edge at 0.
    const int x = (edges & kEdgeLeft) ? start.right() + 1 - size.width() : start.left();
    const int y = (edges & kEdgeTop) ? start.bottom() + 1 - size.height() : start.top();
    return QRect(QPoint(x - origin.x(), y - origin.y()), size);
}

FrameEdge frameEdgeAt(const QSize& size, const QPoint& p)
{
    const int w = size.width();
    const int h = size.height();
    const int x = p.x();
    const int y = p.y();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {};
    // Corners are tested before the plain bands, which would otherwise claim their points. A
    // corner is L-shaped: (10, 3) hits it, (10, 10) hits nothing.
    if ((y < 6 && x < 16) || (x < 6 && y < 16))
        return {kEdgeTop | kEdgeLeft, QRect(0, 0, 16, 16)};
    if ((y < 6 && x >= w - 16) || (x >= w - 6 && y < 16))
        return {kEdgeTop | kEdgeRight, QRect(w - 16, 0, 16, 16)};
    if ((y >= h - 6 && x < 16) || (x < 6 && y >= h - 16))
        return {kEdgeLeft | kEdgeBottom, QRect(0, h - 16, 16, 16)};
    // This must precede the right and bottom bands, whose zones stop 16 px short to leave the grip
    // free.
    if ((y >= h - 6 && x >= w - 16) || (x >= w - 6 && y >= h - 16))
        return {};
    if (x < 6)
        return {kEdgeLeft, QRect(0, 0, 6, h)};
    if (x >= w - 6)
        return {kEdgeRight, QRect(w - 6, 0, 6, h - 16)};
    if (y < 6)
        return {kEdgeTop, QRect(0, 0, w, 6)};
    if (y >= h - 6)
        return {kEdgeBottom, QRect(0, h - 6, w - 16, 6)};
    return {};
}

int frameIntervalMs(double refreshRate)
{
    if (refreshRate <= 0)
        return 16;
    // 144 Hz gives 6 ms and 60 Hz gives 16; 300 Hz would give 3 and is raised to 4.
    return std::clamp(int(std::floor(1000.0 / std::max(refreshRate, 30.0))), 4, 16);
}

double fitScale(const QSize& room, const QSize& size)
{
    if (!room.isValid() || size.isEmpty())
        return 1.0;
    // Rounding down keeps the result inside the room: 1500 px into 1000 gives 0.666, while 0.667
    // would need about 1000.5 px.
    const double f = std::floor(std::min(double(room.height()) / size.height(), double(room.width()) / size.width()) *
                                1000.0) /
                     1000.0;
    return std::clamp(f, 0.25, 1.0);
}

QString scaleStepLabel(double step)
{
    const long percent = std::lround(step * 100);
    if (percent == 100)
        return QStringLiteral("100%  (its own size)");
    return QStringLiteral("%1%").arg(percent);
}

int chromeRowHeight(const QWidget* w)
{
    if (!w)
        return 0;
    // Equal minimum and maximum heights mark a fixed-height row, whose current height need not be
    // consulted.
    if (w->minimumHeight() > 0 && w->minimumHeight() == w->maximumHeight())
        return w->minimumHeight();
    return std::max(w->height(), w->sizeHint().height());
}

} // namespace pluginui
