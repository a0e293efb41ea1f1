#pragma once
// The argument rules of the script actions that address plug-ins: the plug-in
// a note preview plays, a parameter id, a parameter request, and the pattern
// and instrument of "pattern.setInstrument". [[ gui_thread ]]

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class MainWindow;
namespace morvellan {
struct ClipData;
}

namespace scriptactions {

/** "pluginId" when given: a whole number above 0 (within 1e-9, at most 2e9 in size)
    that the engine has loaded, else 0; without it, what live MIDI input plays. */
std::int32_t scriptTargetPluginId(MainWindow& w, const QVariantMap& args);

/** "paramId": a whole number (within 1e-9) from 0 to 4294967295, else none. */
std::optional<std::uint32_t> scriptParamIdArg(const QVariantMap& args);

/** The check of "plugin.setParameter": a ready window, a whole "pluginId", a valid
    "paramId", a "value" from 0 to 1 and a parameter the plug-in exposes. */
bool scriptParameterRequestValid(MainWindow& w, const QVariantMap& args);

/** The pattern's first clip on the timeline, else its definition clip; null for an empty id. */
morvellan::ClipData* clipForPatternId(MainWindow& w, const QString& patternId);

struct PatternInstrument {
    morvellan::ClipData* clip = nullptr;
    std::int32_t pluginId = 0;
};
/** A loaded instrument ("pluginId") and the clip of "patternId" (the current pattern
    clip when empty or missing); both empty when either is not valid. */
PatternInstrument scriptArgsPatternInstrument(MainWindow& w, const QVariantMap& args);

} // namespace scriptactions
