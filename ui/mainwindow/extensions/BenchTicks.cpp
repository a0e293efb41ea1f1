/*
 * Computes or applies one tick of synthetic input: pointer events and positions, wheel deltas, and
 * scroll or slider moves that turn back at the ends of a range. The caller keeps direction and
 * counters and passes them by reference, so a run goes on only if the same variables come back at
 * the next tick. StallProbe instead holds its own state between calls.
 */
#include "ui/mainwindow/extensions/BenchTicks.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace benchticks {

void sendMouseEvent(QWidget* widget, QEvent::Type type, const QPointF& local, Qt::MouseButton button,
                    Qt::MouseButtons buttons)
{
    if (!widget)
        return;
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier,
                      QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(widget, &event);
}

void scrollBenchStep(bool running, QScrollBar& bar, int& direction, int& bounces, std::int64_t& travelled, int& steps,
                     QElapsedTimer& stepTimer)
{
    if (!running)
        return;
    const int old = bar.value();
    // A step that reaches or passes an end lands on it and turns round: with a maximum of 100,
    // value 60 gives 120, is cut to 100, and the next step goes down. With a maximum of 0 each
    // step counts a bounce but adds no travel.
    int v = old + direction * 60;
    if (v >= bar.maximum()) {
        v = bar.maximum();
        direction = -1;
        ++bounces;
    } else if (v <= 0) {
        v = 0;
        direction = 1;
        ++bounces;
    }
    travelled += std::abs(old - v);
    ++steps;
    bar.setValue(v);
    stepTimer.restart();
}

void sliderBounceStep(QAbstractSlider& slider, int stepSize, int& direction, int& bounces, int& steps)
{
    const int v = slider.value();
    int n = v + stepSize * direction;
    if (n >= slider.maximum()) {
        n = slider.maximum();
        direction = -1;
        ++bounces;
    } else if (n <= slider.minimum()) {
        n = slider.minimum();
        direction = 1;
        ++bounces;
    }
    if (n != v) {
        slider.setValue(n);
        ++steps;
    }
}

QPointF sweepPointerPosition(const QElapsedTimer& clock, bool sweep, bool wide, const QWidget* target, double period,
                             const QPointF& start, double amplitude)
{
    const double t = double(clock.elapsed()) / 1000.0 * std::numbers::pi;
    double x = 0.0;
    // The wide sweep eases from start.x() to width - 2 in `period` seconds and back in as many
    // again. The sway completes a cycle every two seconds, whatever the period.
    if (sweep && wide && target)
        x = (0.5 - 0.5 * std::cos(t / period)) * (target->width() - 2 - start.x()) + start.x();
    else
        x = std::sin(t) * amplitude + start.x();
    return { x, start.y() };
}

int wheelDeltaAt(std::int64_t elapsedMs)
{
    return (elapsedMs / 700) % 2 == 1 ? 120 : -120;
}

void StallProbe::tick(std::int64_t nowMs)
{
    const std::int64_t gap = nowMs - previousMs;
    // previousMs begins at 0, so the first tick measures from the clock's zero and a late first
    // tick counts as a gap.
    largestGapMs = std::max(largestGapMs, gap);
    previousMs = nowMs;
    ++ticks;
}

} // namespace benchticks
