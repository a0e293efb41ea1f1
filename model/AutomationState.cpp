#include "model/AutomationState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <cmath>

namespace morvellan {

AutomationPointState AutomationPointState::fromJson(const QJsonObject& o)
{
    AutomationPointState p;
    p.t = jsonDouble(o, QStringLiteral("t"), 0.0);
    p.v = jsonDouble(o, QStringLiteral("v"), 0.0);
    p.c = clampKeepNaN(jsonDouble(o, QStringLiteral("c"), 0.0), -1.0, 1.0);
    p.s = jsonInt(o, QStringLiteral("s"), 0);
    if (p.s < 0 || p.s > 2)
        p.s = 0;
    if (p.s == 2) {
        p.y1 = clampKeepNaN(jsonDouble(o, QStringLiteral("y1"), 1.0 / 3.0), -8.0, 8.0);
        p.y2 = clampKeepNaN(jsonDouble(o, QStringLiteral("y2"), 2.0 / 3.0), -8.0, 8.0);
    }
    return p;
}

QJsonObject AutomationPointState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("t"), t);
    o.insert(QStringLiteral("v"), v);
    if (c != 0.0)
        o.insert(QStringLiteral("c"), c);
    if (s != 0)
        o.insert(QStringLiteral("s"), s);
    if (s == 2) {
        o.insert(QStringLiteral("y1"), y1);
        o.insert(QStringLiteral("y2"), y2);
    }
    return o;
}

AutomationClipState AutomationClipState::fromJson(const QJsonObject& o)
{
    AutomationClipState c;
    c.name = jsonString(o, QStringLiteral("name"));
    c.startSeconds = jsonDouble(o, QStringLiteral("startSeconds"), 0.0);
    c.durationSeconds = jsonDouble(o, QStringLiteral("durationSeconds"), 0.0);
    c.sourceClipUid = jsonInt(o, QStringLiteral("sourceClipUid"), 0);
    const QJsonArray points = jsonArray(o, QStringLiteral("points"));
    c.points.reserve(points.size());
    for (const QJsonValue p : points)
        c.points.append(AutomationPointState::fromJson(p.toObject()));
    return c;
}

QJsonObject AutomationClipState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("startSeconds"), startSeconds);
    o.insert(QStringLiteral("durationSeconds"), durationSeconds);
    o.insert(QStringLiteral("sourceClipUid"), sourceClipUid);
    QJsonArray a;
    for (const AutomationPointState& p : points)
        a.append(p.toJson());
    o.insert(QStringLiteral("points"), a);
    return o;
}

AutomationLaneState AutomationLaneState::fromJson(const QJsonObject& o)
{
    AutomationLaneState l;
    l.laneId = jsonInt(o, QStringLiteral("laneId"), 0);
    l.name = jsonString(o, QStringLiteral("name"));
    l.parentTrack = jsonInt(o, QStringLiteral("parentTrack"), -1);
    l.expanded = jsonBool(o, QStringLiteral("expanded"), true);
    l.muted = jsonBool(o, QStringLiteral("muted"), false);
    l.targetKind = jsonInt(o, QStringLiteral("targetKind"), 0);
    l.curveType = jsonInt(o, QStringLiteral("curveType"), 0);
    l.trackIndex = jsonInt(o, QStringLiteral("trackIndex"), -1);
    l.clipUid = jsonInt(o, QStringLiteral("clipUid"), 0);
    l.patternId = jsonString(o, QStringLiteral("patternId"));
    l.pluginRefId = jsonInt(o, QStringLiteral("pluginRefId"), 0);
    const double paramId = jsonDouble(o, QStringLiteral("paramId"), 0.0);
    l.paramId = (paramId >= 0.0 && paramId <= 4294967295.0 && paramId == std::trunc(paramId))
        ? uint32_t(paramId)
        : 0u;
    l.paramIndex = jsonInt(o, QStringLiteral("paramIndex"), -1);
    l.minValue = jsonDouble(o, QStringLiteral("minValue"), 0.0);
    l.maxValue = jsonDouble(o, QStringLiteral("maxValue"), 1.0);
    l.defaultValue = jsonDouble(o, QStringLiteral("defaultValue"), 0.0);
    l.colorHex = jsonString(o, QStringLiteral("colorHex"));
    const QJsonArray clips = jsonArray(o, QStringLiteral("clips"));
    l.clips.reserve(clips.size());
    for (const QJsonValue c : clips)
        l.clips.append(AutomationClipState::fromJson(c.toObject()));
    return l;
}

QJsonObject AutomationLaneState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("laneId"), laneId);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("parentTrack"), parentTrack);
    o.insert(QStringLiteral("expanded"), expanded);
    if (muted)
        o.insert(QStringLiteral("muted"), true);
    o.insert(QStringLiteral("targetKind"), targetKind);
    o.insert(QStringLiteral("curveType"), curveType);
    o.insert(QStringLiteral("trackIndex"), trackIndex);
    o.insert(QStringLiteral("clipUid"), clipUid);
    o.insert(QStringLiteral("patternId"), patternId);
    o.insert(QStringLiteral("pluginRefId"), pluginRefId);
    o.insert(QStringLiteral("paramId"), qint64(paramId));
    if (paramIndex >= 0)
        o.insert(QStringLiteral("paramIndex"), paramIndex);
    o.insert(QStringLiteral("minValue"), minValue);
    o.insert(QStringLiteral("maxValue"), maxValue);
    o.insert(QStringLiteral("defaultValue"), defaultValue);
    o.insert(QStringLiteral("colorHex"), colorHex);
    QJsonArray a;
    for (const AutomationClipState& c : clips)
        a.append(c.toJson());
    o.insert(QStringLiteral("clips"), a);
    return o;
}

} // namespace morvellan
