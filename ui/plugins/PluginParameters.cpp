/*
 * Collects the parameters a plug-in instance exposes from whichever host runs it and turns them
 * into entries of an automation menu. pluginParameterList tries the in-house host and falls back
 * to backendParameterList; automationChoicesForPlugin wraps the rows as targets, and
 * fillAutomationTargetMenu groups those by owner name and hands the picked target to a callback.
 * makeAutomationClip draws a flat first clip for such a target. Two function-local statics, the
 * last-touched hook and the search dialog, are shared state that is empty until other code assigns
 * them.
 */
#include "ui/plugins/PluginParameters.h"

#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/InstanceFacts.h"
#include "ui/theme/control_kit.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cstring>
#include <memory>

namespace pluginui {

namespace {

// VST3 parameter flags that keep a parameter out of automation lists.
constexpr std::int32_t kVst3ReadOnly = 1 << 1;
constexpr std::int32_t kVst3Hidden = 1 << 4;
constexpr std::int32_t kVst3ProgramChange = 1 << 15;
// CLAP: CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY.
constexpr std::uint32_t kClapHiddenOrReadOnly = 0xC;

QString fromBuffer(const char* buffer, std::size_t capacity)
{
    // The length is capped at the capacity, so a host that fills the buffer without a terminating
    // zero cannot cause a read past its end.
    return QString::fromUtf8(buffer, qsizetype(strnlen(buffer, capacity)));
}

} // namespace

bool clapParameterListed(std::uint32_t flags, double minimum, double maximum)
{
    // The strict comparison drops fixed and reversed ranges, and a NaN bound too, because
    // comparing with NaN is false.
    return (flags & kClapHiddenOrReadOnly) == 0 && maximum > minimum;
}

bool vst3ParameterListed(std::int32_t flags)
{
    return (flags & (kVst3ProgramChange | kVst3Hidden | kVst3ReadOnly)) == 0;
}

QString parameterName(const QString& raw, int position)
{
    const QString name = raw.trimmed();
    return name.isEmpty() ? QStringLiteral("Param %1").arg(position) : name;
}

QList<ParameterEntry> backendParameterList(std::int32_t id)
{
    using morvellan::plugins::ClapHost;
    QList<ParameterEntry> list;
    if (id <= 0)
        return list;
    char name[256];
    // A positive count settles the back end before any filtering. If each CLAP row is then
    // skipped, the empty list is returned and the VST hosts are not asked.
    if (const int count = ClapHost::paramCount(id); count > 0) {
        for (int i = 0; i < count; ++i) {
            std::uint32_t pid = 0, flags = 0;
            double normal = 0.0, minimum = 0.0, maximum = 0.0;
            // The buffer is reused by every row, so it is emptied first; otherwise a host that
            // writes no name would leave the previous row's name in place.
            name[0] = 0;
            if (!ClapHost::paramInfo(id, i, name, int(sizeof name), &pid, &normal, &flags, &minimum, &maximum))
                continue;
            if (!clapParameterListed(flags, minimum, maximum))
                continue;
            // The fallback number counts listed rows, not host indexes: if row 0 is hidden and row
            // 1 has no name, row 1 becomes "Param 1". The normalised default is mapped onto the
            // real range, so 0.25 over -20..20 is stored as -10.
            list.append({pid, parameterName(fromBuffer(name, sizeof name), int(list.size()) + 1), minimum, maximum,
                         minimum + (maximum - minimum) * normal});
        }
        return list;
    }
    if (engine::isVst2HostPluginId(id)) {
        const std::int32_t count = oophost::vst2ParameterCount(id);
        for (std::int32_t row = 0; row < count; ++row) {
            std::int32_t index = 0;
            double value = 0.0, minimum = 0.0, maximum = 1.0;
            bool stepped = false;
            name[0] = 0;
            if (!oophost::vst2ParameterName(id, row, name, std::int32_t(sizeof name), &index, &value))
                continue;
            // A failed range query still keeps the row. All three outputs are reset, so nothing
            // the failed call may have written is used.
            if (!oophost::vst2ParameterValues(id, row, &minimum, &maximum, &stepped)) {
                minimum = 0.0;
                maximum = 1.0;
                stepped = false;
            }
            // Stepped parameters are left out of the list.
            if (stepped)
                continue;
            // The row number is used for asking the host, while the index it reports becomes the
            // id. The value is stored as reported, without the range mapping of the CLAP branch.
            list.append({std::uint32_t(index), parameterName(fromBuffer(name, sizeof name), int(list.size()) + 1),
                         minimum, maximum, value});
        }
        return list;
    }
    const std::int32_t count = oophost::vst3ParameterCount(id);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t pid = 0;
        double normal = 0.0;
        std::int32_t flags = 0;
        name[0] = 0;
        if (!oophost::vst3ParameterInfo(id, i, name, std::int32_t(sizeof name), &pid, &normal, &flags))
            continue;
        if (!vst3ParameterListed(flags))
            continue;
        // VST3 rows get the fixed range 0..1, so the normalised value is already in the entry's
        // own units.
        list.append({pid, parameterName(fromBuffer(name, sizeof name), int(list.size()) + 1), 0.0, 1.0, normal});
    }
    return list;
}

