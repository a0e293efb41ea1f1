// Sends, the send rules, the plug-in routing table and its resolution, and the
// publication of instruments, insert chains, racks and sends to the engine.
#include "ui/mixer/MixerView.h"

#include "engine/mixer/MixerState.h"
#include "engine/mixer/SideTables.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/timeline/TrackTree.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bitset>

namespace {

// These are track tree kinds: by the refusal texts below, 2 and 4 are VCAs and 3 is a take lane. A
// strip's own kind field is numbered differently; there, 2 goes with a source plug-in on the
// strip.
bool carriesNoAudio(int kind)
{
    return kind == 2 || kind == 3 || kind == 4;
}

} // namespace

// ---------------------------------------------------------------- sends

void MixerView::setStripSends(int trackId, const QList<SendState>& sends, bool mainOutput)
{
    MixerStripState* s = stripFor(trackId);
    if (!s || s->isMaster)
        return;
    // No send rule is checked here and entries past kMaxSends are dropped. publishAllSends() then
    // decides which of the stored sends reach the engine.
    s->sends = sends.mid(0, kMaxSends);
    s->mainOutput = mainOutput;
    publishAllSends();
    if (trackId == selectedTrackId)
        buildInsertsSection();
}

// The result is true when the send is allowed, and the reason is then cleared; false comes with a
// text. The reason pointer may be null, as in addSend().
bool MixerView::sendBlockReason(int sourceTrack, int destTrack, QString* reason) const
{
    auto refuse = [reason](const char* text) {
        if (reason)
            *reason = QString::fromLatin1(text);
        return false;
    };
    const MixerStripState* source = stripFor(sourceTrack);
    if (!source || source->isMaster || sourceTrack < 0)
        return refuse("not a track");
    const MixerStripState* dest = stripFor(destTrack);
    if (!dest || dest->isMaster || destTrack < 0)
        return refuse("the master is the main output");
    if (sourceTrack == destTrack)
        return refuse("a track cannot send to itself");
    if (m_tree) {
        if (carriesNoAudio(m_tree->kind(sourceTrack)))
            return refuse("this channel carries no audio");
        const int kind = m_tree->kind(destTrack);
        if (kind == 2 || kind == 4)
            return refuse("a VCA carries no audio");
        if (kind == 3)
            return refuse("a take lane is not a mixer channel");
    }
    for (const SendState& send : source->sends)
        if (send.dest == destTrack)
            return refuse("already sending there");
    if (source->sends.size() >= kMaxSends)
        return refuse("send limit reached");
    // The walk from the destination: its sends and, inside a folder, the folder.
    QList<int> stack { destTrack };
    // If 2 sends to 3 and 3 sends to 1, a new send from 1 to 2 walks 2, 3, 1 and is refused. The
    // visited set ends the walk when stored sends already form a ring that misses the source.
    QSet<int> visited;
    while (!stack.isEmpty()) {
        const int t = stack.takeLast();
        if (t == sourceTrack)
            return refuse("would feed back into itself");
        if (visited.contains(t))
            continue;
        visited.insert(t);
        // A track inside a folder (kind 1) counts as feeding that folder. A folder sending to its
        // own child is therefore refused, as the walk climbs from the child back to the source.
        if (m_tree && m_tree->contains(t)) {
            const int parent = m_tree->parent(t);
            if (m_tree->contains(parent) && m_tree->kind(parent) == 1 && m_tree->kind(t) != 2)
                stack.append(parent);
        }
        // Follows every stored send, including those that publishAllSends() keeps from the engine,
        // so this check can be stricter than publication.
        for (const MixerStripState& s : strips)
            if (s.trackId == t)
                for (const SendState& send : s.sends)
                    stack.append(send.dest);
    }
    if (reason)
        reason->clear();
    return true;
}

bool MixerView::addSend(int sourceTrack, int destTrack)
{
    if (!sendBlockReason(sourceTrack, destTrack, nullptr))
        return false;
    // The check above has already found this strip, so the pointer is not null.
    MixerStripState* s = stripFor(sourceTrack);
    SendState send;
    send.dest = destTrack;
    send.level = 1.0;
    send.preFader = false;
    s->sends.append(send);
    publishAllSends();
    buildInsertsSection();
    emit channelSendsChanged(sourceTrack);
    return true;
}

