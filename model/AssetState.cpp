#include "model/AssetState.h"

#include "model/JsonFields.h"

namespace morvellan {

AssetEditState AssetEditState::fromJson(const QJsonObject& o)
{
    AssetEditState e;
    e.present = true;
    e.gainDb = jsonDouble(o, QStringLiteral("gainDb"), 0.0);
    e.pitchSemitones = jsonDouble(o, QStringLiteral("pitchSemitones"), 0.0);
    e.timeStretchRatio = jsonDouble(o, QStringLiteral("timeStretchRatio"), 1.0);
    e.stretchMode = jsonInt(o, QStringLiteral("stretchMode"), 0);
    e.warp = ClipWarp::fromJson(o);
    e.pitchEdits = readPitchEdits(o);
    e.trimStartSeconds = jsonDouble(o, QStringLiteral("trimStartSeconds"), 0.0);
    e.sourceWindowSeconds = jsonDouble(o, QStringLiteral("sourceWindowSeconds"), 0.0);
    e.durationSeconds = jsonDouble(o, QStringLiteral("durationSeconds"), 0.0);
    e.fadeInSeconds = jsonDouble(o, QStringLiteral("fadeInSeconds"), 0.0);
    e.fadeOutSeconds = jsonDouble(o, QStringLiteral("fadeOutSeconds"), 0.0);
    e.fadeInCurve = jsonInt(o, QStringLiteral("fadeInCurve"), 0);
    e.fadeOutCurve = jsonInt(o, QStringLiteral("fadeOutCurve"), 0);
    e.fadeInBend = clampKeepNaN(jsonDouble(o, QStringLiteral("fadeInBend"), 0.0), -1.0, 1.0);
    e.fadeOutBend = clampKeepNaN(jsonDouble(o, QStringLiteral("fadeOutBend"), 0.0), -1.0, 1.0);
    e.reversed = jsonBool(o, QStringLiteral("reversed"), false);
    e.phaseInverted = jsonBool(o, QStringLiteral("phaseInverted"), false);
    e.normalized = jsonBool(o, QStringLiteral("normalized"), false);
    return e;
}

QJsonObject AssetEditState::toJson() const
{
    QJsonObject o;
    if (gainDb != 0.0)
        o.insert(QStringLiteral("gainDb"), gainDb);
    if (pitchSemitones != 0.0)
        o.insert(QStringLiteral("pitchSemitones"), pitchSemitones);
    if (timeStretchRatio != 1.0)
        o.insert(QStringLiteral("timeStretchRatio"), timeStretchRatio);
    if (stretchMode != 0)
        o.insert(QStringLiteral("stretchMode"), stretchMode);
    if (warp.shouldWrite())
        o.insert(QStringLiteral("warp"), warp.toJson());
    if (!pitchEdits.isEmpty())
        o.insert(QStringLiteral("pitchEdits"), writePitchEdits(pitchEdits));
    if (trimStartSeconds != 0.0)
        o.insert(QStringLiteral("trimStartSeconds"), trimStartSeconds);
    if (sourceWindowSeconds != 0.0)
        o.insert(QStringLiteral("sourceWindowSeconds"), sourceWindowSeconds);
    if (durationSeconds != 0.0)
        o.insert(QStringLiteral("durationSeconds"), durationSeconds);
    if (fadeInSeconds != 0.0)
        o.insert(QStringLiteral("fadeInSeconds"), fadeInSeconds);
    if (fadeOutSeconds != 0.0)
        o.insert(QStringLiteral("fadeOutSeconds"), fadeOutSeconds);
    if (fadeInCurve != 0)
        o.insert(QStringLiteral("fadeInCurve"), fadeInCurve);
    if (fadeOutCurve != 0)
        o.insert(QStringLiteral("fadeOutCurve"), fadeOutCurve);
    if (fadeInBend != 0.0)
        o.insert(QStringLiteral("fadeInBend"), fadeInBend);
    if (fadeOutBend != 0.0)
        o.insert(QStringLiteral("fadeOutBend"), fadeOutBend);
    if (reversed)
        o.insert(QStringLiteral("reversed"), true);
    if (phaseInverted)
        o.insert(QStringLiteral("phaseInverted"), true);
    if (normalized)
        o.insert(QStringLiteral("normalized"), true);
    return o;
}

AssetState AssetState::fromJson(const QJsonObject& o)
{
    AssetState a;
    a.path = jsonString(o, QStringLiteral("path"));
    a.name = jsonString(o, QStringLiteral("name"));
    a.trimStartSeconds = jsonDouble(o, QStringLiteral("trimStartSeconds"), 0.0);
    a.sourceWindowSeconds = jsonDouble(o, QStringLiteral("sourceWindowSeconds"), 0.0);
    a.timeStretchRatio = jsonDouble(o, QStringLiteral("timeStretchRatio"), 1.0);
    a.stretchMode = jsonInt(o, QStringLiteral("stretchMode"), 0);
    a.warp = ClipWarp::fromJson(o);
    a.pitchEdits = readPitchEdits(o);
    a.pitchSemitones = jsonDouble(o, QStringLiteral("pitchSemitones"), 0.0);
    const QJsonValue edit = o.value(QStringLiteral("audioEdit"));
    if (!edit.isUndefined())
        a.audioEdit = AssetEditState::fromJson(edit.toObject());
    a.groupId = jsonString(o, QStringLiteral("groupId"));
    return a;
}

QJsonObject AssetState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("path"), path);
    if (!name.isEmpty())
        o.insert(QStringLiteral("name"), name);
    if (pitchSemitones != 0.0)
        o.insert(QStringLiteral("pitchSemitones"), pitchSemitones);
    if (timeStretchRatio != 1.0)
        o.insert(QStringLiteral("timeStretchRatio"), timeStretchRatio);
    if (stretchMode != 0)
        o.insert(QStringLiteral("stretchMode"), stretchMode);
    if (warp.shouldWrite())
        o.insert(QStringLiteral("warp"), warp.toJson());
    if (!pitchEdits.isEmpty())
        o.insert(QStringLiteral("pitchEdits"), writePitchEdits(pitchEdits));
    if (trimStartSeconds != 0.0)
        o.insert(QStringLiteral("trimStartSeconds"), trimStartSeconds);
    if (sourceWindowSeconds != 0.0)
        o.insert(QStringLiteral("sourceWindowSeconds"), sourceWindowSeconds);
    if (audioEdit.present)
        o.insert(QStringLiteral("audioEdit"), audioEdit.toJson());
    if (!groupId.isEmpty())
        o.insert(QStringLiteral("groupId"), groupId);
    return o;
}

} // namespace morvellan
