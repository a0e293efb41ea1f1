#pragma once

// The velocity curve editor: one node at input 0.5 that the user drags up or
// down; the curve is out = in ^ exponent. GUI thread only.

#include <QWidget>

#include <functional>

class VelocityCurveWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VelocityCurveWidget(QWidget* parent = nullptr);

    double exponent = 1.0;
    bool dragging = false;
    bool nodeHover = false;
    std::function<void(double)> changed;

    /** The widget shrunk by 8 left, top and right and by 22 at the bottom. */
    QRectF plotRect() const;
    /** The node: the curve's point at input 0.5. */
    QPointF nodePosition() const;
    /** The text under the plot. */
    QString captionText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void dragTo(const QPointF& position);
};
