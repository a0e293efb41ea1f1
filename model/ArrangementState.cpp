/*
 * Converts one arrangement to a JSON object and back. Reading hands each list element to its own
 * type's `fromJson` and turns negative loop ends and tempos into 0. Writing leaves out members at
 * their default, apart from id and name, and the fallback values in the reader restore them, so
 * both methods must agree on the defaults.
 */
#include "model/ArrangementState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

namespace {

// A NaN fails the comparison too, so it ends as 0.0 just like a negative value.
double positiveOrZero(double v)
{
    return v > 0.0 ? v : 0.0;
}

} // namespace

ArrangementState ArrangementState::fromJson(const QJsonObject& o)
{
    ArrangementState a;
    a.id = jsonString(o, "id"_L1);
    a.name = jsonString(o, "name"_L1);
    a.active = jsonBool(o, "active"_L1, false);
    for (const QJsonValue v : jsonArray(o, "tracks"_L1))
        a.tracks.append(TrackState::fromJson(v.toObject()));
    for (const QJsonValue v : jsonArray(o, "automation"_L1))
        a.automation.append(AutomationLaneState::fromJson(v.toObject()));
    for (const QJsonValue v : jsonArray(o, "markers"_L1))
        a.markers.append(MarkerState::fromJson(v.toObject()));
    a.loopStart = positiveOrZero(jsonDouble(o, "loopStart"_L1, 0.0));
    a.loopEnd = positiveOrZero(jsonDouble(o, "loopEnd"_L1, 0.0));
    a.loopEnabled = jsonBool(o, "loopEnabled"_L1, false);
    // The cap comes first: 1200 becomes 999 and -5 becomes 0. A NaN passes `std::min` unchanged
    // and is then turned into 0, which means not set.
    a.baseTempo = positiveOrZero(std::min(jsonDouble(o, "baseTempo"_L1, 0.0), 999.0));
    return a;
}

QJsonObject ArrangementState::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("name"_L1, name);
    if (active)
        o.insert("active"_L1, true);
    if (!tracks.isEmpty()) {
        QJsonArray arr;
        for (const TrackState& t : tracks)
            arr.append(t.toJson());
        o.insert("tracks"_L1, arr);
    }
    if (!automation.isEmpty()) {
        QJsonArray arr;
        for (const AutomationLaneState& l : automation)
            arr.append(l.toJson());
        o.insert("automation"_L1, arr);
    }
    if (!markers.isEmpty()) {
        QJsonArray arr;
        for (const MarkerState& m : markers)
            arr.append(m.toJson());
        o.insert("markers"_L1, arr);
    }
    // The loop is kept as it stands, also when empty or reversed, so that nothing
    // the user set is lost on saving; the reader takes both ends unchecked.
    if (loopStart != 0.0 || loopEnd != 0.0) {
        // Both ends go out together, so a loop from 0 to 8 still writes its zero start.
        o.insert("loopStart"_L1, loopStart);
        o.insert("loopEnd"_L1, loopEnd);
    }
    if (loopEnabled)
        o.insert("loopEnabled"_L1, true);
    if (baseTempo > 0.0)
        o.insert("baseTempo"_L1, baseTempo);
    return o;
}

} // namespace morvellan
