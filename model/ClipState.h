/*
 * Holds the data of one clip as it is saved, with audio and pattern clips sharing one flat record.
 * fromJson builds it from a JSON object and toJson writes it back, using the initial values below
 * as the meaning of missing keys. Changing an initial value therefore also calls for a change of
 * the fallback in fromJson and of the condition in toJson.
 */
#pragma once

#include "model/ClipEdits.h"
#include "model/PatternState.h"
#include "model/PluginState.h"
#include "model/StepLanes.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace morvellan {

// One audio or pattern clip on a track.
struct ClipState {
    int32_t clipId = 0;
    // "pattern" makes toJson write the pattern fields even when patternId is empty.
    QString kind = QStringLiteral("audio");
    QString name;
    QString filePath;
    int32_t trackIndex = 0;
    double timelinePositionSeconds = 0.0;
    double clipLengthSeconds = 0.0;
    double sourceWindowStartSeconds = 0.0;
    double sourceWindowSeconds = 0.0;
    int64_t sourceSampleOffsetStart = 0;
    int64_t sourceSampleOffsetEnd = 0;
    double timeStretchRatio = 1.0;
    int32_t stretchMode = 0;
    ClipWarp warp;
    QList<pitchedit::Edit> pitchEdits;
    QList<cliplevel::Level> levels;
    double pitchSemitones = 0.0;
    double repitchSemitones = 0.0;
    double gainDb = 0.0;
    double pan = 0.0;
    bool reversed = false;
    bool phaseInverted = false;
    bool normalized = false;
    bool videoHidden = false;
    bool videoStill = false;
    double fadeInSeconds = 0.0;
    double fadeOutSeconds = 0.0;
    int32_t fadeInCurve = 1;
    int32_t fadeOutCurve = 1;
    // Within -1..1 after fromJson; 0 is not written.
    double fadeInBend = 0.0;
    double fadeOutBend = 0.0;
    bool fadeInAuto = false;
    bool fadeOutAuto = false;
    int32_t targetMixerChannel = -1;
    bool isMuted = false;
    // While this is false, toJson does not save waitsFor.
    bool mutedUntilInstrument = false;
    int32_t freezeOfTrack = -1;
    bool followsSongTempo = false;
    bool followsTrack = false;
    QList<PluginState> effects;
    QString waitsFor;
    // Empty means that bounceHash and bounceNeeds are not saved either.
    QString bounceOfPattern;
    QString bounceHash;
    QStringList bounceNeeds;
    bool pianoRollEnabled = false;
    int32_t channels = 1;
    int32_t sampleRate = 44100;
    int32_t takeNumber = 0;
    int32_t takeRating = 0;
    bool takeFavorite = false;
    QString patternId;
    int32_t pluginId = 0;
    QString samplePath;
    int32_t patternSteps = 0;
    double patternBeats = 0.0;
    bool patternLengthLocked = false;
    // Saved with patternGrownToSteps as a pair, and only when above 0.
    int32_t patternGrownFromSteps = 0;
    int32_t patternGrownToSteps = 0;
    double patternOffsetSteps = 0.0;
    bool patternLoops = true;
    bool chaseCroppedNotes = false;
    bool sampleOneShot = false;
    int32_t samplePitchCents = 0;
    float sampleLevel = 1.0f;
    QString instrumentGroup;
    QList<int32_t> mutedNoteLanes;
    QList<int32_t> soloedNoteLanes;
    QList<Note> midiNotes;
    QList<PatternStepLane> stepLanes;
    QList<MidiCcPoint> midiEvents;

    static ClipState fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
    // Compares real numbers exactly, unlike the tolerant ClipProps::operator==, so a rounding
    // difference counts as a change and a NaN makes a clip unequal to itself.
    bool operator==(const ClipState&) const = default;
};

} // namespace morvellan
