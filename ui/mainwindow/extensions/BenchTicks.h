#pragma once
// The steps the scroll benchmark and the shot runner repeat on their timers:
// synthetic pointer input, scroll and slider steps that bounce between the
// ends of a range, and a probe of event-loop stalls. Each works on counters
// its scenario owns. [[ gui_thread ]]

#include <QEvent>
#include <QPointF>

#include <cstdint>

class QAbstractSlider;
class QElapsedTimer;
class QScrollBar;
class QWidget;

namespace benchticks {

/** A mouse event at the local position, sent synchronously to the widget. */
void sendMouseEvent(QWidget* widget, QEvent::Type type, const QPointF& local, Qt::MouseButton button,
                    Qt::MouseButtons buttons);

/** One 60-pixel step of the scroll benchmark, turning at either end. */
void scrollBenchStep(bool running, QScrollBar& bar, int& direction, int& bounces, std::int64_t& travelled, int& steps,
                     QElapsedTimer& stepTimer);

/** One step of a slider going back and forth; a step counts only when the value moved. */
void sliderBounceStep(QAbstractSlider& slider, int stepSize, int& direction, int& bounces, int& steps);

/** Where the synthetic pointer is now: across the target and back (sweep and wide) or a sway. */
QPointF sweepPointerPosition(const QElapsedTimer& clock, bool sweep, bool wide, const QWidget* target, double period,
                             const QPointF& start, double amplitude);

/** The wheel scenario's angle delta at a moment: +120 in odd 700 ms spans, else -120. */
int wheelDeltaAt(std::int64_t elapsedMs);

/** The load stall probe: the largest gap between its ticks. */
struct StallProbe {
    std::int64_t previousMs = 0;
    std::int64_t largestGapMs = 0;
    int ticks = 0;
    void tick(std::int64_t nowMs);
};

} // namespace benchticks
