// What plays each strip (nothing, an audio file or an instrument), placing a
// plug-in as an instrument or an insert, and the lookups of where a plug-in
// runs. One instance runs in one place: every placement first takes it out of
// every other slot, rack chain and instrument place.
#include "ui/mixer/MixerView.h"

#include "engine/instances/PluginInstances.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerStrip.h"

#include <QFileInfo>
#include <QSet>

namespace {

// Forgets the source without unloading anything. A caller that wants an owned instance gone has to
// call engine::removePlugin() first, because the id is lost here. routeChosen is left as it was.
void emptySource(MixerStripState& s)
{
    s.kind = 0;
    s.sourceName.clear();
    s.sourcePath.clear();
    s.pluginId = 0;
}

// Kind 2 marks an instrument source, 1 an audio file and 0 none. Testing the kind as well as the
// id keeps an id left in a strip of another kind from counting as a playing instrument.
bool playsInstrument(const MixerStripState& s, std::int32_t id)
{
    return s.kind == 2 && s.pluginId == id;
}

// A non-empty path on an instrument strip is the mark of ownership: replacing or clearing such a
// source unloads the instance. An instrument without a path is merely routed here and stays loaded
// when the strip lets go of it.
bool ownsInstrument(const MixerStripState& s)
{
    return s.kind == 2 && s.pluginId > 0 && !s.sourcePath.isEmpty();
}

/** True when a slot of the chain holds the id, plain or inside a rack. */
bool chainHolds(const QList<MixerInsert>& inserts, std::int32_t id)
{
    for (const MixerInsert& slot : inserts) {
        // For a rack the members are compared and the slot's own pluginId is ignored.
        if (slot.rack) {
            for (const MixerRackChain& chain : slot.rack->chains)
                for (const MixerInsert& m : chain.inserts)
                    if (m.pluginId == id)
                        return true;
        } else if (slot.pluginId == id) {
            return true;
        }
    }
    return false;
}

} // namespace

// The common tail of source changes. The inspector is rebuilt only when the changed strip is the
// selected one, unless insertsAlways is set; callers set it when inserts on other strips may have
// changed too. Engine routing is synced last, when the strips and the widgets already agree.
void MixerView::sourceChanged(int trackId, bool insertsAlways)
{
    ++changeStamp;
    if (insertsAlways || trackId == selectedTrackId)
        buildInsertsSection();
    syncAllStripWidgets();
    rebuildInputSources();
    refreshAvailableInstruments();
    syncEngineRouting();
}

// ---------------------------------------------------------------- instruments on strips

bool MixerView::setTrackInstrument(int trackId, int pluginId, const QString& name)
{
    MixerStripState* s = stripFor(trackId);
    if (!s || s->isMaster || pluginId <= 0 || s->kind == 1)
        return false;
    if (playsInstrument(*s, pluginId)) {
        if (!s->routeChosen) {
            s->routeChosen = true;
            syncEngineRouting();
        }
        return true;
    }
    if (s->kind == 2) {
        // Taken off without unloading: the instance may play elsewhere.
        emptySource(*s);
        s->routeChosen = false;
    }
    assignInstrument(trackId, pluginId, name, true);
    return true;
}

// Makes a tentative route, with routeChosen left false so that releaseUnchosenInstrument() can
// undo it. It never displaces an instrument: the call fails if the strip already has one or if
// another strip holds this id. An audio file on the strip is replaced.
bool MixerView::routeInstrumentToTrack(int trackId, int pluginId, const QString& name)
{
    if (trackId < 0 || pluginId <= 0)
        return false;
    MixerStripState* s = stripFor(trackId);
    if (!s || s->isMaster || (s->kind == 2 && s->pluginId >= 1))
        return false;
    for (const MixerStripState& other : strips)
        if (&other != s && other.pluginId == pluginId)
            return false;
    s->kind = 2;
    s->sourceName = name;
    // The path stays empty, so the strip does not own the instance and clearing it later does not
    // unload it.
    s->sourcePath.clear();
    s->pluginId = pluginId;
    s->routeChosen = false;
    ++changeStamp;
    if (trackId == selectedTrackId)
        buildInsertsSection();
    syncEngineRouting();
    return true;
}

