/*
 * Finds the parameters in which a known plug-in keeps its own bend range and writes them together
 * with the engine's MPE range as one undo step. engineCalls bundles the engine access into
 * replaceable functions; the parameters it reads are the input ownBendRangeParams searches by
 * plug-in name. The resulting Description tells OwnBendRangeCommand which indexes to write.
 * Reading and matching both rest on the knownPlugins table, so support for another plug-in starts
 * with a row there.
 */
#include "ui/mainwindow/patterns/BendRange.h"

#include "engine/tuning/Tuning.h"
#include "plugins/PluginStateEntries.h"
#include "ui/mainwindow/EngineApi.h"
#include "ui/plugins/PluginParameters.h"

#include <algorithm>

namespace bendrange {

const QList<KnownPlugin>& knownPlugins()
{
    // The first field must be lower-case letters and digits only, because it is searched for in a
    // name reduced to those. The table lives until the program ends, so a Description can keep a
    // pointer to its row.
    static const QList<KnownPlugin> rows = {
        { "vital", "Pitch Bend Range", nullptr, 0, 48, 0, 0, 48 },
        { "serum2", "Bend Up", "Bend Down", -24, 24, -24, 24, 24 },
    };
    return rows;
}

Calls engineCalls()
{
    Calls c;
    c.title = [](std::int32_t id) { return engineapi::pluginName(id); };
    c.parameters = [](std::int32_t id) -> std::optional<QList<Parameter>> {
        // Only the parameters a known plug-in names as its bend range are read.
        QList<Parameter> out;
        for (const pluginui::ParameterEntry& entry : pluginui::pluginParameterList(id)) {
            const bool bendName = std::any_of(knownPlugins().cbegin(), knownPlugins().cend(), [&](const KnownPlugin& k) {
                return entry.name == QLatin1String(k.upName) || (k.downName && entry.name == QLatin1String(k.downName));
            });
            if (!bendName)
                continue;
            double value = 0.0;
            // One failed read gives up the whole list, which keeps "cannot be read" (no value)
            // apart from "no bend parameter" (empty list).
            if (!engine::pluginParamNormalized(id, std::int32_t(entry.id), &value))
                return std::nullopt;
            out.append({ std::int32_t(entry.id), entry.name, value });
        }
        return out;
    };
    c.setParameter = [](std::int32_t id, std::int32_t index, double value) {
        return engine::setPluginParamNormalized(id, index, value);
    };
    c.engineRange = [](std::int32_t id) {
        std::int32_t range = 48;
        engine::pluginMpe(id, &range);
        return int(range);
    };
    c.setMpe = [](std::int32_t id, bool on, int range) { engine::setPluginMpe(id, on, range); };
    return c;
}

namespace {
QString lettersAndDigits(const QString& text)
{
    QString out;
    for (QChar ch : text)
        if (ch.isLetterOrNumber())
            out += ch.toLower();
    return out;
}
} // namespace

std::optional<Description> ownBendRangeParams(const QList<Parameter>& parameters, const QString& name)
{
    // "Serum 2 FX" becomes "serum2fx", which contains "serum2", so spacing and suffixes do not
    // matter.
    const QString key = lettersAndDigits(name);
    for (const KnownPlugin& row : knownPlugins()) {
        if (!key.contains(QLatin1String(row.match)))
            continue;
        Description d;
        d.row = &row;
        for (const Parameter& p : parameters) {
            if (d.up < 0 && p.name == QLatin1String(row.upName))
                d.up = p.index;
            if (row.downName && d.down < 0 && p.name == QLatin1String(row.downName))
                d.down = p.index;
        }
        // The first matching row decides; no later row is tried. A missing down parameter is
        // accepted and stays -1.
        if (d.up < 0)
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

OwnBendRangeCommand::OwnBendRangeCommand(const Calls& calls, std::int32_t pluginId, const Description& description,
                                         double oldUp, double oldDown, int oldRange, double newUp, double newDown,
                                         int newRange, const QString& text)
    : QUndoCommand(text), calls(calls), pluginId(pluginId), description(description), oldUp(oldUp),
      oldDown(oldDown), oldRange(oldRange), newUp(newUp), newDown(newDown), newRange(newRange)
{
}

void OwnBendRangeCommand::apply(double up, double down, int range)
{
    // Without a row only the engine's range changes; a down index of -1 skips the down value.
    if (description.row && calls.setParameter) {
        calls.setParameter(pluginId, description.up, up);
        if (description.down >= 0)
            calls.setParameter(pluginId, description.down, down);
    }
    if (calls.setMpe)
        calls.setMpe(pluginId, true, range);
}

void OwnBendRangeCommand::redo() { apply(newUp, newDown, newRange); }

void OwnBendRangeCommand::undo() { apply(oldUp, oldDown, oldRange); }

} // namespace bendrange
