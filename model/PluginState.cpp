/*
 * Converts one plug-in instance to and from its JSON object in the project file. Reading gives
 * each missing key a default and limits some ranges; writing always stores the identity, placement
 * and tab fields but leaves out many others when they hold their default. The two methods
 * therefore depend on each other's defaults. MIDI effects and articulations go through their own
 * converters, and the plug-in's binary state travels as Base64 text.
 */
#include "model/PluginState.h"

#include "model/JsonFields.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace morvellan {

PluginState PluginState::fromJson(const QJsonObject& o)
{
    PluginState p;
    p.refId = jsonInt(o, "refId"_L1, 0);
    p.path = jsonString(o, "path"_L1);
    const QJsonValue role = o.value("role"_L1);
    // Only a missing role means "effect". A role that is present but not a string becomes empty
    // instead of being taken for an effect.
    p.role = role.isUndefined() ? QStringLiteral("effect") : (role.isString() ? role.toString() : QString());
    p.mixerChannel = jsonInt(o, "mixerChannel"_L1, -1);
    p.slotIndex = jsonInt(o, "slotIndex"_L1, -1);
    p.name = jsonString(o, "name"_L1);
    p.bypassed = jsonBool(o, "bypassed"_L1, false);
    p.stockUid = jsonString(o, "stockUid"_L1);
    p.clapPluginId = jsonString(o, "clapPluginId"_L1);
    p.vst3ClassId = jsonString(o, "vst3ClassId"_L1);
    p.auId = jsonString(o, "auId"_L1);
    p.tabAlias = jsonString(o, "tabAlias"_L1);
    p.tabOpen = jsonBool(o, "tabOpen"_L1, false);
    p.tabOrder = jsonInt(o, "tabOrder"_L1, -1);
    p.tabActive = jsonBool(o, "tabActive"_L1, false);
    p.transposeSemitones = jsonInt(o, "transposeSemitones"_L1, 0);
    // Files that carry only semitones get the same transposition in cents.
    const int64_t centsFromSemitones = int64_t(p.transposeSemitones) * 100;
    // The product is formed in 64 bits and then limited, because a large stored number would
    // overflow 32 bits: 30,000,000 semitones give 3,000,000,000, which is cut to 2,147,483,647. An
    // ordinary -5 gives -500.
    const int32_t centsDefault = int32_t(std::clamp<int64_t>(centsFromSemitones, INT32_MIN, INT32_MAX));
    p.transposeCents = jsonInt(o, "transposeCents"_L1, centsDefault);
    p.pitchBendRange = jsonInt(o, "pitchBendRange"_L1, 2);
    p.mpe = jsonBool(o, "mpe"_L1, false);
    // Kept within 1 to 96 whatever the file says, so a stored 0 loads as 1.
    p.mpeBendRange = std::clamp(jsonInt(o, "mpeBendRange"_L1, 48), 1, 96);
    p.mainThreadOnly = jsonBool(o, "mainThreadOnly"_L1, false);
    p.routeChosen = jsonBool(o, "routeChosen"_L1, false);
    p.sidechainSource = jsonInt(o, "sidechainSource"_L1, -1);
    p.insertMix = clampNaNTo(jsonDouble(o, "insertMix"_L1, 1.0), 0.0, 1.0, 0.0);
    p.outputTrim = clampNaNTo(jsonDouble(o, "outputTrim"_L1, 1.0), 0.0, 4.0, 0.0);
    p.rackChain = jsonInt(o, "rackChain"_L1, -1);
    p.rackSlot = jsonInt(o, "rackSlot"_L1, -1);
    const QJsonArray routes = jsonArray(o, "outputRoutes"_L1);
    p.outputRoutes.reserve(routes.size());
    for (const QJsonValue r : routes) {
        int32_t v = -1;
        // An entry that is not a valid 32-bit integer becomes -1 rather than being skipped, so the
        // routes after it keep their positions in the list.
        p.outputRoutes.append(valueToInt32(r, &v) ? v : -1);
    }
    p.midiFx = midifx::chainFromJson(jsonArray(o, "midiFx"_L1));
    const QJsonValue artic = o.value("articulations"_L1);
    // Without the key the map stays as default-constructed.
    if (!artic.isUndefined())
        p.articulations = articulationMapFromJson(artic.toObject());
    const QString chunk = jsonString(o, "stateChunk"_L1);
    if (!chunk.isEmpty())
        p.stateChunk = QByteArray::fromBase64(chunk.toLatin1()); // skips characters outside the alphabet
    return p;
}

