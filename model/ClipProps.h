#pragma once
// A snapshot of a clip's editable properties. An edit of a clip is an undo
// command holding the ClipProps before and after; equal snapshots mean no edit.

#include "model/ClipEdits.h"
#include "model/Pcm16Buffer.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace morvellan {

struct ClipData;

struct ClipProps {
    double gainDb = 0.0;
    double pan = 0.0;
    double pitchSemitones = 0.0;
    double repitchSemitones = 0.0;
    double timeStretchRatio = 1.0;
    int32_t stretchMode = 0;
    ClipWarp warp;
    QList<pitchedit::Edit> pitchEdits;
    QList<cliplevel::Level> levels;
    double sourceWindowStartSeconds = 0.0;
    double sourceWindowSeconds = 0.0;
    double clipLengthSeconds = 0.0;
    double fadeInSeconds = 0.0;
    double fadeOutSeconds = 0.0;
    int32_t fadeInCurve = 0;
    int32_t fadeOutCurve = 0;
    double fadeInBend = 0.0;
    double fadeOutBend = 0.0;
    bool fadeInAuto = false;
    bool fadeOutAuto = false;
    bool reversed = false;
    bool phaseInverted = false;
    bool normalized = false;
    bool isMuted = false;
    int32_t targetMixerChannel = -1;
    QString name;
    double patternBeats = 4.0;
    int32_t patternSteps = 256;
    double patternOffsetSteps = 0.0;
    bool patternLengthLocked = false;

    /** The clip's current values. */
    static ClipProps capture(const ClipData& clip);
    /** Writes every field into the clip; a change of mute clears mutedUntilInstrument. */
    void applyTo(ClipData& clip) const;
    /** Fuzzy on the real numbers (except the stretch ratio's own scale), exact elsewhere. */
    bool operator==(const ClipProps& other) const;
    /** Only the clip's sound: no window, levels, mute, routing, name, automatic
        fades, inactive warp or pattern length. */
    static ClipProps soundCopy(const ClipProps& snapshot);
    /** The target with the source's sound put in. */
    static ClipProps withSoundOf(const ClipProps& target, const ClipProps& source);
    /** True when the sound differs from that of fresh properties. */
    static bool hasSoundEdits(const ClipProps& snapshot);
};

/** The remembered audio edit of one audio file, kept per file path. */
struct AudioEditNote {
    std::shared_ptr<const void> ref;
    ClipProps props;
    Pcm16Buffer sourceAudio;   // empty until a clip with loaded audio is noted
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int64_t stamp = 0;         // the window's edit counter when noted
};

} // namespace morvellan
