// A clip's own effect chain from the window: adding an effect, the clip menu's
// effect entries, the engine's clip-chain table, a clip's sound given to its
// copies, and the saved record of a live clip.
#include "ui/mainwindow/MainWindow.h"

#include "engine/mixer/SideTables.h"
#include "model/ClipData.h"
#include "model/ClipProps.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/project/ClipRecords.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mainwindow/project/ProjectLive.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <vector>

using morvellan::ClipData;
using morvellan::ClipEffectEntry;

namespace {

// Also the row width of the table that syncClipEffects sends to the engine, so a change here
// changes that table's shape.
constexpr int kEffectsPerClip = 8;

bool isPattern(const ClipData& clip) { return clip.kind == QLatin1String("pattern"); }

/** Chains that play the same effects: a copy holds clones of the source's instances. */
bool sameEffects(const QList<ClipEffectEntry>& a, const QList<ClipEffectEntry>& b)
{
    if (a.size() != b.size())
        return false;
    // Order counts: the same two effects swapped are a different chain. Instance ids are not
    // compared, since clones have ids of their own and would differ each time.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].bypassed != b[i].bypassed)
            return false;
    return true;
}

} // namespace

// Loads a plug-in as a new instance and appends it to an audio clip's chain, with an undo step
// when there is an undo stack. All limits are checked before the instance is made, so a refusal
// leaves nothing to unload. Returns false for an unknown clip, a pattern clip, a reached limit or
// a failed load.
bool MainWindow::addEffectToClip(int clipId, const PluginDescriptor& plugin)
{
    TimelineView* view = timeline.data();
    if (!view || clipId == 0)
        return false;
    // One pass finds the clip and counts the clips that have effects, which the project's limit
    // needs.
    int withEffects = 0;
    ClipData* clip = nullptr;
    for (ClipData* c : std::as_const(view->clips)) {
        if (!c)
            continue;
        if (!c->clipEffects.isEmpty())
            ++withEffects;
        if (c->id == clipId)
            clip = c;
    }
    if (!clip || isPattern(*clip))
        return false;
    if (clip->clipEffects.size() >= kEffectsPerClip) {
        statusText = QStringLiteral("A clip can hold %1 effects").arg(kEffectsPerClip);
        showToast(statusText, 4500);
        return false;
    }
    // The limit counts clips, not effects, so a clip that already has a chain may still grow once
    // the limit is reached.
    if (clip->clipEffects.isEmpty() && withEffects >= audioclips::kMaxClipsWithEffects) {
        flashStatus(QStringLiteral("%1 clips already have effects of their own, the most a project can hold")
                        .arg(audioclips::kMaxClipsWithEffects));
        return false;
    }
    const int id = instantiatePlugin(plugin, clip->trackIndex);
    if (id <= 0) {
        flashStatus(QStringLiteral("Could not load %1").arg(plugin.name));
        return false;
    }
    // The leading :: picks the global list over the window's member of the same name; both receive
    // the id. The list is a plain vector that would take a duplicate, so it is searched first.
    std::vector<std::int32_t>& hidden = ::hiddenPluginIds();
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end())
        hidden.push_back(id);
    hiddenPluginIds.insert(id);
    // Off until its chain takes it: the chain sync switches it on.
    setPluginBypassInEngine(id, true);
    clipEffectIds.insert(id, true);
    // With the owner on record, syncClipEffects can tell a copy that holds the same id from the
    // rightful clip, whichever of the two it visits first.
    audioClips().clipEffectOwners.insert(id, clipId);

    const QList<ClipEffectEntry> before = clip->clipEffects;
    QList<ClipEffectEntry> after = before;
    after.append({ id, plugin.name, false });
    setClipEffects(clipId, after);
    // push calls the command's redo at once, when the chain is already in its after state.
    if (undoStack)
        undoStack->push(new audioclips::ClipEffectsCommand(&audioClips(), clipId, before, after,
                                                           QStringLiteral("Add %1 to Clip").arg(plugin.name)));
    showPluginEditor(id);
    return true;
}

