/*
 * Converts a clip between ClipData and ClipState. Both directions share copySharedFields and then
 * handle what differs: the state gets a number and sample offsets worked out from seconds, the
 * data gets its waiting mark checked against the mute. The offsets are not read on the way back,
 * where the source window comes from the copied seconds.
 */
#include "ui/mainwindow/project/ClipRecords.h"

#include "model/ClipData.h"
#include "model/ClipState.h"

#include <QFile>

#include <sndfile.h>

#include <cmath>

namespace {

// The fields both records carry under the same name.
template <typename From, typename To>
void copySharedFields(const From& f, To& t)
{
    // Used for both directions, so a shared field left out of this list is lost on the way out and
    // on the way back alike. A name must exist in both records, or the template does not compile.
    t.kind = f.kind;
    t.name = f.name;
    t.filePath = f.filePath;
    t.trackIndex = f.trackIndex;
    t.timelinePositionSeconds = f.timelinePositionSeconds;
    t.clipLengthSeconds = f.clipLengthSeconds;
    t.sourceWindowStartSeconds = f.sourceWindowStartSeconds;
    t.sourceWindowSeconds = f.sourceWindowSeconds;
    t.timeStretchRatio = f.timeStretchRatio;
    t.stretchMode = f.stretchMode;
    t.warp = f.warp;
    t.pitchEdits = f.pitchEdits;
    t.levels = f.levels;
    t.pitchSemitones = f.pitchSemitones;
    t.repitchSemitones = f.repitchSemitones;
    t.gainDb = f.gainDb;
    t.pan = f.pan;
    t.reversed = f.reversed;
    t.phaseInverted = f.phaseInverted;
    t.normalized = f.normalized;
    t.videoHidden = f.videoHidden;
    t.videoStill = f.videoStill;
    t.fadeInSeconds = f.fadeInSeconds;
    t.fadeOutSeconds = f.fadeOutSeconds;
    t.fadeInCurve = f.fadeInCurve;
    t.fadeOutCurve = f.fadeOutCurve;
    t.fadeInBend = f.fadeInBend;
    t.fadeOutBend = f.fadeOutBend;
    t.fadeInAuto = f.fadeInAuto;
    t.fadeOutAuto = f.fadeOutAuto;
    t.targetMixerChannel = f.targetMixerChannel;
    t.isMuted = f.isMuted;
    t.freezeOfTrack = f.freezeOfTrack;
    t.followsSongTempo = f.followsSongTempo;
    t.followsTrack = f.followsTrack;
    t.bounceOfPattern = f.bounceOfPattern;
    t.bounceHash = f.bounceHash;
    t.bounceNeeds = f.bounceNeeds;
    t.pianoRollEnabled = f.pianoRollEnabled;
    t.channels = f.channels;
    t.sampleRate = f.sampleRate;
    t.takeNumber = f.takeNumber;
    t.takeRating = f.takeRating;
    t.takeFavorite = f.takeFavorite;
    t.patternId = f.patternId;
    t.pluginId = f.pluginId;
    t.samplePath = f.samplePath;
    t.patternSteps = f.patternSteps;
    t.patternBeats = f.patternBeats;
    t.patternLengthLocked = f.patternLengthLocked;
    t.patternGrownFromSteps = f.patternGrownFromSteps;
    t.patternGrownToSteps = f.patternGrownToSteps;
    t.patternOffsetSteps = f.patternOffsetSteps;
    t.patternLoops = f.patternLoops;
    t.chaseCroppedNotes = f.chaseCroppedNotes;
    t.sampleOneShot = f.sampleOneShot;
    t.samplePitchCents = f.samplePitchCents;
    t.sampleLevel = f.sampleLevel;
    t.instrumentGroup = f.instrumentGroup;
    t.mutedNoteLanes = f.mutedNoteLanes;
    t.soloedNoteLanes = f.soloedNoteLanes;
    t.midiNotes = f.midiNotes;
    t.stepLanes = f.stepLanes;
    t.midiEvents = f.midiEvents;
}

/** The rate in the file's header for a clip not decoded yet; 44100 when it cannot be read. */
double headerSampleRate(const QString& path)
{
    if (path.isEmpty())
        return 44100.0;
    // libsndfile wants the format field zero when opening for reading, hence the empty braces.
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return 44100.0;
    // sf_open has filled info by now, so the file can be closed before the rate is used.
    sf_close(file);
    return info.samplerate > 0 ? double(info.samplerate) : 44100.0;
}

} // namespace

morvellan::ClipState clipStateFromData(const morvellan::ClipData& clip, std::int32_t number)
{
    morvellan::ClipState s;
    copySharedFields(clip, s);
    s.clipId = number;
    s.mutedUntilInstrument = clip.mutedUntilInstrument;
    if (clip.mutedUntilInstrument)
        s.waitsFor = clip.waitsFor;
    // A clip with no rate yet costs a look into its file. The rate found serves the offsets only;
    // s.sampleRate keeps the clip's own value.
    const double rate = clip.sampleRate > 0 ? double(clip.sampleRate) : headerSampleRate(clip.filePath);
    // Without a source window the clip length takes its place.
    const double window = clip.sourceWindowSeconds > 0.0 ? clip.sourceWindowSeconds : clip.clipLengthSeconds;
    // llround rounds halves away from zero.
    s.sourceSampleOffsetStart = std::llround(rate * clip.sourceWindowStartSeconds);
    // The end is rounded from its own sum of seconds: at 44100 with start 0.5 and window 2.0 the
    // offsets are 22050 and 110250.
    s.sourceSampleOffsetEnd = std::llround(rate * (clip.sourceWindowStartSeconds + window));
    return s;
}

morvellan::ClipData clipDataFromState(const morvellan::ClipState& state)
{
    morvellan::ClipData c;
    copySharedFields(state, c);
    // A state marked as waiting but not muted comes back as not waiting, and its waitsFor is left
    // behind.
    c.mutedUntilInstrument = state.isMuted && state.mutedUntilInstrument;
    if (c.mutedUntilInstrument)
        c.waitsFor = state.waitsFor;
    c.rebuildFlag = false;
    return c;
}
