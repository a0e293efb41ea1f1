/*
 * Converts an asset entry and the audio edit remembered with it to JSON and back. Both carry the
 * same source edits, so two shared templates read and write those under the same keys, and each
 * type adds its own fields around them. Values at their default are left out on writing and filled
 * in again on reading, which works only while both sides use the same defaults. The `present` flag
 * tells an edit with default values from no edit at all.
 */
#include "model/AssetState.h"

#include "model/JsonFields.h"

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

namespace {

// The source edits an asset entry and its remembered audio edit both carry.
template <typename S>
void readSourceEdits(const QJsonObject& o, S& s)
{
    s.pitchSemitones = jsonDouble(o, "pitchSemitones"_L1, 0.0);
    s.timeStretchRatio = jsonDouble(o, "timeStretchRatio"_L1, 1.0);
    s.stretchMode = jsonInt(o, "stretchMode"_L1, 0);
    // The warp and pitch readers receive the whole enclosing object, not the value under a key of
    // their own.
    s.warp = ClipWarp::fromJson(o);
    s.pitchEdits = readPitchEdits(o);
    s.trimStartSeconds = jsonDouble(o, "trimStartSeconds"_L1, 0.0);
    s.sourceWindowSeconds = jsonDouble(o, "sourceWindowSeconds"_L1, 0.0);
}

// Writes only the source edits that differ from their defaults.
template <typename S>
void writeSourceEdits(QJsonObject& o, const S& s)
{
    if (s.pitchSemitones != 0.0)
        o.insert("pitchSemitones"_L1, s.pitchSemitones);
    // The neutral ratio is 1.0, not 0: a missing key reads back as 1.0, while a stored 0.0 has to
    // be written to survive.
    if (s.timeStretchRatio != 1.0)
        o.insert("timeStretchRatio"_L1, s.timeStretchRatio);
    if (s.stretchMode != 0)
        o.insert("stretchMode"_L1, s.stretchMode);
    if (s.warp.shouldWrite())
        o.insert("warp"_L1, s.warp.toJson());
    if (!s.pitchEdits.isEmpty())
        o.insert("pitchEdits"_L1, writePitchEdits(s.pitchEdits));
    if (s.trimStartSeconds != 0.0)
        o.insert("trimStartSeconds"_L1, s.trimStartSeconds);
    if (s.sourceWindowSeconds != 0.0)
        o.insert("sourceWindowSeconds"_L1, s.sourceWindowSeconds);
}

} // namespace

AssetEditState AssetEditState::fromJson(const QJsonObject& o)
{
    AssetEditState e;
    // Set for an empty object as well, because being called at all means that an edit was stored.
    e.present = true;
    e.gainDb = jsonDouble(o, "gainDb"_L1, 0.0);
    readSourceEdits(o, e);
    e.durationSeconds = jsonDouble(o, "durationSeconds"_L1, 0.0);
    e.fadeInSeconds = jsonDouble(o, "fadeInSeconds"_L1, 0.0);
    e.fadeOutSeconds = jsonDouble(o, "fadeOutSeconds"_L1, 0.0);
    e.fadeInCurve = jsonInt(o, "fadeInCurve"_L1, 0);
    e.fadeOutCurve = jsonInt(o, "fadeOutCurve"_L1, 0);
    // The range from -1 to 1 is applied only on reading; `toJson` writes the bends as they stand.
    e.fadeInBend = clampKeepNaN(jsonDouble(o, "fadeInBend"_L1, 0.0), -1.0, 1.0);
    e.fadeOutBend = clampKeepNaN(jsonDouble(o, "fadeOutBend"_L1, 0.0), -1.0, 1.0);
    e.reversed = jsonBool(o, "reversed"_L1, false);
    e.phaseInverted = jsonBool(o, "phaseInverted"_L1, false);
    e.normalized = jsonBool(o, "normalized"_L1, false);
    return e;
}

QJsonObject AssetEditState::toJson() const
{
    QJsonObject o;
    if (gainDb != 0.0)
        o.insert("gainDb"_L1, gainDb);
    // The place of this call does not affect the result, since `QJsonObject` keeps its members
    // sorted by key.
    writeSourceEdits(o, *this);
    if (durationSeconds != 0.0)
        o.insert("durationSeconds"_L1, durationSeconds);
    if (fadeInSeconds != 0.0)
        o.insert("fadeInSeconds"_L1, fadeInSeconds);
    if (fadeOutSeconds != 0.0)
        o.insert("fadeOutSeconds"_L1, fadeOutSeconds);
    if (fadeInCurve != 0)
        o.insert("fadeInCurve"_L1, fadeInCurve);
    if (fadeOutCurve != 0)
        o.insert("fadeOutCurve"_L1, fadeOutCurve);
    if (fadeInBend != 0.0)
        o.insert("fadeInBend"_L1, fadeInBend);
    if (fadeOutBend != 0.0)
        o.insert("fadeOutBend"_L1, fadeOutBend);
    if (reversed)
        o.insert("reversed"_L1, true);
    if (phaseInverted)
        o.insert("phaseInverted"_L1, true);
    if (normalized)
        o.insert("normalized"_L1, true);
    return o;
}

AssetState AssetState::fromJson(const QJsonObject& o)
{
    AssetState a;
    a.path = jsonString(o, "path"_L1);
    a.name = jsonString(o, "name"_L1);
    readSourceEdits(o, a);
    const QJsonValue edit = o.value("audioEdit"_L1);
    // Only a missing key means no edit. A null or a value of another type becomes an empty object
    // and so yields a present edit with default values.
    if (!edit.isUndefined())
        a.audioEdit = AssetEditState::fromJson(edit.toObject());
    a.groupId = jsonString(o, "groupId"_L1);
    return a;
}

QJsonObject AssetState::toJson() const
{
    QJsonObject o;
    // The path is written even when empty, unlike the name and the group id.
    o.insert("path"_L1, path);
    if (!name.isEmpty())
        o.insert("name"_L1, name);
    writeSourceEdits(o, *this);
    // An edit with nothing but defaults goes out as an empty object, and that alone brings it back
    // as present on loading.
    if (audioEdit.present)
        o.insert("audioEdit"_L1, audioEdit.toJson());
    if (!groupId.isEmpty())
        o.insert("groupId"_L1, groupId);
    return o;
}

} // namespace morvellan
