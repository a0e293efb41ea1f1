// Insert slots and effect racks: loading, adding, racks and their chains,
// grouping and ungrouping, the project file's rack records, placing loaded
// project plug-ins, the limits with their messages, and removal.
// Before any Qt header: the shared-memory block has a member named like a Qt keyword.
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "ui/mixer/MixerView.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/instances/PluginInstances.h"
#include "engine/mixer/ChannelRouting.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/ProjectLoads.h"
#include "ui/mixer/MixerStrip.h"

#include <QByteArray>
#include <QFileInfo>

#include <algorithm>

// Picks the back end by the first match: an Audio Unit id, an in-house id, the file's extension,
// and VST3 for everything else. An id therefore wins over the path. The result is the loader's
// own; the callers below take only values above 0 as a running instance.
int instantiatePlugin(const PluginDescriptor& entry, int track)
{
    // Every negative track is passed on as channel -1.
    const int channel = track < 0 ? -1 : track;
    // Kept in a variable so that the pointers from constData() stay valid during the load calls.
    const QByteArray path = entry.path.toUtf8();
    if (!entry.auId.isEmpty())
        return engine::loadAudioUnit(entry.auId.toUtf8().constData(), entry.path.isEmpty() ? nullptr : path.constData(),
                                     channel);
    if (!entry.inHouseId.isEmpty())
        return engine::createInHousePlugin(entry.inHouseId.toUtf8().constData(), channel);
    if (entry.path.endsWith(QLatin1String(".clap"), Qt::CaseInsensitive))
        return morvellan::plugins::loadClap(path.constData(),
                                            entry.clapId.isEmpty() ? nullptr : entry.clapId.toUtf8().constData(),
                                            channel);
    // VST2 files: ".dll" where they come from, ".so" here.
    if (entry.path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)
        || entry.path.endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
        return morvellan::plugins::loadVst2(path.toStdString(), channel);
    QString cls = entry.vst3ClassId;
    // "vst3:" and 32 hex digits make 37 characters; the prefix is cut off to leave the digits.
    if (cls.size() == 37 && cls.startsWith(QLatin1String("vst3:")))
        cls = cls.mid(5);
    if (cls.size() == 32) {
        const QByteArray hex = cls.toLatin1();
        // fromHex skips characters that are not hex digits, so each one is checked here first. The
        // cast is needed because isxdigit is undefined for negative char values.
        bool allHex = true;
        for (const char c : hex)
            allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
        const QByteArray bytes = QByteArray::fromHex(hex);
        if (allHex && bytes.size() == 16) {
            // The class id is handed over separately, just before the load that it belongs to.
            engine::setPendingVst3ClassId(reinterpret_cast<const std::uint8_t*>(bytes.constData()));
            return morvellan::plugins::loadVst3(path.constData(), channel, 0);
        }
    }
    // A class id that is absent or malformed is ignored, and the file is loaded without one.
    return morvellan::plugins::loadVst3(path.constData(), channel, isolatedHostModeFor(entry.path));
}

namespace {

// A CLAP or VST3 class id alone is not enough, because those loaders need the file's path.
bool loadable(const PluginDescriptor& entry)
{
    return !entry.path.isEmpty() || !entry.inHouseId.isEmpty() || !entry.auId.isEmpty();
}

// The rack pointer stays null, which is how the rest of the code tells a plug-in slot from a rack
// slot.
MixerInsert plainSlot(const QString& name, const QString& path, std::int32_t id, bool bypassed = false)
{
    MixerInsert slot;
    slot.name = name;
    slot.path = path;
    slot.pluginId = id;
    slot.bypassed = bypassed;
    return slot;
}

} // namespace

// ---------------------------------------------------------------- adding

bool MixerView::insertLimitReached(int track)
{
    // An unknown track gives false, the same as a track with room, so callers check for the strip
    // themselves. The status message is part of the test: call this for an action by the user, not
    // for a silent query.
    const MixerStripState* s = stripFor(track);
    if (!s || usedSlotCount(s->inserts) < kMaxStripEffects)
        return false;
    reportStatus(QStringLiteral("%1 already has %2 effects, the most a track can run")
                     .arg(s->isMaster ? QStringLiteral("The master") : s->name)
                     .arg(kMaxStripEffects));
    return true;
}

