#pragma once
// The step sequencer's lanes, the records it hands out, the grid geometry of
// both densities and the colour set its painters share. GUI thread only.

#include "model/StepLanes.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>

using morvellan::LaneStep;
using morvellan::PatternStepLane;

/** What a press or drag in the cells edits. */
enum StepEditMode : int { Steps = 0, Velocity = 1, Ratchet = 2, Chance = 3 };

/** One lane: a sample of the Samples bin, or one sound of the pattern's instrument. */
struct InstrumentLane {
    QString name;
    QString path;
    QColor colour;
    float volume = 0.8f;
    float pan = 0.0f;
    bool muted = false;
    bool soloed = false;
    bool expanded = false;
    QList<LaneStep> steps;
    int note = 60;
    int mixerChannel = -1;
    float pitchCents = 0.0f;
    float flLevel = 0.0f;
    int soundKey = -1; // 0..127 for a sound lane

    bool isSoundLane() const { return soundKey >= 0; }
};

/** A sound that the active pattern's instrument names. */
struct InstrumentSound {
    int note = 0;
    QString name;
    QColor colour; // invalid: the lane table's colour
};

/** One audible lane's hit at a step. */
struct StepHit {
    QString path;
    float velocity = 0.78f;
    int ratchet = 1;
    float probability = 1.0f;
    float volume = 0.8f;
    int mixerChannel = -1;
    float pitchCents = 0.0f;
    float flLevel = 0.0f;
};

/** A sample-lane step for the sequencer snapshot: the hit and its step. */
struct StepEvent : StepHit {
    int step = 0;
};

struct SoundLaneState {
    int note = 0;
    QList<LaneStep> steps;
    bool muted = false;
    bool soloed = false;
};

/** The constant set of one density. */
struct LaneMetrics {
    int headerWidth;
    int rowHeight;
    int subLaneHeight;
    int leftInset;
    int topInset;
    int cellWidth;
    int gap;
    int barGap;

    static const LaneMetrics& of(bool compact);
};

/** The process-wide count of step-edit presses (cells and sub-lanes). */
std::uint64_t& stepGestureCounter();

/** The eight lane colours, by index. */
QColor laneTableColour(int index);
/** A sound's lane colour: its own, else the table's entry for the note. */
QColor soundLaneColour(const InstrumentSound& sound);

/** Left edge of step i in a grid scrolled by scrollX. */
double stepLeftX(int step, double scrollX, bool compact);
/** The step under x (a gap belongs to the cell on its left), within 0..count-1. */
int seqStepAtX(double x, double scrollX, int count, bool compact);
/** The tinted column behind the playing step. */
QRectF seqColumnRect(int step, double scrollX, bool compact, int height);
/** Width of a grid of n steps. */
int seqContentWidth(int steps, bool compact);

/** The step grid's colours, rewritten from the palette by every paint. */
struct SeqColours {
    QColor seqBackground, seqSubBackground, seqCellEvenBar, seqCellOddBar, seqSubLaneTint, seqCellBeyond,
        seqPlayhead;
};
SeqColours& seqColours();
void refreshSeqColours();

/** Per-channel mix with alpha, t clamped to 0..1, channels truncated. */
QColor seqMix(const QColor& a, const QColor& b, double t);

/** The sample lanes in pattern form (as collectLanes writes them) and back. */
PatternStepLane toPatternLane(const InstrumentLane& lane, int count);
