/*
 * Moves tracks out of a project and back without shifting any index, and builds duplicating and
 * deleting on top of that. A take cuts the references that staying strips, plug-ins and patterns
 * hold into the tracks, then moves clips, lanes, strips and tree rows into a bundle; a put-back
 * replays the bundle, and a discard unloads its parked plug-ins instead. Two pieces of shared
 * state keep this consistent: the count of bundles holding each slot, which stops a slot from
 * being reused, and the set of parked plug-ins. Duplicate and delete requests are checked by free
 * functions first and then pushed as undo commands that own a bundle while their tracks are out.
 * The rest picks track colours from a palette and finds a row for a clip.
 */
#include "ui/mainwindow/tracks/TrackSlots.h"

#include "model/TrackState.h"

#include <QUndoStack>

#include <utility>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace trackslots {

// Zero and negative ids fail here, so an empty instrument slot (0) is skipped without a check of
// its own.
bool isInstanceId(std::int32_t id) { return id >= 1 && id <= 1'899'999'999 && id != 800'000; }

// Replaces whatever the tree held. Rows are copied unchecked, because a parent may sit further
// down the list; the repair at the end sees all rows at once and its answer is the return value.
bool loadTrackGrouping(TrackTree& tree, const QList<morvellan::TrackState>& tracks)
{
    tree = TrackTree();
    tree.setTrackCount(int(tracks.size()));
    for (int i = 0; i < tree.count(); ++i) {
        const morvellan::TrackState& t = tracks[i];
        tree.kinds[i] = t.trackKind;
        tree.parents[i] = t.parentTrack;
        tree.collapsed[i] = t.collapsed;
        // A negative sort key falls back to the row index, so a track on row 5 with key -1 gets 5
        // and keeps its file order.
        tree.siblingKeys[i] = t.sortKey >= 0 ? t.sortKey : i;
        tree.vcaMembers[i] = t.vcaMembers;
    }
    return tree.repair();
}

} // namespace trackslots

namespace {

// Ids below this skip the in-house query during a take and go through the sidechain and routing
// path.
constexpr std::int32_t kInHouseFirst = 900'000;

void appendOnce(QList<std::int32_t>& list, std::int32_t id)
{
    if (!list.contains(id))
        list.append(id);
}

} // namespace

TrackSlots::TrackSlots(TrackSlotHost& host)
    : m_host(host)
{
}