// Works in two passes: the first accepts sends one at a time into a graph and puts the rest in
// feedbackSends, the second publishes each strip. Strip order decides who wins in a ring: with 1
// to 2 and 2 to 1, the first is accepted, then routeReaches(1, 2) finds it and the second is held
// back. Held-back sends stay in the strip's list and are judged afresh next time.
void MixerView::publishAllSends()
{
    ++m_routingGeneration;
    feedbackSends.clear();
    SendGraph graph;
    auto kindBlocks = [this](int track) { return carriesNoAudio(m_tree ? m_tree->kind(track) : laneKind(track)); };
    for (const MixerStripState& s : strips) {
        if (s.isMaster || s.trackId < 0)
            continue;
        const int a = s.trackId;
        const bool carries = !kindBlocks(a);
        for (const SendState& send : s.sends) {
            const int d = send.dest;
            const MixerStripState* dest = stripFor(d);
            // The graph walk stands last so that it runs only for sends that pass the simple
            // tests. feedbackSends therefore also holds sends refused for a missing destination,
            // an unsuitable kind or an id out of range, not just loops.
            const bool allowed = carries && d != a && dest && !dest->isMaster && d >= 0 && d < 128 && a < 128
                && !kindBlocks(d) && !routeReaches(d, a, graph);
            if (allowed)
                graph[a].append(d);
            else
                feedbackSends.insert(sendKey(a, d));
        }
    }
    // Has to wait for the first pass to end, because publishStripSends() reads the finished
    // feedbackSends.
    for (const MixerStripState& s : strips)
        publishStripSends(&s);
    ++changeStamp;
}

// Depth-first walk over the sends accepted so far and the step from a track to its folder. Since
// refused sends are not in the graph, they cannot block later ones.
bool MixerView::routeReaches(int from, int to, const SendGraph& graph) const
{
    QVarLengthArray<int, 64> stack;
    stack.append(from);
    // Ids below kMaxTrackStrips are marked in the bitset, which needs no allocation; larger ones
    // go into the set.
    std::bitset<kMaxTrackStrips> visited;
    QSet<int> visitedBeyond;
    while (!stack.isEmpty()) {
        const int t = stack.back();
        stack.removeLast();
        if (t == to)
            return true;
        if (t < 0)
            continue;
        if (t < kMaxTrackStrips) {
            if (visited.test(std::size_t(t)))
                continue;
            visited.set(std::size_t(t));
        } else {
            if (visitedBeyond.contains(t))
                continue;
            visitedBeyond.insert(t);
        }
        if (m_tree && m_tree->contains(t) && m_tree->kind(t) != 2) {
            const int parent = m_tree->parent(t);
            if (m_tree->contains(parent) && m_tree->kind(parent) == 1)
                stack.append(parent);
        }
        const auto it = graph.constFind(t);
        if (it != graph.constEnd())
            for (int d : *it)
                stack.append(d);
    }
    return false;
}

void MixerView::publishStripSends(const MixerStripState* record)
{
    if (!record || record->isMaster || record->trackId < 0)
        return;
    int targets[kMaxSends];
    float levels[kMaxSends];
    std::uint8_t pre[kMaxSends];
    QList<SendState> active;
    int n = 0;
    // Held-back sends are skipped without using up one of the kMaxSends places, so the arrays stay
    // dense up to n.
    for (const SendState& send : record->sends) {
        if (n >= kMaxSends)
            break;
        if (feedbackSends.contains(sendKey(record->trackId, send.dest)))
            continue;
        targets[n] = send.dest;
        levels[n] = float(send.level);
        pre[n] = send.preFader ? 1 : 0;
        active.append(send);
        ++n;
    }
    const int kind = laneKind(record->trackId);
    // Kinds 2 and 4 are published with the main output on, whatever the strip has stored.
    const bool mainOutput = record->mainOutput || kind == 2 || kind == 4;
    // When the hook is set it takes the place of the engine call and receives the active sends
    // without the main output flag.
    if (sendsToEngine)
        sendsToEngine(record->trackId, active);
    else
        engine::setChannelSends(record->trackId, targets, levels, pre, n, mainOutput ? 1 : 0);
}

// ---------------------------------------------------------------- racks

