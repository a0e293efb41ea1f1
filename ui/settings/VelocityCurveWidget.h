#pragma once

// The velocity curve editor: one node at input 0.5 that the user drags up or
// down; the curve is out = in ^ power. GUI thread only.

#include <QWidget>

#include <functional>

class VelocityCurveWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VelocityCurveWidget(QWidget* parent = nullptr);
    ~VelocityCurveWidget() override;

    std::function<void(double)> onChange;
    double power = 1.0;     // the curve's exponent
    bool dragging = false;
    bool hovering = false;  // the pointer is within 12 of the node

    /** The widget shrunk by 8 left, top and right and by 22 at the bottom. */
    QRectF plotRect() const;
    /** The node: the curve's point at input 0.5. */
    QPointF nodePoint() const;
    /** The text under the plot. */
    QString captionText() const;
    /** Sets the exponent from a point's height in the plot and reports it. */
    void setPowerFromY(const QPointF& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