// Adds a submenu for each effect of the clip, then the entry for a new one. The actions hold the
// clip's and the instance's ids instead of pointers, since the clip may be gone or its chain
// changed when one is triggered. The window is guarded for the same reason.
void MainWindow::populateClipEffectsMenu(QMenu* menu, ClipData* clip)
{
    TimelineView* view = timeline.data();
    if (!menu || !clip || !view)
        return;
    // The id is settled before any action is made, because the actions find the clip by it.
    const int clipId = view->assignClipId(clip);
    QPointer<MainWindow> self(this);
    const QList<ClipEffectEntry> chain = clip->clipEffects;
    const int n = int(chain.size());
    for (int i = 0; i < n; ++i) {
        const ClipEffectEntry& e = chain[i];
        QMenu* sub = menu->addMenu(e.bypassed ? QStringLiteral("%1 (bypassed)").arg(e.name) : e.name);
        if (!menu->styleSheet().isEmpty())
            sub->setStyleSheet(menu->styleSheet());
        const int id = e.instanceId;
        const bool bypassed = e.bypassed;
        QObject::connect(sub->addAction(QStringLiteral("Open Editor")), &QAction::triggered, sub, [self, id] {
            if (self)
                self->showPluginEditor(id);
        });
        QAction* bypass = sub->addAction(QStringLiteral("Bypass"));
        bypass->setCheckable(true);
        bypass->setChecked(bypassed);
        // The state captured when the menu was filled decides: a click asks for the opposite of
        // what the menu showed, whatever the action's own check mark has become.
        QObject::connect(bypass, &QAction::triggered, sub, [self, clipId, id, bypassed] {
            if (self)
                self->setClipEffectBypass(clipId, id, !bypassed);
        });
        sub->addSeparator();
        QAction* earlier = sub->addAction(QStringLiteral("Move Earlier"));
        earlier->setEnabled(i > 0);
        QObject::connect(earlier, &QAction::triggered, sub, [self, clipId, id] {
            if (self)
                self->moveClipEffect(clipId, id, -1);
        });
        QAction* later = sub->addAction(QStringLiteral("Move Later"));
        // In a chain of 3 the effect at i = 2 gives 3 < 3, so the last one cannot move later. A
        // lone effect has both moves off.
        later->setEnabled(i + 1 < n);
        QObject::connect(later, &QAction::triggered, sub, [self, clipId, id] {
            if (self)
                self->moveClipEffect(clipId, id, +1);
        });
        sub->addSeparator();
        QObject::connect(sub->addAction(QStringLiteral("Remove")), &QAction::triggered, sub, [self, clipId, id] {
            if (self)
                self->removeClipEffect(clipId, id);
        });
    }
    if (n > 0)
        menu->addSeparator();
    QAction* add = menu->addAction(QStringLiteral("Add Effect..."));
    // addEffectToClip checks the limit again, as the chain may have grown between opening the menu
    // and choosing a plug-in.
    add->setEnabled(n < kEffectsPerClip);
    const QString label = clip->name.isEmpty() ? QStringLiteral("this clip") : clip->name;
    QObject::connect(add, &QAction::triggered, menu, [self, clipId, label] {
        if (!self)
            return;
        PluginEditorRequest request;
        request.targetTrack = -1;
        request.mode = 1;
        request.title = label + QStringLiteral("  ") + QChar(0x203A) + QStringLiteral("  Clip Effects");
        // The choice arrives later, so the callback carries the clip's id. If the clip has been
        // deleted meanwhile, addEffectToClip does not find it and returns false.
        request.chosen = [self, clipId](const PluginDescriptor& plugin) {
            if (self)
                self->addEffectToClip(clipId, plugin);
        };
        self->showPluginEditorWhenReady(request);
    });
}

