/*
 * Converts pattern step lanes and MIDI CC points between model lists and JSON arrays, with one
 * reader and one writer for each. The readers add to the end of the given list in array order. The
 * writers leave out a few fields at their default, so those conditions and the readers' defaults
 * must be changed together.
 */
#include "model/StepLanes.h"

#include "model/JsonFields.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

void readStepLanes(const QJsonArray& a, QList<PatternStepLane>& out)
{
    // Entries already in the list stay, so the room asked for is the old size plus the new one.
    out.reserve(out.size() + a.size());
    for (const QJsonValue v : a) {
        // toObject gives an empty object for an element of another type. Such an element still
        // makes a lane, with the defaults below, so later lanes keep their positions.
        const QJsonObject o = v.toObject();
        PatternStepLane lane;
        lane.assetPath = jsonString(o, "assetPath"_L1);
        lane.volume = narrowToFloat(jsonDouble(o, "volume"_L1, 0.8));
        lane.pan = narrowToFloat(jsonDouble(o, "pan"_L1, 0.0));
        lane.muted = jsonBool(o, "muted"_L1, false);
        lane.soloed = jsonBool(o, "soloed"_L1, false);
        lane.mixerChannel = jsonInt(o, "mixerChannel"_L1, -1);
        lane.pitchCents = narrowToFloat(jsonDouble(o, "pitchCents"_L1, 0.0));
        lane.flLevel = narrowToFloat(jsonDouble(o, "flLevel"_L1, 0.0));
        const QJsonArray steps = jsonArray(o, "steps"_L1);
        lane.steps.reserve(steps.size());
        for (const QJsonValue sv : steps) {
            // As with lanes, a bad element becomes a default step and is not skipped, which keeps
            // the later steps in their places.
            const QJsonObject so = sv.toObject();
            LaneStep s;
            s.on = jsonBool(so, "on"_L1, false);
            s.velocity = narrowToFloat(jsonDouble(so, "velocity"_L1, 0.78));
            s.ratchet = jsonInt(so, "ratchet"_L1, 1);
            s.probability = narrowToFloat(jsonDouble(so, "probability"_L1, 1.0));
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
        o.insert("assetPath"_L1, lane.assetPath);
        // Widening a float to double is exact, so 0.8f may look longer in the file but stands for
        // the same value.
        o.insert("volume"_L1, double(lane.volume));
        o.insert("pan"_L1, double(lane.pan));
        o.insert("muted"_L1, lane.muted);
        o.insert("soloed"_L1, lane.soloed);
        o.insert("mixerChannel"_L1, lane.mixerChannel);
        // Left out at 0, which is the reader's default.
        if (lane.pitchCents != 0.0f)
            o.insert("pitchCents"_L1, double(lane.pitchCents));
        // Written only above 0; a level of 0 or below is left out and reads back as 0.
        if (lane.flLevel > 0.0f)
            o.insert("flLevel"_L1, double(lane.flLevel));
        QJsonArray steps;
        for (const LaneStep& s : lane.steps) {
            QJsonObject so;
            so.insert("on"_L1, s.on);
            so.insert("velocity"_L1, double(s.velocity));
            so.insert("ratchet"_L1, s.ratchet);
            so.insert("probability"_L1, double(s.probability));
            steps.append(so);
        }
        // Inserted even when the lane has no steps, as an empty array.
        o.insert("steps"_L1, steps);
        a.append(o);
    }
    return a;
}

void readMidiCcPoints(const QJsonArray& a, QList<MidiCcPoint>& out)
{
    out.reserve(out.size() + a.size());
    for (const QJsonValue v : a) {
        const QJsonObject o = v.toObject();
        // An element that is no object still adds a point with these defaults: param 1, step 0,
        // value 0 and pluginId 0.
        MidiCcPoint p;
        p.param = jsonInt(o, "param"_L1, 1);
        // Kept as a double, unlike the lane values, so a position between two steps is not
        // narrowed.
        p.step = jsonDouble(o, "step"_L1, 0.0);
        p.value = jsonInt(o, "value"_L1, 0);
        p.pluginId = jsonInt(o, "pluginId"_L1, 0);
        out.append(p);
    }
}

QJsonArray writeMidiCcPoints(const QList<MidiCcPoint>& points)
{
    QJsonArray a;
    for (const MidiCcPoint& p : points) {
        QJsonObject o;
        o.insert("param"_L1, p.param);
        o.insert("step"_L1, p.step);
        o.insert("value"_L1, p.value);
        // Left out at 0, the reader's default, so points without a plugin id stay shorter in the
        // file.
        if (p.pluginId != 0)
            o.insert("pluginId"_L1, p.pluginId);
        a.append(o);
    }
    return a;
}

} // namespace morvellan