QList<ParameterEntry> pluginParameterList(std::int32_t id)
{
    using morvellan::plugins::InHousePluginHost;
    QList<ParameterEntry> list;
    if (id <= 0)
        return list;
    if (engine::isInHousePluginId(id)) {
        InHousePluginHost& host = InHousePluginHost::instance();
        const std::int32_t count = host.parameterCount(id);
        for (std::int32_t i = 0; i < count; ++i) {
            morvellan::mvp::ParameterInfo info {};
            if (!host.parameterInfo(id, i, info))
                continue;
            // Here the fallback number is the host's row plus one, so skipped rows leave gaps in
            // the numbering, unlike in backendParameterList. No flag filter applies.
            list.append({std::uint32_t(info.id), parameterName(fromBuffer(info.name, sizeof info.name), i + 1),
                         info.min, info.max, info.defaultValue});
        }
        // An in-house id with no readable rows falls through to the other back ends instead of
        // ending with an empty list.
        if (!list.isEmpty())
            return list;
    }
    return backendParameterList(id);
}

QString pluginTitle(std::int32_t id)
{
    return id > 0 ? QString::fromStdString(engine::pluginModulePath(id)) : QString();
}

Automation::Clip makeAutomationClip(const Automation::Target& target, double start, double length, int clipUid)
{
    Automation::Clip clip;
    clip.name = target.paramName;
    clip.startSeconds = start;
    clip.durationSeconds = length;
    clip.sourceClipUid = clipUid;
    const double range = target.maximum - target.minimum;
    // A range that is zero, tiny or negative gives level 0 and avoids the division. Otherwise a
    // default of 6 over -12..12 gives 18 / 24 = 0.75, and the clamp holds defaults outside the
    // range at 0 or 1.
    const double level = range < 1e-12 ? 0.0 : std::clamp((target.defaultValue - target.minimum) / range, 0.0, 1.0);
    // Equal values at both ends make a flat line. The point times share the axis of startSeconds;
    // they are not offsets into the clip.
    for (const double t : {start, start + length}) {
        Automation::Point point;
        point.t = t;
        point.v = level;
        clip.points.append(point);
    }
    return clip;
}

std::function<bool(std::int32_t, std::uint32_t*)>& lastTouchedHook()
{
    // Returned by reference so that callers can assign it; while it is empty,
    // lastTouchedPluginParameter asks the hosts.
    static std::function<bool(std::int32_t, std::uint32_t*)> hook;
    return hook;
}

bool lastTouchedPluginParameter(std::int32_t id, std::uint32_t* parameter)
{
    if (id < 1)
        return false;
    std::uint32_t found = 0;
    bool ok = false;
    // A set hook answers alone: even when it returns false, no host is asked.
    if (lastTouchedHook())
        ok = lastTouchedHook()(id, &found);
    else if (engine::isInHousePluginId(id)) {
        // This local hides the output pointer of the same name inside the branch, so the result
        // travels through found.
        std::int32_t parameter = 0;
        ok = morvellan::plugins::InHousePluginHost::instance().lastTouchedParameter(id, parameter);
        found = std::uint32_t(parameter);
    } else {
        // The VST2 host program does not report touches; CLAP, then the VST3 back ends.
        ok = morvellan::plugins::ClapHost::lastTouchedParameter(id, &found) ||
             (!engine::isVst2HostPluginId(id) && oophost::vst3LastTouchedParameter(id, &found));
    }
    // The output is written only on success, and callers that just want the yes or no may pass
    // null.
    if (ok && parameter)
        *parameter = found;
    return ok;
}

QString automationSectionTitle(const QString& displayName, int track)
{
    QString title = displayName.isEmpty() ? QStringLiteral("Plugin") : displayName;
    // Tested before the negative check, so the master index gets its own suffix whatever its sign.
    if (track == Automation::kGlobalTrackIndex)
        title += QStringLiteral("  (master bus)");
    else if (track < 0)
        title += QStringLiteral("  (global)");
    return title;
}

