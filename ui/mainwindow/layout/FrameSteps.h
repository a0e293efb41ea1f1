#pragma once
// Pieces of the window's frames: the frame pulse that in-house plug-in editors
// repaint on, the frame profiler a benchmark installs, and the step-playback
// levels of the keyboard glow. [[ gui_thread ]]

#include "model/StepLanes.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

/** The editors' frame pulse: a plain timer whose timeout the window fires from
    its frames; its own interval only gives it a timer id. */
class EditorFramePulse : public QTimer
{
public:
    explicit EditorFramePulse(QObject* parent);
    /** True while anything listens to the timeout. */
    bool listened() const;
    /** Fires the timeout at once, as the timer's own event would. */
    void fire();
};

/** Frame costs while a benchmark records. */
struct FrameProfiler {
    struct Frame {
        qint64 startNs = 0;      // on the profiler's clock
        double updateUiUs = 0.0;
        double sceneUs = 0.0;    // the timeline scene's queued calls
        double layoutUs = 0.0;
        double restUs = 0.0;     // paints and the rest of the frame
        std::int64_t vblankNs = 0; // the display blank that started the frame
    };
    struct Paint {
        qint64 startNs = 0;
        qint64 us = 0;
    };
    QElapsedTimer clock;
    bool recording = false;
    std::vector<Frame> frames;
    std::vector<Paint> paints;
    std::function<void()> paintHook; // after each recorded paint
};

namespace framesteps {

/** The pulse divider and the pulse's period in whole ms (at least 1) for a
    blank period in µs and a frame cap (0 = none). */
struct PulseCadence {
    int divider = 1;
    int periodMs = 1;
};
PulseCadence pulseCadence(double blankMicros, int capFps);

/** Raises `levels` (128 notes) with the steps that light at step position
    `position` while the step sequencer plays: each lane maps to the note in
    `laneNotes`; muted lanes, empty lanes and, while any lane is soloed,
    unsoloed lanes do not light; a step with repeats lights during the first
    half of each repeat. */
void addStepPlaybackLevels(const QList<morvellan::PatternStepLane>& lanes, const QList<int>& laneNotes,
                           double position, int* levels);

/** The grid phase of a placed pattern clip in steps: where in its bar the clip
    starts (bars from the timeline), less its own offset, modulo a bar. */
double rollBarPhase(double barsAtClipStart, int stepsPerBar, double patternOffsetSteps);

} // namespace framesteps