// The counterpart of routeInstrumentToTrack(): it takes the instrument off only while the route is
// unchosen. Once routeChosen is set, the call returns false and leaves the strip alone. The
// instance stays loaded either way.
bool MixerView::releaseUnchosenInstrument(int trackId, int pluginId)
{
    MixerStripState* s = stripFor(trackId);
    if (!s || s->isMaster || pluginId < 1 || !playsInstrument(*s, pluginId) || s->routeChosen)
        return false;
    emptySource(*s);
    sourceChanged(trackId);
    return true;
}

// Moves an instrument to a strip and keeps it playing in one strip only. If strip 1 owns plug-in 7
// and 7 is assigned to strip 3, strip 1 is emptied, its path moves to strip 3 and 7 stays loaded,
// now owned by strip 3. A different instrument that strip 3 owned is unloaded. Returns null when
// the track has no strip.
MixerStripState* MixerView::assignInstrument(int trackId, int pluginId, const QString& name, bool routeChosen)
{
    if (!stripFor(trackId))
        return nullptr;
    // The instrument leaves every other strip; an owner's path goes with it.
    QString carried;
    for (MixerStripState& other : strips)
        if (other.trackId != trackId && playsInstrument(other, pluginId)) {
            if (!other.sourcePath.isEmpty())
                carried = other.sourcePath;
            emptySource(other);
        }
    MixerStripState* s = stripFor(trackId);
    // The same instrument assigned again keeps the strip's own path, unless one was carried over
    // from another strip. Without this the strip would lose its ownership when merely renamed or
    // marked as chosen.
    if (playsInstrument(*s, pluginId)) {
        if (carried.isEmpty())
            carried = s->sourcePath;
    } else if (ownsInstrument(*s)) {
        engine::removePlugin(s->pluginId);
    }
    s->kind = 2;
    s->sourceName = name;
    s->sourcePath = carried;
    s->pluginId = pluginId;
    s->routeChosen = routeChosen;
    sourceChanged(trackId);
    return s;
}

// Loads a new instance from a descriptor and makes it the strip's source. A descriptor with no
// path, in-house id or AU id, or a negative track id, empties the source instead.
void MixerView::loadStripInstrument(int trackId, const PluginDescriptor& descriptor)
{
    MixerStripState* s = stripFor(trackId);
    if (!s)
        return;
    const bool loadable = !descriptor.path.isEmpty() || !descriptor.inHouseId.isEmpty() || !descriptor.auId.isEmpty();
    if (loadable && trackId >= 0) {
        // The new instance first: a load that fails keeps the working instrument.
        const int id = instantiatePlugin(descriptor, trackId);
        // Looked up again, so that the code below does not depend on a pointer taken before the
        // load.
        s = stripFor(trackId);
        if (id <= 0) {
            reportStatus(QStringLiteral("%1 could not be loaded; the track keeps what it had")
                             .arg(descriptor.name.isEmpty() ? QStringLiteral("The instrument") : descriptor.name));
            return;
        }
        // The old instance goes only after the new one is known to work. The id comparison keeps
        // the instance just returned from being unloaded if it is the one already on the strip.
        if (ownsInstrument(*s) && s->pluginId != id)
            engine::removePlugin(s->pluginId);
        s->kind = 2;
        s->sourceName = descriptor.name;
        s->sourcePath = descriptor.path;
        s->pluginId = id;
        s->routeChosen = true;
    } else {
        if (ownsInstrument(*s))
            engine::removePlugin(s->pluginId);
        emptySource(*s);
    }
    sourceChanged(trackId, true);
}

// ---------------------------------------------------------------- taking sources off

bool MixerView::clearStripInstrument(int trackId, int pluginId)
{
    if (pluginId <= 0)
        return false;
    MixerStripState* s = stripFor(trackId);
    if (!s || s->isMaster || !playsInstrument(*s, pluginId) || !s->sourcePath.isEmpty())
        return false;
    s->kind = 0;
    s->sourceName.clear();
    s->pluginId = 0;
    sourceChanged(trackId);
    return true;
}