// The silent way to add: it refuses the master, a full strip and an entry with nothing to load,
// and adds no slot unless the plug-in runs. Returns the instance id or -1. addCatalogEffect
// differs in all of these points.
int MixerView::addInsert(int track, const PluginDescriptor& entry)
{
    MixerStripState* s = stripFor(track);
    if (!s || s->isMaster || usedSlotCount(s->inserts) >= kMaxStripEffects || !loadable(entry))
        return -1;
    const int id = instantiatePlugin(entry, track);
    if (id <= 0)
        return -1;
    // Looked up again after the load, since a pointer from before it would dangle if the strips
    // had been rebuilt meanwhile.
    s = stripFor(track);
    s->inserts.append(plainSlot(entry.name, entry.path, id));
    buildInsertsSection();
    syncAllStripWidgets();
    syncEngineRouting();
    return id;
}

void MixerView::addCatalogEffect(int track, const PluginDescriptor& entry)
{
    if (!stripFor(track) || insertLimitReached(track))
        return;
    // A failed load still gets a slot with its name and path, so the chain shows what was chosen.
    // Only a running instance is reported to pluginPlacedHook.
    const int id = loadable(entry) ? instantiatePlugin(entry, track) : 0;
    stripFor(track)->inserts.append(plainSlot(entry.name, entry.path, id));
    buildInsertsSection();
    syncEngineRouting();
    if (id > 0 && pluginPlacedHook)
        pluginPlacedHook(track, id);
}

bool MixerView::addLoadedInsert(int track, std::int32_t pluginId, const QString& name, const QString& path)
{
    // The plug-in is already running here. On false no slot was made, and the instance is still
    // the caller's to deal with.
    MixerStripState* s = stripFor(track);
    if (!s || pluginId <= 0 || usedSlotCount(s->inserts) >= kMaxStripEffects)
        return false;
    // Without a name the file's base name is used: "Reverb.v2.so" gives "Reverb.v2".
    s->inserts.append(plainSlot(name.isEmpty() ? QFileInfo(path).completeBaseName() : name, path, pluginId));
    buildInsertsSection();
    syncEngineRouting();
    return true;
}

// The common path for structural edits. The callback changes a working copy and may set the int,
// which reaches the caller through result; returning false drops the copy and calls no hook. After
// a successful edit the order is: store the chain, push bypass states and routing, refresh the
// widgets, then call the hooks, so the hooks see the finished state.
bool MixerView::editInsertChain(int track, const QString& undoText, int value,
                                const std::function<bool(QList<MixerInsert>&, int&)>& edit, int* result)
{
    MixerStripState* s = stripFor(track);
    if (!s || !edit)
        return false;
    // Deep copies: the racks of the layout before must not follow later edits,
    // and an edit that fails leaves the chain (its racks too) as it was.
    const QList<MixerInsert> before = copyInsertsDeep(s->inserts);
    QList<MixerInsert> work = copyInsertsDeep(s->inserts);
    int out = -1;
    if (!edit(work, out))
        return false;
    s->inserts = work;
    // An edit can change what bypasses an instance. When a bypassed rack is ungrouped, for
    // example, its members go back to their own flags.
    pushBypassStates(*s);
    syncEngineRouting();
    if (track == selectedTrackId)
        buildInsertsSection();
    syncAllStripWidgets();
    if (insertsChangedHook)
        insertsChangedHook();
    // The hook receives the layout from before the edit. applyInsertLayout does not call it, so
    // putting a stored layout back is not reported as a new edit.
    if (insertLayoutHook)
        insertLayoutHook(track, before, undoText, value);
    if (result)
        *result = out;
    return true;
}