// The steps are ordered: references of staying strips and plug-ins are cut while the tracks are
// still in place, strips are saved before they are reset, and the tree rows go last. The bundle is
// overwritten, so one that still holds tracks must be put back or discarded first.
void TrackSlots::takeTracks(const QList<int>& tracks, TrackBundle& bundle, const QSet<std::int32_t>& extra)
{
    bundle = TrackBundle();
    if (tracks.isEmpty())
        return;
    bundle.trackIndices = tracks;
    // Reached only by a take that has tracks, so an empty take leaves the previous kept-loaded
    // list as it was.
    m_keptLoaded.clear();
    const QSet<int> taken(tracks.cbegin(), tracks.cend());
    const QList<std::int32_t> loaded = m_host.loadedPlugins();

    // The plug-ins to park, in a stable order.
    QList<std::int32_t> park;
    // A QSet iterates in no fixed order; sorting parks the same extras in the same sequence each
    // time.
    QList<std::int32_t> extras(extra.cbegin(), extra.cend());
    std::sort(extras.begin(), extras.end());
    for (std::int32_t id : std::as_const(extras))
        if (trackslots::isInstanceId(id) && loaded.contains(id))
            appendOnce(park, id);
    for (int track : tracks) {
        const TrackSlotHost::StripInfo strip = m_host.stripInfo(track);
        for (std::int32_t id : strip.inserts)
            if (trackslots::isInstanceId(id))
                appendOnce(park, id);
        // An instrument that a library pattern still plays stays loaded and is only reported. One
        // already listed through `extra` is parked without that question, which is how undoing a
        // duplicate parks its own instrument clones.
        if (strip.kind == 2 && trackslots::isInstanceId(strip.instrument) && !park.contains(strip.instrument)) {
            if (m_host.patternPlays(strip.instrument)) {
                bundle.keptLoaded.append(strip.instrument);
                m_keptLoaded.append(strip.instrument);
            } else {
                park.append(strip.instrument);
            }
        }
    }

    // Sends of staying strips into taken tracks.
    for (int s = 0; s < m_host.stripCount(); ++s) {
        // Sends between two taken tracks are left alone: they travel inside the saved strips and
        // come back with them.
        if (taken.contains(s))
            continue;
        const TrackSlotHost::StripInfo strip = m_host.stripInfo(s);
        QList<morvellan::SendState> kept;
        for (const morvellan::SendState& send : strip.sends)
            if (!taken.contains(send.dest))
                kept.append(send);
        // Equal sizes mean nothing was cut, so the strip is neither written nor recorded.
        if (kept.size() == strip.sends.size())
            continue;
        bundle.sendsBefore.append({ s, strip.sends, strip.mainOutput });
        // A strip left without sends gets its main output switched on, or it would have no way
        // out. With the main output off and one send to taken track 5, it ends with no sends and
        // the main output on; the bundle keeps the old pair.
        m_host.setStripSends(s, kept, strip.mainOutput || kept.isEmpty());
    }

    // Staying plug-ins that point at a taken track.
    for (std::int32_t id : loaded) {
        if (park.contains(id))
            continue;
        if (id >= kInHouseFirst && m_host.isInHouse(id)) {
            // A parameter ranging from -1 to 127 is read as a track index. A normalized 0.046875
            // gives -1 + 128 * 0.046875 = 5, so it is cut when track 5 is taken. Writing 0.0 turns
            // it into -1, no track, and the old normalized value is kept for the put-back.
            for (const TrackSlotHost::ParamRange& range : m_host.parameterRanges(id)) {
                if (range.min != -1.0 || range.max != 127.0)
                    continue;
                const double norm = m_host.parameterNormalized(id, range.id);
                const int value = int(std::round(range.min + (range.max - range.min) * norm));
                if (!taken.contains(value))
                    continue;
                bundle.paramsBefore.append({ id, range.id, norm });
                m_host.setParameterNormalized(id, range.id, 0.0);
            }
            continue;
        }
        const int sidechain = m_host.sidechainSource(id);
        const QList<int> targets = m_host.routingTargets(id);
        // The cut is made on a copy, since the bundle must record the targets as they were.
        // Entries become -1 rather than being removed, so the other outputs keep their positions.
        QList<int> cut = targets;
        bool changed = taken.contains(sidechain);
        for (int& t : cut)
            if (taken.contains(t)) {
                t = -1;
                changed = true;
            }
        if (!changed)
            continue;
        bundle.outputsBefore.append({ id, sidechain, targets });
        m_host.applyPluginOutputs(id, taken.contains(sidechain) ? -1 : sidechain, cut);
    }

    // Step lanes and pads that played into taken tracks go direct; lanes of staying
    // plug-ins on taken tracks move to the master's group.
    const QSet<std::int32_t> parkSet(park.cbegin(), park.cend());
    // The step lane records name their pattern by id, so the ids have to exist before the lanes
    // are detached.
    m_host.ensurePatternIds();
    bundle.stepLaneRefs = m_host.detachStepLanes(taken);
    bundle.padOutputs = m_host.detachPadOutputs(taken);
    // Must run before the automation lanes are taken below, or lanes of staying plug-ins would
    // leave together with the tracks they sit on.
    bundle.movedLanes = m_host.moveLanesToMaster(taken, parkSet);

    // Comp segments of taken tracks and of staying owners of taken take lanes.
    TrackTree& tree = m_host.tree();
    QList<int> compTracks;
    for (int track : tracks) {
        if (!m_host.compSegments(track).isEmpty() && !compTracks.contains(track))
            compTracks.append(track);
        // Taking a take lane affects the comp of its owner even when the owner stays, so the
        // owner's segments are recorded as well.
        const int owner = tree.takeLaneOwner(track);
        if (owner >= 0 && !taken.contains(owner) && !m_host.compSegments(owner).isEmpty() && !compTracks.contains(owner))
            compTracks.append(owner);
    }
    for (int track : std::as_const(compTracks))
        bundle.compSegments.insert(track, m_host.compSegments(track));
    bundle.clips = m_host.takeClips(taken);
    bundle.automationLanes = m_host.takeAutomationLanes(taken, parkSet);
    // A taken track ends up with no segments. A staying owner is handed its current ones again now
    // that the clips of the taken lanes are gone.
    for (int track : std::as_const(compTracks))
        m_host.setCompSegments(track, taken.contains(track) ? CompSegments() : m_host.compSegments(track));
    bundle.freezeRefs = m_host.detachFreezeRefs(taken);
    bundle.arrangementCuts = m_host.cutArrangements(taken);

    for (int track : tracks) {
        bundle.strips.insert(track, m_host.saveStrip(track));
        m_host.resetStrip(track);
    }

    // The name is read into the bundle before it is blanked; the other order would store an empty
    // name.
    for (std::int32_t id : std::as_const(park)) {
        bundle.pluginIds.append(id);
        bundle.instanceNames.insert(id, m_host.instanceName(id));
        m_host.setBypassed(id, true);
        parkedPlugins.insert(id);
        m_host.setInstanceName(id, QString());
    }

    for (int track : tracks) {
        bundle.treeRows.append(tree.takeRow(track));
        // Counted rather than flagged, so a slot stays reserved until each bundle holding it has
        // been put back or discarded.
        ++heldTrackSlots[track];
    }
    m_host.tracksChanged();
    // Bypass is set again so that it is the last word on the parked plug-ins after the host's
    // refresh.
    for (std::int32_t id : std::as_const(bundle.pluginIds))
        m_host.setBypassed(id, true);
    if (m_host.listens(QStringLiteral("trackRemoved")))
        for (int track : tracks)
            m_host.sendHook(QStringLiteral("trackRemoved"), track, tree.count());
}

