/*
 * Converts pad kits to and from JSON objects. PadKitState handles the kit's own field and calls
 * PadState once per pad, so the format of a pad is defined in one place. Reading and writing are
 * separate lists of the same key names, so a field added to the struct needs a line in both, or
 * its value is lost over a save and load.
 */
#include "model/PadKitState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

// The fallback values repeat the member defaults in the header. Change both together, so that a
// pad read without some key matches a newly made one.
PadState PadState::fromJson(const QJsonObject& o)
{
    PadState p;
    p.padIndex = jsonInt(o, "padIndex"_L1, 0);
    p.name = jsonString(o, "name"_L1);
    p.filePath = jsonString(o, "filePath"_L1);
    p.sliceStart = jsonInt64(o, "sliceStart"_L1, 0);
    p.sliceEnd = jsonInt64(o, "sliceEnd"_L1, 0);
    p.accentHex = jsonString(o, "accentHex"_L1);
    p.gainLinear = jsonDouble(o, "gainLinear"_L1, 1.0);
    p.pan = jsonDouble(o, "pan"_L1, 0.0);
    p.pitchSemitones = jsonDouble(o, "pitchSemitones"_L1, 0.0);
    p.attackMs = jsonDouble(o, "attackMs"_L1, 0.0);
    p.releaseMs = jsonDouble(o, "releaseMs"_L1, 8.0);
    p.velocityAmount = jsonDouble(o, "velocityAmount"_L1, 1.0);
    p.startOffsetPct = jsonDouble(o, "startOffsetPct"_L1, 0.0);
    p.chokeGroup = jsonInt(o, "chokeGroup"_L1, 0);
    p.midiNote = jsonInt(o, "midiNote"_L1, 36);
    p.playMode = jsonInt(o, "playMode"_L1, 0);
    p.muted = jsonBool(o, "muted"_L1, false);
    p.reversed = jsonBool(o, "reversed"_L1, false);
    p.drumClass = jsonInt(o, "drumClass"_L1, -1);
    p.outputChannel = jsonInt(o, "outputChannel"_L1, -1);
    return p;
}

QJsonObject PadState::toJson() const
{
    QJsonObject o;
    o.insert("padIndex"_L1, padIndex);
    o.insert("name"_L1, name);
    o.insert("filePath"_L1, filePath);
    // A double holds whole frame counts exactly up to 2^53; an hour at 48 kHz is just 172,800,000
    // frames.
    o.insert("sliceStart"_L1, double(sliceStart));
    o.insert("sliceEnd"_L1, double(sliceEnd));
    o.insert("accentHex"_L1, accentHex);
    o.insert("gainLinear"_L1, gainLinear);
    o.insert("pan"_L1, pan);
    o.insert("pitchSemitones"_L1, pitchSemitones);
    o.insert("attackMs"_L1, attackMs);
    o.insert("releaseMs"_L1, releaseMs);
    o.insert("velocityAmount"_L1, velocityAmount);
    o.insert("startOffsetPct"_L1, startOffsetPct);
    o.insert("chokeGroup"_L1, chokeGroup);
    o.insert("midiNote"_L1, midiNote);
    o.insert("playMode"_L1, playMode);
    o.insert("muted"_L1, muted);
    o.insert("reversed"_L1, reversed);
    o.insert("drumClass"_L1, drumClass);
    o.insert("outputChannel"_L1, outputChannel);
    return o;
}

PadKitState PadKitState::fromJson(const QJsonObject& o)
{
    PadKitState k;
    k.layoutOverride = jsonInt(o, "layoutOverride"_L1, 0);
    // An array entry that is not an object turns into an empty object and still yields a pad, so
    // the pads after it keep their list positions.
    for (const QJsonValue v : jsonArray(o, "pads"_L1))
        k.pads.append(PadState::fromJson(v.toObject()));
    return k;
}

QJsonObject PadKitState::toJson() const
{
    QJsonObject o;
    o.insert("layoutOverride"_L1, layoutOverride);
    QJsonArray a;
    for (const PadState& p : pads)
        a.append(p.toJson());
    o.insert("pads"_L1, a);
    return o;
}

} // namespace morvellan
