#include "model/PluginState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace morvellan {

PluginState PluginState::fromJson(const QJsonObject& o)
{
    PluginState p;
    p.refId = jsonInt(o, QStringLiteral("refId"), 0);
    p.path = jsonString(o, QStringLiteral("path"));
    const QJsonValue role = o.value(QStringLiteral("role"));
    p.role = role.isUndefined() ? QStringLiteral("effect") : (role.isString() ? role.toString() : QString());
    p.mixerChannel = jsonInt(o, QStringLiteral("mixerChannel"), -1);
    p.slotIndex = jsonInt(o, QStringLiteral("slotIndex"), -1);
    p.name = jsonString(o, QStringLiteral("name"));
    p.bypassed = jsonBool(o, QStringLiteral("bypassed"), false);
    p.stockUid = jsonString(o, QStringLiteral("stockUid"));
    p.clapPluginId = jsonString(o, QStringLiteral("clapPluginId"));
    p.vst3ClassId = jsonString(o, QStringLiteral("vst3ClassId"));
    p.auId = jsonString(o, QStringLiteral("auId"));
    p.tabAlias = jsonString(o, QStringLiteral("tabAlias"));
    p.tabOpen = jsonBool(o, QStringLiteral("tabOpen"), false);
    p.tabOrder = jsonInt(o, QStringLiteral("tabOrder"), -1);
    p.tabActive = jsonBool(o, QStringLiteral("tabActive"), false);
    p.transposeSemitones = jsonInt(o, QStringLiteral("transposeSemitones"), 0);
    // Files that carry only semitones get the same transposition in cents.
    const int64_t centsFromSemitones = int64_t(p.transposeSemitones) * 100;
    const int32_t centsDefault = int32_t(std::clamp<int64_t>(centsFromSemitones, INT32_MIN, INT32_MAX));
    p.transposeCents = jsonInt(o, QStringLiteral("transposeCents"), centsDefault);
    p.pitchBendRange = jsonInt(o, QStringLiteral("pitchBendRange"), 2);
    p.mpe = jsonBool(o, QStringLiteral("mpe"), false);
    p.mpeBendRange = std::clamp(jsonInt(o, QStringLiteral("mpeBendRange"), 48), 1, 96);
    p.mainThreadOnly = jsonBool(o, QStringLiteral("mainThreadOnly"), false);
    p.routeChosen = jsonBool(o, QStringLiteral("routeChosen"), false);
    p.sidechainSource = jsonInt(o, QStringLiteral("sidechainSource"), -1);
    p.insertMix = clampNaNTo(jsonDouble(o, QStringLiteral("insertMix"), 1.0), 0.0, 1.0, 0.0);
    p.outputTrim = clampNaNTo(jsonDouble(o, QStringLiteral("outputTrim"), 1.0), 0.0, 4.0, 0.0);
    p.rackChain = jsonInt(o, QStringLiteral("rackChain"), -1);
    p.rackSlot = jsonInt(o, QStringLiteral("rackSlot"), -1);
    const QJsonArray routes = jsonArray(o, QStringLiteral("outputRoutes"));
    p.outputRoutes.reserve(routes.size());
    for (const QJsonValue r : routes) {
        int32_t v = -1;
        p.outputRoutes.append(valueToInt32(r, &v) ? v : -1);
    }
    p.midiFx = midifx::chainFromJson(jsonArray(o, QStringLiteral("midiFx")));
    const QJsonValue artic = o.value(QStringLiteral("articulations"));
    if (!artic.isUndefined())
        p.articulations = articulationMapFromJson(artic.toObject());
    const QString chunk = jsonString(o, QStringLiteral("stateChunk"));
    if (!chunk.isEmpty())
        p.stateChunk = QByteArray::fromBase64(chunk.toLatin1()); // skips characters outside the alphabet
    return p;
}

QJsonObject PluginState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("refId"), refId);
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("role"), role);
    o.insert(QStringLiteral("mixerChannel"), mixerChannel);
    o.insert(QStringLiteral("slotIndex"), slotIndex);
    o.insert(QStringLiteral("tabAlias"), tabAlias);
    o.insert(QStringLiteral("tabOpen"), tabOpen);
    o.insert(QStringLiteral("tabOrder"), tabOrder);
    o.insert(QStringLiteral("tabActive"), tabActive);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("bypassed"), bypassed);
    if (!stockUid.isEmpty())
        o.insert(QStringLiteral("stockUid"), stockUid);
    if (!clapPluginId.isEmpty())
        o.insert(QStringLiteral("clapPluginId"), clapPluginId);
    if (!vst3ClassId.isEmpty())
        o.insert(QStringLiteral("vst3ClassId"), vst3ClassId);
    if (!auId.isEmpty())
        o.insert(QStringLiteral("auId"), auId);
    if (transposeSemitones != 0)
        o.insert(QStringLiteral("transposeSemitones"), transposeSemitones);
    if (transposeCents != 0)
        o.insert(QStringLiteral("transposeCents"), transposeCents);
    if (pitchBendRange != 2)
        o.insert(QStringLiteral("pitchBendRange"), pitchBendRange);
    if (mpe)
        o.insert(QStringLiteral("mpe"), true);
    // The range is kept while MPE is off, so switching it back on finds it again.
    if (mpe || mpeBendRange != 48)
        o.insert(QStringLiteral("mpeBendRange"), mpeBendRange);
    if (mainThreadOnly)
        o.insert(QStringLiteral("mainThreadOnly"), true);
    if (routeChosen)
        o.insert(QStringLiteral("routeChosen"), true);
    if (sidechainSource >= 0)
        o.insert(QStringLiteral("sidechainSource"), sidechainSource);
    if (insertMix != 1.0)
        o.insert(QStringLiteral("insertMix"), insertMix);
    if (std::fabs(outputTrim - 1.0) > 0.00001)
        o.insert(QStringLiteral("outputTrim"), outputTrim);
    if (rackChain >= 0) {
        o.insert(QStringLiteral("rackChain"), rackChain);
        o.insert(QStringLiteral("rackSlot"), rackSlot);
    }
    if (std::any_of(outputRoutes.begin(), outputRoutes.end(), [](int32_t r) { return r >= 0; })) {
        QJsonArray routes;
        for (int32_t r : outputRoutes)
            routes.append(r);
        o.insert(QStringLiteral("outputRoutes"), routes);
    }
    if (!midiFx.isEmpty())
        o.insert(QStringLiteral("midiFx"), midifx::chainToJson(midiFx));
    if (!articulations.items.isEmpty())
        o.insert(QStringLiteral("articulations"), articulationMapToJson(articulations));
    if (!stateChunk.isEmpty())
        o.insert(QStringLiteral("stateChunk"), QString::fromLatin1(stateChunk.toBase64()));
    return o;
}

} // namespace morvellan
