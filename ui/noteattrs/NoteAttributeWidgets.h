#pragma once
// The painted widgets of the note attributes dialog: the velocity bar, the
// dynamic-mark chips, a titled row with an animated switch, and the scroll bar
// of the sample waveform. Colours come from the current palette at each paint.

#include "ui/kit/ScrollExtendBar.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class ClipWaveformCanvas;

namespace noteattrs {

class LevelBar : public QWidget
{
public:
    explicit LevelBar(QWidget* parent = nullptr);

    /** Clamped to minimum..maximum; a change repaints and is reported. */
    void setValue(int value);
    int value() const { return m_value; }
    int valueAt(double x) const;

    std::function<void(int)> onChanged;
    QColor colour; // invalid: the palette's accent
    int minimum = 1;
    int maximum = 127;
    bool dragging = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_value = 100;
};

class DynamicChip : public QWidget
{
public:
    DynamicChip(const QString& label, int velocity, QWidget* parent = nullptr);

    std::function<void(int)> onPicked;
    QString label;
    int velocity = 0;
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class SwitchRow : public QWidget
{
public:
    SwitchRow(const QString& title, const QString& description, bool checked, QWidget* parent = nullptr);

    /** With animations on the knob moves in 0.14 steps every 15 ms; off, it jumps. */
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    void stepAnimation();
    bool animating() const { return m_timer.isActive(); }
    int animationInterval() const { return m_timer.interval(); }

    QString title;
    QString description;
    double position = 0.0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_checked = false;
    QTimer m_timer;
};

class StripScrollBar : public ScrollExtendBar
{
public:
    explicit StripScrollBar(QWidget* parent = nullptr);
    void setCanvas(ClipWaveformCanvas* canvas);

    bool hasView() const override;
    double contentLength() const override;
    double visibleSpan() const override;
    double scrollPosition() const override;
    void applyScroll(double start) override;
    void applyView(double span, double start) override;
    double minVisibleSpan() const override;
    double maxVisibleSpan() const override;

private:
    QPointer<ClipWaveformCanvas> m_canvas;
};

} // namespace noteattrs
