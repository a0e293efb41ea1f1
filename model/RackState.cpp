#include "model/RackState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <cmath>

namespace morvellan {

RackChainState RackChainState::fromJson(const QJsonObject& o)
{
    RackChainState c;
    c.name = jsonString(o, QStringLiteral("name"));
    c.gain = jsonDouble(o, QStringLiteral("gain"), 1.0);
    c.pan = clampNaNTo(jsonDouble(o, QStringLiteral("pan"), 0.0), -1.0, 1.0, -1.0);
    c.mute = jsonBool(o, QStringLiteral("mute"), false);
    c.solo = jsonBool(o, QStringLiteral("solo"), false);
    return c;
}

QJsonObject RackChainState::toJson() const
{
    QJsonObject o;
    if (!name.isEmpty())
        o.insert(QStringLiteral("name"), name);
    if (!(std::fabs(gain - 1.0) <= 0.0000001))
        o.insert(QStringLiteral("gain"), gain);
    if (pan != 0.0)
        o.insert(QStringLiteral("pan"), pan);
    if (mute)
        o.insert(QStringLiteral("mute"), true);
    if (solo)
        o.insert(QStringLiteral("solo"), true);
    return o;
}

RackState RackState::fromJson(const QJsonObject& o)
{
    RackState r;
    r.mixerChannel = jsonInt(o, QStringLiteral("mixerChannel"), -1);
    r.slotIndex = jsonInt(o, QStringLiteral("slotIndex"), -1);
    r.name = jsonString(o, QStringLiteral("name"));
    r.mode = jsonInt(o, QStringLiteral("mode"), 0);
    r.mix = clampNaNTo(jsonDouble(o, QStringLiteral("mix"), 1.0), 0.0, 1.0, 0.0);
    r.bypassed = jsonBool(o, QStringLiteral("bypassed"), false);
    for (const QJsonValue v : jsonArray(o, QStringLiteral("chains")))
        r.chains.append(RackChainState::fromJson(v.toObject()));
    return r;
}

QJsonObject RackState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("mixerChannel"), mixerChannel);
    o.insert(QStringLiteral("slotIndex"), slotIndex);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("mode"), mode);
    // Any mix below full is kept (a near-full mix is not rounded away).
    if (mix != 1.0)
        o.insert(QStringLiteral("mix"), mix);
    if (bypassed)
        o.insert(QStringLiteral("bypassed"), true);
    QJsonArray a;
    for (const RackChainState& c : chains)
        a.append(c.toJson());
    o.insert(QStringLiteral("chains"), a);
    return o;
}

} // namespace morvellan