// Works from the tree outwards: rows first, then plug-ins and strips, then clips and lanes, and
// last the references of whatever stayed. The bundle is const here, so a caller that keeps it
// filled would later discard plug-ins that are in use again.
void TrackSlots::putTracks(const TrackBundle& bundle)
{
    if (bundle.isEmpty())
        return;
    TrackTree& tree = m_host.tree();
    // Rows return in the reverse of the order they were taken, so each one meets the tree as it
    // was right after its own removal.
    for (auto it = bundle.treeRows.crbegin(); it != bundle.treeRows.crend(); ++it)
        tree.putRow(*it);
    for (int track : bundle.trackIndices) {
        auto held = heldTrackSlots.find(track);
        // With two bundles on a slot the count goes from 2 to 1 and the slot stays held; at 0 the
        // entry is erased.
        if (held != heldTrackSlots.end() && --held.value() <= 0)
            heldTrackSlots.erase(held);
    }
    m_host.rowsChanged();

    for (std::int32_t id : bundle.pluginIds) {
        parkedPlugins.remove(id);
        // Bypass is lifted before the strips are restored, because restoring a strip also sets its
        // inserts' own bypasses. The other way round, an insert that was bypassed before the take
        // would come back active.
        m_host.setBypassed(id, false);
        const QString name = bundle.instanceNames.value(id);
        if (!name.isEmpty())
            m_host.setInstanceName(id, name);
    }
    for (int track : bundle.trackIndices) {
        if (const auto it = bundle.strips.constFind(track); it != bundle.strips.constEnd())
            m_host.restoreStrip(track, it.value());
        else
            m_host.resetStrip(track);
    }
    m_host.putClips(bundle.clips);
    for (auto it = bundle.compSegments.cbegin(); it != bundle.compSegments.cend(); ++it) {
        CompSegments segments = it.value();
        normalizeCompSegments(segments);
        m_host.setCompSegments(it.key(), segments);
    }
    m_host.restoreFreezeRefs(bundle.freezeRefs);
    m_host.putArrangementCuts(bundle.arrangementCuts);
    m_host.putAutomationLanes(bundle.automationLanes);
    // Follows the taken lanes' return, mirroring the take, so the recorded list places refer to a
    // list that is complete again.
    m_host.moveLanesBack(bundle.movedLanes);
    // Writes the whole recorded send list and main output, so anything set on these strips since
    // the take is replaced.
    for (const TrackBundle::StripSends& before : bundle.sendsBefore)
        m_host.setStripSends(before.track, before.sends, before.mainOutput);
    const QList<std::int32_t> loaded = m_host.loadedPlugins();
    // A staying plug-in may have been unloaded since the take; its recorded outputs are then
    // skipped, and so are its parameters below.
    for (const TrackBundle::Outputs& o : bundle.outputsBefore)
        if (o.plugin > 0 && loaded.contains(o.plugin))
            m_host.applyPluginOutputs(o.plugin, o.sidechain, o.targets);
    for (const TrackBundle::Param& p : bundle.paramsBefore)
        if (p.plugin > 0 && loaded.contains(p.plugin))
            m_host.setParameterNormalized(p.plugin, p.param, p.normalized);
    m_host.restoreStepLanes(bundle.stepLaneRefs);
    m_host.restorePadOutputs(bundle.padOutputs);
    m_host.tracksChanged();
    if (m_host.listens(QStringLiteral("trackAdded")))
        for (int track : bundle.trackIndices)
            m_host.sendHook(QStringLiteral("trackAdded"), track, tree.count());
}

// The other end of a bundle's life: its content will not return. A plug-in is unloaded only if it
// is still in the parked set, so after `forgetParkedPlugins` an old bundle unloads nothing and
// releases no slot.
void TrackSlots::discardTrackBundle(const TrackBundle& bundle)
{
    m_host.freeArrangementCuts(bundle.arrangementCuts);
    for (std::int32_t id : bundle.pluginIds) {
        if (!parkedPlugins.remove(id))
            continue;
        m_host.unloadPlugin(id);
    }
    for (int track : bundle.trackIndices) {
        auto held = heldTrackSlots.find(track);
        if (held != heldTrackSlots.end() && --held.value() <= 0)
            heldTrackSlots.erase(held);
    }
    m_host.tracksChanged();
}