// Replaces a strip's chain with a stored layout, leaving out instances that have since gone. It
// loads nothing.
void MixerView::applyInsertLayout(int track, const QList<MixerInsert>& layout)
{
    MixerStripState* s = stripFor(track);
    if (!s)
        return;
    // Each id is asked for by itself, so an instance of any back end (hidden
    // ones too) that still runs keeps its place; only gone ones drop out.
    auto live = [this](std::int32_t id) { return pluginLiveHook ? pluginLiveHook(id) : engine::pluginExists(id); };
    // Racks are held by shared pointer, so a shallow copy would let the pruning below change the
    // caller's layout.
    QList<MixerInsert> kept = copyInsertsDeep(layout);
    // Walking backwards keeps the indexes still to be visited valid after a removal.
    for (int i = int(kept.size()) - 1; i >= 0; --i) {
        MixerInsert& slot = kept[i];
        // A rack stays in place even when all its members are gone. A plain slot without an id
        // stays too, as there is no instance to ask about.
        if (slot.rack) {
            for (MixerRackChain& chain : slot.rack->chains)
                for (int m = int(chain.inserts.size()) - 1; m >= 0; --m)
                    if (!live(chain.inserts[m].pluginId))
                        chain.inserts.removeAt(m);
        } else if (slot.pluginId > 0 && !live(slot.pluginId)) {
            kept.removeAt(i);
        }
    }
    s->inserts = kept;
    pushBypassStates(*s);
    syncEngineRouting();
    if (track == selectedTrackId)
        buildInsertsSection();
    syncAllStripWidgets();
    if (insertsChangedHook)
        insertsChangedHook();
}

// Changes the flag in place, without the hooks that editInsertChain calls.
void MixerView::setInsertBypassed(int track, int slot, bool bypassed)
{
    MixerStripState* s = stripFor(track);
    if (!s || slot < 0 || slot >= s->inserts.size())
        return;
    MixerInsert& entry = s->inserts[slot];
    entry.bypassed = bypassed;
    // The members' own flags are not touched. While the rack is bypassed every member is too; when
    // it is switched back on, a member with its own flag set stays bypassed.
    if (entry.rack)
        for (const MixerRackChain& chain : entry.rack->chains)
            for (const MixerInsert& m : chain.inserts)
                pushBypass(m.pluginId, bypassed || m.bypassed);
    pushBypass(entry.pluginId, bypassed);
    ++changeStamp;
    if (track == selectedTrackId)
        refreshInspectorCounts();
}

// Keeps bypassedIds and the engine in step for one instance. Ids of 0 or below, from slots without
// a running plug-in, are ignored, so callers need not test for them.
void MixerView::pushBypass(std::int32_t id, bool on)
{
    if (id <= 0)
        return;
    if (on)
        bypassedIds.insert(id);
    else
        bypassedIds.remove(id);
    if (bypassInEngine)
        bypassInEngine(id, on);
}

// Pushes the state of every instance on the strip, off as well as on, so leftovers from an earlier
// layout are cleared. A rack member counts as bypassed when either it or its rack is.
void MixerView::pushBypassStates(const MixerStripState& record)
{
    auto push = [this](std::int32_t id, bool on) { pushBypass(id, on); };
    for (const MixerInsert& slot : record.inserts) {
        if (slot.rack) {
            for (const MixerRackChain& chain : slot.rack->chains)
                for (const MixerInsert& m : chain.inserts)
                    push(m.pluginId, slot.bypassed || m.bypassed);
        } else {
            push(slot.pluginId, slot.bypassed);
        }
    }
}

// Appends a rack and returns its slot index, or -1 when the strip is unknown or full.
int MixerView::addRack(int track, int mode, const QString& name)
{
    if (!stripFor(track) || insertLimitReached(track))
        return -1;
    int index = -1;
    const bool ran = editInsertChain(track, QStringLiteral("Add Effect Rack"), 0,
        [&](QList<MixerInsert>& chain, int& out) {
            MixerInsert slot;
            slot.name = name.isEmpty() ? QStringLiteral("Effect Rack") : name;
            slot.rack = std::make_shared<MixerRack>();
            slot.rack->mode = mode;
            // The starting chains depend on the mode; addMidSideEq uses mode 2 and then fills
            // chains 0 and 1.
            slot.rack->chains = newRackChains(mode);
            chain.append(slot);
            out = int(chain.size()) - 1;
            return true;
        },
        &index);
    return ran ? index : -1;
}

