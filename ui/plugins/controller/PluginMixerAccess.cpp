/*
 * Finds where a plug-in instance sits in the mixer, and adds, moves or removes it by working on
 * the strips of a MixerView. findPluginSlot scans inserts and instruments, and insertPlugin and
 * removeInstance consult it before changing anything. When an instance moves, the target is
 * checked before the old placement is removed, so a target refused by those checks leaves it where
 * it was. Without a view, lookups find nothing and changes do nothing.
 */
#include "ui/plugins/controller/PluginMixerAccess.h"

#include "ui/mixer/MixerStripState.h"
#include "ui/mixer/MixerView.h"

namespace {

int usedSlots(const QList<MixerInsert>& inserts)
{
    int n = 0;
    for (const MixerInsert& slot : inserts)
        n += slot.used() ? 1 : 0;
    return n;
}

// Looks one level into a rack. A member's id reports the rack's slot on the strip and the rack's
// bypass flag, not the member's: with a plain insert in slot 0 and a rack in slot 1, it gives slot
// 1.
bool chainHolds(const QList<MixerInsert>& inserts, std::int32_t id, int* slot, bool* bypassed)
{
    for (int i = 0; i < inserts.size(); ++i) {
        const MixerInsert& s = inserts[i];
        bool here = !s.rack && s.pluginId == id;
        if (s.rack)
            for (const MixerRackChain& chain : s.rack->chains)
                for (const MixerInsert& m : chain.inserts)
                    here = here || m.pluginId == id;
        if (here) {
            if (slot)
                *slot = i;
            if (bypassed)
                *bypassed = s.bypassed;
            return true;
        }
    }
    return false;
}

} // namespace

bool MixerViewAccess::findPluginSlot(std::int32_t id, QString* role, int* track, int* slot, bool* bypassed) const
{
    if (!view || id < 1)
        return false;
    // The first strip that matches wins, with its inserts tested before its instrument. An
    // instrument has no insert slot, so it reports slot -1 and not bypassed.
    for (const MixerStripState& s : view->strips) {
        int at = -1;
        bool off = false;
        if (chainHolds(s.inserts, id, &at, &off)) {
            if (role)
                *role = QStringLiteral("effect");
            if (track)
                *track = s.isMaster ? kMasterTrackId : s.trackId;
            if (slot)
                *slot = at;
            if (bypassed)
                *bypassed = off;
            return true;
        }
        if (s.kind == 2 && s.pluginId == id) {
            if (role)
                *role = QStringLiteral("instrument");
            if (track)
                *track = s.isMaster ? kMasterTrackId : s.trackId;
            if (slot)
                *slot = -1;
            if (bypassed)
                *bypassed = false;
            return true;
        }
    }
    return false;
}

bool MixerViewAccess::isRouteChosen(std::int32_t id) const
{
    if (!view || id < 1)
        return false;
    for (const MixerStripState& s : view->strips)
        if (!s.isMaster && s.kind == 2 && s.pluginId == id)
            return s.routeChosen;
    return false;
}

bool MixerViewAccess::findRackSlot(std::int32_t id, int* chain, int* slot) const
{
    return view && id > 0 && view->findRackChainSlot(id, chain, slot);
}

bool MixerViewAccess::insertPlugin(std::int32_t id, int target, bool asEffect, const QString& name,
                                   const QString& path, bool markRouteChosen)
{
    if (!view || id < 1)
        return false;
    const QString shown = name.isEmpty() ? QStringLiteral("Plugin %1").arg(id) : name;
    QString role;
    int track = -1;
    int slot = -1;
    const bool placed = findPluginSlot(id, &role, &track, &slot, nullptr);
    // Target -1 takes the instance off the mixer and succeeds even if it was not placed.
    if (target == -1) {
        if (placed)
            view->removePluginEverywhere(id);
        view->refreshAllStrips();
        return true;
    }
    const MixerStripState* dest = view->stripFor(target);
    if (!dest || dest->isMaster)
        return false;
    // A placed instance keeps its role and asEffect counts only for a new one: an instrument on
    // track 2 sent to track 5 with asEffect set still arrives as an instrument.
    const bool asInsert = (placed && role == QLatin1String("effect")) || (!placed && asEffect);
    if (placed && track == target && (role == QLatin1String("effect")) == asInsert)
        return true;
    if (asInsert) {
        // Only used slots count towards the limit, so empty ones in the chain don't block an
        // insert.
        if (usedSlots(dest->inserts) >= kMaxStripEffects)
            return false;
        if (placed)
            view->removePluginEverywhere(id);
        return view->addLoadedInsert(target, id, shown, path);
    }
    // An instrument never pushes out another one here; setTrackInstrument does replace it.
    if (dest->kind == 2 && dest->pluginId > 0 && dest->pluginId != id)
        return false;
    if (placed)
        view->removePluginEverywhere(id);
    view->setStripInstrument(target, id, shown, path, markRouteChosen);
    view->refreshAllStrips();
    return true;
}

bool MixerViewAccess::appendInsert(int track, std::int32_t id, const QString& name, const QString& path)
{
    return view && view->addLoadedInsert(track, id, name, path);
}

// Fills only a free track and only with an instrument no track has yet, and leaves the route
// unmarked as chosen.
bool MixerViewAccess::routeInstrumentToTrack(int track, std::int32_t id, const QString& name)
{
    if (!view || track < 0 || id < 1)
        return false;
    const MixerStripState* s = view->stripFor(track);
    if (!s || s->isMaster || (s->kind == 2 && s->pluginId > 0))
        return false;
    if (view->trackForInstrument(id) >= 0)
        return false;
    view->setStripInstrument(track, id, name, QString(), false);
    view->refreshAllStrips();
    return true;
}

bool MixerViewAccess::setTrackInstrument(int track, std::int32_t id, const QString& name)
{
    if (!view || id < 1)
        return false;
    const MixerStripState* s = view->stripFor(track);
    if (!s || s->isMaster || s->kind == 1)
        return false;
    // Choosing the same instrument again keeps its stored name and path and just marks the route
    // as chosen.
    if (s->kind == 2 && s->pluginId == id) {
        view->setStripInstrument(track, id, s->sourceName, s->sourcePath, true);
        return true;
    }
    // Taken off its other track first, so the instrument does not end up on two strips.
    const int other = view->trackForInstrument(id);
    if (other >= 0 && other != track)
        view->removePluginEverywhere(id);
    view->setStripInstrument(track, id, name, QString(), true);
    view->refreshAllStrips();
    return true;
}

bool MixerViewAccess::removeInstance(std::int32_t id)
{
    if (!view || id < 1 || !findPluginSlot(id, nullptr, nullptr, nullptr, nullptr))
        return false;
    view->removePluginEverywhere(id);
    view->refreshAllStrips();
    return true;
}

void MixerViewAccess::removeInsertAt(int track, int slot)
{
    if (view)
        view->removeInsert(track, slot);
}

QList<QPair<std::int32_t, QString>> MixerViewAccess::insertNames(int track) const
{
    return view ? view->insertNames(track) : QList<QPair<std::int32_t, QString>>();
}

// The strip is selected before the hook runs, and without a hook the selection is the only effect.
// The position is not used.
void MixerViewAccess::showAddEffectMenu(int track, const QPoint&)
{
    if (!view)
        return;
    view->selectStrip(track);
    if (view->addEffectMenuHook)
        view->addEffectMenuHook(track);
}
