/*
 * Reads and writes effect racks and their chains as JSON. RackState handles its own fields and
 * passes each element of "chains" to RackChainState, in order.
 */
#include "model/RackState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

RackChainState RackChainState::fromJson(const QJsonObject& o)
{
    RackChainState c;
    c.name = jsonString(o, "name"_L1);
    c.gain = jsonDouble(o, "gain"_L1, 1.0);
    // Pan is held to -1..1 here and a rack's mix to 0..1, but gain is taken without bounds.
    c.pan = clampNaNTo(jsonDouble(o, "pan"_L1, 0.0), -1.0, 1.0, -1.0);
    c.mute = jsonBool(o, "mute"_L1, false);
    c.solo = jsonBool(o, "solo"_L1, false);
    return c;
}

QJsonObject RackChainState::toJson() const
{
    QJsonObject o;
    if (!name.isEmpty())
        o.insert("name"_L1, name);
    // A gain of 1.00000005 counts as 1 and is left out, so it reads back as exactly 1.0. The
    // negated form makes NaN count as different, which a plain "greater than" would not.
    if (!(std::fabs(gain - 1.0) <= 0.0000001))
        o.insert("gain"_L1, gain);
    if (pan != 0.0)
        o.insert("pan"_L1, pan);
    if (mute)
        o.insert("mute"_L1, true);
    if (solo)
        o.insert("solo"_L1, true);
    return o;
}

RackState RackState::fromJson(const QJsonObject& o)
{
    RackState r;
    r.mixerChannel = jsonInt(o, "mixerChannel"_L1, -1);
    r.slotIndex = jsonInt(o, "slotIndex"_L1, -1);
    r.name = jsonString(o, "name"_L1);
    r.mode = jsonInt(o, "mode"_L1, 0);
    r.mix = clampNaNTo(jsonDouble(o, "mix"_L1, 1.0), 0.0, 1.0, 0.0);
    r.bypassed = jsonBool(o, "bypassed"_L1, false);
    // An element that is not an object still adds a default chain, so the chains after it keep
    // their positions.
    for (const QJsonValue v : jsonArray(o, "chains"_L1))
        r.chains.append(RackChainState::fromJson(v.toObject()));
    return r;
}

QJsonObject RackState::toJson() const
{
    QJsonObject o;
    // These four are written even at their defaults; mix and bypassed appear only when they
    // differ.
    o.insert("mixerChannel"_L1, mixerChannel);
    o.insert("slotIndex"_L1, slotIndex);
    o.insert("name"_L1, name);
    o.insert("mode"_L1, mode);
    // Any mix below full is kept (a near-full mix is not rounded away).
    if (mix != 1.0)
        o.insert("mix"_L1, mix);
    if (bypassed)
        o.insert("bypassed"_L1, true);
    QJsonArray a;
    for (const RackChainState& c : chains)
        a.append(c.toJson());
    o.insert("chains"_L1, a);
    return o;
}

} // namespace morvellan
