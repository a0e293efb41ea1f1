/*
 * Moves a clip's editable properties between ClipData and ClipProps snapshots, compares snapshots,
 * and separates what is heard from what places or routes the clip. capture and applyTo share
 * copyFields, so both directions cover the same fields. hasSoundEdits puts the snapshot and a
 * default one through soundCopy, so that only sound can make them differ. A new property must go
 * into copyFields and operator==, and then into withSoundOf if it is sound or soundCopy's resets
 * if it is not.
 */
#include "model/ClipProps.h"

#include "model/ClipData.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

namespace {

// Passes when the difference is at most 1e-12 of the smaller magnitude. At zero that leaves no
// tolerance (0 against 1e-15 fails), so near1 and near2 shift both values first. A NaN on either
// side compares as different.
bool fuzzy(double x, double y) { return std::abs(x - y) * 1e12 <= std::min(std::abs(x), std::abs(y)); }
bool near1(double a, double b) { return fuzzy(1.0 + a, 1.0 + b); }
// For bends, which run from -1 to 1: adding 1 could give 0, while adding 2 keeps both sides
// between 1 and 3.
bool near2(double a, double b) { return fuzzy(2.0 + a, 2.0 + b); }

template <typename From, typename To>
void copyFields(const From& f, To& t)
{
    t.gainDb = f.gainDb;
    t.pan = f.pan;
    t.pitchSemitones = f.pitchSemitones;
    t.repitchSemitones = f.repitchSemitones;
    t.timeStretchRatio = f.timeStretchRatio;
    t.stretchMode = f.stretchMode;
    t.warp = f.warp;
    t.pitchEdits = f.pitchEdits;
    t.levels = f.levels;
    t.sourceWindowStartSeconds = f.sourceWindowStartSeconds;
    t.sourceWindowSeconds = f.sourceWindowSeconds;
    t.clipLengthSeconds = f.clipLengthSeconds;
    t.fadeInSeconds = f.fadeInSeconds;
    t.fadeOutSeconds = f.fadeOutSeconds;
    t.fadeInCurve = f.fadeInCurve;
    t.fadeOutCurve = f.fadeOutCurve;
    t.fadeInBend = f.fadeInBend;
    t.fadeOutBend = f.fadeOutBend;
    t.fadeInAuto = f.fadeInAuto;
    t.fadeOutAuto = f.fadeOutAuto;
    t.reversed = f.reversed;
    t.phaseInverted = f.phaseInverted;
    t.normalized = f.normalized;
    t.isMuted = f.isMuted;
    t.targetMixerChannel = f.targetMixerChannel;
    t.name = f.name;
    t.patternBeats = f.patternBeats;
    t.patternSteps = f.patternSteps;
    t.patternOffsetSteps = f.patternOffsetSteps;
    t.patternLengthLocked = f.patternLengthLocked;
}

} // namespace

ClipProps ClipProps::capture(const ClipData& clip)
{
    ClipProps p;
    copyFields(clip, p);
    return p;
}

void ClipProps::applyTo(ClipData& clip) const
{
    // Has to run before copyFields, which overwrites clip.isMuted and would hide the change.
    if (isMuted != clip.isMuted)
        clip.mutedUntilInstrument = false;
    copyFields(*this, clip);
}