void MixerView::clearStripSource(int trackId)
{
    MixerStripState* s = stripFor(trackId);
    if (!s)
        return;
    // Must come before emptySource(), which wipes the id, path and kind that the ownership test
    // and the unload rely on.
    if (ownsInstrument(*s))
        engine::removePlugin(s->pluginId);
    emptySource(*s);
    sourceChanged(trackId);
    emit channelRoutingCleared(trackId);
}

// An empty path means clear, so the caller then gets channelRoutingCleared instead of
// channelClipRouted. Otherwise an owned instrument is unloaded first and the strip becomes kind 1
// with no plug-in id.
void MixerView::setStripAudioFile(int trackId, const QString& clipPath, const QString& displayName)
{
    MixerStripState* s = stripFor(trackId);
    if (!s)
        return;
    if (clipPath.isEmpty()) {
        clearStripSource(trackId);
        return;
    }
    if (ownsInstrument(*s))
        engine::removePlugin(s->pluginId);
    s->pluginId = 0;
    s->kind = 1;
    s->sourceName = displayName;
    s->sourcePath = clipPath;
    ++changeStamp;
    syncAllStripWidgets();
    rebuildInputSources();
    syncEngineRouting();
    emit channelClipRouted(trackId, clipPath);
}

// ---------------------------------------------------------------- placing plug-ins

bool MixerView::insertPlugin(int pluginId, int targetTrack, bool asInsert, const QString& name, const QString& path,
                             bool routeChosen)
{
    if (pluginId <= 0)
        return false;
    // Where it runs now (later hits win). Rack chains count as insert places,
    // so a placement never leaves a second copy running inside a rack.
    QString foundName, foundPath, instrumentPath;
    bool foundBypassed = false, asFoundInsert = false, asFoundInstrument = false;
    int hostTrack = 0;
    bool hosted = false;
    for (const MixerStripState& s : strips) {
        for (const MixerInsert& slot : s.inserts) {
            // Copies the name, path and bypass state out of the slot, since the slot itself is
            // deleted before the plug-in is placed again.
            auto take = [&](const MixerInsert& m) {
                foundName = m.name;
                foundPath = m.path;
                foundBypassed = m.bypassed;
                asFoundInsert = true;
                hostTrack = s.trackId;
                hosted = true;
            };
            if (slot.rack) {
                for (const MixerRackChain& chain : slot.rack->chains)
                    for (const MixerInsert& m : chain.inserts)
                        if (m.pluginId == pluginId)
                            take(m);
            } else if (slot.pluginId == pluginId) {
                take(slot);
            }
        }
        if (playsInstrument(s, pluginId)) {
            foundName = s.sourceName;
            instrumentPath = s.sourcePath;
            // An insert's path takes precedence, while instrumentPath separately keeps the
            // instrument's own path, because that one carries ownership.
            if (foundPath.isEmpty())
                foundPath = s.sourcePath;
            asFoundInstrument = true;
            hostTrack = s.trackId;
            hosted = true;
        }
    }
    // Already on the target track: nothing moves and the call succeeds, even if asInsert asks for
    // the other role. For an instrument, a chosen route is recorded but never withdrawn.
    if (hosted && hostTrack == targetTrack) {
        if (asFoundInstrument) {
            if (routeChosen)
                stripFor(hostTrack)->routeChosen = true;
            return true;
        }
        if (asFoundInsert)
            return true;
    }
    MixerStripState* target = nullptr;
    if (targetTrack != -1) {
        target = stripFor(targetTrack);
        if (!target || target->isMaster)
            return false;
    }
    // The name it already has wins over the argument, so a renamed insert keeps its name when
    // moved. Failing both, the file name is used without its last suffix, so "Warm.Tape.vst3"
    // gives "Warm.Tape"; with no path either, id 12 becomes "Plugin 12".
    QString placedName = foundName.isEmpty() ? name : foundName;
    const QString placedPath = foundPath.isEmpty() ? path : foundPath;
    if (placedName.isEmpty())
        placedName = QFileInfo(placedPath).completeBaseName();
    if (placedName.isEmpty())
        placedName = QStringLiteral("Plugin %1").arg(pluginId);
    // The present role wins over the request: a plug-in running as an insert stays an insert, an
    // instrument stays an instrument, and asInsert decides only for one not found on a strip.
    const bool becomesInsert = asFoundInsert || (!asFoundInstrument && asInsert);
    if (target) {
        // An insert is refused when the strip is at its effect limit, and an instrument when the
        // strip plays a different one. An audio file on the target does not block an instrument;
        // it is replaced.
        if (becomesInsert && usedSlotCount(target->inserts) >= kMaxStripEffects)
            return false;
        if (!becomesInsert && target->kind == 2 && target->pluginId > 0 && target->pluginId != pluginId)
            return false;
    }
    for (MixerStripState& s : strips) {
        // Runs backwards so that removeAt() does not shift a slot that is still to be visited. A
        // rack that loses its last member stays in place as an empty rack.
        for (int i = int(s.inserts.size()) - 1; i >= 0; --i) {
            MixerInsert& slot = s.inserts[i];
            if (slot.rack) {
                for (MixerRackChain& chain : slot.rack->chains)
                    for (int m = int(chain.inserts.size()) - 1; m >= 0; --m)
                        if (chain.inserts[m].pluginId == pluginId)
                            chain.inserts.removeAt(m);
            } else if (slot.pluginId == pluginId) {
                s.inserts.removeAt(i);
            }
        }
        if (playsInstrument(s, pluginId))
            emptySource(s);
    }
    if (target) {
        target = stripFor(targetTrack);
        if (becomesInsert) {
            MixerInsert slot;
            slot.name = placedName;
            slot.path = placedPath;
            slot.pluginId = pluginId;
            slot.bypassed = foundBypassed;
            target->inserts.append(slot);
        } else {
            target->kind = 2;
            target->sourceName = placedName;
            // Non-empty if the plug-in was an owned instrument on its former strip, so ownership
            // travels with it.
            target->sourcePath = instrumentPath; // an insert made an instrument is not owned
            target->pluginId = pluginId;
            target->routeChosen = routeChosen;
        }
    }
    // Forces the inspector rebuild, because the plug-in may have left the selected strip while the
    // target is another track.
    sourceChanged(targetTrack, true);
    return true;
}

