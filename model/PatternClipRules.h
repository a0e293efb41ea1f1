#pragma once
// Rules of pattern clips on the arrangement that need no window: the free spot
// for a placement, drum steps read from notes and written back, the step count
// a clip's content needs, script argument readers, and the launcher's hits and
// voice groups. [[ gui_thread ]]

#include "model/ClipData.h"
#include "model/PatternInfo.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace morvellan {

/** Seconds of air a placed clip keeps on both sides. */
inline constexpr double kClipAirSeconds = 1.25;
/** Moves a gap search makes at most. */
inline constexpr int kGapRounds = 256;

/** A start on `track` at or after `start` (not below 0) where `length` seconds fit
    with the air on both sides of every clip of that track; after 256 moves the
    last candidate. */
double findGapForClip(const QList<ClipData*>& clips, int track, double start, double length);

/** One step of a drum lane. */
struct DrumStep {
    bool on = false;
    float velocity = 0.0f;   // 0..1
    int32_t ratchet = 1;     // 1..4
    float chance = 1.0f;     // 0..1
    bool operator==(const DrumStep&) const = default;
};

/** `count` steps of note number `key`: notes of that number and of instrument 0 or
    `plugin`; the earliest start of a step wins. */
QList<DrumStep> drumStepsFromNotes(const QList<Note>& notes, int key, int32_t plugin, int count);

/** Writes the lane's cells back into the notes of `key` (instrument 0 or `plugin`):
    new notes for cells turned on, the cell's values into an existing note, every
    note of a cell turned off removed. True when the list changed. */
bool applyDrumLaneSteps(QList<Note>& notes, int key, const QList<LaneStep>& cells, int32_t plugin);

/** Steps the clip's content needs: whole bars of the metre, at most 4096, at least
    a new pattern's length. */
int fittedStepCount(const ClipData& clip, int numerator, int denominator);

/** Fits `patternSteps` and `patternBeats` to the content (a locked length only
    shrinks back from an automatic growth); the resulting steps, at least 1. */
int fitStepsToContent(ClipData& clip, int numerator, int denominator);

/** A clip's name without a trailing " (bar N)" or " (bar N) M", then without " copy" or " copy N". */
QString forkBaseName(const QString& name);
/** "<base> (bar N)", then " 2", " 3" ... while an entry other than `newId` has the name;
    "Pattern" for an empty base. */
QString forkName(const QString& clipName, int bar, const PatternTable& entries, const QString& newId);

namespace scriptargs {
/** A number that reads as a whole number: finite, within 1e-9 of an integer, |x| <= 2e9. */
std::optional<int64_t> wholeNumber(const QVariant& value);
/** A finite number. */
std::optional<double> number(const QVariant& value);
/** Text with something besides spaces. */
std::optional<QString> text(const QVariant& value);
/** Notes from a script's list of maps, with a new note's defaults and the clamps;
    none when the list holds more than 20000 entries. */
std::optional<QList<Note>> notes(const QVariant& list);
inline constexpr int kMaxScriptNotes = 20000;
} // namespace scriptargs

namespace launcher {
/** Reasons a clip cannot go into a launcher slot. */
inline constexpr const char* kEngineNotReady = "the engine is not ready";
inline constexpr const char* kNoSuchSlot = "no such launcher slot";
inline constexpr const char* kNoSuchClip = "no such clip";
inline constexpr const char* kAudioLoading = "its audio has not finished loading";
inline constexpr const char* kBuiltInSampler = "its notes play on the built-in sampler, which the launcher cannot play yet";
inline constexpr const char* kNothingToPlay = "it has nothing the launcher can play";
inline constexpr const char* kPatternRefused = "the engine refused the pattern";
inline constexpr const char* kClipRefused = "the engine refused the clip";

/** The group of hits of one sample at one pitch on one channel; never 0. */
int32_t voiceGroup(int32_t sampleSlot, int32_t channel, float pitchRatio);

/** A hit of a pattern slot, in beats. */
struct Hit {
    double start = 0.0;
    int32_t slot = -1;
    int32_t velocity = 127;
    float gain = 1.0f;
    float rate = 1.0f;
    double length = 0.0;
    int32_t group = 0;
};

/** The hits of one sample lane over the first max(1, steps) cells, ratchets
    spread over their step. */
std::vector<Hit> laneHits(const PatternStepLane& lane, int32_t sampleSlot, int32_t channel, int steps);

/** The linear gain an audio clip launches at: its gain capped at 36 dB. */
float audioGain(double gainDb);
} // namespace launcher

} // namespace morvellan