QJsonObject PluginState::toJson() const
{
    QJsonObject o;
    o.insert("refId"_L1, refId);
    o.insert("path"_L1, path);
    o.insert("role"_L1, role);
    o.insert("mixerChannel"_L1, mixerChannel);
    o.insert("slotIndex"_L1, slotIndex);
    o.insert("tabAlias"_L1, tabAlias);
    o.insert("tabOpen"_L1, tabOpen);
    o.insert("tabOrder"_L1, tabOrder);
    o.insert("tabActive"_L1, tabActive);
    o.insert("name"_L1, name);
    o.insert("bypassed"_L1, bypassed);
    // The format-specific ids are stored only when set, so an entry carries just the ones that
    // apply to it.
    if (!stockUid.isEmpty())
        o.insert("stockUid"_L1, stockUid);
    if (!clapPluginId.isEmpty())
        o.insert("clapPluginId"_L1, clapPluginId);
    if (!vst3ClassId.isEmpty())
        o.insert("vst3ClassId"_L1, vst3ClassId);
    if (!auId.isEmpty())
        o.insert("auId"_L1, auId);
    if (transposeSemitones != 0)
        o.insert("transposeSemitones"_L1, transposeSemitones);
    if (transposeCents != 0)
        o.insert("transposeCents"_L1, transposeCents);
    // The 2 here, like the 48 for the MPE range below, must equal the default in fromJson.
    // Otherwise an omitted value would load as a different one.
    if (pitchBendRange != 2)
        o.insert("pitchBendRange"_L1, pitchBendRange);
    if (mpe)
        o.insert("mpe"_L1, true);
    // The range is kept while MPE is off, so switching it back on finds it again.
    if (mpe || mpeBendRange != 48)
        o.insert("mpeBendRange"_L1, mpeBendRange);
    if (mainThreadOnly)
        o.insert("mainThreadOnly"_L1, true);
    if (routeChosen)
        o.insert("routeChosen"_L1, true);
    // A negative source means none and needs no key, as a missing one loads as -1.
    if (sidechainSource >= 0)
        o.insert("sidechainSource"_L1, sidechainSource);
    if (insertMix != 1.0)
        o.insert("insertMix"_L1, insertMix);
    // Compared with a tolerance, so a trim that rounding moved slightly off unity, such as
    // 1.000005, is left out and loads as exactly 1.
    if (std::fabs(outputTrim - 1.0) > 0.00001)
        o.insert("outputTrim"_L1, outputTrim);
    // The slot is stored only together with a chain. Without one, both load as -1.
    if (rackChain >= 0) {
        o.insert("rackChain"_L1, rackChain);
        o.insert("rackSlot"_L1, rackSlot);
    }
    // One real route is enough to store the whole list, including its -1 entries, because the
    // position of an entry matters: [-1, 3] must not shrink to [3]. A list without any real route
    // is left out.
    if (std::any_of(outputRoutes.begin(), outputRoutes.end(), [](int32_t r) { return r >= 0; })) {
        QJsonArray routes;
        for (int32_t r : outputRoutes)
            routes.append(r);
        o.insert("outputRoutes"_L1, routes);
    }
    if (!midiFx.isEmpty())
        o.insert("midiFx"_L1, midifx::chainToJson(midiFx));
    if (!articulations.items.isEmpty())
        o.insert("articulations"_L1, articulationMapToJson(articulations));
    if (!stateChunk.isEmpty())
        o.insert("stateChunk"_L1, QString::fromLatin1(stateChunk.toBase64()));
    return o;
}

} // namespace morvellan