// ---------------------------------------------------------------- where a plug-in runs

bool MixerView::findPluginSlot(int pluginId, QString& role, int& trackId, int& slot, bool& bypassed) const
{
    if (pluginId < 1)
        return false;
    for (const MixerStripState& s : strips) {
        for (int i = 0; i < s.inserts.size(); ++i) {
            const MixerInsert& entry = s.inserts[i];
            if (entry.rack) {
                for (const MixerRackChain& chain : entry.rack->chains)
                    for (const MixerInsert& m : chain.inserts)
                        if (m.pluginId == pluginId) {
                            role = QStringLiteral("effect");
                            trackId = s.trackId;
                            slot = i;
                            bypassed = m.bypassed;
                            return true;
                        }
            } else if (entry.pluginId == pluginId) {
                role = QStringLiteral("effect");
                trackId = s.trackId;
                slot = i;
                bypassed = entry.bypassed;
                return true;
            }
        }
        if (playsInstrument(s, pluginId)) {
            role = QStringLiteral("instrument");
            trackId = s.trackId;
            slot = -1;
            bypassed = false;
            return true;
        }
    }
    return false;
}

// Accepts the plug-in in either role, as the strip's instrument or anywhere in its inserts, and
// the master strip counts. instrumentTrackOf() is the narrower lookup, without inserts or master.
int MixerView::trackForInstrument(std::int32_t id) const
{
    if (id <= 0)
        return -1;
    for (const MixerStripState& s : strips)
        if (playsInstrument(s, id) || chainHolds(s.inserts, id))
            return s.trackId;
    return -1;
}

int MixerView::instrumentTrackOf(int pluginId) const
{
    if (pluginId <= 0)
        return -1;
    for (const MixerStripState& s : strips)
        if (!s.isMaster && playsInstrument(s, pluginId))
            return s.trackId;
    return -1;
}