int MixerView::publishRack(MixerRack& rack, QSet<int>& usedSlots)
{
    // A rack keeps its engine slot from one sync to the next unless the number is out of range or
    // another rack has claimed it during this sync. The return value is the rack's id for an
    // insert chain, or 0 when no slot is left.
    int slot = rack.engineRackId;
    if (slot < 0 || slot >= engine::kRackCount || usedSlots.contains(slot)) {
        rack.engineRackId = -1;
        slot = -1;
        // Slots from the last sync are passed over at first, because their racks may still come up
        // later in this one. With 0 and 1 held from before, a new rack tries 2 first; the second
        // loop takes a held slot only when there is no other.
        for (int i = 0; i < engine::kRackCount && slot < 0; ++i)
            if (!usedSlots.contains(i) && !m_rackSlots.contains(i))
                slot = i;
        for (int i = 0; i < engine::kRackCount && slot < 0; ++i)
            if (!usedSlots.contains(i))
                slot = i;
        if (slot < 0)
            return 0;
        rack.engineRackId = slot;
    }
    usedSlots.insert(slot);
    engine::EffectRackConfig config;
    config.enabled = 1;
    config.mode = rack.mode;
    config.chainCount = std::min(int(rack.chains.size()), kMaxRackChains);
    config.mix = rack.mix;
    config.splitLow = 200.0f;
    config.splitHigh = 2500.0f;
    config.splitBands = 3;
    for (int c = 0; c < config.chainCount; ++c) {
        const MixerRackChain& chain = rack.chains[c];
        engine::RackChainConfig& out = config.chains[c];
        out.gain = chain.gain;
        out.pan = chain.pan;
        out.mute = chain.mute ? 1 : 0;
        out.solo = chain.solo ? 1 : 0;
        // Empty inserts and nested racks are left out, and the ids close up without gaps. Further
        // effects are dropped once the chain is full.
        for (const MixerInsert& m : chain.inserts)
            if (m.pluginId > 0 && !m.rack && out.count < kMaxRackChainEffects)
                out.ids[out.count++] = m.pluginId;
    }
    engine::setEffectRack(slot, &config);
    // The offset lets engineChain() put racks and plug-ins into the same list of ids.
    return engine::kRackIdBase + slot;
}

// ---------------------------------------------------------------- plug-in routing

void MixerView::setPluginRouting(const QHash<std::int32_t, std::int32_t>& routing)
{
    if (routing == m_pluginRouting)
        return;
    // Must be read before the table is replaced, since pluginForTrack() looks in m_pluginRouting.
    // The inserts section is rebuilt only if the answer changes.
    const std::int32_t shownBefore = pluginForTrack(selectedTrackId);
    m_pluginRouting = routing;
    syncEngineRouting();
    const MixerStripState* selected = stripFor(selectedTrackId);
    if (selected && !selected->isMaster && pluginForTrack(selectedTrackId) != shownBefore)
        buildInsertsSection();
}

void MixerView::applyInstrumentRouting(const std::map<std::int32_t, int>& routing)
{
    QHash<std::int32_t, std::int32_t> table;
    for (const auto& [id, track] : routing)
        table.insert(id, track);
    setPluginRouting(table);
}

QHash<int, QList<std::int32_t>> MixerView::routedPluginsByTrack(const QSet<std::int32_t>& excluded) const
{
    QHash<int, QList<std::int32_t>> out;
    for (auto it = m_pluginRouting.cbegin(); it != m_pluginRouting.cend(); ++it)
        if (it.key() > 0 && it.value() >= 0 && !excluded.contains(it.key()))
            out[it.value()].append(it.key());
    // QHash gives no fixed order, and the position in the list decides which plug-in becomes the
    // primary source and which ones fit. Entries 7 to 3 and 4 to 3 give track 3 the list 4, 7.
    for (QList<std::int32_t>& list : out)
        std::sort(list.begin(), list.end());
    return out;
}

// A strip's own plug-in wins over the routing table. A routed plug-in resolves to its track only
// if it falls within the sources syncEngineRouting() publishes there; otherwise the result is -1.
int MixerView::resolveTrackForPlugin(std::int32_t pluginId) const
{
    if (pluginId <= 0)
        return -1;
    QSet<std::int32_t> own;
    int found = -1;
    for (const MixerStripState& s : strips) {
        if (s.isMaster || s.kind != 2 || s.pluginId <= 0)
            continue;
        if (found < 0 && s.pluginId == pluginId)
            found = s.trackId;
        own.insert(s.pluginId);
    }
    if (found >= 0)
        return found;
    const auto it = m_pluginRouting.constFind(pluginId);
    if (it == m_pluginRouting.cend() || it.value() < 0)
        return -1;
    const int d = it.value();
    const MixerStripState* dest = stripFor(d);
    if (!dest || dest->isMaster)
        return -1;
    const QList<std::int32_t> list = routedPluginsByTrack(own).value(d);
    const int k = int(list.indexOf(pluginId));
    if (k < 0)
        return -1;
    // A channel takes one primary source and eight extras. With a plug-in of its own, positions 0
    // to 7 fit as extras; without one, position 0 becomes the primary and 1 to 8 are the extras.
    const int ownCount = dest->kind == 2 && dest->pluginId > 0 ? 1 : 0;
    return k + ownCount <= 8 ? d : -1;
}