// Reusing a slot comes before growing, so deleted rows do not use up the limit.
int TrackSlots::addTrack()
{
    TrackTree& tree = m_host.tree();
    const int slot = findReusableTrackSlot();
    if (slot >= 0) {
        m_host.nameReusedTrack(slot, QStringLiteral("Track %1").arg(slot + 1));
        // Clears the strip before the slot is revived, so the new track starts with default mixer
        // settings.
        m_host.resetStrip(slot);
        tree.reviveSlot(slot);
        m_host.tracksChanged();
        // Sent here only for a reused slot, since appending a blank track sends its own hook.
        if (m_host.listens(QStringLiteral("trackAdded")))
            m_host.sendHook(QStringLiteral("trackAdded"), slot, tree.count());
        return slot;
    }
    const int count = tree.count();
    if (count >= trackslots::kTrackLimit || !m_host.appendBlankTrack())
        return -1;
    // The old row count is the new row's index: with 12 rows before, the new one is 12. If the
    // tree did not grow despite the host's answer, the result is -1.
    return tree.count() > count ? count : -1;
}

// Uses the same test as `findReusableTrackSlot`, so the room check in `duplicateTracks` agrees
// with what `addTrack` can deliver. A vacated slot still held by a bundle is not free, because an
// undo may need that index.
int TrackSlots::freeSlotCount() const
{
    const TrackTree& tree = m_host.tree();
    int free = 0;
    for (int t = 0; t < tree.count(); ++t)
        if (tree.kind(t) == TrackTree::Vacated && heldTrackSlots.value(t, 0) < 1)
            ++free;
    return free;
}

int TrackSlots::findReusableTrackSlot() const
{
    const TrackTree& tree = m_host.tree();
    for (int t = 0; t < tree.count(); ++t)
        if (tree.kind(t) == TrackTree::Vacated && heldTrackSlots.value(t, 0) < 1)
            return t;
    return -1;
}

// Even at 128 rows a track can be added as long as one vacated row is not held.
bool TrackSlots::canAddTrack() const
{
    return m_host.tree().count() < trackslots::kTrackLimit || findReusableTrackSlot() >= 0;
}

// Bundles may still exist on an undo stack at this point. With both records empty, discarding them
// later cannot unload a plug-in or change a slot count by mistake.
void TrackSlots::forgetParkedPlugins()
{
    parkedPlugins.clear();
    heldTrackSlots.clear();
    m_keptLoaded.clear();
}

