#pragma once
// A MIDI take into a pattern clip: the notes held while the take runs, the
// copy of the pattern taken at its start (Discard puts it back) and the small
// sums of positions, latency and growth by whole bars. [[ gui_thread ]]

#include "model/ClipData.h"

#include <QElapsedTimer>
#include <QList>

#include <functional>
#include <map>
#include <optional>

namespace miditake {

/** One key held while recording: the note it wrote and where it started. */
struct HeldRecordedNote {
    morvellan::ClipData* clip = nullptr;
    int index = -1;
    int note = 60;
    double start = 0.0;
};

/** The pattern as the take found it. */
struct MidiTakeBaseline {
    morvellan::ClipData* clip = nullptr;
    QList<morvellan::Note> notes;
    QList<morvellan::MidiCcPoint> events;
    int patternSteps = 16;
    double patternBeats = 4.0;
    bool patternLengthLocked = false;
};

struct State {
    morvellan::ClipData* armTarget = nullptr;
    /** The armed instrument track the record button starts a take on (linear and simple workflows); -1 none. */
    int recordTrack = -1;
    bool takeOwnsPlayback = false;
    std::map<int, HeldRecordedNote> held; // by note number
    std::optional<MidiTakeBaseline> baseline;
    /** The wall clock of hits played while the transport stands, and its anchor (s). */
    QElapsedTimer wallClock;
    double wallAnchor = 0.0;
    // Engine facts; tests replace them (null: the engine's).
    std::function<double()> outputLatencySeconds;
    std::function<double()> patternPositionSeconds;
    std::function<void()> startMidiInput;
    // The pad sampler's record button (null: none).
    std::function<void()> armPadRecording;
    std::function<void()> disarmPadRecordButton;
};

/** The output latency L counts only when 0 <= L < 0.5 s; with `addAge` the event's age (0..0.25 s) is added. */
double latencySeconds(double outputLatency, double eventAge, bool addAge);
/** One step at the song tempo, else the timeline's, else 120 BPM, held to 20..999 BPM. */
double secondsPerStep(double songTempo, double timelineTempo);
/** Steps in a bar of the metre (16 in 4/4, 12 in 3/4, 6 in 6/8), at least 1. */
int barSteps(int numerator, int denominator);
/** The pattern length after a note at `position` steps: the end of the note's bar when it lies past the end. */
int grownSteps(int patternSteps, double position, int bar);
/** The length a grown pattern is cut back to when the take ends. */
int cutBackSteps(int baselineSteps, double contentEnd, int bar);

} // namespace miditake