// Appends straight to the strip's live rack and not through editInsertChain, so insertLayoutHook
// is not called; the new instance is reported through pluginPlacedHook instead.
void MixerView::addToRackChain(int track, int slot, int chain, const PluginDescriptor& entry)
{
    const std::shared_ptr<MixerRack> rack = rackChainsAt(track, slot);
    if (!rack || chain < 0 || chain >= rack->chains.size())
        return;
    // Checked before the load, so that no instance is created without a place for it.
    if (rack->chains[chain].inserts.size() >= kMaxRackChainEffects) {
        reportStatus(QStringLiteral("A rack chain holds at most %1 effects").arg(kMaxRackChainEffects));
        return;
    }
    const int id = loadable(entry) ? instantiatePlugin(entry, track) : 0;
    // Unlike addCatalogEffect, a failed load leaves nothing behind in the chain.
    if (id <= 0)
        return;
    rack->chains[chain].inserts.append(plainSlot(entry.name, entry.path, id));
    // A bypassed rack bypasses its new member too.
    if (const MixerStripState* s = stripFor(track); s && slot >= 0 && slot < s->inserts.size())
        pushBypass(id, s->inserts[slot].bypassed);
    syncEngineRouting();
    if (track == selectedTrackId)
        buildInsertsSection();
    syncAllStripWidgets();
    if (insertsChangedHook)
        insertsChangedHook();
    if (pluginPlacedHook)
        pluginPlacedHook(track, id);
}

// Builds a rack with a separate equaliser instance in each of its first two chains. Returns the
// rack's slot, or -1 when the equaliser is not in the catalogue or the rack could not be added.
int MixerView::addMidSideEq(int track)
{
    const QList<PluginDescriptor> effects = catalogueEffects ? catalogueEffects() : pluginCatalogEffects();
    const PluginDescriptor* eq = nullptr;
    for (const PluginDescriptor& e : effects)
        if (e.inHouseId == QLatin1String("morvellan.eq"))
            eq = &e;
    if (!eq) {
        reportStatus(QStringLiteral("Morvellan EQ is not installed, so the Mid/Side EQ cannot be made"));
        return -1;
    }
    const PluginDescriptor entry = *eq;
    // The hook is called with true here and false at the end, to bracket the rack and both loads
    // as one named step. The closing call also runs when addRack fails, so the bracket never stays
    // open.
    if (undoMacroHook)
        undoMacroHook(true, QStringLiteral("Add Mid/Side EQ"));
    const int slot = addRack(track, 2, QStringLiteral("Mid/Side EQ"));
    if (slot >= 0) {
        addToRackChain(track, slot, 0, entry);
        addToRackChain(track, slot, 1, entry);
        if (track == selectedTrackId)
            buildInsertsSection();
        syncAllStripWidgets();
        if (insertsChangedHook)
            insertsChangedHook();
    }
    if (undoMacroHook)
        undoMacroHook(false, QStringLiteral("Add Mid/Side EQ"));
    return slot;
}

// Replaces one plug-in slot with a rack that holds the same instance; nothing is reloaded and the
// number of slots stays the same. A slot that is already a rack, or has no running plug-in, is
// refused.
bool MixerView::groupIntoRack(int track, int slot)
{
    return editInsertChain(track, QStringLiteral("Put in an Effect Rack"), 0, [slot](QList<MixerInsert>& chain, int& out) {
        if (slot < 0 || slot >= chain.size() || chain[slot].rack || chain[slot].pluginId <= 0)
            return false;
        MixerInsert rackSlot;
        rackSlot.name = QStringLiteral("Effect Rack");
        rackSlot.rack = std::make_shared<MixerRack>();
        rackSlot.rack->chains = { makeRackChain(1), makeRackChain(2) };
        // The slot must be copied into the first chain before the next line overwrites it. The
        // second chain starts empty.
        rackSlot.rack->chains[0].inserts.append(chain[slot]);
        chain[slot] = rackSlot;
        out = slot;
        return true;
    });
}