// Compares without regard to case: with "bass COPY" present, "Bass" becomes "Bass copy 2". An
// existing suffix is not parsed, so copying "Bass copy" tries "Bass copy copy".
QString TrackSlots::copyTrackName(const QString& name, const QStringList& names, const QList<int>& kinds)
{
    auto taken = [&](const QString& candidate) {
        for (int i = 0; i < names.size(); ++i)
            if (kinds.value(i, 0) != TrackTree::Vacated && names[i].compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString candidate = name + QStringLiteral(" copy");
    for (int n = 2; taken(candidate); ++n)
        candidate = QStringLiteral("%1 copy %2").arg(name).arg(n);
    return candidate;
}

// A successful clone is recorded twice: in the map that redirects strips and patterns, and in the
// set that undo parks. A failure enters neither; its display name is kept for the status text and
// the duplication goes on.
void PluginCloner::cloneOnce(TrackSlotHost& host, std::int32_t id, const QString& role,
                             const QList<std::int32_t>& loaded)
{
    if (!trackslots::isInstanceId(id) || clones.contains(id) || !loaded.contains(id))
        return;
    const std::int32_t clone = host.clonePlugin(id, role);
    if (clone <= 0) {
        failed.append(host.pluginDisplayName(id));
        return;
    }
    clones.insert(id, clone);
    cloneSet.insert(clone);
}

namespace {

// Placing the copies renumbers the sibling order of the tracks after them; undo and
// redo give each track still there the order it had.
void restoreKeys(TrackTree& tree, const QList<int>& keys)
{
    if (keys.isEmpty())
        return;
    // Stops at the shorter list, so rows appended since the keys were recorded keep their own
    // order.
    for (int t = 0; t < keys.size() && t < tree.siblingKeys.size(); ++t)
        if (tree.kind(t) != TrackTree::Vacated)
            tree.siblingKeys[t] = keys[t];
    tree.repair();
}

} // namespace

DuplicateTracksCommand::DuplicateTracksCommand(QObject* guard, TrackSlots* trackSlots, const QList<int>& copies,
                                               const QSet<std::int32_t>& clones, const QString& text,
                                               const QStringList& newPatterns, const QSet<std::int32_t>& effectClones)
    : QUndoCommand(text)
    , m_guard(guard)
    , m_slots(trackSlots)
    , m_copies(copies)
    , m_clones(clones)
    , m_newPatterns(newPatterns)
    , m_effectClones(effectClones)
{
}

// The bundle is filled only while the step is undone, so dropping a step that is in force leaves
// the copies and their clones alone. `m_slots` is a plain pointer and is used only while the guard
// object lives.
DuplicateTracksCommand::~DuplicateTracksCommand()
{
    if (m_guard && !m_bundle.isEmpty())
        m_slots->discardTrackBundle(m_bundle);
}

// Pushing a command onto a QUndoStack runs `redo` at once, but `duplicateTracks` has already made
// the copies, so the first call does nothing. Later calls restore the patterns before the tracks,
// because the put-back restores step lanes inside those patterns.
void DuplicateTracksCommand::redo()
{
    if (std::exchange(m_firstRedo, false) || !m_guard)
        return;
    TrackSlotHost& host = m_slots->host();
    for (const std::any& saved : std::as_const(m_savedPatterns))
        host.restorePattern(saved);
    m_savedPatterns.clear();
    m_slots->putTracks(m_bundle);
    // An empty bundle marks the tracks as live again; otherwise the destructor would unload their
    // plug-ins.
    m_bundle = TrackBundle();
    restoreKeys(m_slots->host().tree(), m_keysAfter);
    if (!m_newPatterns.isEmpty())
        host.patternsChanged();
}

void DuplicateTracksCommand::undo()
{
    if (!m_guard)
        return;
    // Pattern effects sit in no strip, so their clones are parked only because they are passed in
    // as extras.
    m_slots->takeTracks(m_copies, m_bundle, m_clones | m_effectClones);
    TrackSlotHost& host = m_slots->host();
    restoreKeys(host.tree(), m_keysBefore);
    m_savedPatterns.clear();
    for (const QString& id : std::as_const(m_newPatterns)) {
        // Saved before the removal, which would leave nothing to save. This runs after the take,
        // so a saved pattern has its step lanes detached, matching what the put-back expects on
        // redo.
        std::any saved = host.savePattern(id);
        if (saved.has_value())
            m_savedPatterns.append(std::move(saved));
        host.removePatternIfUnused(id);
    }
    if (!m_newPatterns.isEmpty())
        host.patternsChanged();
}

// Every check comes before the first change to the project. After that the order is rows, tree,
// names, plug-ins, strips, patterns, clips, comps and automation, because each stage needs the
// index, clone or pattern maps built by earlier ones.
bool duplicateTracks(QObject* guard, TrackSlots& trackSlots, TrackSlotHost& host, QUndoStack* stack,
                     const TrackDuplicateRequest& request, QString& status)
{
    status.clear();
    if (!stack || request.loading)
        return false;
    if (request.tracks.isEmpty()) {
        status = QStringLiteral("Click a track's header first, then duplicate it");
        return false;
    }
    if (request.recording) {
        status = QStringLiteral("Stop recording before duplicating a track");
        return false;
    }
    TrackTree& tree = host.tree();
    QList<int> roots;
    for (int t : request.tracks) {
        if (!tree.contains(t) || tree.kind(t) == TrackTree::Vacated)
            continue;
        // A take lane is not duplicated alone; its owner stands in for it. A root lying under
        // another requested track is dropped, since that track already brings it along: folder 2
        // and its child 5 give the single root 2.
        const int root = tree.kind(t) == TrackTree::TakeLane && tree.contains(tree.takeLaneOwner(t)) ? tree.takeLaneOwner(t) : t;
        bool inside = false;
        for (int g : request.tracks)
            inside = inside || (g != root && tree.contains(g) && tree.isChildOf(root, g));
        if (!inside && !roots.contains(root))
            roots.append(root);
    }
    if (roots.isEmpty())
        return false;
    QList<int> sources;
    for (int t : std::as_const(tree.displayOrder)) {
        if (!tree.contains(t) || tree.kind(t) == TrackTree::Vacated)
            continue;
        bool take = roots.contains(t);
        for (int r : std::as_const(roots))
            take = take || tree.isChildOf(t, r);
        if (take)
            sources.append(t);
    }
    // Rows still below the limit plus reusable slots: with 120 rows, 3 of them free, there is room
    // for 128 - 120 + 3 = 11 copies.
    const int room = trackslots::kTrackLimit - tree.count() + trackSlots.freeSlotCount();
    if (room < sources.size()) {
        status = QStringLiteral("Not enough room: a project holds %1 tracks").arg(trackslots::kTrackLimit);
        return false;
    }

    host.ensurePatternIds();
    // Taken before any row is added, so undo can restore the order from before the copies.
    const QList<int> keysBefore = tree.siblingKeys;
    QHash<int, int> map;
    QList<int> made;
    for (int t : std::as_const(sources)) {
        const int copy = trackSlots.addTrack();
        if (copy < 0) {
            // Nothing half-made stays behind: the copies so far go again.
            TrackBundle leftovers;
            // No plug-in has been cloned yet, so the take needs no extras.
            trackSlots.takeTracks(made, leftovers);
            trackSlots.discardTrackBundle(leftovers);
            return false;
        }
        map.insert(t, copy);
        made.append(copy);
    }

    // The tree: kinds, flags and members as the source's, parents mapped where copied.
    for (int t : std::as_const(sources)) {
        const int c = map.value(t);
        tree.kinds[c] = tree.kinds[t];
        tree.collapsed[c] = tree.collapsed[t];
        tree.siblingKeys[c] = tree.siblingKeys[t];
        tree.vcaMembers[c] = tree.vcaMembers[t];
        // If folder 2 is copied to 9 and its child 5 to 10, row 10 gets parent 9. A parent that
        // was not copied is kept, so the copy stays in the same folder as its source.
        tree.parents[c] = map.value(tree.parents[t], tree.parents[t]);
    }
    tree.repair();
    // Only roots need placing; copies inside a folder hang under the folder's copy through their
    // mapped parent.
    for (auto it = roots.crbegin(); it != roots.crend(); ++it)
        tree.placeAfter(map.value(*it), *it);
    // A VCA outside the sources also takes on the copies of its members: {3} becomes {3, 8} when
    // track 3 is copied to 8.
    for (int v = 0; v < tree.count(); ++v) {
        if (tree.kind(v) != TrackTree::Vca || map.contains(v))
            continue;
        for (int t : std::as_const(sources))
            if (tree.vcaMembers[v].contains(t) && !tree.vcaMembers[v].contains(map.value(t)))
                tree.vcaMembers[v].append(map.value(t));
    }

    // Names: a take lane's copy keeps the name; any other gets a free copy name.
    for (int t : std::as_const(sources)) {
        const int c = map.value(t);
        if (tree.kind(t) == TrackTree::TakeLane) {
            host.setTrackName(c, host.trackName(t));
            continue;
        }
        QStringList names;
        QList<int> kinds;
        for (int i = 0; i < tree.count(); ++i) {
            // The copy's own provisional name is blanked so it cannot block a candidate. The lists
            // are rebuilt for each source because names given earlier in this loop now count too.
            names.append(i == c ? QString() : host.trackName(i));
            kinds.append(tree.kind(i));
        }
        host.setTrackName(c, TrackSlots::copyTrackName(host.trackName(t), names, kinds));
    }

    PluginCloner cloner;
    // Read once before cloning, so only plug-ins that existed beforehand are cloned.
    const QList<std::int32_t> loaded = host.loadedPlugins();
    for (int t : std::as_const(sources)) {
        const TrackSlotHost::StripInfo strip = host.stripInfo(t);
        if (strip.kind == 2)
            cloner.cloneOnce(host, strip.instrument, QStringLiteral("instrument"), loaded);
        for (std::int32_t id : strip.inserts)
            cloner.cloneOnce(host, id, QStringLiteral("effect"), loaded);
    }
    const QSet<int> sourceSet(sources.cbegin(), sources.cend());
    // An instrument played by a pattern clip is cloned only if its host track is copied too;
    // otherwise the copied clips go on playing the original.
    for (std::int32_t id : host.patternClipInstruments(sourceSet))
        if (map.contains(host.instrumentTrack(id)))
            cloner.cloneOnce(host, id, QStringLiteral("instrument"), loaded);
    for (int t : std::as_const(sources))
        host.copyStrip(t, map.value(t), tree.kind(t) == TrackTree::TakeLane, cloner.clones, map);

    // Patterns: each one the copies play becomes a new pattern with its effects cloned.
    QHash<QString, QString> patternMap;
    QStringList newPatterns;
    for (const QString& id : host.patternsOnTracks(sourceSet)) {
        for (std::int32_t effect : host.patternEffects(id)) {
            // An effect already in the clone map is not cloned again, so patterns sharing one
            // effect share its clone.
            if (!trackslots::isInstanceId(effect) || cloner.clones.contains(effect) || !loaded.contains(effect))
                continue;
            const std::int32_t clone = host.clonePlugin(effect, QStringLiteral("patternEffect"));
            if (clone <= 0) {
                cloner.failed.append(host.pluginDisplayName(effect));
                continue;
            }
            host.adoptPlugin(clone);
            cloner.clones.insert(effect, clone);
            cloner.effectClones.insert(clone);
        }
        const QString copy = host.copyPattern(id, cloner.clones, map);
        // A pattern that could not be copied gets no map entry, so the copied clips keep playing
        // the source pattern.
        if (copy.isEmpty())
            continue;
        patternMap.insert(id, copy);
        newPatterns.append(copy);
    }
    if (!newPatterns.isEmpty())
        host.patternsChanged();
    host.copyClips(map, patternMap);
    for (int t : std::as_const(sources)) {
        CompSegments segments = host.compSegments(t);
        if (segments.isEmpty())
            continue;
        // Segments name their take by track index, so take 5 copied to 11 must read 11 in the
        // copy; a take that was not copied keeps its index.
        for (CompSegment& s : segments)
            s.take = map.value(s.take, s.take);
        normalizeCompSegments(segments);
        host.setCompSegments(map.value(t), segments);
    }
    host.copyAutomationLanes(map, cloner.clones, patternMap);
    host.tracksChanged();

    QString label;
    if (roots.size() == 1) {
        label = host.trackName(roots.first());
        if (label.isEmpty())
            label = QStringLiteral("Track %1").arg(roots.first() + 1);
    } else {
        label = QStringLiteral("%1 Tracks").arg(roots.size());
    }
    // Undo takes the copies out last-made first, the opposite of how they were added.
    QList<int> copies;
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        copies.append(*it);
    auto* step = new DuplicateTracksCommand(guard, &trackSlots, copies, cloner.cloneSet,
                                            QStringLiteral("Duplicate %1").arg(label), newPatterns, cloner.effectClones);
    // Set before the push, which hands ownership of the step to the stack.
    step->m_keysBefore = keysBefore;
    step->m_keysAfter = tree.siblingKeys;
    stack->push(step);
    // A plug-in that failed to clone does not fail the duplication; it is only named in the
    // message.
    status = cloner.failed.isEmpty()
        ? QStringLiteral("Duplicated %1").arg(label)
        : QStringLiteral("Duplicated %1; could not copy %2").arg(label, cloner.failed.join(QStringLiteral(", ")));
    return true;
}

namespace trackcolours {

// For even n the run length d is n / 2, so the odd places start halfway: n = 6 gives 0, 2, 4, 1,
// 3, 5. For odd n, d is n and the modulo does the wrapping: n = 5 gives 0, 2, 4, 1, 3. Either way
// each place appears once.
QList<int> order(int n)
{
    QList<int> out;
    if (n <= 0)
        return out;
    const int d = std::max(1, n / std::gcd(n, 2));
    for (int i = 0; i < n; ++i)
        out.append((i / d + (i % d) * 2) % n);
    return out;
}

int nextIndex(int a, int n)
{
    if (n <= 0)
        return 0;
    // The C++ remainder keeps the sign, so n is added before the second modulo: for n = 6, -1
    // becomes 5. From 4 the order then leads to 1, and from 5, its last entry, back to 0.
    a = (n + a % n) % n;
    const QList<int> o = order(n);
    const int at = int(o.indexOf(a));
    if (at < 0)
        return o.value(1, o.first());
    return o[(at + 1) % n];
}

// The first pick scales a 32-bit random number to the palette: 0x80000000 with 48 colours gives
// 24. The product needs 64 bits, and the result stays below n. An empty palette yields an invalid
// colour and still moves `last` from negative to 0.
QColor next(int& last, const QList<QColor>& palette, std::uint32_t random)
{
    const int n = int(palette.size());
    const int index = last < 0 ? int((std::uint64_t(random) * std::uint64_t(std::max(n, 1))) >> 32) : nextIndex(last, n);
    last = index;
    return n > 0 ? palette[(n + index % n) % n] : QColor();
}

// Matches on RGB only, so alpha is ignored, and the first equal entry wins. `last` moves only on a
// match; a colour from outside the palette leaves the sequence where it was.
QColor after(const QColor& before, int& last, const QList<QColor>& palette)
{
    if (!before.isValid())
        return {};
    for (int b = 0; b < palette.size(); ++b)
        if (palette[b].rgb() == before.rgb()) {
            last = nextIndex(b, int(palette.size()));
            return palette[last];
        }
    return {};
}

} // namespace trackcolours

DeleteTracksCommand::DeleteTracksCommand(QObject* guard, TrackSlots* trackSlots, const QList<int>& tracks, const QString& text)
    : QUndoCommand(text)
    , m_guard(guard)
    , m_slots(trackSlots)
    , m_tracks(tracks)
{
}

// Here the bundle is filled while the delete is in force, so dropping the step then makes the
// delete final. After an undo it is empty and nothing is unloaded.
DeleteTracksCommand::~DeleteTracksCommand()
{
    if (m_guard && !m_bundle.isEmpty())
        m_slots->discardTrackBundle(m_bundle);
}

// The push itself triggers the first take, so the tracks leave the project inside `stack->push`.
void DeleteTracksCommand::redo()
{
    if (m_guard)
        m_slots->takeTracks(m_tracks, m_bundle);
}

void DeleteTracksCommand::undo()
{
    if (!m_guard)
        return;
    m_slots->putTracks(m_bundle);
    // Without this, destroying the undone step would unload plug-ins the restored tracks are
    // using.
    m_bundle = TrackBundle();
}

// Refuses before touching anything, then lets the pushed command do the work and reads back which
// instruments stayed loaded for the message.
bool deleteTracks(QObject* guard, TrackSlots& trackSlots, TrackSlotHost& host, QUndoStack* stack,
                  const TrackDeleteRequest& request, QString& status)
{
    status.clear();
    if (!stack || request.loading)
        return false;
    if (request.tracks.isEmpty()) {
        status = QStringLiteral("Click a track's header first, then delete it");
        return false;
    }
    if (request.recording) {
        status = QStringLiteral("Stop recording before deleting a track");
        return false;
    }
    const TrackTree& tree = host.tree();
    QList<int> list;
    for (int track : request.tracks) {
        if (!tree.contains(track) || tree.kind(track) == TrackTree::Vacated)
            continue;
        // Lanes are listed ahead of their owner: track 3 with lanes 7 and 8 gives 7, 8, 3. As the
        // put-back runs in reverse, the owner's row returns before its lanes. A lane requested
        // alone goes without its owner.
        for (int lane : tree.takeLanesOf(track))
            if (!list.contains(lane))
                list.append(lane);
        if (!list.contains(track))
            list.append(track);
    }
    if (list.isEmpty())
        return false;
    int remaining = 0;
    // Only ordinary tracks count, so a project left with just VCAs or take lanes is refused.
    for (int t = 0; t < tree.count(); ++t)
        if (!list.contains(t) && tree.kind(t) == TrackTree::Track)
            ++remaining;
    if (remaining == 0) {
        status = QStringLiteral("A project needs at least one track");
        return false;
    }
    QString label;
    // Counts what was requested, so one track deleted together with its take lanes is still
    // labelled as a single track.
    if (request.tracks.size() == 1) {
        const int track = request.tracks.first();
        label = request.headerName ? request.headerName(track) : QString();
        if (label.isEmpty())
            label = QStringLiteral("Track %1").arg(track + 1);
    } else {
        label = QStringLiteral("%1 Tracks").arg(request.tracks.size());
    }
    // Has to precede the push, which parks the plug-ins and blanks their instance names.
    if (request.commitPluginEdits)
        for (int track : std::as_const(list))
            request.commitPluginEdits(track);
    // The take inside the push fills this list again, so the note below speaks of this delete
    // alone.
    trackSlots.clearKeptLoaded();
    const QString text = QStringLiteral("Delete %1").arg(label);
    stack->push(new DeleteTracksCommand(guard, &trackSlots, list, text));
    // A command that went into an open macro holding nothing else names the macro.
    if (stack->count() > 0) {
        const QUndoCommand* last = stack->command(stack->count() - 1);
        // After an ordinary push the last command is the delete itself, which has no children and
        // is left alone. The cast is needed because QUndoStack hands its commands out as const.
        if (last && last->childCount() == 1 && last->child(0)->text() == text)
            const_cast<QUndoCommand*>(last)->setText(text);
    }
    status = QStringLiteral("Deleted %1").arg(label);
    if (!trackSlots.keptLoadedPlugins().isEmpty()) {
        QStringList names;
        for (std::int32_t id : trackSlots.keptLoadedPlugins())
            names.append(request.pluginName ? request.pluginName(id) : QString::number(id));
        status += QStringLiteral(" (%1 stays loaded: a pattern in the bin plays it)").arg(names.join(QStringLiteral(", ")));
    }
    return true;
}

// Out-of-range rows are clamped first, and an empty tree gives 0. From vacated row 5 the search
// tries 6, 4, 7, 3 and so on, so 6 wins over 4 when both fit. If no row fits, the clamped row is
// returned although it is vacated.
int nearestClipRow(const TrackTree& tree, int row)
{
    const int n = tree.count();
    const int r = n > 0 ? std::clamp(row, 0, n - 1) : 0;
    if (n == 0 || tree.kind(r) != TrackTree::Vacated)
        return r;
    auto fits = [&](int t) { return tree.kind(t) == TrackTree::Track || tree.kind(t) == TrackTree::TakeLane; };
    for (int i = 1; i <= n; ++i) {
        if (r + i < n && fits(r + i))
            return r + i;
        if (r - i >= 0 && fits(r - i))
            return r - i;
    }
    return r;
}