std::int32_t MixerView::pluginForTrack(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    if (s && !s->isMaster && s->kind == 2 && s->pluginId > 0)
        return s->pluginId;
    std::int32_t best = 0;
    // Picks the lowest id that really resolves to this track, or 0 when there is none. The resolve
    // call comes last because it builds the whole per-track table each time.
    for (auto it = m_pluginRouting.cbegin(); it != m_pluginRouting.cend(); ++it)
        if (it.key() > 0 && it.value() == trackId && (best == 0 || it.key() < best)
            && resolveTrackForPlugin(it.key()) == trackId)
            best = it.key();
    return best;
}

// ---------------------------------------------------------------- engine sync

void MixerView::engineChain(MixerStripState& record, QSet<int>& usedSlots, QList<std::int32_t>& chain)
{
    // Clearing the list here lets the caller reuse one buffer for all strips. Slots that add
    // nothing, such as a rack without an engine slot, do not count towards kMaxStripEffects.
    chain.clear();
    for (MixerInsert& slot : record.inserts) {
        if (chain.size() >= kMaxStripEffects)
            break;
        if (slot.rack) {
            const int id = publishRack(*slot.rack, usedSlots);
            if (id > 0)
                chain.append(id);
            else
                reportStatus(QStringLiteral("%1: the effect rack \"%2\" is left out of the mix: all %3 engine racks "
                                            "are in use")
                                 .arg(record.isMaster ? QStringLiteral("The master") : record.name, slot.name)
                                 .arg(engine::kRackCount));
        } else if (slot.pluginId > 0) {
            chain.append(slot.pluginId);
        }
    }
}

void MixerView::reportStatus(const QString& text) const
{
    if (statusHook)
        statusHook(text);
}

// Pushes sources, insert chains, racks and sends to the engine from the strips and the routing
// table. Plug-ins that belong to a strip are first taken out of the routed lists, so they are not
// also published as sources elsewhere.
void MixerView::syncEngineRouting()
{
    QSet<std::int32_t> own;
    for (const MixerStripState& s : strips)
        if (!s.isMaster && s.kind == 2 && s.pluginId > 0)
            own.insert(s.pluginId);
    const QHash<int, QList<std::int32_t>> routed = routedPluginsByTrack(own);
    m_pushedPrimary.clear();
    m_pushedExtras.clear();
    ++m_routingGeneration;
    // Shared by all strips and the master, so two racks never claim the same slot within one sync.
    QSet<int> used;
    QList<std::int32_t> chain;
    chain.reserve(kMaxStripEffects);
    for (MixerStripState& s : strips) {
        if (s.isMaster || s.trackId < 0)
            continue;
        const int t = s.trackId;
        std::int32_t primary = s.kind == 2 && s.pluginId > 0 ? s.pluginId : 0;
        QList<std::int32_t> extras = routed.value(t);
        // A strip without its own plug-in promotes its lowest routed id: from 4, 7 the primary is
        // 4 and 7 stays as an extra.
        if (primary == 0 && !extras.isEmpty())
            primary = extras.takeFirst();
        if (primary > 0)
            m_pushedPrimary.insert(t, primary);
        engineChain(s, used, chain);
        engine::setChannelSourceAndInserts(t, primary, chain.constData(), int(chain.size()));
        const int n = std::min(int(extras.size()), 8);
        // Called with n = 0 as well, so the engine is also told when a channel has no extras.
        engine::setChannelExtraSources(t, extras.constData(), n);
        if (n > 0)
            m_pushedExtras.insert(t, extras.mid(0, n));
    }
    if (MixerStripState* master = stripFor(kMasterTrackId)) {
        engineChain(*master, used, chain);
        engine::setMasterInsertChain(chain.constData(), int(chain.size()));
    }
    // Slots used last time but not now get a null configuration. This comes after the chains are
    // pushed, when the new chains no longer name them, and before m_rackSlots is overwritten.
    for (const int slot : std::as_const(m_rackSlots))
        if (!used.contains(slot))
            engine::setEffectRack(slot, nullptr);
    m_rackSlots = used;
    publishAllSends();
    // The strip list may have been rebuilt since the widgets were bound.
    rebindStripWidgets();
    // Widgets and strips are paired by index, so the loop stops at the shorter list.
    for (int i = 0; i < m_stripWidgets.size() && i < strips.size(); ++i)
        m_stripWidgets[i]->updateFxCount();
}
