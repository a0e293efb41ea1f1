#pragma once
// The capture history cut into passages: runs of playing split by pauses or
// by jumps of the transport, the tempo guess of passages played while the
// transport stood, their preview bars and the age texts of the captured-MIDI
// list. Plain functions over the captured records. [[ gui_thread ]]

#include "ui/mainwindow/transport/CaptureHistory.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

using CapturedMidiEvent = CapturedEvent;

struct CapturedNote {
    double start = 0.0; // seconds from the passage origin
    double end = 0.0;
    int note = 60;
    int velocity = 100;       // 1..127
    std::int32_t instrument = 0;
};

struct CapturedControl {
    double time = 0.0;
    int controller = 64; // 64 sustain, 1 modulation, -1 pitch bend
    int value = 0;
};

struct CapturedPassage {
    double start = 0.0; // capture time of its first note-on; identifies it
    double end = 0.0;   // capture time of its last activity
    std::vector<CapturedNote> notes;
    std::vector<CapturedControl> controls;
    bool running = false;
    bool patternMode = false;
    double transportOrigin = 0.0;
    double patternLength = 0.0;
    bool open = false; // a key or the pedal was still down
};

struct CaptureBuildOptions {
    double gap = 3.0;
    double tolerance = 0.3;
    int maxPassages = 64;
};

/** Where a running passage's transport time stands: the unwrap state of pattern loops. */
struct PassageTracker {
    double time = 0.0;
    double position = 0.0;
    double offset = 0.0;
};

struct TempoGuess {
    double guess = 0.0; // BPM, 0 = none
    double bestScore = 0.0;
    double songScore = 0.0;
    int onsets = 0;
};

/** The passages of the history, oldest first; `now` is the present capture time. */
std::vector<CapturedPassage> buildCapturedPassages(const std::deque<CapturedEvent>& events, double now,
                                                   const CaptureBuildOptions& options = {});
/** An event's time in the passage's time; a running passage's tracker moves along. */
double passageEventTime(PassageTracker& tracker, const CapturedEvent& event, const CapturedPassage& passage);
/** The tempo a standing passage was played at, against the song tempo. */
TempoGuess guessPassageTempo(const CapturedPassage& passage, double songTempo);
/** The instrument most of the notes played; the smallest id on a tie, 0 without notes. */
std::int32_t passageMainInstrument(const CapturedPassage& passage);
/** Three floats per bar: left and right (0..1 of the length) and y (0 top, 1 bottom). */
std::vector<float> passagePreview(const std::vector<CapturedNote>& notes);

/** "Just now", "%1 s ago", "%1 min ago", "%1 h ago" for a passage that ended `ageSeconds` ago. */
QString captureAgeText(double ageSeconds);
/** "%1:%2 · %3 note(s)" for a length in seconds and a note count. */
QString captureDetailText(double lengthSeconds, int noteCount);