// Puts the members of a rack with at most one chain back into the strip in its place. Several
// chains have no single order to go back to, so such a rack is refused. The chain's gain, pan,
// mute and solo go with the rack.
bool MixerView::ungroupRack(int track, int slot)
{
    return editInsertChain(track, QStringLiteral("Ungroup Effect Rack"), 0, [slot](QList<MixerInsert>& chain, int& out) {
        if (slot < 0 || slot >= chain.size() || !chain[slot].rack || chain[slot].rack->chains.size() > 1)
            return false;
        // Copied first, because removing the slot below can destroy the rack that holds them. A
        // rack without chains simply disappears.
        const QList<MixerInsert> members =
            chain[slot].rack->chains.isEmpty() ? QList<MixerInsert>() : chain[slot].rack->chains.first().inserts;
        chain.removeAt(slot);
        // Counting up from the old slot keeps the order: three members of a rack at slot 2 land at
        // 2, 3 and 4.
        for (int i = 0; i < members.size(); ++i)
            chain.insert(slot + i, members[i]);
        out = slot;
        return true;
    });
}

// Returns the strip's own rack, not a copy, so changes through the pointer take effect directly.
// Null for a plain slot or an index out of range.
std::shared_ptr<MixerRack> MixerView::rackChainsAt(int track, int slot) const
{
    const MixerStripState* s = stripFor(track);
    if (!s || slot < 0 || slot >= s->inserts.size())
        return nullptr;
    return s->inserts[slot].rack;
}

// Finds the first rack member with the id on any strip. Both outputs may be null, and they keep
// their old values when the result is false.
bool MixerView::findRackChainSlot(std::int32_t pluginId, int* chain, int* position) const
{
    // Without this test, id 0 could match a member that has no running plug-in.
    if (pluginId <= 0)
        return false;
    for (const MixerStripState& s : strips)
        for (const MixerInsert& slot : s.inserts) {
            if (!slot.rack)
                continue;
            for (int c = 0; c < slot.rack->chains.size(); ++c) {
                const QList<MixerInsert>& members = slot.rack->chains[c].inserts;
                for (int p = 0; p < members.size(); ++p)
                    if (members[p].pluginId == pluginId) {
                        if (chain)
                            *chain = c;
                        if (position)
                            *position = p;
                        return true;
                    }
            }
        }
    return false;
}

// ---------------------------------------------------------------- project file

QList<morvellan::RackState> MixerView::effectRackStates() const
{
    // The records hold each rack's settings and its chains' settings, but not the member plug-ins;
    // those come back one at a time through placeLoadedPlugin.
    QList<morvellan::RackState> out;
    for (const MixerStripState& s : strips)
        for (int i = 0; i < s.inserts.size(); ++i) {
            const MixerInsert& slot = s.inserts[i];
            if (!slot.rack)
                continue;
            morvellan::RackState r;
            r.mixerChannel = s.trackId;
            // The index counts all slots, plain ones included, and rises within a strip. Racks
            // saved at 0 and 2 are restored at 0 and 1; placing a plug-in at slot 1 then pushes
            // the second rack to 2.
            r.slotIndex = i;
            r.name = slot.name;
            r.mode = slot.rack->mode;
            r.mix = slot.rack->mix;
            r.bypassed = slot.bypassed;
            for (const MixerRackChain& c : slot.rack->chains) {
                morvellan::RackChainState cs;
                cs.name = c.name;
                cs.gain = c.gain;
                cs.pan = c.pan;
                cs.mute = c.mute;
                cs.solo = c.solo;
                r.chains.append(cs);
            }
            out.append(r);
        }
    return out;
}

// Makes the rack with empty chains for placeLoadedPlugin to fill. Neither function updates the
// widgets or the routing; refreshAllStrips does that for all strips together.
bool MixerView::restoreRack(const morvellan::RackState& state)
{
    MixerStripState* s = stripFor(state.mixerChannel);
    if (!s)
        return false;
    MixerInsert slot;
    slot.name = state.name.isEmpty() ? QStringLiteral("Effect Rack") : state.name;
    slot.bypassed = state.bypassed;
    slot.rack = std::make_shared<MixerRack>();
    slot.rack->mode = state.mode;
    slot.rack->mix = float(state.mix);
    // The engine runs 8 chains; a record with more keeps the first 8 and says so.
    for (const morvellan::RackChainState& c : state.chains) {
        if (slot.rack->chains.size() >= kMaxRackChains) {
            reportStatus(QStringLiteral("The effect rack \"%1\" has more than %2 chains; only the first %2 are kept")
                             .arg(slot.name)
                             .arg(kMaxRackChains));
            break;
        }
        MixerRackChain chain;
        chain.name = c.name;
        chain.gain = float(c.gain);
        chain.pan = float(c.pan);
        chain.mute = c.mute;
        chain.solo = c.solo;
        slot.rack->chains.append(chain);
    }
    // An index at or past the end appends, so a record still finds a place when earlier slots are
    // absent.
    if (state.slotIndex >= 0 && state.slotIndex < s->inserts.size())
        s->inserts.insert(state.slotIndex, slot);
    else
        s->inserts.append(slot);
    return true;
}