// Brings the effect instances and the engine's table in line with the clips. The first pass
// settles who owns an instance, gives a second holder a clone and sets the bypasses; holder
// records which clip has claimed which instance in this run. The second pass writes the table and
// has to come after it, as cloning changes the ids in the chains.
void MainWindow::syncClipEffects()
{
    TimelineView* view = timeline.data();
    if (!view)
        return;
    // An instance held by a second clip (a copy, a sound given to copies) gets a clone of its own.
    QHash<std::int32_t, int> holder;
    for (ClipData* clip : std::as_const(view->clips)) {
        if (!clip || clip->clipEffects.isEmpty())
            continue;
        // Entries of pattern clips are left as they are: they are neither cloned nor given a
        // bypass here.
        if (isPattern(*clip))
            continue;
        bool cloned = false;
        // Runs backwards, so removing entry i does not shift the entries still to be visited.
        for (qsizetype i = clip->clipEffects.size() - 1; i >= 0; --i) {
            ClipEffectEntry& e = clip->clipEffects[i];
            if (e.instanceId <= 0)
                continue;
            // An instance without a recorded owner counts as this clip's own, so among several
            // holders the first one visited keeps it.
            const int owner = audioClips().clipEffectOwners.value(e.instanceId, clip->id);
            // If clips 4 and 9 both hold instance 20 and 4 is its owner, 4 keeps it and 9 gets a
            // clone, even when 9 is visited first.
            if (owner == clip->id && (!holder.contains(e.instanceId) || holder.value(e.instanceId) == clip->id)) {
                holder.insert(e.instanceId, clip->id);
                continue;
            }
            if (!holder.contains(e.instanceId) && owner != clip->id && !view->clipItemForId(owner)) {
                // Its owner is gone: this clip owns it now.
                audioClips().clipEffectOwners.insert(e.instanceId, clip->id);
                holder.insert(e.instanceId, clip->id);
                continue;
            }
            morvellan::PluginState state;
            int copy = -1;
            // A clone is the captured state of the source loaded as a new instance. Its mixer
            // place and editor tab are cleared first, or it would lay claim to the source's.
            if (capturePluginState(e.instanceId, state)) {
                state.role = QStringLiteral("clipEffect");
                state.mixerChannel = -1;
                state.slotIndex = -1;
                state.tabOpen = false;
                state.tabActive = false;
                copy = loadProjectPlugin(state);
            }
            // Set before the outcome is known, so the clip's item is repainted for a dropped entry
            // too.
            cloned = true;
            // When capturing or loading fails, the entry is dropped: keeping the shared id would
            // put one instance into two chains.
            if (copy <= 0) {
                clip->clipEffects.removeAt(i);
                continue;
            }
            std::vector<std::int32_t>& hidden = ::hiddenPluginIds();
            if (std::find(hidden.begin(), hidden.end(), copy) == hidden.end())
                hidden.push_back(copy);
            hiddenPluginIds.insert(copy);
            // Holds only until the loop over the finished chain applies the entry's own flag.
            setPluginBypassInEngine(copy, true);
            clipEffectIds.insert(copy, true);
            audioClips().clipEffectOwners.insert(copy, clip->id);
            holder.insert(copy, clip->id);
            e.instanceId = copy;
        }
        if (cloned)
            if (ClipItem* item = view->clipItemForId(clip->id))
                item->update();
        // A bypassed instance is processed nowhere, its chain included: the entry's flag decides.
        for (const ClipEffectEntry& e : std::as_const(clip->clipEffects))
            setPluginBypassInEngine(e.instanceId, e.bypassed);
    }
    // The engine's table: 64 rows of 8 ids, bypassed effects left out.
    std::vector<std::int32_t> clipIds, channels, counts, ids;
    for (const ClipData* clip : std::as_const(view->clips)) {
        // Clips past the limit get no row. A clip whose effects are all bypassed still takes one,
        // with a count of 0.
        if (!clip || clip->clipEffects.isEmpty() || int(clipIds.size()) >= audioclips::kMaxClipsWithEffects)
            continue;
        // Rows have a fixed width and start out as zeros. A chain of 5, a bypassed 6 and 7 becomes
        // 5, 7 and six zeros, with a count of 2.
        std::int32_t row[kEffectsPerClip] = {};
        int count = 0;
        for (const ClipEffectEntry& e : clip->clipEffects)
            if (!e.bypassed && e.instanceId > 0 && count < kEffectsPerClip)
                row[count++] = e.instanceId;
        clipIds.push_back(clip->id);
        // The clip's target channel goes first; below 0 none is set, and the track's index stands
        // in.
        channels.push_back(clip->targetMixerChannel >= 0 ? clip->targetMixerChannel : clip->trackIndex);
        counts.push_back(count);
        // The whole row is added, used or not, so row r starts at r * 8 in ids.
        ids.insert(ids.end(), row, row + kEffectsPerClip);
    }
    // The call is made with no rows as well, so the engine also hears of the last chain's removal.
    engine::setClipEffectChains(clipIds.data(), channels.data(), counts.data(), ids.data(), int(clipIds.size()));
}

// Copies are found by their file, not by a stored link: another audio clip with the same cleaned
// path counts, whatever its place or length. Comp clips and freeze clips are left out, and a
// source without a file has no copies.
QList<ClipData*> MainWindow::clipCopiesOf(const ClipData& source) const
{
    QList<ClipData*> out;
    TimelineView* view = timeline.data();
    if (!view || source.kind != QLatin1String("audio") || source.filePath.isEmpty())
        return out;
    const QString path = QDir::cleanPath(source.filePath);
    for (ClipData* c : std::as_const(view->clips))
        if (c && c != &source && c->kind == QLatin1String("audio") && !view->isCompClip(c) && c->freezeOfTrack < 0
            && QDir::cleanPath(c->filePath) == path)
            out.append(c);
    return out;
}