// Gives the id of the instrument playing on the strip, or 0. It does not look at the path, so a
// merely routed instrument is reported as well as an owned one.
std::int32_t MixerView::ownInstrumentOf(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s && !s->isMaster && s->kind == 2 && s->pluginId > 0 ? s->pluginId : 0;
}

// Enabled here means that the route was chosen: an instrument placed by routeInstrumentToTrack()
// plays on its strip but still gives false.
bool MixerView::isInstrumentEnabled(int pluginId) const
{
    if (pluginId <= 0)
        return false;
    for (const MixerStripState& s : strips)
        if (!s.isMaster && playsInstrument(s, pluginId))
            return s.routeChosen;
    return false;
}

QString MixerView::sourceNameOf(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    return s ? s->sourceName : QString();
}

QString MixerView::audioFileOf(int trackId) const
{
    const MixerStripState* s = stripFor(trackId);
    // The kind is tested because sourcePath holds the plug-in's path when the strip plays an owned
    // instrument.
    return s && s->kind == 1 ? s->sourcePath : QString();
}

// A result of 0 is ambiguous, as it can be a real track id or mean not found. Callers that need to
// tell the two apart pass found.
int MixerView::effectHostTrack(int pluginId, bool* found) const
{
    if (found)
        *found = false;
    if (pluginId <= 0)
        return 0;
    for (const MixerStripState& s : strips)
        if (chainHolds(s.inserts, pluginId)) {
            if (found)
                *found = true;
            return s.trackId;
        }
    return 0;
}

QString MixerView::effectHostName(int pluginId) const
{
    if (pluginId <= 0)
        return QString();
    for (const MixerStripState& s : strips)
        if (chainHolds(s.inserts, pluginId))
            return s.name.isEmpty() ? QStringLiteral("Track %1").arg(s.trackId + 1) : s.name;
    return QString();
}

// Unused means no source, no plug-in id and no insert slots; even an empty rack makes a strip
// count as used. Callers can pass tracks to skip in excluded.
int MixerView::firstUnusedTrack(const QSet<int>& excluded) const
{
    for (const MixerStripState& s : strips)
        if (!s.isMaster && s.kind == 0 && s.pluginId <= 0 && s.inserts.isEmpty() && !excluded.contains(s.trackId))
            return s.trackId;
    return -1;
}

// ---------------------------------------------------------------- instruments a strip can pick

QList<QPair<std::int32_t, QString>> MixerView::availableInstruments() const
{
    QSet<std::int32_t> used;
    for (const MixerStripState& s : strips)
        for (const MixerInsert& slot : s.inserts) {
            if (slot.pluginId > 0)
                used.insert(slot.pluginId);
            if (slot.rack)
                for (const MixerRackChain& chain : slot.rack->chains)
                    for (const MixerInsert& m : chain.inserts)
                        if (m.pluginId > 0)
                            used.insert(m.pluginId);
        }
    QList<QPair<std::int32_t, QString>> live;
    for (const auto& p : enginePlugins ? enginePlugins() : listEnginePlugins())
        if (p.first > 0)
            live.append(p);
    // Labels are made from the whole live list before the inserts are filtered out, so a label
    // does not depend on which plug-ins happen to be in use as effects.
    const QHash<std::int32_t, QString> labels = uniquePluginLabels(live);
    QList<QPair<std::int32_t, QString>> out;
    for (const auto& p : live) {
        if (used.contains(p.first))
            continue;
        const QString label = labels.value(p.first);
        out.append({ p.first, label.isEmpty() ? QStringLiteral("Instrument %1").arg(p.first) : label });
    }
    return out;
}

// Caches the list and passes it to the strip widgets. sourceChanged() calls it because placing a
// plug-in as an insert, or taking one off, changes what can be picked.
void MixerView::refreshAvailableInstruments()
{
    m_availableInstruments = availableInstruments();
    QList<InstrumentChoice> choices;
    choices.reserve(m_availableInstruments.size());
    for (const auto& instrument : m_availableInstruments)
        choices.append({ instrument.first, instrument.second });
    for (MixerStrip* w : m_stripWidgets)
        if (w)
            w->setRouteInstruments(choices);
}
