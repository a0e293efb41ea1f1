#pragma once
// The live clip of an open project. The main window owns every ClipData; the
// timeline, the clip editor, the clip menu, the sequencer snapshot and the audio
// tools hold plain pointers to it. It carries every field of ClipState plus what
// the views need while the project is open. Undo commands never hold a ClipData,
// only its id and ClipProps values. [[ gui_thread ]]

#include "model/ClipEdits.h"
#include "model/Pcm16Buffer.h"
#include "model/PatternState.h"
#include "model/StepLanes.h"
#include "model/edits/ClipLevelGain.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace morvellan {

/** One effect of a clip's own chain, in processing order. */
struct ClipEffectEntry {
    int32_t instanceId = 0; // above 0 for a live instance
    QString name;
    bool bypassed = false;
    bool operator==(const ClipEffectEntry&) const = default;
};

struct ClipData {
    int32_t id = 0;                        // timeline id, not saved (the writer numbers clips 1, 2, 3 ...)
    QString name;
    QString kind = QStringLiteral("audio");
    QString filePath;
    int32_t trackIndex = 0;
    double timelinePositionSeconds = 0.0;
    double clipLengthSeconds = 0.0;
    double sourceWindowStartSeconds = 0.0;
    double sourceWindowSeconds = 0.0;
    double timeStretchRatio = 1.0;
    int32_t stretchMode = 0;
    double pitchSemitones = 0.0;
    double repitchSemitones = 0.0;
    ClipWarp warp;
    QList<pitchedit::Edit> pitchEdits;
    QList<cliplevel::Level> levels;
    std::vector<std::pair<double, double>> warpPoints; // (clip s, source s), derived by the timeline
    double gainDb = 0.0;
    double pan = 0.0;
    bool reversed = false;
    bool phaseInverted = false;
    bool normalized = false;
    bool videoHidden = false;
    bool videoStill = false;
    double fadeInSeconds = 0.0;
    double fadeOutSeconds = 0.0;
    int32_t fadeInCurve = 0;               // a new live clip fades linearly
    int32_t fadeOutCurve = 0;
    double fadeInBend = 0.0;
    double fadeOutBend = 0.0;
    bool fadeInAuto = false;
    bool fadeOutAuto = false;
    int32_t targetMixerChannel = -1;
    int32_t takeNumber = 0;
    int32_t takeRating = 0;
    bool takeFavorite = false;
    bool detached = false;                 // not in the arrangement; skipped on save
    int32_t tag = 0;                       // not saved; for the views
    bool isMuted = false;
    int32_t freezeOfTrack = -1;
    bool heldOut = false;                  // not saved; like a mute for pattern playback and range selection
    bool followsSongTempo = false;
    bool followsTrack = false;
    QString note;                          // not saved; for the views
    bool mutedUntilInstrument = false;
    QString waitsFor;
    QString bounceOfPattern;
    QString bounceHash;
    QStringList bounceNeeds;
    bool rebuildFlag = false;              // not saved; cleared when rebuilt from a file
    QString instrumentGroup;
    bool pianoRollEnabled = false;
    int32_t channels = 1;
    int32_t sampleRate = 44100;
    int32_t pluginId = 0;
    int32_t patternSteps = 256;
    double patternBeats = 4.0;
    bool patternLengthLocked = false;
    int32_t patternGrownFromSteps = 0;
    int32_t patternGrownToSteps = 0;
    double patternOffsetSteps = 0.0;
    Pcm16Buffer sourceAudio;               // decoded filePath, shared with the audio file cache
    std::shared_ptr<const void> sourceCompanion;
    Pcm16Buffer playingAudio;              // what the clip plays
    std::shared_ptr<const void> playingCompanion;
    QList<Note> midiNotes;
    QList<PatternStepLane> stepLanes;
    QList<int32_t> mutedNoteLanes;
    QList<int32_t> soloedNoteLanes;
    QList<MidiCcPoint> midiEvents;
    bool patternLoops = true;
    bool chaseCroppedNotes = false;
    bool sampleOneShot = false;
    int32_t samplePitchCents = 0;
    float sampleLevel = 1.0f;
    QString patternId;
    QString samplePath;
    QList<ClipEffectEntry> clipEffects;    // the clip's own effects, in processing order

    /** Timeline seconds per source second at the current speed, 0.001..400. */
    double stretchFactor() const;
    /** Source seconds heard t seconds after the clip's start. */
    double sourceSecondsAt(double t) const;
    /** Seconds after the clip's start at which source second s is heard. */
    double warpMap(double s) const;
    /** BPM of the beat markers: beats over seconds from the first marker to the last,
        120 with fewer than two markers or no time between the first and the last. */
    double beatMarkerTempo() const;
    /** The level envelope over the frames of the source audio, counted from the
        source window start; null without level ranges, audio, channels or rate. */
    cliplevel::Knots levelKnots() const;
    /** The playing audio as interleaved floats with the level ranges applied and,
        when asked, the fades and the gain. Empty without audio. */
    std::vector<float> processedSamples(bool applyFades, bool applyGain) const;
};

namespace Clip {
/** Speed factor of the clip's tape-style repitch: 1 while warping. */
double pitchRatio(const ClipData& clip);
} // namespace Clip

} // namespace morvellan
