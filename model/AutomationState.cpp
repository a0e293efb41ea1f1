/*
 * Converts automation points, clips and lanes to and from JSON. A lane reads and writes its clips,
 * and a clip its points, so one call on a lane covers the whole tree. Readers start from a default
 * state and supply a fallback for each field, and writers leave out some fields whose value equals
 * that fallback. A key, its fallback and the condition for omitting it therefore have to change
 * together.
 */
#include "model/AutomationState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

AutomationPointState AutomationPointState::fromJson(const QJsonObject& o)
{
    AutomationPointState p;
    p.t = jsonDouble(o, "t"_L1, 0.0);
    p.v = jsonDouble(o, "v"_L1, 0.0);
    p.c = clampKeepNaN(jsonDouble(o, "c"_L1, 0.0), -1.0, 1.0);
    p.s = jsonInt(o, "s"_L1, 0);
    // An unknown shape number turns into the tension curve before the handles are looked at.
    if (p.s < 0 || p.s > 2)
        p.s = 0;
    if (p.s == 2) {
        // The fallback handles draw a straight line, so a Bezier point without handles still moves
        // evenly to the next point. For other shapes the handles stay 0, whatever the object
        // holds.
        p.y1 = clampKeepNaN(jsonDouble(o, "y1"_L1, 1.0 / 3.0), -8.0, 8.0);
        p.y2 = clampKeepNaN(jsonDouble(o, "y2"_L1, 2.0 / 3.0), -8.0, 8.0);
    }
    return p;
}

QJsonObject AutomationPointState::toJson() const
{
    QJsonObject o;
    o.insert("t"_L1, t);
    o.insert("v"_L1, v);
    // Zero is also the reader's fallback, so leaving the key out loses nothing.
    if (c != 0.0)
        o.insert("c"_L1, c);
    if (s != 0)
        o.insert("s"_L1, s);
    // Handles of a point with another shape are not saved and come back as 0.
    if (s == 2) {
        o.insert("y1"_L1, y1);
        o.insert("y2"_L1, y2);
    }
    return o;
}

AutomationClipState AutomationClipState::fromJson(const QJsonObject& o)
{
    AutomationClipState c;
    c.name = jsonString(o, "name"_L1);
    c.startSeconds = jsonDouble(o, "startSeconds"_L1, 0.0);
    c.durationSeconds = jsonDouble(o, "durationSeconds"_L1, 0.0);
    c.sourceClipUid = jsonInt(o, "sourceClipUid"_L1, 0);
    const QJsonArray points = jsonArray(o, "points"_L1);
    c.points.reserve(points.size());
    // An element that is not an object converts to an empty one and yields a default point, so the
    // number of points stays the same as in the array.
    for (const QJsonValue p : points)
        c.points.append(AutomationPointState::fromJson(p.toObject()));
    return c;
}

QJsonObject AutomationClipState::toJson() const
{
    QJsonObject o;
    o.insert("name"_L1, name);
    o.insert("startSeconds"_L1, startSeconds);
    o.insert("durationSeconds"_L1, durationSeconds);
    o.insert("sourceClipUid"_L1, sourceClipUid);
    QJsonArray a;
    for (const AutomationPointState& p : points)
        a.append(p.toJson());
    o.insert("points"_L1, a);
    return o;
}

AutomationLaneState AutomationLaneState::fromJson(const QJsonObject& o)
{
    AutomationLaneState l;
    l.laneId = jsonInt(o, "laneId"_L1, 0);
    l.name = jsonString(o, "name"_L1);
    l.parentTrack = jsonInt(o, "parentTrack"_L1, -1);
    // A lane without this key opens expanded, which is why the writer stores the flag in both
    // states.
    l.expanded = jsonBool(o, "expanded"_L1, true);
    l.muted = jsonBool(o, "muted"_L1, false);
    l.targetKind = jsonInt(o, "targetKind"_L1, 0);
    l.curveType = jsonInt(o, "curveType"_L1, 0);
    l.trackIndex = jsonInt(o, "trackIndex"_L1, -1);
    l.clipUid = jsonInt(o, "clipUid"_L1, 0);
    l.patternId = jsonString(o, "patternId"_L1);
    l.pluginRefId = jsonInt(o, "pluginRefId"_L1, 0);
    // Read as a double because ids above 2147483647 do not fit the signed 32-bit read used for the
    // other ids.
    const double paramId = jsonDouble(o, "paramId"_L1, 0.0);
    // The range is tested before the cast, as converting an out-of-range double to an unsigned
    // integer is undefined. 3000000000 is kept, while -1, 1.5 and NaN become 0.
    l.paramId = (paramId >= 0.0 && paramId <= 4294967295.0 && paramId == std::trunc(paramId))
        ? uint32_t(paramId)
        : 0u;
    l.paramIndex = jsonInt(o, "paramIndex"_L1, -1);
    l.minValue = jsonDouble(o, "minValue"_L1, 0.0);
    l.maxValue = jsonDouble(o, "maxValue"_L1, 1.0);
    l.defaultValue = jsonDouble(o, "defaultValue"_L1, 0.0);
    l.colorHex = jsonString(o, "colorHex"_L1);
    const QJsonArray clips = jsonArray(o, "clips"_L1);
    l.clips.reserve(clips.size());
    for (const QJsonValue c : clips)
        l.clips.append(AutomationClipState::fromJson(c.toObject()));
    return l;
}

QJsonObject AutomationLaneState::toJson() const
{
    QJsonObject o;
    o.insert("laneId"_L1, laneId);
    o.insert("name"_L1, name);
    o.insert("parentTrack"_L1, parentTrack);
    o.insert("expanded"_L1, expanded);
    if (muted)
        o.insert("muted"_L1, true);
    o.insert("targetKind"_L1, targetKind);
    o.insert("curveType"_L1, curveType);
    o.insert("trackIndex"_L1, trackIndex);
    o.insert("clipUid"_L1, clipUid);
    o.insert("patternId"_L1, patternId);
    o.insert("pluginRefId"_L1, pluginRefId);
    // The 64-bit type holds the full unsigned range; a signed 32-bit value would turn the upper
    // half negative.
    o.insert("paramId"_L1, qint64(paramId));
    // Any negative index means none and is left out, so -5 would come back as -1.
    if (paramIndex >= 0)
        o.insert("paramIndex"_L1, paramIndex);
    o.insert("minValue"_L1, minValue);
    o.insert("maxValue"_L1, maxValue);
    o.insert("defaultValue"_L1, defaultValue);
    o.insert("colorHex"_L1, colorHex);
    QJsonArray a;
    for (const AutomationClipState& c : clips)
        a.append(c.toJson());
    o.insert("clips"_L1, a);
    return o;
}

} // namespace morvellan
