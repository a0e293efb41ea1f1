#include "model/StepLanes.h"

#include "model/JsonFields.h"

#include <QJsonObject>

namespace morvellan {

void readStepLanes(const QJsonArray& a, QList<PatternStepLane>& out)
{
    out.reserve(out.size() + a.size());
    for (const QJsonValue v : a) {
        const QJsonObject o = v.toObject();
        PatternStepLane lane;
        lane.assetPath = jsonString(o, QStringLiteral("assetPath"));
        lane.volume = narrowToFloat(jsonDouble(o, QStringLiteral("volume"), 0.8));
        lane.pan = narrowToFloat(jsonDouble(o, QStringLiteral("pan"), 0.0));
        lane.muted = jsonBool(o, QStringLiteral("muted"), false);
        lane.soloed = jsonBool(o, QStringLiteral("soloed"), false);
        lane.mixerChannel = jsonInt(o, QStringLiteral("mixerChannel"), -1);
        lane.pitchCents = narrowToFloat(jsonDouble(o, QStringLiteral("pitchCents"), 0.0));
        lane.flLevel = narrowToFloat(jsonDouble(o, QStringLiteral("flLevel"), 0.0));
        const QJsonArray steps = jsonArray(o, QStringLiteral("steps"));
        lane.steps.reserve(steps.size());
        for (const QJsonValue sv : steps) {
            const QJsonObject so = sv.toObject();
            LaneStep s;
            s.on = jsonBool(so, QStringLiteral("on"), false);
            s.velocity = narrowToFloat(jsonDouble(so, QStringLiteral("velocity"), 0.78));
            s.ratchet = jsonInt(so, QStringLiteral("ratchet"), 1);
            s.probability = narrowToFloat(jsonDouble(so, QStringLiteral("probability"), 1.0));
            lane.steps.append(s);
        }
        out.append(std::move(lane));
    }
}

QJsonArray writeStepLanes(const QList<PatternStepLane>& lanes)
{
    QJsonArray a;
    for (const PatternStepLane& lane : lanes) {
        QJsonObject o;
        o.insert(QStringLiteral("assetPath"), lane.assetPath);
        o.insert(QStringLiteral("volume"), double(lane.volume));
        o.insert(QStringLiteral("pan"), double(lane.pan));
        o.insert(QStringLiteral("muted"), lane.muted);
        o.insert(QStringLiteral("soloed"), lane.soloed);
        o.insert(QStringLiteral("mixerChannel"), lane.mixerChannel);
        if (lane.pitchCents != 0.0f)
            o.insert(QStringLiteral("pitchCents"), double(lane.pitchCents));
        if (lane.flLevel > 0.0f)
            o.insert(QStringLiteral("flLevel"), double(lane.flLevel));
        QJsonArray steps;
        for (const LaneStep& s : lane.steps) {
            QJsonObject so;
            so.insert(QStringLiteral("on"), s.on);
            so.insert(QStringLiteral("velocity"), double(s.velocity));
            so.insert(QStringLiteral("ratchet"), s.ratchet);
            so.insert(QStringLiteral("probability"), double(s.probability));
            steps.append(so);
        }
        o.insert(QStringLiteral("steps"), steps);
        a.append(o);
    }
    return a;
}

void readMidiCcPoints(const QJsonArray& a, QList<MidiCcPoint>& out)
{
    out.reserve(out.size() + a.size());
    for (const QJsonValue v : a) {
        const QJsonObject o = v.toObject();
        MidiCcPoint p;
        p.param = jsonInt(o, QStringLiteral("param"), 1);
        p.step = jsonDouble(o, QStringLiteral("step"), 0.0);
        p.value = jsonInt(o, QStringLiteral("value"), 0);
        p.pluginId = jsonInt(o, QStringLiteral("pluginId"), 0);
        out.append(p);
    }
}

QJsonArray writeMidiCcPoints(const QList<MidiCcPoint>& points)
{
    QJsonArray a;
    for (const MidiCcPoint& p : points) {
        QJsonObject o;
        o.insert(QStringLiteral("param"), p.param);
        o.insert(QStringLiteral("step"), p.step);
        o.insert(QStringLiteral("value"), p.value);
        if (p.pluginId != 0)
            o.insert(QStringLiteral("pluginId"), p.pluginId);
        a.append(o);
    }
    return a;
}

} // namespace morvellan
