#pragma once
// The insert chain map beside the inspector's scroll area: one bar per insert
// of the selected strip (the track's colour, or the border colour when
// bypassed) and a frame around the inserts in view. It stands in for the
// scroll bar while the list is longer than the view; pressing or dragging
// jumps there.

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class InsertChainMap : public QWidget
{
public:
    explicit InsertChainMap(QWidget* parent = nullptr);

    /** The item under a y: clamped to 0..n-1; -1 with no items or no content height. */
    int indexAt(double y) const;
    /** The widget's rectangle less 4 left, 8 top, 5 right, 8 bottom. */
    QRectF contentRect() const;
    double step() const;
    int barHeight() const;

    /** New flags or colour repaint; the same ones change nothing. True when changed. */
    bool setItems(const QByteArray& bypassed, const QColor& colour);
    /** The items in view; repaints when they changed. True when changed. */
    bool setViewRange(double start, double end);

    std::function<void(int)> jump;
    std::function<QString(int)> nameOf;
    std::function<void(QWheelEvent*)> wheel;

    QColor colour;
    QByteArray bypassFlags;
    double viewStart = 0.0;
    double viewEnd = 0.0;
    int hoverIndex = -1;
    bool pressed = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
