// The argument rules of the script actions that address plug-ins.
#include "ui/mainwindow/extensions/ScriptPluginArgs.h"

#include "model/ClipData.h"
#include "model/PatternClipRules.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/extensions/ScriptActions.h"

#include <cmath>

namespace scriptactions {

namespace {

// Turns a script's named arguments into plug-in ids, parameter ids and pattern clips, and refuses
// the request when something does not resolve. Targets and instruments must be in livePlugins;
// parameter requests go through mayReadParameter, which has a cache. Refusal is a plain return
// value: 0, false, an empty optional or a result without a clip.
const QString kPluginId = QStringLiteral("pluginId");

bool isLoaded(const MainWindow& w, std::int64_t id)
{
    return id > 0 && livePlugins(w).contains(std::int32_t(id));
}

bool isInstrument(MainWindow& w, std::int32_t id)
{
    if (w.scripting.isInstrument)
        return w.scripting.isInstrument(id);
    PluginController* controller = w.pluginController();
    return controller && controller->isInstrumentPlugin(id);
}

} // namespace

// Without the key the live MIDI plug-in is used. A key naming a plug-in that isn't loaded gives 0,
// with no fallback to the live one.
std::int32_t scriptTargetPluginId(MainWindow& w, const QVariantMap& args)
{
    if (!args.contains(kPluginId))
        return w.liveMidiPluginId();
    const std::optional<std::int64_t> id = intArg(args, kPluginId);
    return id && isLoaded(w, *id) ? std::int32_t(*id) : 0;
}

std::optional<std::uint32_t> scriptParamIdArg(const QVariantMap& args)
{
    // Covers the full unsigned 32-bit range: 4294967295 is accepted and 12.5 refused. The small
    // tolerance lets 12.0000000001 through as 12.
    const std::optional<double> id = numberArg(args, QStringLiteral("paramId"));
    if (!id || *id < 0.0 || *id > 4294967295.0 || std::fabs(*id - std::round(*id)) > 1e-9)
        return std::nullopt;
    return std::uint32_t(std::llround(*id));
}

bool scriptParameterRequestValid(MainWindow& w, const QVariantMap& args)
{
    if (!w.ready)
        return false;
    const std::optional<std::int64_t> id = intArg(args, kPluginId);
    const std::optional<std::uint32_t> param = scriptParamIdArg(args);
    const std::optional<double> value = numberArg(args, QStringLiteral("value"));
    if (!id || !param || !value || *value < 0.0 || *value > 1.0)
        return false;
    return mayReadParameter(w, std::int32_t(*id), *param);
}

morvellan::ClipData* clipForPatternId(MainWindow& w, const QString& patternId)
{
    if (patternId.isEmpty())
        return nullptr;
    // A clip placed in the project wins; the detached one serves patterns that have none.
    if (morvellan::ClipData* placed = patternclips::firstClipOfPattern(w, patternId))
        return placed;
    return w.detachedPatternClip(patternId);
}

PatternInstrument scriptArgsPatternInstrument(MainWindow& w, const QVariantMap& args)
{
    const std::optional<std::int64_t> id = intArg(args, kPluginId);
    if (!id || !isLoaded(w, *id) || !isInstrument(w, std::int32_t(*id)))
        return {};
    const QVariant named = args.value(QStringLiteral("patternId"));
    // A missing, null or empty patternId selects the active clip's pattern.
    const QString patternId = named.isValid() && !named.isNull() ? named.toString() : QString();
    morvellan::ClipData* clip =
        patternId.isEmpty() ? patternclips::activeClip(w) : clipForPatternId(w, patternId);
    // A clip that belongs to no pattern cannot take an instrument here.
    if (!clip || clip->patternId.isEmpty())
        return {};
    return { clip, std::int32_t(*id) };
}

} // namespace scriptactions
