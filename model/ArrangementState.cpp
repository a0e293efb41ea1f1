#include "model/ArrangementState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <algorithm>

namespace morvellan {

namespace {

double positiveOrZero(double v)
{
    return v > 0.0 ? v : 0.0;
}

} // namespace

ArrangementState ArrangementState::fromJson(const QJsonObject& o)
{
    ArrangementState a;
    a.id = jsonString(o, QStringLiteral("id"));
    a.name = jsonString(o, QStringLiteral("name"));
    a.active = jsonBool(o, QStringLiteral("active"), false);
    for (const QJsonValue v : jsonArray(o, QStringLiteral("tracks")))
        a.tracks.append(TrackState::fromJson(v.toObject()));
    for (const QJsonValue v : jsonArray(o, QStringLiteral("automation")))
        a.automation.append(AutomationLaneState::fromJson(v.toObject()));
    for (const QJsonValue v : jsonArray(o, QStringLiteral("markers")))
        a.markers.append(MarkerState::fromJson(v.toObject()));
    a.loopStart = positiveOrZero(jsonDouble(o, QStringLiteral("loopStart"), 0.0));
    a.loopEnd = positiveOrZero(jsonDouble(o, QStringLiteral("loopEnd"), 0.0));
    a.loopEnabled = jsonBool(o, QStringLiteral("loopEnabled"), false);
    a.baseTempo = positiveOrZero(std::min(jsonDouble(o, QStringLiteral("baseTempo"), 0.0), 999.0));
    return a;
}

QJsonObject ArrangementState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    if (active)
        o.insert(QStringLiteral("active"), true);
    if (!tracks.isEmpty()) {
        QJsonArray arr;
        for (const TrackState& t : tracks)
            arr.append(t.toJson());
        o.insert(QStringLiteral("tracks"), arr);
    }
    if (!automation.isEmpty()) {
        QJsonArray arr;
        for (const AutomationLaneState& l : automation)
            arr.append(l.toJson());
        o.insert(QStringLiteral("automation"), arr);
    }
    if (!markers.isEmpty()) {
        QJsonArray arr;
        for (const MarkerState& m : markers)
            arr.append(m.toJson());
        o.insert(QStringLiteral("markers"), arr);
    }
    // The loop is kept as it stands, also when empty or reversed, so that nothing
    // the user set is lost on saving; the reader takes both ends unchecked.
    if (loopStart != 0.0 || loopEnd != 0.0) {
        o.insert(QStringLiteral("loopStart"), loopStart);
        o.insert(QStringLiteral("loopEnd"), loopEnd);
    }
    if (loopEnabled)
        o.insert(QStringLiteral("loopEnabled"), true);
    if (baseTempo > 0.0)
        o.insert(QStringLiteral("baseTempo"), baseTempo);
    return o;
}

} // namespace morvellan
