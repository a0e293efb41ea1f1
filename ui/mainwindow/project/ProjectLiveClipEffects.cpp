// A clip's own effect chain from the project file into hidden live instances,
// and back into the clip's records.

#include "ui/mainwindow/project/ProjectLive.h"

#include "model/ClipData.h"
#include "plugins/load/CrashKeys.h"
#include "plugins/load/Relocations.h"
#include "plugins/router/InstanceFacts.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QFileInfo>

#include <algorithm>

namespace projectlive {

namespace {

// Loads the effect records saved with clips as hidden plug-in instances, and turns those instances
// back into records for a save. restoreClipEffects finds each clip by id in the timeline, id 0
// counting as none, and ties the new instance to it through the clip's chain and several tables in
// the window. Records that yield no instance wait in savedClipChains. clipEffectStates reads the
// live chain first and then appends those waiting records, so they survive the save.
morvellan::ClipData* clipWithId(const MainWindow& w, int id)
{
    if (!w.timeline || id == 0)
        return nullptr;
    for (morvellan::ClipData* clip : std::as_const(w.timeline->clips))
        if (clip && clip->id == id)
            return clip;
    return nullptr;
}

// Used in log lines only. An unnamed effect goes by its file name without the last suffix:
// Echo.v2.vst3 gives Echo.v2.
QString effectName(const morvellan::PluginState& p)
{
    return !p.name.isEmpty() ? p.name : QFileInfo(p.path).completeBaseName();
}

} // namespace

void restoreClipEffects(MainWindow& w, const QList<QPair<int, QList<morvellan::PluginState>>>& chains)
{
    // The earlier value is put back at the end, so the flag stays set when this runs inside a
    // larger restore.
    const bool restoringWas = std::exchange(w.restoringPlugin, true);
    for (const auto& [clipId, saved] : chains) {
        morvellan::ClipData* clip = clipWithId(w, clipId);
        if (!clip || saved.isEmpty())
            continue;
        // Pattern clips take pattern effects, never clip effects.
        if (clip->kind == QLatin1String("pattern")) {
            // The whole chain is parked unloaded, and clipEffectStates writes it out again.
            w.savedClipChains[clipId] = saved;
            continue;
        }
        QList<morvellan::PluginState> ordered = saved;
        // The chain runs in slot order. The stable sort lets records with equal slots keep their
        // order in the file.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const morvellan::PluginState& a, const morvellan::PluginState& b) {
                             return a.slotIndex < b.slotIndex;
                         });
        QList<morvellan::ClipEffectEntry> chain;
        for (const morvellan::PluginState& record : std::as_const(ordered)) {
            // Only this copy gets the new role, channel and moved path; the record itself stays as
            // saved for the tables below.
            morvellan::PluginState toLoad = record;
            toLoad.role = QStringLiteral("clipEffect");
            toLoad.mixerChannel = -1; // never placed on a strip
            if (const QString moved = relocatedPluginPath(record.path); !moved.isEmpty())
                toLoad.path = moved;
            int id = -1;
            // The key is made from the path as saved, not the moved one. A plug-in that was left
            // out keeps id -1 and takes the same route as a failed load.
            if (!w.leftOutKeys.contains(crash::pluginKey(record.path, record.stockUid, record.auId))) {
                try {
                    // An exception counts as a failed load, so one bad plug-in does not end the
                    // restore of the others.
                    id = w.projectPluginLoader ? w.projectPluginLoader(toLoad, nullptr) : w.loadProjectPlugin(toLoad);
                } catch (...) {
                    id = -1;
                }
            }
            if (id <= 0) {
                blackbox::noteText(QStringLiteral("clip effect not loaded: %1 on %2")
                                       .arg(effectName(record), clip->name)
                                       .toStdString());
                w.savedClipChains[clipId].append(record);
                continue;
            }
            chain.append({ id, record.name, record.bypassed });
            // Kept as the fallback for a save at which the instance's state cannot be read.
            w.clipEffectRecords.insert(id, record);
            // writePlugins leaves hidden ids out, so a clip effect is not also written among the
            // project's plug-ins.
            w.hiddenPluginIds.insert(id);
            w.adoptPlugin(id);
            w.audioClips().clipEffectOwners.insert(id, clipId);
        }
        // Replaces the clip's chain even when nothing was loaded; it is then empty.
        clip->clipEffects = chain;
        if (ClipItem* item = w.timeline->clipItemForId(clipId))
            item->update();
    }
    w.restoringPlugin = restoringWas;
    // Called once, after all clips have their chains and the restoring flag is back.
    w.syncClipEffects(); // the engine's clip-chain table
}

QList<morvellan::PluginState> clipEffectStates(const MainWindow& w, const morvellan::ClipData& clip,
                                               const CaptureFn& capture)
{
    QList<morvellan::PluginState> out;
    // The slot is the position in the chain, counting skipped entries: ids 12, 0 and 15 give slots
    // 0 and 2.
    for (qsizetype i = 0; i < clip.clipEffects.size(); ++i) {
        const morvellan::ClipEffectEntry& e = clip.clipEffects[i];
        if (e.instanceId <= 0)
            continue;
        morvellan::PluginState p;
        const bool read = capture && capture(e.instanceId, e.name, p);
        if (read) {
            // A successful read refreshes the fallback, so a later save without a readable state
            // uses this one and not the record from opening.
            w.clipEffectRecords.insert(e.instanceId, p);
        } else if (const auto it = w.clipEffectRecords.constFind(e.instanceId); it != w.clipEffectRecords.cend()) {
            // No state to read now: the last one read, or the record it was restored from.
            p = *it;
        } else {
            // Never read: what the back end knows of it, with an empty state, rather than nothing.
            p.path = QString::fromStdString(engine::pluginModulePath(e.instanceId));
            p.stockUid = QString::fromStdString(engine::inHouseDescriptorId(e.instanceId));
            p.clapPluginId = QString::fromStdString(engine::clapPluginIdOf(e.instanceId));
            p.name = e.name;
            blackbox::noteText(QStringLiteral("clip effect saved without its state: %1 on %2")
                                   .arg(e.name, clip.name)
                                   .toStdString());
        }
        // Set for all three sources, because an older record may hold an outdated slot, bypass or
        // name.
        p.role = QStringLiteral("clipEffect");
        p.mixerChannel = -1;
        p.slotIndex = int(i);
        p.bypassed = e.bypassed;
        p.tabOpen = false;
        p.tabActive = false;
        if (!e.name.isEmpty())
            p.name = e.name;
        out.append(p);
    }
    if (const auto it = w.savedClipChains.constFind(clip.id); it != w.savedClipChains.cend())
        out += *it;
    return out;
}

} // namespace projectlive
