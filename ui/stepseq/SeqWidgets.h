/*
 * Declares painted widgets whose state sits mostly in public fields. Writing a field directly
 * repaints nothing, so the writer must call update() afterwards; scrollTo, setScrollX and the
 * setTexts methods do that themselves when something changes.
 */
#pragma once
// The step sequencer's small painted widgets: the bar ruler, the thin
// horizontal scroll bar, the drop hint and one half of the source switch.

#include <QToolButton>
#include <QWidget>

class QVariantAnimation;

class SeqBarRuler : public QWidget
{
    Q_OBJECT
public:
    explicit SeqBarRuler(QWidget* parent = nullptr);
    QRectF markerRect(int step) const;

    double scrollX = 0.0;
    // Steps from lengthSteps up to stepCount are still labelled, but dimmed.
    int stepCount = 32;
    int lengthSteps = 16;
    int playingStep = -1;
    bool compact = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SeqHScrollBar : public QWidget
{
    Q_OBJECT
public:
    explicit SeqHScrollBar(QWidget* parent = nullptr);

    double maxScroll() const;
    void scrollTo(double x, bool animated);
    void setScrollX(double x);
    QRectF thumbRect() const;

    // Set this before scrolling: at 0 maxScroll is 0, so every offset is clamped to 0 and no thumb
    // is drawn.
    double contentWidth = 0.0;
    double scrollX = 0.0;
    bool dragging = false;
    double grabOffset = 0.0;
    bool hovered = false;
    QVariantAnimation* anim = nullptr;

signals:
    // Sent by scrollTo, once for a jump and repeatedly during an animation, but not by setScrollX.
    void scrolled(double scrollX);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class SeqDropHint : public QWidget
{
    Q_OBJECT
public:
    explicit SeqDropHint(QWidget* parent);
    void setTexts(const QString& title, const QString& body, bool active);

    QString title;
    QString body;
    bool active = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SourceSegment : public QToolButton
{
    Q_OBJECT
public:
    SourceSegment(QWidget* parent, int withIcon);
    void setTexts(const QString& title, const QString& detail);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Used as a flag: any value but 0 draws the icon and widens the button by 18 pixels.
    int withIcon = 0;
    QString title;
    QString detail;

protected:
    void paintEvent(QPaintEvent* event) override;
};
