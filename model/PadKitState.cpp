#include "model/PadKitState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

namespace morvellan {

PadState PadState::fromJson(const QJsonObject& o)
{
    PadState p;
    p.padIndex = jsonInt(o, QStringLiteral("padIndex"), 0);
    p.name = jsonString(o, QStringLiteral("name"));
    p.filePath = jsonString(o, QStringLiteral("filePath"));
    p.sliceStart = jsonInt64(o, QStringLiteral("sliceStart"), 0);
    p.sliceEnd = jsonInt64(o, QStringLiteral("sliceEnd"), 0);
    p.accentHex = jsonString(o, QStringLiteral("accentHex"));
    p.gainLinear = jsonDouble(o, QStringLiteral("gainLinear"), 1.0);
    p.pan = jsonDouble(o, QStringLiteral("pan"), 0.0);
    p.pitchSemitones = jsonDouble(o, QStringLiteral("pitchSemitones"), 0.0);
    p.attackMs = jsonDouble(o, QStringLiteral("attackMs"), 0.0);
    p.releaseMs = jsonDouble(o, QStringLiteral("releaseMs"), 8.0);
    p.velocityAmount = jsonDouble(o, QStringLiteral("velocityAmount"), 1.0);
    p.startOffsetPct = jsonDouble(o, QStringLiteral("startOffsetPct"), 0.0);
    p.chokeGroup = jsonInt(o, QStringLiteral("chokeGroup"), 0);
    p.midiNote = jsonInt(o, QStringLiteral("midiNote"), 36);
    p.playMode = jsonInt(o, QStringLiteral("playMode"), 0);
    p.muted = jsonBool(o, QStringLiteral("muted"), false);
    p.reversed = jsonBool(o, QStringLiteral("reversed"), false);
    p.drumClass = jsonInt(o, QStringLiteral("drumClass"), -1);
    p.outputChannel = jsonInt(o, QStringLiteral("outputChannel"), -1);
    return p;
}

QJsonObject PadState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("padIndex"), padIndex);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("filePath"), filePath);
    o.insert(QStringLiteral("sliceStart"), double(sliceStart));
    o.insert(QStringLiteral("sliceEnd"), double(sliceEnd));
    o.insert(QStringLiteral("accentHex"), accentHex);
    o.insert(QStringLiteral("gainLinear"), gainLinear);
    o.insert(QStringLiteral("pan"), pan);
    o.insert(QStringLiteral("pitchSemitones"), pitchSemitones);
    o.insert(QStringLiteral("attackMs"), attackMs);
    o.insert(QStringLiteral("releaseMs"), releaseMs);
    o.insert(QStringLiteral("velocityAmount"), velocityAmount);
    o.insert(QStringLiteral("startOffsetPct"), startOffsetPct);
    o.insert(QStringLiteral("chokeGroup"), chokeGroup);
    o.insert(QStringLiteral("midiNote"), midiNote);
    o.insert(QStringLiteral("playMode"), playMode);
    o.insert(QStringLiteral("muted"), muted);
    o.insert(QStringLiteral("reversed"), reversed);
    o.insert(QStringLiteral("drumClass"), drumClass);
    o.insert(QStringLiteral("outputChannel"), outputChannel);
    return o;
}

PadKitState PadKitState::fromJson(const QJsonObject& o)
{
    PadKitState k;
    k.layoutOverride = jsonInt(o, QStringLiteral("layoutOverride"), 0);
    for (const QJsonValue v : jsonArray(o, QStringLiteral("pads")))
        k.pads.append(PadState::fromJson(v.toObject()));
    return k;
}

QJsonObject PadKitState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("layoutOverride"), layoutOverride);
    QJsonArray a;
    for (const PadState& p : pads)
        a.append(p.toJson());
    o.insert(QStringLiteral("pads"), a);
    return o;
}

} // namespace morvellan
