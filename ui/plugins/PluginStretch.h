#pragma once
// The sizing rules of stretched plug-in editors: the scale steps, what fits the
// screen, the scale a drag asks for, where a window goes when its left or top
// edge is dragged, and the frame interval of the resize animation. Plain
// functions of their inputs; the container window feeds them its geometry.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

class QWidget;

namespace pluginui {

/** Drag edges: 1 top, 2 left, 4 right, 8 bottom; the grip is right and bottom. */
constexpr int kEdgeTop = 1;
constexpr int kEdgeLeft = 2;
constexpr int kEdgeRight = 4;
constexpr int kEdgeBottom = 8;
constexpr int kGripEdges = kEdgeRight | kEdgeBottom;

/** The twelve scales of drags and the size menu, smallest first. */
const std::array<double, 12>& stretchScaleSteps();

/** (lround(width * scale), lround(height * scale)). */
QSize scaledSize(const QSize& size, double scale);
/** True when `room` is invalid or the scaled size fits it in both dimensions. */
bool fitsScreenAtScale(const QSize& room, const QSize& size, double scale);
/** The wanted scale when it fits, else the largest step not above it that fits
    (0.5 without a test); a wanted scale below 0.5 is kept. */
double chooseFittingScale(const QSize& room, const QSize& size, double wanted);
/** The step nearest to `wanted`, ties to the smaller; steps other than 0.5 whose
    scaled editor exceeds a valid room are skipped. */
double nearestScaleStep(double wanted, const QSize& editor, const QSize& room);
/** The scale a picture drag by (dx, dy) from `startScale` asks for: one axis's
    ratio when only its edges move, the mean of both otherwise. */
double dragWantedScale(const QSize& editor, double startScale, const QPoint& delta, int edges);
/** The pointer's movement as growth of the editor: right and bottom count as
    they are, left and top negated, undragged axes 0. */
QPoint dragGrowth(int edges, const QPoint& press, const QPoint& now);
/** Where a window of `size` lies so that the edges opposite the dragged top or
    left one stay where they were at the start, relative to `origin`. */
QRect anchoredOffset(int edges, const QRect& start, const QSize& size, const QPoint& origin);
/** The frame edges under a point of a window of `size` (point relative to its
    top-left) and the zone that catches them: a 6 px band, 16 px corners; the
    bottom-right corner is the grip's (no edges). */
struct FrameEdge
{
    int edges = 0;
    QRect zone;
};
FrameEdge frameEdgeAt(const QSize& size, const QPoint& p);
/** floor(1000 / max(refresh, 30)) clamped to 4..16; 16 without a screen (refresh <= 0). */
int frameIntervalMs(double refreshRate);
/** floor(min(room.h / size.h, room.w / size.w) * 1000) / 1000, kept in 0.25..1;
    1 when the room is invalid or the size empty. */
double fitScale(const QSize& room, const QSize& size);
/** A size menu entry: "100%  (its own size)" or "%1%". */
QString scaleStepLabel(double step);
/** Height of a chrome row: a fixed height, else the larger of height and hint; 0 for none. */
int chromeRowHeight(const QWidget* widget);

} // namespace pluginui
