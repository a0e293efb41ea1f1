/*
 * Converts a ClipState to and from the JSON object of one clip. fromJson reads every key with a
 * fallback equal to the member's initial value in ClipState, and toJson leaves out many keys whose
 * value equals that fallback, so the two have to change together: a different fallback would alter
 * the meaning of objects saved without the key. Warp, pitch edits, levels, effects and pattern
 * content are handed to their own readers and writers.
 */
#include "model/ClipState.h"

#include "model/JsonFields.h"
#include "model/PatternContentJson.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

// Reads the pattern keys whatever the kind is, while toJson writes them only for some clips. An
// audio clip with patternSteps but no patternId therefore loses that value on the next save.
ClipState ClipState::fromJson(const QJsonObject& o)
{
    ClipState c;
    c.clipId = jsonInt(o, "clipId"_L1, 0);
    const QJsonValue kind = o.value("kind"_L1);
    // A missing kind means audio, but a kind that is present and not a string becomes empty, so
    // such a clip is not mistaken for audio.
    c.kind = kind.isUndefined() ? QStringLiteral("audio") : (kind.isString() ? kind.toString() : QString());
    c.name = jsonString(o, "name"_L1);
    c.filePath = jsonString(o, "filePath"_L1);
    c.trackIndex = jsonInt(o, "trackIndex"_L1, 0);
    c.timelinePositionSeconds = jsonDouble(o, "timelinePositionSeconds"_L1, 0.0);
    c.clipLengthSeconds = jsonDouble(o, "clipLengthSeconds"_L1, 0.0);
    c.sourceWindowStartSeconds = jsonDouble(o, "sourceWindowStartSeconds"_L1, 0.0);
    c.sourceWindowSeconds = jsonDouble(o, "sourceWindowSeconds"_L1, 0.0);
    c.sourceSampleOffsetStart = jsonInt64(o, "sourceSampleOffsetStart"_L1, 0);
    c.sourceSampleOffsetEnd = jsonInt64(o, "sourceSampleOffsetEnd"_L1, 0);
    c.timeStretchRatio = jsonDouble(o, "timeStretchRatio"_L1, 1.0);
    c.stretchMode = jsonInt(o, "stretchMode"_L1, 0);
    c.warp = ClipWarp::fromJson(o);
    c.pitchEdits = readPitchEdits(o);
    c.levels = readClipLevels(o);
    c.pitchSemitones = jsonDouble(o, "pitchSemitones"_L1, 0.0);
    c.repitchSemitones = jsonDouble(o, "repitchSemitones"_L1, 0.0);
    c.gainDb = jsonDouble(o, "gainDb"_L1, 0.0);
    c.pan = jsonDouble(o, "pan"_L1, 0.0);
    c.reversed = jsonBool(o, "reversed"_L1, false);
    c.phaseInverted = jsonBool(o, "phaseInverted"_L1, false);
    c.normalized = jsonBool(o, "normalized"_L1, false);
    c.videoHidden = jsonBool(o, "videoHidden"_L1, false);
    c.videoStill = jsonBool(o, "videoStill"_L1, false);
    c.fadeInSeconds = jsonDouble(o, "fadeInSeconds"_L1, 0.0);
    c.fadeOutSeconds = jsonDouble(o, "fadeOutSeconds"_L1, 0.0);
    // The fallback curve is 1 here, whereas a fresh ClipProps starts with curve 0. toJson writes
    // both curves unconditionally, so the fallback matters only for objects that lack the key.
    c.fadeInCurve = jsonInt(o, "fadeInCurve"_L1, 1);
    c.fadeOutCurve = jsonInt(o, "fadeOutCurve"_L1, 1);
    // Bends are limited to -1..1 on reading only; toJson writes the member as it stands.
    c.fadeInBend = clampKeepNaN(jsonDouble(o, "fadeInBend"_L1, 0.0), -1.0, 1.0);
    c.fadeOutBend = clampKeepNaN(jsonDouble(o, "fadeOutBend"_L1, 0.0), -1.0, 1.0);
    c.fadeInAuto = jsonBool(o, "fadeInAuto"_L1, false);
    c.fadeOutAuto = jsonBool(o, "fadeOutAuto"_L1, false);
    c.targetMixerChannel = jsonInt(o, "targetMixerChannel"_L1, -1);
    c.isMuted = jsonBool(o, "isMuted"_L1, false);
    c.mutedUntilInstrument = jsonBool(o, "mutedUntilInstrument"_L1, false);
    c.freezeOfTrack = jsonInt(o, "freezeOfTrack"_L1, -1);
    c.followsSongTempo = jsonBool(o, "followsSongTempo"_L1, false);
    c.followsTrack = jsonBool(o, "followsTrack"_L1, false);
    const QJsonArray effects = jsonArray(o, "effects"_L1);
    c.effects.reserve(effects.size());
    // An entry that is not an object is read as an empty one instead of being skipped, so the
    // number and order of the effects match the array.
    for (const QJsonValue e : effects)
        c.effects.append(PluginState::fromJson(e.toObject()));
    c.waitsFor = jsonString(o, "waitsFor"_L1);
    c.bounceOfPattern = jsonString(o, "bounceOfPattern"_L1);
    c.bounceHash = jsonString(o, "bounceHash"_L1);
    // Non-string entries become empty strings, which keeps the list as long as the array.
    for (const QJsonValue n : jsonArray(o, "bounceNeeds"_L1))
        c.bounceNeeds.append(n.isString() ? n.toString() : QString());
    c.pianoRollEnabled = jsonBool(o, "pianoRollEnabled"_L1, false);
    c.channels = jsonInt(o, "channels"_L1, 1);
    c.sampleRate = jsonInt(o, "sampleRate"_L1, 44100);
    c.takeNumber = jsonInt(o, "takeNumber"_L1, 0);
    c.takeRating = jsonInt(o, "takeRating"_L1, 0);
    c.takeFavorite = jsonBool(o, "takeFavorite"_L1, false);
    c.patternId = jsonString(o, "patternId"_L1);
    c.pluginId = jsonInt(o, "pluginId"_L1, 0);
    c.samplePath = jsonString(o, "samplePath"_L1);
    c.patternSteps = jsonInt(o, "patternSteps"_L1, 0);
    c.patternBeats = jsonDouble(o, "patternBeats"_L1, 0.0);
    c.patternLengthLocked = jsonBool(o, "patternLengthLocked"_L1, false);
    c.patternGrownFromSteps = jsonInt(o, "patternGrownFromSteps"_L1, 0);
    c.patternGrownToSteps = jsonInt(o, "patternGrownToSteps"_L1, 0);
    c.patternOffsetSteps = jsonDouble(o, "patternOffsetSteps"_L1, 0.0);
    // The one flag here that falls back to true, which is why toJson writes it only when it is
    // false.
    c.patternLoops = jsonBool(o, "patternLoops"_L1, true);
    c.chaseCroppedNotes = jsonBool(o, "chaseCroppedNotes"_L1, false);
    // Runs last, on a clip whose other fields are filled. The members from sampleOneShot to
    // midiEvents are not set anywhere above.
    patterncontent::read(o, c);
    return c;
}