// Gives a clip's sound properties and effect chain to its copies under one undo macro, and returns
// how many of them changed. The two parts are compared separately, so a copy may take one, both or
// neither. Returns 0 before anything is touched when the undo stack, the clip or copies are
// lacking.
int MainWindow::applyClipSoundToCopies(int clipId)
{
    TimelineView* view = timeline.data();
    if (!view || !undoStack || clipId == 0)
        return 0;
    ClipItem* sourceItem = view->clipItemForId(clipId);
    if (!sourceItem || !sourceItem->clip)
        return 0;
    ClipData* source = sourceItem->clip;
    const QList<ClipData*> copies = clipCopiesOf(*source);
    if (copies.isEmpty())
        return 0;
    const morvellan::ClipProps sound = morvellan::ClipProps::soundCopy(morvellan::ClipProps::capture(*source));
    // Counted once here and raised in the loop as chains are handed out, so the project's limit
    // holds within this run too.
    int withEffects = 0;
    for (const ClipData* c : std::as_const(view->clips))
        if (c && !c->clipEffects.isEmpty())
            ++withEffects;

    int changed = 0;
    int skipped = 0;
    // The macro opens with the first step, so copies that already match leave no step behind.
    bool macroOpen = false;
    auto push = [&](QUndoCommand* command) {
        // std::exchange sets the flag and returns its old value, so the macro is opened by the
        // first push alone.
        if (!std::exchange(macroOpen, true))
            undoStack->beginMacro(QStringLiteral("Apply Sound to %1 Copies").arg(copies.size()));
        undoStack->push(command);
    };
    for (ClipData* copy : copies) {
        const int copyId = view->assignClipId(copy);
        ClipItem* item = view->clipItemForId(copyId);
        if (!item)
            continue;
        bool counted = false;
        const morvellan::ClipProps before = morvellan::ClipProps::capture(*copy);
        const morvellan::ClipProps after = morvellan::ClipProps::withSoundOf(before, sound);
        if (!(after == before)) {
            after.applyTo(*copy);
            item->refreshContent();
            const double fades = copy->fadeInSeconds + copy->fadeOutSeconds;
            // Fades that together outlast the copy shrink in proportion: 3 s in and 1 s out on a 2
            // s copy give a scale of 0.5, so 1.5 s and 0.5 s.
            if (copy->clipLengthSeconds > 0.0 && fades > copy->clipLengthSeconds) {
                const double scale = copy->clipLengthSeconds / fades;
                copy->fadeInSeconds *= scale;
                copy->fadeOutSeconds *= scale;
            }
            item->syncGeometry();
            item->update();
            // Fades fitted to the copy as they were last time leave it as it was: no step.
            const morvellan::ClipProps fitted = morvellan::ClipProps::capture(*copy);
            if (!(fitted == before)) {
                // The step records the fitted values, not the ones first applied, so a redo brings
                // back the fades as they were shortened.
                push(new ClipPropsCommand(view, copyId, before, fitted, QStringLiteral("Apply Sound")));
                counted = true;
            }
        }
        if (!sameEffects(copy->clipEffects, source->clipEffects)) {
            // Only a copy without a chain adds to the number of clips with effects. At the limit
            // its effects are skipped, while the sound properties given above stay.
            if (!source->clipEffects.isEmpty() && copy->clipEffects.isEmpty()
                && withEffects >= audioclips::kMaxClipsWithEffects) {
                ++skipped;
            } else {
                if (copy->clipEffects.isEmpty() && !source->clipEffects.isEmpty())
                    ++withEffects;
                const QList<ClipEffectEntry> old = copy->clipEffects;
                // The source's instance ids are handed over as they stand; a run of
                // syncClipEffects then swaps them for clones, because the source still holds them.
                setClipEffects(copyId, source->clipEffects);
                push(new audioclips::ClipEffectsCommand(&audioClips(), copyId, old, source->clipEffects,
                                                        QStringLiteral("Apply Clip Effects")));
                counted = true;
            }
        }
        // A copy counts once, even when both its sound and its effects changed.
        if (counted)
            ++changed;
    }
    // endMacro has to pair with a beginMacro, which has not run if no step was pushed.
    if (macroOpen)
        undoStack->endMacro();
    view->relayoutClips();
    noteAudioEdit(source);
    markDirty();

    const QString text = audioclips::appliedToCopiesText(changed, skipped);
    statusText = text;
    showToast(text, 4500);
    return changed;
}

// Makes the saved record of a live clip: the plain fields come from clipStateFromData, and the
// effects are added through a callback that captures the present state of an instance. Without a
// plug-in controller the callback returns false.
morvellan::ClipState MainWindow::clipRecordFromLive(const ClipData& clip, std::int32_t recordId)
{
    morvellan::ClipState record = clipStateFromData(clip, recordId);
    record.effects = projectlive::clipEffectStates(
        *this, clip, [this](std::int32_t id, const QString& name, morvellan::PluginState& out) {
            return m_pluginController && m_pluginController->capturePluginState(id, name, out);
        });
    return record;
}
