#pragma once

// A small rotary knob used beyond the transport (an effect rack's "Mix", the
// clip editor's knobs, the plug-in window's "PITCH"): dragged vertically or
// horizontally, reset with Ctrl+click, stepped with the wheel, opened in the
// big knob popup by a double click. It paints the kit knob, a modelled knob
// or a ring knob, as its owner chooses.

#include <QString>
#include <QWidget>

#include <functional>

class TransportKnob : public QWidget
{
public:
    explicit TransportKnob(QWidget* parent = nullptr);

    /** Clamps to the range, rounds with integerSteps; stores, refreshes and
        repaints only when the value changes (fuzzily). True when it changed. */
    bool setValue(double v);
    /** setValue, then onValueChanged when the value changed. */
    void setValueNotify(double v);
    /** The value text and the tooltip ("<caption>  -  <text>" with a caption). */
    void refreshText();
    /** Sets the range and recomputes the step. */
    void setRange(double minimum, double maximum);
    /** The position 0..1 of a value, 0 when the range is empty. */
    double fractionOf(double v) const;
    /** The default lies strictly inside the range. */
    bool hasDefaultInside() const;

    std::function<void(double)> onValueChanged;
    std::function<void()> onEditFinished;
    std::function<QString(double)> formatter;
    std::function<QString(double)> popupFormatter;
    std::function<bool(const QString&, double&)> popupParser;
    QString title;
    QString caption;
    QString valueText;
    double minimum = 0.0;
    double maximum = 100.0;
    double defaultValue = 100.0;
    double value = 100.0;
    double step = 1.0;
    bool integerSteps = false;
    bool dragging = false;
    bool hovered = false;
    bool modelledLook = false;
    bool ringLook = false;
    double lastX = 0.0, lastY = 0.0, dragValue = 0.0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintModelled(QPainter& p, double side, double frac);
    void paintRing(QPainter& p, double side, double frac);
};