// Goes into a rack chain when chain is 0 or more and the slot holds a rack; in every other case it
// becomes a plain slot. An id of 0 or below is accepted, which keeps the name and path of a
// plug-in that is not running.
bool MixerView::placeLoadedPlugin(int track, const QString& name, const QString& path, std::int32_t pluginId,
                                  bool bypassed, int slot, int chain, int position)
{
    // The window's loads may name a channel whose strip is not made yet.
    MixerStripState* s = stripFor(track);
    if (!s)
        s = stripForChannel(track);
    if (!s)
        return false;
    if (chain >= 0 && slot >= 0 && slot < s->inserts.size() && s->inserts[slot].rack) {
        MixerInsert& rackSlot = s->inserts[slot];
        // This bound must come before the loop that adds chains. The message counts from one, and
        // the 64-bit sum keeps the largest int from overflowing.
        if (chain >= kMaxRackChains) {
            // A chain number from the file is never used to grow the rack.
            reportStatus(QStringLiteral("%1 was left out: its effect rack chain %2 does not exist (a rack has at most "
                                        "%3 chains)")
                             .arg(name.isEmpty() ? QStringLiteral("An effect") : name)
                             .arg(qint64(chain) + 1)
                             .arg(kMaxRackChains));
            return false;
        }
        MixerRack& rack = *rackSlot.rack;
        // A plug-in can name a chain that the rack does not have yet: with one chain present and
        // chain 3 wanted, three empty ones are added.
        while (rack.chains.size() <= chain) {
            MixerRackChain empty;
            rack.chains.append(empty);
        }
        QList<MixerInsert>& members = rack.chains[chain].inserts;
        const MixerInsert member = plainSlot(name, path, pluginId, bypassed);
        if (position >= 0 && position < members.size())
            members.insert(position, member);
        else
            members.append(member);
        // The slot keeps only the plug-in's own flag, while the engine state also follows the
        // rack. Only bypass on is pushed here.
        if (pluginId > 0 && (bypassed || rackSlot.bypassed)) {
            bypassedIds.insert(pluginId);
            if (bypassInEngine)
                bypassInEngine(pluginId, true);
        }
        ++changeStamp;
        return true;
    }
    const MixerInsert plain = plainSlot(name, path, pluginId, bypassed);
    if (slot >= 0 && slot < s->inserts.size())
        s->inserts.insert(slot, plain);
    else
        s->inserts.append(plain);
    if (pluginId > 0 && bypassed) {
        bypassedIds.insert(pluginId);
        if (bypassInEngine)
            bypassInEngine(pluginId, true);
    }
    ++changeStamp;
    return true;
}

// ---------------------------------------------------------------- removal

void MixerView::removeInsert(int track, int slot)
{
    // Offers the removal to a hook first; a hook that returns true has dealt with it, and nothing
    // more happens here. A plain slot without a running plug-in has nothing to offer and is
    // dropped directly.
    const MixerStripState* s = stripFor(track);
    if (!s || slot < 0 || slot >= s->inserts.size())
        return;
    const MixerInsert& entry = s->inserts[slot];
    if (entry.rack) {
        if (removeRackHook && removeRackHook(track, slot))
            return;
    } else if (entry.pluginId > 0) {
        if (removeEffectHook && removeEffectHook(entry.pluginId))
            return;
    }
    dropInsert(track, slot);
}