QJsonObject ClipState::toJson() const
{
    QJsonObject o;
    o.insert("clipId"_L1, clipId);
    o.insert("kind"_L1, kind);
    o.insert("name"_L1, name);
    o.insert("filePath"_L1, filePath);
    o.insert("trackIndex"_L1, trackIndex);
    o.insert("timelinePositionSeconds"_L1, timelinePositionSeconds);
    o.insert("clipLengthSeconds"_L1, clipLengthSeconds);
    o.insert("sourceWindowStartSeconds"_L1, sourceWindowStartSeconds);
    o.insert("sourceWindowSeconds"_L1, sourceWindowSeconds);
    // Stored as JSON numbers, exact up to 2^53.
    o.insert("sourceSampleOffsetStart"_L1, double(sourceSampleOffsetStart));
    // At 44100 samples per second, 2^53 samples last more than 6,000 years, so the limit is out of
    // reach for audio offsets.
    o.insert("sourceSampleOffsetEnd"_L1, double(sourceSampleOffsetEnd));
    o.insert("timeStretchRatio"_L1, timeStretchRatio);
    if (stretchMode != 0)
        o.insert("stretchMode"_L1, stretchMode);
    // Also true for a warp that is off but still has markers, so switching warp off does not lose
    // them on saving.
    if (warp.shouldWrite())
        o.insert("warp"_L1, warp.toJson());
    if (!pitchEdits.isEmpty())
        o.insert("pitchEdits"_L1, writePitchEdits(pitchEdits));
    if (!levels.isEmpty())
        o.insert("levels"_L1, writeClipLevels(levels));
    o.insert("pitchSemitones"_L1, pitchSemitones);
    o.insert("repitchSemitones"_L1, repitchSemitones);
    o.insert("gainDb"_L1, gainDb);
    o.insert("pan"_L1, pan);
    o.insert("reversed"_L1, reversed);
    o.insert("phaseInverted"_L1, phaseInverted);
    o.insert("normalized"_L1, normalized);
    if (videoHidden)
        o.insert("videoHidden"_L1, true);
    if (videoStill)
        o.insert("videoStill"_L1, true);
    o.insert("fadeInSeconds"_L1, fadeInSeconds);
    o.insert("fadeOutSeconds"_L1, fadeOutSeconds);
    o.insert("fadeInCurve"_L1, fadeInCurve);
    o.insert("fadeOutCurve"_L1, fadeOutCurve);
    // From here on, optional keys are written only when they differ from what fromJson assumes, so
    // a missing key and a default value read back the same.
    if (fadeInBend != 0.0)
        o.insert("fadeInBend"_L1, fadeInBend);
    if (fadeOutBend != 0.0)
        o.insert("fadeOutBend"_L1, fadeOutBend);
    if (fadeInAuto)
        o.insert("fadeInAuto"_L1, true);
    if (fadeOutAuto)
        o.insert("fadeOutAuto"_L1, true);
    o.insert("targetMixerChannel"_L1, targetMixerChannel);
    o.insert("isMuted"_L1, isMuted);
    if (mutedUntilInstrument)
        o.insert("mutedUntilInstrument"_L1, true);
    // 0 is a real value here and has to be written, so the test is not against 0. Every negative
    // value is dropped and reads back as -1.
    if (freezeOfTrack >= 0)
        o.insert("freezeOfTrack"_L1, freezeOfTrack);
    if (followsSongTempo)
        o.insert("followsSongTempo"_L1, true);
    if (followsTrack)
        o.insert("followsTrack"_L1, true);
    if (!effects.isEmpty()) {
        QJsonArray a;
        for (const PluginState& e : effects)
            a.append(e.toJson());
        o.insert("effects"_L1, a);
    }
    // waitsFor is kept only while the clip is still muted for its instrument; a leftover name is
    // dropped on saving.
    if (mutedUntilInstrument && !waitsFor.isEmpty())
        o.insert("waitsFor"_L1, waitsFor);
    // The hash and the needs are saved only together with the pattern they belong to. The hash is
    // written even when empty, the needs only when there are some.
    if (!bounceOfPattern.isEmpty()) {
        o.insert("bounceOfPattern"_L1, bounceOfPattern);
        o.insert("bounceHash"_L1, bounceHash);
        if (!bounceNeeds.isEmpty())
            o.insert("bounceNeeds"_L1, QJsonArray::fromStringList(bounceNeeds));
    }
    o.insert("pianoRollEnabled"_L1, pianoRollEnabled);
    o.insert("channels"_L1, channels);
    o.insert("sampleRate"_L1, sampleRate);
    if (takeNumber != 0)
        o.insert("takeNumber"_L1, takeNumber);
    if (takeRating != 0)
        o.insert("takeRating"_L1, takeRating);
    if (takeFavorite)
        o.insert("takeFavorite"_L1, true);
    // Either condition is enough: a pattern clip without an id still saves its steps, and a clip
    // of another kind that carries a patternId keeps its pattern data.
    if (kind == QLatin1String("pattern") || !patternId.isEmpty()) {
        o.insert("patternId"_L1, patternId);
        o.insert("samplePath"_L1, samplePath);
        o.insert("patternSteps"_L1, patternSteps);
        o.insert("patternBeats"_L1, patternBeats);
        o.insert("patternLengthLocked"_L1, patternLengthLocked);
        if (pluginId != 0)
            o.insert("pluginId"_L1, pluginId);
        // The two step counts form a pair decided by the first one. With patternGrownFromSteps at
        // 0, a value in patternGrownToSteps is not saved and reads back as 0.
        if (patternGrownFromSteps > 0) {
            o.insert("patternGrownFromSteps"_L1, patternGrownFromSteps);
            o.insert("patternGrownToSteps"_L1, patternGrownToSteps);
        }
        // A negative offset is left out like 0 and reads back as 0.
        if (patternOffsetSteps > 0.0)
            o.insert("patternOffsetSteps"_L1, patternOffsetSteps);
        if (!patternLoops)
            o.insert("patternLoops"_L1, false);
        if (chaseCroppedNotes)
            o.insert("chaseCroppedNotes"_L1, true);
        // Inside the pattern condition, so for other clips the content that patterncontent writes
        // is left out as well, although fromJson calls the matching read for every clip.
        patterncontent::write(o, *this);
    }
    return o;
}

} // namespace morvellan
