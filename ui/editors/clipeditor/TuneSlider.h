#pragma once
// The notes view's tuning slider: one sweep from "As sung" through "In tune"
// to "Straight" over the selected notes, or all notes when none is selected.
// It shows where the notes stand and drives `ClipPitchView::applyTuneValue`.

#include <QPointer>
#include <QWidget>

class ClipPitchView;

class TuneSlider : public QWidget
{
public:
    TuneSlider(ClipPitchView* view, QWidget* parent = nullptr);
    ~TuneSlider() override;

    double xForValue(double v) const;
    /** clamp((x - 30) / (w - 60), 0, 1), snapped to 0.5 within 0.025. */
    double valueForX(double x) const;
    /** The value shown: the dragged one, else the view's (0 without notes). */
    double shownValue(bool* mixed = nullptr) const;

    QPointer<ClipPitchView> view;
    bool pressed = false;
    bool stopClicked = false;
    bool changed = false;
    double value = 0.0;
    double grabOffset = 0.0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