// Removes the slot and ends its instances, including every member of a rack, without asking the
// hooks.
void MixerView::dropInsert(int track, int slot)
{
    MixerStripState* s = stripFor(track);
    if (!s || slot < 0 || slot >= s->inserts.size())
        return;
    // A copy, because the signals sent below run other code while the loop is still reading the
    // slot and its rack; the copy also keeps the rack alive.
    const MixerInsert entry = s->inserts[slot];
    auto retire = [this](std::int32_t id) {
        if (id <= 0)
            return;
        // Announced before removal, so receivers can still reach the instance.
        emit pluginInstanceRetired(id);
        engine::removePlugin(id);
    };
    retire(entry.pluginId);
    if (entry.rack)
        for (const MixerRackChain& chain : entry.rack->chains)
            for (const MixerInsert& m : chain.inserts)
                retire(m.pluginId);
    // Looked up again, since the receivers of the signals may have changed the strips.
    s = stripFor(track);
    s->inserts.removeAt(slot);
    buildInsertsSection();
    syncEngineRouting();
}

// Takes an instance out of every slot, rack chain and strip source, then refreshes what depends on
// them. It does not remove the plug-in from the engine; retirePlugin does that first. Returns
// false, with no refresh, when the id is nowhere.
bool MixerView::removePluginEverywhere(std::int32_t pluginId)
{
    if (pluginId <= 0)
        return false;
    bool found = false;
    bool selectedChanged = false;
    for (MixerStripState& s : strips) {
        bool here = false;
        // Both loops run backwards because they remove while walking and do not stop at the first
        // match. An emptied rack stays.
        for (int i = int(s.inserts.size()) - 1; i >= 0; --i) {
            MixerInsert& slot = s.inserts[i];
            if (slot.rack) {
                for (MixerRackChain& chain : slot.rack->chains)
                    for (int m = int(chain.inserts.size()) - 1; m >= 0; --m)
                        if (chain.inserts[m].pluginId == pluginId) {
                            chain.inserts.removeAt(m);
                            here = true;
                        }
            } else if (slot.pluginId == pluginId) {
                s.inserts.removeAt(i);
                here = true;
            }
        }
        // The plug-in can also be the strip's source (kind 2); the strip then stays but loses that
        // source.
        if (s.kind == 2 && s.pluginId == pluginId) {
            s.kind = 0;
            s.pluginId = 0;
            s.sourceName.clear();
            s.sourcePath.clear();
            here = true;
        }
        found = found || here;
        selectedChanged = selectedChanged || (here && s.trackId == selectedTrackId);
    }
    if (!found)
        return false;
    bypassedIds.remove(pluginId);
    ++changeStamp;
    // The inspector shows only the selected strip, so it is rebuilt only when that one changed.
    if (selectedChanged)
        buildInsertsSection();
    syncAllStripWidgets();
    rebuildInputSources();
    refreshAvailableInstruments();
    syncEngineRouting();
    if (insertsChangedHook)
        insertsChangedHook();
    return true;
}

// Ends an instance known only by its id. If removeEffectHook returns true it has taken over;
// otherwise the instance is announced, removed from the engine and cleared from the strips, in
// that order.
void MixerView::retirePlugin(std::int32_t pluginId)
{
    if (pluginId <= 0)
        return;
    if (removeEffectHook && removeEffectHook(pluginId))
        return;
    emit pluginInstanceRetired(pluginId);
    engine::removePlugin(pluginId);
    removePluginEverywhere(pluginId);
}

void MixerView::refreshAllStrips()
{
    ++stripRefreshes;
    // restoreRack and placeLoadedPlugin do not check the strip limit, so a strip can end up over
    // it. Only the first such strip is reported, as the break leaves the loop.
    if (statusHook)
        for (const MixerStripState& s : strips) {
            const int used = usedSlotCount(s.inserts);
            if (used > kMaxStripEffects) {
                statusHook(QStringLiteral("%1 has %2 effects; only the first %3 play")
                               .arg(s.isMaster ? QStringLiteral("The master") : s.name)
                               .arg(used)
                               .arg(kMaxStripEffects));
                break;
            }
        }
    // Refreshes everything whatever has changed, which makes this the call to use after placing
    // several plug-ins or racks.
    syncEngineRouting();
    if (insertsChangedHook)
        insertsChangedHook();
    syncAllStripWidgets();
    refreshAvailableInstruments();
    buildInsertsSection();
    rebuildInputSources();
    update();
}
