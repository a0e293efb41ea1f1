#pragma once
/*
 * The panel's live controls, transparent children of PolyEditor laid over the
 * panel picture: SliderCtl (faders, continuous or stepped), ButtonCtl
 * (switches with a lamp), WheelCtl (pitch and modulation) and KeyboardCtl
 * (61 keys). Each paints only what moves and turns gestures into parameter
 * edits or performance events through the editor. GUI thread.
 */

#include <QImage>
#include <QWidget>

#include <cstdint>

class QTimer;

namespace mpoly {

class PolyEditor;

class SliderCtl final : public QWidget {
public:
    SliderCtl(PolyEditor* editor, int row);

    int row() const { return row_; }
    int parameter() const;
    int steps() const;
    float position() const { return position_; }
    bool dragging() const { return dragging_; }
    bool animating() const;
    /** The cap at position p, logical editor coordinates. */
    QRectF capRect(float p) const;
    void setDisplayValue(float p);
    float quantise(float p) const;
    void setFromUser(float p);
    /** Glides to p in 140 ms, the parameter following. */
    void animateTo(float p);
    /** Glides the cap only, in 260 ms (the value was set already). */
    void followTo(float p);
    /** One animation step (the timer's tick). */
    void animationStep();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void resetToDefault();

    PolyEditor* editor_;
    int row_;
    float position_ = 0.f;
    float dragStart_ = 0.f;
    float animFrom_ = 0.f, animTo_ = 0.f;
    double dragStartY_ = 0;
    double animStart_ = 0;
    bool dragging_ = false;
    bool jumpPending_ = false;
    bool userMode_ = true;
    QTimer* timer_;
};

class ButtonCtl final : public QWidget {
public:
    ButtonCtl(PolyEditor* editor, int row);
    int row() const { return row_; }
    int parameter() const;
    bool isOn() const { return on_; }
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    PolyEditor* editor_;
    int row_;
    bool on_ = false;
};

class WheelCtl final : public QWidget {
public:
    WheelCtl(PolyEditor* editor, int index);
    int index() const { return index_; }
    bool bipolar() const { return index_ == 0; }
    float value() const { return value_; }
    bool busy() const; // dragged or springing
    void setValue(float v);
    void setDisplayValue(float v);
    void springStep();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    PolyEditor* editor_;
    int index_;
    float value_ = 0.f;
    float dragStartValue_ = 0.f, springFrom_ = 0.f;
    double dragStartY_ = 0, springStart_ = 0;
    bool dragging_ = false;
    QTimer* spring_;
};

class KeyboardCtl final : public QWidget {
public:
    explicit KeyboardCtl(PolyEditor* editor);
    /** The note under a point in editor coordinates (octave applied), or -1. */
    int keyAt(QPointF editorPoint) const;
    int heldNote() const { return held_; }
    void setHeldNote(int note) { held_ = note; }
    std::uint64_t litMask() const { return lit_; }
    /** Lights the keys held by the engine or the mouse; repaints changed keys. */
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRect keyArea(int keyIndex) const;

    PolyEditor* editor_;
    int held_ = -1;
    std::uint64_t lit_ = 0;
};

} // namespace mpoly