bool ClipProps::operator==(const ClipProps& o) const
{
    return near1(gainDb, o.gainDb) && near1(pan, o.pan) && near1(pitchSemitones, o.pitchSemitones)
        && near1(repitchSemitones, o.repitchSemitones) && fuzzy(timeStretchRatio, o.timeStretchRatio)
        && stretchMode == o.stretchMode && warp == o.warp && pitchEdits == o.pitchEdits && levels == o.levels
        && near1(sourceWindowStartSeconds, o.sourceWindowStartSeconds)
        && near1(sourceWindowSeconds, o.sourceWindowSeconds) && near1(clipLengthSeconds, o.clipLengthSeconds)
        && near1(fadeInSeconds, o.fadeInSeconds) && near1(fadeOutSeconds, o.fadeOutSeconds)
        && fadeInCurve == o.fadeInCurve && fadeOutCurve == o.fadeOutCurve && near2(fadeInBend, o.fadeInBend)
        && near2(fadeOutBend, o.fadeOutBend) && fadeInAuto == o.fadeInAuto && fadeOutAuto == o.fadeOutAuto
        && reversed == o.reversed && phaseInverted == o.phaseInverted && normalized == o.normalized
        && isMuted == o.isMuted && targetMixerChannel == o.targetMixerChannel && name == o.name
        && near1(patternBeats, o.patternBeats) && patternSteps == o.patternSteps
        && near1(patternOffsetSteps, o.patternOffsetSteps) && patternLengthLocked == o.patternLengthLocked;
}

ClipProps ClipProps::soundCopy(const ClipProps& s)
{
    ClipProps p = s;
    p.sourceWindowStartSeconds = 0.0;
    p.sourceWindowSeconds = 0.0;
    p.clipLengthSeconds = 0.0;
    p.levels.clear();
    p.isMuted = false;
    p.targetMixerChannel = -1;
    p.name.clear();
    // A fade that is automatic or has no length loses its curve and bend too, so a leftover curve
    // of 1 on a 0 s fade does not count as an edit. The automatic flags are cleared only after
    // both fade tests have read them.
    if (p.fadeInAuto || p.fadeInSeconds <= 1e-9) {
        p.fadeInSeconds = 0.0;
        p.fadeInCurve = 0;
        p.fadeInBend = 0.0;
    }
    if (p.fadeOutAuto || p.fadeOutSeconds <= 1e-9) {
        p.fadeOutSeconds = 0.0;
        p.fadeOutCurve = 0;
        p.fadeOutBend = 0.0;
    }
    p.fadeInAuto = false;
    p.fadeOutAuto = false;
    // Leftover markers of a warp that is off, or a single marker, must not make two sounds differ.
    if (!p.warp.isActive())
        p.warp = ClipWarp{};
    p.patternBeats = 4.0;
    p.patternSteps = 256;
    p.patternOffsetSteps = 0.0;
    p.patternLengthLocked = false;
    return p;
}

bool ClipProps::hasSoundEdits(const ClipProps& snapshot)
{
    return !(soundCopy(snapshot) == soundCopy(ClipProps{}));
}

ClipProps ClipProps::withSoundOf(const ClipProps& target, const ClipProps& source)
{
    ClipProps p = target;
    p.gainDb = source.gainDb;
    p.pan = source.pan;
    p.pitchSemitones = source.pitchSemitones;
    p.repitchSemitones = source.repitchSemitones;
    p.timeStretchRatio = source.timeStretchRatio;
    p.stretchMode = source.stretchMode;
    p.warp = source.warp;
    p.pitchEdits = source.pitchEdits;
    p.reversed = source.reversed;
    p.phaseInverted = source.phaseInverted;
    p.normalized = source.normalized;
    // A source with a 0 s fade leaves an automatic target fade alone but removes a manual one of
    // 0.5 s; a source fade of 0.2 s replaces either and becomes manual. source.fadeInAuto is not
    // read, so an automatic source fade is taken over as manual unless soundCopy has zeroed it
    // first.
    if (source.fadeInSeconds > 1e-9 || !target.fadeInAuto) {
        p.fadeInSeconds = source.fadeInSeconds;
        p.fadeInCurve = source.fadeInCurve;
        p.fadeInBend = source.fadeInBend;
        p.fadeInAuto = false;
    }
    if (source.fadeOutSeconds > 1e-9 || !target.fadeOutAuto) {
        p.fadeOutSeconds = source.fadeOutSeconds;
        p.fadeOutCurve = source.fadeOutCurve;
        p.fadeOutBend = source.fadeOutBend;
        p.fadeOutAuto = false;
    }
    return p;
}

} // namespace morvellan
