#include "model/ClipState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

namespace morvellan {

ClipState ClipState::fromJson(const QJsonObject& o)
{
    ClipState c;
    c.clipId = jsonInt(o, QStringLiteral("clipId"), 0);
    const QJsonValue kind = o.value(QStringLiteral("kind"));
    c.kind = kind.isUndefined() ? QStringLiteral("audio") : (kind.isString() ? kind.toString() : QString());
    c.name = jsonString(o, QStringLiteral("name"));
    c.filePath = jsonString(o, QStringLiteral("filePath"));
    c.trackIndex = jsonInt(o, QStringLiteral("trackIndex"), 0);
    c.timelinePositionSeconds = jsonDouble(o, QStringLiteral("timelinePositionSeconds"), 0.0);
    c.clipLengthSeconds = jsonDouble(o, QStringLiteral("clipLengthSeconds"), 0.0);
    c.sourceWindowStartSeconds = jsonDouble(o, QStringLiteral("sourceWindowStartSeconds"), 0.0);
    c.sourceWindowSeconds = jsonDouble(o, QStringLiteral("sourceWindowSeconds"), 0.0);
    c.sourceSampleOffsetStart = jsonInt64(o, QStringLiteral("sourceSampleOffsetStart"), 0);
    c.sourceSampleOffsetEnd = jsonInt64(o, QStringLiteral("sourceSampleOffsetEnd"), 0);
    c.timeStretchRatio = jsonDouble(o, QStringLiteral("timeStretchRatio"), 1.0);
    c.stretchMode = jsonInt(o, QStringLiteral("stretchMode"), 0);
    c.warp = ClipWarp::fromJson(o);
    c.pitchEdits = readPitchEdits(o);
    c.levels = readClipLevels(o);
    c.pitchSemitones = jsonDouble(o, QStringLiteral("pitchSemitones"), 0.0);
    c.repitchSemitones = jsonDouble(o, QStringLiteral("repitchSemitones"), 0.0);
    c.gainDb = jsonDouble(o, QStringLiteral("gainDb"), 0.0);
    c.pan = jsonDouble(o, QStringLiteral("pan"), 0.0);
    c.reversed = jsonBool(o, QStringLiteral("reversed"), false);
    c.phaseInverted = jsonBool(o, QStringLiteral("phaseInverted"), false);
    c.normalized = jsonBool(o, QStringLiteral("normalized"), false);
    c.videoHidden = jsonBool(o, QStringLiteral("videoHidden"), false);
    c.videoStill = jsonBool(o, QStringLiteral("videoStill"), false);
    c.fadeInSeconds = jsonDouble(o, QStringLiteral("fadeInSeconds"), 0.0);
    c.fadeOutSeconds = jsonDouble(o, QStringLiteral("fadeOutSeconds"), 0.0);
    c.fadeInCurve = jsonInt(o, QStringLiteral("fadeInCurve"), 1);
    c.fadeOutCurve = jsonInt(o, QStringLiteral("fadeOutCurve"), 1);
    c.fadeInBend = clampKeepNaN(jsonDouble(o, QStringLiteral("fadeInBend"), 0.0), -1.0, 1.0);
    c.fadeOutBend = clampKeepNaN(jsonDouble(o, QStringLiteral("fadeOutBend"), 0.0), -1.0, 1.0);
    c.fadeInAuto = jsonBool(o, QStringLiteral("fadeInAuto"), false);
    c.fadeOutAuto = jsonBool(o, QStringLiteral("fadeOutAuto"), false);
    c.targetMixerChannel = jsonInt(o, QStringLiteral("targetMixerChannel"), -1);
    c.isMuted = jsonBool(o, QStringLiteral("isMuted"), false);
    c.mutedUntilInstrument = jsonBool(o, QStringLiteral("mutedUntilInstrument"), false);
    c.freezeOfTrack = jsonInt(o, QStringLiteral("freezeOfTrack"), -1);
    c.followsSongTempo = jsonBool(o, QStringLiteral("followsSongTempo"), false);
    c.followsTrack = jsonBool(o, QStringLiteral("followsTrack"), false);
    const QJsonArray effects = jsonArray(o, QStringLiteral("effects"));
    c.effects.reserve(effects.size());
    for (const QJsonValue e : effects)
        c.effects.append(PluginState::fromJson(e.toObject()));
    c.waitsFor = jsonString(o, QStringLiteral("waitsFor"));
    c.bounceOfPattern = jsonString(o, QStringLiteral("bounceOfPattern"));
    c.bounceHash = jsonString(o, QStringLiteral("bounceHash"));
    for (const QJsonValue n : jsonArray(o, QStringLiteral("bounceNeeds")))
        c.bounceNeeds.append(n.isString() ? n.toString() : QString());
    c.pianoRollEnabled = jsonBool(o, QStringLiteral("pianoRollEnabled"), false);
    c.channels = jsonInt(o, QStringLiteral("channels"), 1);
    c.sampleRate = jsonInt(o, QStringLiteral("sampleRate"), 44100);
    c.takeNumber = jsonInt(o, QStringLiteral("takeNumber"), 0);
    c.takeRating = jsonInt(o, QStringLiteral("takeRating"), 0);
    c.takeFavorite = jsonBool(o, QStringLiteral("takeFavorite"), false);
    c.patternId = jsonString(o, QStringLiteral("patternId"));
    c.pluginId = jsonInt(o, QStringLiteral("pluginId"), 0);
    c.samplePath = jsonString(o, QStringLiteral("samplePath"));
    c.patternSteps = jsonInt(o, QStringLiteral("patternSteps"), 0);
    c.patternBeats = jsonDouble(o, QStringLiteral("patternBeats"), 0.0);
    c.patternLengthLocked = jsonBool(o, QStringLiteral("patternLengthLocked"), false);
    c.patternGrownFromSteps = jsonInt(o, QStringLiteral("patternGrownFromSteps"), 0);
    c.patternGrownToSteps = jsonInt(o, QStringLiteral("patternGrownToSteps"), 0);
    c.patternOffsetSteps = jsonDouble(o, QStringLiteral("patternOffsetSteps"), 0.0);
    c.patternLoops = jsonBool(o, QStringLiteral("patternLoops"), true);
    c.chaseCroppedNotes = jsonBool(o, QStringLiteral("chaseCroppedNotes"), false);
    c.sampleOneShot = jsonBool(o, QStringLiteral("sampleOneShot"), false);
    c.samplePitchCents = jsonInt(o, QStringLiteral("samplePitchCents"), 0);
    c.sampleLevel = narrowToFloat(jsonDouble(o, QStringLiteral("sampleLevel"), 1.0));
    c.instrumentGroup = jsonString(o, QStringLiteral("instrumentGroup"));
    c.mutedNoteLanes = noteLanesFromJson(jsonArray(o, QStringLiteral("mutedNoteLanes")));
    c.soloedNoteLanes = noteLanesFromJson(jsonArray(o, QStringLiteral("soloedNoteLanes")));
    readPatternNotes(jsonArray(o, QStringLiteral("midiNotes")), c.midiNotes);
    readStepLanes(jsonArray(o, QStringLiteral("stepLanes")), c.stepLanes);
    readMidiCcPoints(jsonArray(o, QStringLiteral("midiEvents")), c.midiEvents);
    return c;
}

QJsonObject ClipState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("clipId"), clipId);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("filePath"), filePath);
    o.insert(QStringLiteral("trackIndex"), trackIndex);
    o.insert(QStringLiteral("timelinePositionSeconds"), timelinePositionSeconds);
    o.insert(QStringLiteral("clipLengthSeconds"), clipLengthSeconds);
    o.insert(QStringLiteral("sourceWindowStartSeconds"), sourceWindowStartSeconds);
    o.insert(QStringLiteral("sourceWindowSeconds"), sourceWindowSeconds);
    // Stored as JSON numbers, exact up to 2^53.
    o.insert(QStringLiteral("sourceSampleOffsetStart"), double(sourceSampleOffsetStart));
    o.insert(QStringLiteral("sourceSampleOffsetEnd"), double(sourceSampleOffsetEnd));
    o.insert(QStringLiteral("timeStretchRatio"), timeStretchRatio);
    if (stretchMode != 0)
        o.insert(QStringLiteral("stretchMode"), stretchMode);
    if (warp.shouldWrite())
        o.insert(QStringLiteral("warp"), warp.toJson());
    if (!pitchEdits.isEmpty())
        o.insert(QStringLiteral("pitchEdits"), writePitchEdits(pitchEdits));
    if (!levels.isEmpty())
        o.insert(QStringLiteral("levels"), writeClipLevels(levels));
    o.insert(QStringLiteral("pitchSemitones"), pitchSemitones);
    o.insert(QStringLiteral("repitchSemitones"), repitchSemitones);
    o.insert(QStringLiteral("gainDb"), gainDb);
    o.insert(QStringLiteral("pan"), pan);
    o.insert(QStringLiteral("reversed"), reversed);
    o.insert(QStringLiteral("phaseInverted"), phaseInverted);
    o.insert(QStringLiteral("normalized"), normalized);
    if (videoHidden)
        o.insert(QStringLiteral("videoHidden"), true);
    if (videoStill)
        o.insert(QStringLiteral("videoStill"), true);
    o.insert(QStringLiteral("fadeInSeconds"), fadeInSeconds);
    o.insert(QStringLiteral("fadeOutSeconds"), fadeOutSeconds);
    o.insert(QStringLiteral("fadeInCurve"), fadeInCurve);
    o.insert(QStringLiteral("fadeOutCurve"), fadeOutCurve);
    if (fadeInBend != 0.0)
        o.insert(QStringLiteral("fadeInBend"), fadeInBend);
    if (fadeOutBend != 0.0)
        o.insert(QStringLiteral("fadeOutBend"), fadeOutBend);
    if (fadeInAuto)
        o.insert(QStringLiteral("fadeInAuto"), true);
    if (fadeOutAuto)
        o.insert(QStringLiteral("fadeOutAuto"), true);
    o.insert(QStringLiteral("targetMixerChannel"), targetMixerChannel);
    o.insert(QStringLiteral("isMuted"), isMuted);
    if (mutedUntilInstrument)
        o.insert(QStringLiteral("mutedUntilInstrument"), true);
    if (freezeOfTrack >= 0)
        o.insert(QStringLiteral("freezeOfTrack"), freezeOfTrack);
    if (followsSongTempo)
        o.insert(QStringLiteral("followsSongTempo"), true);
    if (followsTrack)
        o.insert(QStringLiteral("followsTrack"), true);
    if (!effects.isEmpty()) {
        QJsonArray a;
        for (const PluginState& e : effects)
            a.append(e.toJson());
        o.insert(QStringLiteral("effects"), a);
    }
    if (mutedUntilInstrument && !waitsFor.isEmpty())
        o.insert(QStringLiteral("waitsFor"), waitsFor);
    if (!bounceOfPattern.isEmpty()) {
        o.insert(QStringLiteral("bounceOfPattern"), bounceOfPattern);
        o.insert(QStringLiteral("bounceHash"), bounceHash);
        if (!bounceNeeds.isEmpty())
            o.insert(QStringLiteral("bounceNeeds"), QJsonArray::fromStringList(bounceNeeds));
    }
    o.insert(QStringLiteral("pianoRollEnabled"), pianoRollEnabled);
    o.insert(QStringLiteral("channels"), channels);
    o.insert(QStringLiteral("sampleRate"), sampleRate);
    if (takeNumber != 0)
        o.insert(QStringLiteral("takeNumber"), takeNumber);
    if (takeRating != 0)
        o.insert(QStringLiteral("takeRating"), takeRating);
    if (takeFavorite)
        o.insert(QStringLiteral("takeFavorite"), true);
    if (kind == QLatin1String("pattern") || !patternId.isEmpty()) {
        o.insert(QStringLiteral("patternId"), patternId);
        o.insert(QStringLiteral("samplePath"), samplePath);
        o.insert(QStringLiteral("patternSteps"), patternSteps);
        o.insert(QStringLiteral("patternBeats"), patternBeats);
        o.insert(QStringLiteral("patternLengthLocked"), patternLengthLocked);
        if (pluginId != 0)
            o.insert(QStringLiteral("pluginId"), pluginId);
        if (patternGrownFromSteps > 0) {
            o.insert(QStringLiteral("patternGrownFromSteps"), patternGrownFromSteps);
            o.insert(QStringLiteral("patternGrownToSteps"), patternGrownToSteps);
        }
        if (patternOffsetSteps > 0.0)
            o.insert(QStringLiteral("patternOffsetSteps"), patternOffsetSteps);
        if (!patternLoops)
            o.insert(QStringLiteral("patternLoops"), false);
        if (chaseCroppedNotes)
            o.insert(QStringLiteral("chaseCroppedNotes"), true);
        if (sampleOneShot)
            o.insert(QStringLiteral("sampleOneShot"), true);
        if (samplePitchCents != 0)
            o.insert(QStringLiteral("samplePitchCents"), samplePitchCents);
        if (sampleLevel != 1.0f)
            o.insert(QStringLiteral("sampleLevel"), double(sampleLevel));
        if (!instrumentGroup.isEmpty())
            o.insert(QStringLiteral("instrumentGroup"), instrumentGroup);
        if (!mutedNoteLanes.isEmpty())
            o.insert(QStringLiteral("mutedNoteLanes"), noteLanesToJson(mutedNoteLanes));
        if (!soloedNoteLanes.isEmpty())
            o.insert(QStringLiteral("soloedNoteLanes"), noteLanesToJson(soloedNoteLanes));
        o.insert(QStringLiteral("midiNotes"), writePatternNotes(midiNotes));
        o.insert(QStringLiteral("stepLanes"), writeStepLanes(stepLanes));
        if (!midiEvents.isEmpty())
            o.insert(QStringLiteral("midiEvents"), writeMidiCcPoints(midiEvents));
    }
    return o;
}

} // namespace morvellan