QList<AutomationChoice> automationChoicesForPlugin(int track, std::int32_t id, const QString& sectionTitle,
                                                   const QList<ParameterEntry>& parameters)
{
    QList<AutomationChoice> choices;
    for (const ParameterEntry& p : parameters) {
        AutomationChoice c;
        c.label = p.name;
        // The kind and paramId set here are what fillAutomationTargetMenu compares with the
        // last-touched parameter.
        c.target.kind = 2;
        c.target.trackIndex = track;
        c.target.pluginId = id;
        c.target.paramId = p.id;
        c.target.paramIndex = -1;
        c.target.clipUid = 0;
        c.target.paramName = p.name;
        c.target.minimum = p.minimum;
        c.target.maximum = p.maximum;
        c.target.defaultValue = p.defaultValue;
        c.ownerName = sectionTitle;
        choices.append(c);
    }
    return choices;
}

ParameterSearch& parameterSearchDialog()
{
    static ParameterSearch search;
    return search;
}

void fillAutomationTargetMenu(QMenu* menu, const QList<AutomationChoice>& choices, AutomatedPredicate automated,
                              ChosenCallback chosen)
{
    if (!menu)
        return;
    menu->setStyleSheet(uikit::menuStyleSheet());
    if (choices.isEmpty()) {
        menu->addAction(QStringLiteral("(no automatable parameters)"))->setEnabled(false);
        return;
    }
    // The menu's entries share the callbacks; they go with the menu.
    auto isAutomated = std::make_shared<AutomatedPredicate>(std::move(automated));
    auto onChosen = std::make_shared<ChosenCallback>(std::move(chosen));
    // Targets that are already automated appear ticked and disabled, with no handler connected.
    // The helper captures by reference because it runs only during this call, whereas the click
    // handler holds copies, as it runs after the choice list may be gone.
    auto addEntry = [&](const AutomationChoice& choice, const QString& text) {
        QAction* action = menu->addAction(text);
        if (*isAutomated && (*isAutomated)(choice.target)) {
            action->setCheckable(true);
            action->setChecked(true);
            action->setEnabled(false);
            return;
        }
        const Automation::Target target = choice.target;
        QObject::connect(action, &QAction::triggered, menu, [onChosen, target] {
            if (*onChosen)
                (*onChosen)(target);
        });
    };

    // Titles are gathered in order of first appearance, while choices without an owner go straight
    // into the menu and so stand above every section.
    QStringList sections;
    for (const AutomationChoice& c : choices) {
        if (c.ownerName.isEmpty())
            addEntry(c, c.label);
        else if (!sections.contains(c.ownerName))
            sections.append(c.ownerName);
    }
    for (const QString& title : sections) {
        QList<AutomationChoice> section;
        for (const AutomationChoice& c : choices)
            if (c.ownerName == title)
                section.append(c);
        menu->addSeparator();
        menu->addAction(title)->setEnabled(false);
        std::uint32_t touched = 0;
        // Each title came from some choice, so the section has a first element; its plug-in id
        // stands for the whole section.
        if (section.first().target.pluginId >= 1 && lastTouchedPluginParameter(section.first().target.pluginId, &touched)) {
            for (int i = 0; i < section.size(); ++i) {
                if (section[i].target.kind == 2 && section[i].target.paramId == touched) {
                    addEntry(section[i], section[i].label + QStringLiteral("   (last touched)"));
                    // Removing the entry keeps it from appearing twice and from counting towards
                    // the 30: with 31 choices, one of them touched, 30 remain and no search entry
                    // is added. The loop must stop here because the removal shifts the indexes.
                    section.removeAt(i);
                    menu->addSeparator();
                    break;
                }
            }
        }
        for (int i = 0; i < section.size() && i < 30; ++i)
            addEntry(section[i], section[i].label);
        if (section.size() > 30) {
            menu->addSeparator();
            QAction* search = menu->addAction(QStringLiteral("Search All Parameters...  (%1)").arg(section.size()));
            // The search receives the whole section, including the 30 entries already shown but
            // without the last-touched one. The dialog is looked up at click time, so it may be
            // assigned after the menu was built.
            QObject::connect(search, &QAction::triggered, menu, [section, isAutomated, onChosen] {
                if (parameterSearchDialog())
                    parameterSearchDialog()(section, *isAutomated, *onChosen);
            });
        }
    }
}

} // namespace pluginui
