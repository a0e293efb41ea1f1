#pragma once
// What a plug-in instance offers for automation, whatever back end runs it, and
// the grouped menu of automation choices. [[ gui_thread ]]

#include "model/AutomationState.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class QMenu;

namespace pluginui {

struct ParameterEntry
{
    std::uint32_t id = 0;
    QString name;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
};

/** CLAP: hidden or read-only parameters (flags 0xC) and empty ranges are left out. */
bool clapParameterListed(std::uint32_t flags, double minimum, double maximum);
/** VST3: program-change, hidden and read-only parameters are left out. */
bool vst3ParameterListed(std::int32_t flags);
/** The trimmed name, or "Param %1" with the 1-based position. */
QString parameterName(const QString& raw, int position);

/** CLAP, out-of-process VST2, then in-process VST3: the first back end with parameters answers. */
QList<ParameterEntry> backendParameterList(std::int32_t pluginId);
/** In-house rows first, then `backendParameterList`; empty for ids of 0 or less. */
QList<ParameterEntry> pluginParameterList(std::int32_t pluginId);
/** The file the instance was loaded from, as its back end reports it; empty when none does. */
QString pluginTitle(std::int32_t pluginId);
/** The first clip of a new lane: two points at the target's default, normalised over its range. */
Automation::Clip makeAutomationClip(const Automation::Target& target, double start, double length, int clipUid);
/** The parameter the user touched last in the plug-in's editor. */
bool lastTouchedPluginParameter(std::int32_t pluginId, std::uint32_t* parameter);
/** Tests replace the back ends' last-touched answer. */
std::function<bool(std::int32_t, std::uint32_t*)>& lastTouchedHook();

/** "Plugin" when unnamed; "  (master bus)" on the master, "  (global)" on no track. */
QString automationSectionTitle(const QString& displayName, int track);
/** One choice per parameter (kind 2, addressed by id); the section title in `ownerName`. */
QList<AutomationChoice> automationChoicesForPlugin(int track, std::int32_t pluginId, const QString& sectionTitle,
                                                   const QList<ParameterEntry>& parameters);

using AutomatedPredicate = std::function<bool(const Automation::Target&)>;
using ChosenCallback = std::function<void(const Automation::Target&)>;
/** Opens the search over choices a menu could not show (the automation editor's dialog). */
using ParameterSearch = std::function<void(const QList<AutomationChoice>& remaining, AutomatedPredicate, ChosenCallback)>;
ParameterSearch& parameterSearchDialog();

/** Fills the menu: unsectioned choices, then per section a title, the last-touched
    parameter, 30 entries and "Search All Parameters..." for the rest. */
void fillAutomationTargetMenu(QMenu* menu, const QList<AutomationChoice>& choices, AutomatedPredicate automated,
                              ChosenCallback chosen);

} // namespace pluginui
