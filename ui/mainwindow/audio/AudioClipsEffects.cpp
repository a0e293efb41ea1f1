/*
 * Edits the effect chain stored on a timeline clip, makes those edits undoable, and works out
 * whether a media file is still needed by the clips. moveClipEffect() and removeClipEffect() find
 * the clip by id, change a copy of its chain and hand that to setClipEffects(), which writes the
 * clip and calls the host's hooks. They then push a ClipEffectsCommand holding the chain before
 * and after, whose undo and redo go back through setClipEffects(). mediaKey() supplies the
 * comparable form of a path that isMediaPathUsed() relies on.
 */
#include "ui/mainwindow/audio/AudioClips.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include "model/WinPath.h"

#include <QDir>
#include <QUndoStack>

namespace audioclips {

using morvellan::ClipData;
using morvellan::ClipEffectEntry;

namespace {

// Id 0 stands for no clip, so a clip that still has id 0 cannot be found here.
ClipData* clipWithId(const Host& host, int clipId)
{
    if (!host.timeline || clipId == 0)
        return nullptr;
    for (ClipData* c : std::as_const(host.timeline->clips))
        if (c && c->id == clipId)
            return c;
    return nullptr;
}

int indexOf(const QList<ClipEffectEntry>& chain, int instanceId)
{
    for (qsizetype i = 0; i < chain.size(); ++i)
        if (chain[i].instanceId == instanceId)
            return int(i);
    return -1;
}

} // namespace

// Keeps the clip's id and not its pointer, so the clip is looked up afresh on undo and redo. The
// host is held as a plain pointer and has to outlive the command.
ClipEffectsCommand::ClipEffectsCommand(Host* host, int clipId, QList<ClipEffectEntry> before,
                                       QList<ClipEffectEntry> after, const QString& text)
    : QUndoCommand(text), m_host(host), m_id(clipId), m_before(std::move(before)), m_after(std::move(after))
{
}

void ClipEffectsCommand::redo()
{
    // QUndoStack::push() calls redo() at once, when the functions below have already set the
    // chain. A set m_skip swallows that one call and is cleared, so later redos apply m_after.
    if (std::exchange(m_skip, false))
        return;
    setClipEffects(*m_host, m_id, m_after);
}

void ClipEffectsCommand::undo() { setClipEffects(*m_host, m_id, m_before); }

void setClipEffects(Host& host, int clipId, const QList<ClipEffectEntry>& chain)
{
    if (!host.timeline || clipId == 0)
        return;
    if (ClipData* clip = clipWithId(host, clipId)) {
        clip->clipEffects = chain;
        // The first owner recorded for an instance stays: an id already in the map is not
        // overwritten, and ids that left the chain are not taken out here.
        for (const ClipEffectEntry& e : chain)
            if (e.instanceId > 0 && !host.clipEffectOwners.contains(e.instanceId))
                host.clipEffectOwners.insert(e.instanceId, clipId);
        if (ClipItem* item = host.timeline->clipItemForId(clipId))
            item->update();
    }
    // The hooks are optional and run once the clip holds the new chain, but also when no clip has
    // this id.
    if (host.reconcileClipEffects)
        host.reconcileClipEffects();
    if (host.markDirty)
        host.markDirty();
}

void moveClipEffect(Host& host, int clipId, int instanceId, int step)
{
    ClipData* clip = clipWithId(host, clipId);
    if (!clip)
        return;
    const QList<ClipEffectEntry> before = clip->clipEffects;
    QList<ClipEffectEntry> after = before;
    const int i = indexOf(after, instanceId);
    const int target = i + step;
    // A missing instance gives i = -1, which a positive step could turn into a valid target, so i
    // is tested by itself. With three effects, moving index 2 by 1 gives target 3 and is refused;
    // by -1 it gives 1 and goes ahead.
    if (i < 0 || target < 0 || target >= after.size() || step == 0)
        return;
    after.move(i, target);
    setClipEffects(host, clipId, after);
    if (host.undoStack)
        host.undoStack->push(new ClipEffectsCommand(&host, clipId, before, after, QStringLiteral("Reorder Clip Effects")));
}

void removeClipEffect(Host& host, int clipId, int instanceId)
{
    ClipData* clip = clipWithId(host, clipId);
    if (!clip)
        return;
    const QList<ClipEffectEntry> before = clip->clipEffects;
    QList<ClipEffectEntry> after = before;
    const int i = indexOf(after, instanceId);
    if (i < 0)
        return;
    // takeAt() removes the entry and returns it, which keeps the name for the undo text.
    const QString name = after.takeAt(i).name;
    setClipEffects(host, clipId, after);
    if (host.undoStack)
        host.undoStack->push(
            new ClipEffectsCommand(&host, clipId, before, after, QStringLiteral("Remove %1 from Clip").arg(name)));
}

QString mediaKey(const QString& path)
{
    const QString clean = winpath::clean(path);
    return winpath::isCaseInsensitive(path) ? clean.toLower() : clean;
}

QStringList defaultHeaderCells()
{
    return { QStringLiteral("transport.restart"), QStringLiteral("transport.play"), QStringLiteral("transport.record"),
             QStringLiteral("transport.mode"),    QStringLiteral("separator"),      QStringLiteral("view.timeline"),
             QStringLiteral("view.pianoRoll"),    QStringLiteral("view.stepSequencer"), QStringLiteral("view.mixer"),
             QStringLiteral("view.pads"),         QStringLiteral("view.plugins"),   QStringLiteral("view.browser"),
             QStringLiteral("view.customize"),    QStringLiteral("view.history"),   QStringLiteral("tools") };
}

bool isMediaPathUsed(const QList<ClipData*>& clips, const QString& path)
{
    auto key = mediaKey;
    const QString wanted = key(path);
    for (const ClipData* c : clips) {
        if (!c)
            continue;
        if (c->kind != QLatin1String("pattern")) {
            if (!c->filePath.isEmpty() && key(c->filePath) == wanted)
                return true;
            continue;
        }
        // A pattern's sample counts as used if there are notes to play it, and a lane's asset if
        // at least one of its steps is on. Being assigned is not enough.
        if (!c->midiNotes.isEmpty() && !c->samplePath.isEmpty() && key(c->samplePath) == wanted)
            return true;
        for (const morvellan::PatternStepLane& lane : c->stepLanes) {
            if (lane.assetPath.isEmpty() || key(lane.assetPath) != wanted)
                continue;
            for (const auto& cell : lane.steps)
                if (cell.on)
                    return true;
        }
    }
    return false;
}

} // namespace audioclips
