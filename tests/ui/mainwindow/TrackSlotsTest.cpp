// Tracks as slots over plain records: take and exact put-back, the delete edit
// with undo and slot reuse, the clip row rule, copy names and the colour sequence.
#include "ui/mainwindow/tracks/TrackSlots.h"

#include "ui/mainwindow/tracks/TimelineTrackHost.h"

#include "model/MarkerState.h"
#include "model/TrackTemplates.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <map>

namespace {

using morvellan::ClipData;
using morvellan::SendState;

// Compared field by field, so a strip counts as restored only if bypass and rack flags came back
// as well as the ids.
struct Insert {
    std::int32_t id = 0;
    bool bypassed = false;
    bool inRack = false;
    bool operator==(const Insert&) const = default;
};

/** A mixer strip as plain values. */
struct Strip {
    QString name;
    // The value 2 marks an instrument strip, whose plug-in is in pluginId. Without an instrument,
    // kind and pluginId are both 0.
    int kind = 0;
    std::int32_t pluginId = 0;
    bool muted = false;
    bool soloed = false;
    QList<Insert> inserts;
    QList<SendState> sends;
    bool mainOutput = true;
    bool operator==(const Strip&) const = default;
};

/** The project as plain records: what the host changes and what a snapshot compares. */
struct Model {
    TrackTree tree;
    QList<Strip> strips;
    QList<ClipData> clips;
    // Tracks without segments have no entry at all. The maps are compared directly, and an empty
    // entry would differ from a missing one.
    QMap<int, CompSegments> comps;
    // Holds the source track for each plug-in. A missing entry reads as -1, as does a source that
    // was cleared.
    QMap<std::int32_t, int> sidechains;
    QMap<std::int32_t, QList<int>> targets;
    QMap<std::int32_t, QMap<std::int32_t, double>> params;   // in-house plug-ins only
    QSet<std::int32_t> loaded;
    QSet<std::int32_t> bypassed;
    QMap<std::int32_t, QString> names;
    // Header names are kept apart from the strip names, and the two can differ: a duplicate may be
    // "Lead copy 2" in the header and "Lead copy" on the strip.
    QStringList headerNames;
};

// Compares two snapshots part by part, so a failure names the part that differs. The size checks
// are ASSERTs because the loops index both lists. In a helper an ASSERT returns only from the
// helper, so the calling test goes on. For clips, only id and track are compared.
void expectSame(const Model& a, const Model& b)
{
    EXPECT_EQ(a.tree.kinds, b.tree.kinds);
    EXPECT_EQ(a.tree.parents, b.tree.parents);
    EXPECT_EQ(a.tree.siblingKeys, b.tree.siblingKeys);
    EXPECT_EQ(a.tree.vcaMembers, b.tree.vcaMembers);
    EXPECT_EQ(a.tree.displayOrder, b.tree.displayOrder);
    ASSERT_EQ(a.strips.size(), b.strips.size());
    for (int i = 0; i < a.strips.size(); ++i)
        EXPECT_TRUE(a.strips[i] == b.strips[i]) << "strip " << i;
    ASSERT_EQ(a.clips.size(), b.clips.size());
    for (int i = 0; i < a.clips.size(); ++i) {
        EXPECT_EQ(a.clips[i].id, b.clips[i].id);
        EXPECT_EQ(a.clips[i].trackIndex, b.clips[i].trackIndex);
    }
    EXPECT_EQ(a.comps, b.comps);
    EXPECT_EQ(a.sidechains, b.sidechains);
    EXPECT_EQ(a.targets, b.targets);
    EXPECT_EQ(a.params, b.params);
    EXPECT_EQ(a.loaded, b.loaded);
    EXPECT_EQ(a.bypassed, b.bypassed);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.headerNames, b.headerNames);
}

// Stands in for the real window: TrackSlots calls it, and each change lands in the model as plain
// data. What lies outside the model, such as hooks and clone bookkeeping, is not part of the
// snapshot comparison.
class FakeHost : public TrackSlotHost
{
public:
    Model m;
    // Instruments that a pattern still plays. Taking their track must leave them loaded and
    // audible.
    QSet<std::int32_t> patternInstruments;
    QStringList hooks;
    // Names of the hooks that have a listener. While this is empty, TrackSlots is expected to send
    // none.
    QSet<QString> listening;
    int changes = 0;

    TrackTree& tree() override { return m.tree; }
    void tracksChanged() override { ++changes; }
    int stripCount() const override { return int(m.strips.size()); }
    // Reads through value(), so a row outside the list gives the description of an empty strip and
    // not a crash. Bypassed and racked inserts are listed too, because they have to be parked with
    // the track.
    StripInfo stripInfo(int t) const override
    {
        const Strip s = m.strips.value(t);
        StripInfo info;
        info.kind = s.kind;
        info.instrument = s.pluginId;
        for (const Insert& i : s.inserts)
            info.inserts.append(i.id);
        info.sends = s.sends;
        info.mainOutput = s.mainOutput;
        return info;
    }
    void setStripSends(int t, const QList<SendState>& sends, bool mainOutput) override
    {
        m.strips[t].sends = sends;
        m.strips[t].mainOutput = mainOutput;
    }
    // Saves the whole strip by value. TrackSlots carries it without knowing its type, and
    // restoreStrip must cast to exactly Strip, or any_cast throws.
    std::any saveStrip(int t) const override { return m.strips.value(t); }
    void restoreStrip(int t, const std::any& saved) override
    {
        const Strip s = std::any_cast<Strip>(saved);
        m.strips[t] = s;
        // The saved flags bypass the inserts again.
        for (const Insert& i : s.inserts) {
            // Parking bypasses plug-ins that were not bypassed before, so both directions are
            // needed: insert 201 goes back to bypassed and 202 to active. The instrument is not
            // covered here, so its bypass has to be lifted through setBypassed.
            if (i.bypassed)
                m.bypassed.insert(i.id);
            else
                m.bypassed.remove(i.id);
        }
    }
    // Gives the row a fresh strip with its default name, counted from one: row 3 becomes "Track
    // 4".
    void resetStrip(int t) override
    {
        Strip fresh;
        fresh.name = QStringLiteral("Track %1").arg(t + 1);
        if (t >= 0 && t < m.strips.size())
            m.strips[t] = fresh;
    }
    // The index advances only when a clip stays. After takeAt the next clip has moved into the
    // same place and would be skipped otherwise.
    QList<ClipData> takeClips(const QSet<int>& tracks) override
    {
        QList<ClipData> out;
        for (qsizetype i = 0; i < m.clips.size();) {
            if (tracks.contains(m.clips[i].trackIndex))
                out.append(m.clips.takeAt(i));
            else
                ++i;
        }
        return out;
    }
    // Sorting by id restores the old order after the clips were appended at the end. That works
    // because sixTracks numbers its clips in rising order, and expectSame compares them place by
    // place.
    void putClips(const QList<ClipData>& clips) override
    {
        m.clips += clips;
        std::sort(m.clips.begin(), m.clips.end(), [](const ClipData& a, const ClipData& b) { return a.id < b.id; });
    }
    CompSegments compSegments(int t) const override { return m.comps.value(t); }
    // Setting no segments removes the entry, so a track emptied and a track that never had comps
    // look the same.
    void setCompSegments(int t, const CompSegments& s) override
    {
        if (s.isEmpty())
            m.comps.remove(t);
        else
            m.comps[t] = s;
    }
    // A QSet has no fixed order, so the ids are sorted to give each run the same list.
    QList<std::int32_t> loadedPlugins() const override
    {
        QList<std::int32_t> out(m.loaded.cbegin(), m.loaded.cend());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Having an entry in params is what makes a plug-in in-house in this model.
    bool isInHouse(std::int32_t id) const override { return m.params.contains(id); }
    // Parameter 7 has the range -1 to 127, by which a track selector can be recognised. The others
    // run from 0 to 1 and must be left alone when a track is taken.
    QList<ParamRange> parameterRanges(std::int32_t id) const override
    {
        QList<ParamRange> out;
        for (std::int32_t p : m.params.value(id).keys())
            out.append({ p, p == 7 ? -1.0 : 0.0, p == 7 ? 127.0 : 1.0 });
        return out;
    }
    double parameterNormalized(std::int32_t id, std::int32_t p) const override { return m.params.value(id).value(p); }
    // Values for a plug-in that is not loaded are dropped, so restoring parameters has an effect
    // only while the instance is still there.
    void setParameterNormalized(std::int32_t id, std::int32_t p, double v) override
    {
        if (m.loaded.contains(id))
            m.params[id][p] = v;
    }
    int sidechainSource(std::int32_t id) const override { return m.sidechains.value(id, -1); }
    QList<int> routingTargets(std::int32_t id) const override { return m.targets.value(id); }
    void applyPluginOutputs(std::int32_t id, int sidechain, const QList<int>& targets) override
    {
        // Clearing a sidechain that was never set must not create an entry holding -1, or the
        // snapshot would differ from the one before.
        if (sidechain >= 0 || m.sidechains.contains(id))
            m.sidechains[id] = sidechain;
        m.targets[id] = targets;
    }
    void setBypassed(std::int32_t id, bool on) override
    {
        if (on)
            m.bypassed.insert(id);
        else
            m.bypassed.remove(id);
    }
    // Only the loaded and bypassed marks go. The tests read the loaded set to tell an unloaded
    // plug-in from a parked one.
    void unloadPlugin(std::int32_t id) override
    {
        m.loaded.remove(id);
        m.bypassed.remove(id);
    }
    bool patternPlays(std::int32_t id) const override { return patternInstruments.contains(id); }
    QString instanceName(std::int32_t id) const override { return m.names.value(id); }
    void setInstanceName(std::int32_t id, const QString& name) override
    {
        if (name.isEmpty())
            m.names.remove(id);
        else
            m.names[id] = name;
    }
    // The tree, the strips and the header names grow together. One index means the same track in
    // all three, so none of them may be extended alone.
    bool appendBlankTrack() override
    {
        const int t = m.tree.count();
        m.tree.setTrackCount(t + 1);
        Strip s;
        s.name = QStringLiteral("Track %1").arg(t + 1);
        m.strips.append(s);
        m.headerNames.append(s.name);
        return true;
    }
    void nameReusedTrack(int t, const QString& name) override { m.headerNames[t] = name; }
    QString trackName(int t) const override { return m.headerNames.value(t); }
    void setTrackName(int t, const QString& name) override { m.headerNames[t] = name; }
    // Returns 0 when the clone fails, so 0 can never be a valid id. Successful clones count up
    // from 5000, which lets a test predict the ids, and the role is noted for later checks.
    std::int32_t clonePlugin(std::int32_t id, const QString& role) override
    {
        if (failingClones.contains(id))
            return 0;
        const std::int32_t clone = nextPlugin++;
        m.loaded.insert(clone);
        cloneRoles.insert(clone, role);
        return clone;
    }
    // Falls back to the id when there is no instance name, so plug-in 201 is called "Plugin 201".
    QString pluginDisplayName(std::int32_t id) const override
    {
        return m.names.value(id, QStringLiteral("Plugin %1").arg(id));
    }
    // The clones map leads from each original plug-in to its copy. Inserts without an entry are
    // dropped, and an instrument without one leaves a plain strip with kind 0. Sends are
    // redirected through the track map: with 3 mapped to 7, a send to 3 goes to 7, while a send to
    // an uncopied track keeps its target.
    void copyStrip(int source, int copy, bool takeLane, const QHash<std::int32_t, std::int32_t>& clones,
                   const QHash<int, int>& map) override
    {
        Strip s = m.strips.value(source);
        if (!takeLane)
            s.name += QStringLiteral(" copy");
        QList<Insert> kept;
        for (Insert i : s.inserts)
            if (clones.contains(i.id)) {
                i.id = clones.value(i.id);
                kept.append(i);
            }
        s.inserts = kept;
        if (s.kind == 2) {
            s.pluginId = clones.value(s.pluginId, 0);
            if (s.pluginId == 0)
                s.kind = 0;
        }
        for (SendState& send : s.sends)
            send.dest = map.value(send.dest, send.dest);
        m.strips[copy] = s;
    }
    void copyClips(const QHash<int, int>& map, const QHash<QString, QString>&) override
    {
        // Loops over a copy of the list, because appending to the list being walked could
        // invalidate the iterators and visit the new clips too.
        const QList<ClipData> before = m.clips;
        for (const ClipData& c : before)
            if (map.contains(c.trackIndex)) {
                ClipData copy = c;
                copy.id = nextClip++;
                copy.trackIndex = map.value(c.trackIndex);
                m.clips.append(copy);
            }
    }
    QSet<std::int32_t> failingClones;
    QHash<std::int32_t, QString> cloneRoles;
    // Each counter moves on with every copy and is not turned back by undo, so an id is not given
    // out twice.
    std::int32_t nextPlugin = 5000;
    int nextClip = 100;
    bool listens(const QString& hook) const override { return listening.contains(hook); }
    void sendHook(const QString& hook, int index, int count) override
    {
        // A hook is recorded as text, for example "trackRemoved 3 6" for row 3 of 6 rows.
        hooks << QStringLiteral("%1 %2 %3").arg(hook).arg(index).arg(count);
    }
};

/** Six tracks: a send 1->3 (0.5, pre-fader) as strip 1's only output, track 3 an instrument
    strip with a bypassed insert and a rack, folder 4 holding 5, comps on 3; plug-in 301
    routes to [3, 5] with its sidechain from 3, in-house 900001 selects track 3. */
void sixTracks(FakeHost& h)
{
    for (int t = 0; t < 6; ++t)
        h.appendBlankTrack();
    h.m.tree.kinds[4] = TrackTree::Folder;
    h.m.tree.parents[5] = 4;
    // Kinds and parents were written straight into the tree, so the display order has to be
    // rebuilt from them.
    h.m.tree.rebuildOrder();
    h.m.strips[1].sends = { SendState { 3, 0.5, true } };
    // Makes the send the strip's only way out. Removing it must therefore switch the main output
    // back on, or the track would fall silent.
    h.m.strips[1].mainOutput = false;
    Strip& s3 = h.m.strips[3];
    s3.name = QStringLiteral("Lead");
    s3.kind = 2;
    s3.pluginId = 101;
    s3.muted = true;
    s3.inserts = { Insert { 201, true, false }, Insert { 202, false, true } };
    h.m.headerNames[3] = QStringLiteral("Lead");
    h.m.loaded = { 101, 201, 202, 301, 900001 };
    // Agrees with the flag of insert 201. If the set and the flag differed, restoreStrip would
    // change the set and the snapshots could not match.
    h.m.bypassed = { 201 };
    h.m.names[101] = QStringLiteral("Lead synth");
    h.m.sidechains[301] = 3;
    h.m.targets[301] = { 3, 5 };
    // Parameter 7 is the selector: 4 / 128 is track 3 on the scale from -1 to 127, because (3 + 1)
    // / 128. Parameter 2 is an ordinary value that must survive.
    h.m.params[900001] = { { 7, 4.0 / 128.0 }, { 2, 0.25 } };
    h.m.comps[3] = { { 0.0, 2.0, 1 }, { 2.0, 4.0, 2 } };
    for (int i = 0; i < 6; ++i) {
        ClipData c;
        c.id = i + 1;
        c.trackIndex = i;
        h.m.clips.append(c);
    }
}

} // namespace

// Takes rows 3 and 4 out, checks each kind of reference to them, then puts them back and compares
// the whole model with the snapshot.
TEST(TrackSlots, TakeAndPutBackGiveAnEqualModel)
{
    FakeHost h;
    sixTracks(h);
    TrackSlots trackSlots(h);
    // A copy by value, so later changes in the host do not reach it.
    const Model before = h.m;

    TrackBundle bundle;
    trackSlots.takeTracks({ 3, 4 }, bundle);
    ASSERT_FALSE(bundle.isEmpty());
    EXPECT_EQ(h.m.tree.count(), 6) << "every other track keeps its index";
    EXPECT_EQ(h.m.tree.kind(3), TrackTree::Vacated);
    EXPECT_EQ(h.m.tree.parent(5), -1) << "the folder's child rises";
    EXPECT_TRUE(h.m.strips[1].sends.isEmpty());
    EXPECT_TRUE(h.m.strips[1].mainOutput) << "a strip without sends goes to the main output";
    // The lost target becomes -1 and is not removed, so track 5 stays the second output of the
    // plug-in.
    EXPECT_EQ(h.m.targets[301], QList<int>({ -1, 5 }));
    EXPECT_EQ(h.m.sidechains[301], -1);
    // Normalised 0 is the plain value -1, which selects no track.
    EXPECT_EQ(h.m.params[900001][7], 0.0);
    EXPECT_EQ(h.m.params[900001][2], 0.25) << "only track selectors change";
    // The inserts come first in strip order, then the instrument.
    EXPECT_EQ(bundle.pluginIds, QList<std::int32_t>({ 201, 202, 101 }));
    EXPECT_TRUE(h.m.bypassed.contains(101) && h.m.bypassed.contains(202));
    EXPECT_TRUE(h.m.names.isEmpty()) << "parked instances forget their names";
    EXPECT_FALSE(h.m.comps.contains(3));
    // Six clips, one on each row, less those of rows 3 and 4.
    EXPECT_EQ(h.m.clips.size(), 4);
    EXPECT_EQ(h.m.strips[3].name, QStringLiteral("Track 4"));
    EXPECT_FALSE(h.m.strips[3].muted);
    // The slot is held while a bundle can still bring the track back, which keeps it from being
    // reused.
    EXPECT_EQ(trackSlots.heldTrackSlots.value(3), 1);
    EXPECT_TRUE(h.hooks.isEmpty()) << "no hook without a listener";

    trackSlots.putTracks(bundle);
    expectSame(h.m, before);
    EXPECT_TRUE(trackSlots.heldTrackSlots.isEmpty());
    // Nothing may stay parked after the put-back, or a later discard could unload a plug-in that
    // is in use again.
    EXPECT_TRUE(trackSlots.parkedPlugins.isEmpty());

    // Twice more, with listeners: the hooks carry index and count.
    h.listening = { QStringLiteral("trackAdded"), QStringLiteral("trackRemoved") };
    // A second round shows that nothing is left over from the first: a held count or a bypass that
    // leaked would show up in the comparison after the loop.
    for (int round = 0; round < 2; ++round) {
        trackSlots.takeTracks({ 3, 4 }, bundle);
        trackSlots.putTracks(bundle);
        bundle = TrackBundle();
    }
    expectSame(h.m, before);
    EXPECT_TRUE(trackSlots.heldTrackSlots.isEmpty());
    // The count stays 6 in both hooks because a taken row is vacated, not removed. Only the first
    // round's four entries are compared.
    EXPECT_EQ(h.hooks.mid(0, 4), QStringList({ QStringLiteral("trackRemoved 3 6"), QStringLiteral("trackRemoved 4 6"),
                                               QStringLiteral("trackAdded 3 6"), QStringLiteral("trackAdded 4 6") }));
}

// Instrument 101 is played by a pattern, so taking its track must neither park nor bypass it.
// Discarding the bundle then unloads only what is still parked.
TEST(TrackSlots, InstrumentsAPatternPlaysStayLoadedAndDiscardUnloads)
{
    FakeHost h;
    sixTracks(h);
    h.patternInstruments = { 101 };
    TrackSlots trackSlots(h);
    TrackBundle bundle;
    trackSlots.takeTracks({ 3 }, bundle);
    EXPECT_EQ(bundle.keptLoaded, QList<std::int32_t>({ 101 }));
    EXPECT_EQ(trackSlots.keptLoadedPlugins(), QList<std::int32_t>({ 101 }));
    EXPECT_FALSE(h.m.bypassed.contains(101));
    EXPECT_FALSE(bundle.pluginIds.contains(101));

    // A plug-in already put back by other means is left alone by a discard.
    trackSlots.parkedPlugins.remove(202);
    trackSlots.discardTrackBundle(bundle);
    EXPECT_FALSE(h.m.loaded.contains(201));
    EXPECT_TRUE(h.m.loaded.contains(202));
    EXPECT_TRUE(h.m.loaded.contains(101));
    EXPECT_TRUE(trackSlots.heldTrackSlots.isEmpty());
    // Discarding gives up the last claim on row 3, so the slot is free for a new track.
    EXPECT_EQ(trackSlots.findReusableTrackSlot(), 3);
}

// Follows a deleted row through undo, redo and reuse. As long as the undo stack can restore the
// row, its slot and plug-ins are kept. Destroying the command releases both.
TEST(TrackSlots, DeleteUndoAndSlotReuse)
{
    FakeHost h;
    sixTracks(h);
    TrackSlots trackSlots(h);
    QObject window;
    QUndoStack stack;
    QString status;
    auto request = [&](QList<int> tracks) {
        TrackDeleteRequest r;
        r.tracks = tracks;
        // The names are looked up when they are asked for, not when the request is built.
        r.headerName = [&](int t) { return h.m.headerNames.value(t); };
        r.pluginName = [&](std::int32_t id) { return h.m.names.value(id); };
        return r;
    };
    const Model before = h.m;

    // Deleting rows 0, 1, 2, 3 and 5 would leave only folder 4, which does not count as a track.
    // Row 9 does not exist and is refused with an empty status.
    const struct { QList<int> tracks; bool recording; QString status; } refusals[] = {
        { {}, false, QStringLiteral("Click a track's header first, then delete it") },
        { { 1 }, true, QStringLiteral("Stop recording before deleting a track") },
        { { 0, 1, 2, 3, 5 }, false, QStringLiteral("A project needs at least one track") },
        { { 9 }, false, QString() },
    };
    for (const auto& r : refusals) {
        TrackDeleteRequest req = request(r.tracks);
        req.recording = r.recording;
        EXPECT_FALSE(deleteTracks(&window, trackSlots, h, &stack, req, status));
        // The same string is used for all cases, so the last one also shows that an old message is
        // cleared.
        EXPECT_EQ(status, r.status);
    }
    // A refusal must not leave a command behind, or the user would find an undo step that does
    // nothing.
    EXPECT_EQ(stack.count(), 0);

    // Delete row 3, undo and redo: the row comes back with its index.
    ASSERT_TRUE(deleteTracks(&window, trackSlots, h, &stack, request({ 3 }), status));
    EXPECT_EQ(status, QStringLiteral("Deleted Lead"));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Delete Lead"));
    EXPECT_EQ(h.m.tree.kind(3), TrackTree::Vacated);
    stack.undo();
    expectSame(h.m, before);
    stack.redo();
    EXPECT_EQ(h.m.tree.kind(3), TrackTree::Vacated);

    // While the delete can be undone a new track is appended; once the stack drops it, row 3 is reused.
    EXPECT_EQ(trackSlots.addTrack(), 6);
    EXPECT_EQ(h.m.tree.count(), 7);
    // Clearing destroys the commands, and the delete, being in its done state, discards its
    // bundle.
    stack.clear();
    EXPECT_FALSE(h.m.loaded.contains(101)) << "the dropped delete unloads its parked plug-ins";
    EXPECT_EQ(trackSlots.findReusableTrackSlot(), 3);
    EXPECT_EQ(trackSlots.addTrack(), 3);
    EXPECT_EQ(h.m.headerNames[3], QStringLiteral("Track 4"));
    EXPECT_EQ(h.m.tree.kind(3), TrackTree::Track);
    // A reused row keeps its old index but is shown last, like any other new track.
    EXPECT_EQ(h.m.tree.displayOrder.last(), 3);

    // Two tracks give "%1 Tracks"; an instrument a pattern plays is named in the status.
    h.patternInstruments = { 101 };
    h.m.strips[2].kind = 2;
    h.m.strips[2].pluginId = 101;
    // The cleared delete unloaded 101 and its name is gone too, so both are set up again before
    // the instrument is given to row 2.
    h.m.loaded.insert(101);
    h.m.names[101] = QStringLiteral("Lead synth");
    ASSERT_TRUE(deleteTracks(&window, trackSlots, h, &stack, request({ 2 }), status));
    EXPECT_EQ(status, QStringLiteral("Deleted Track 3 (Lead synth stays loaded: a pattern in the bin plays it)"));
    ASSERT_TRUE(deleteTracks(&window, trackSlots, h, &stack, request({ 0, 1 }), status));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Delete 2 Tracks"));

    // The limit: 128 rows and no free slot.
    while (h.m.tree.count() < 128)
        ASSERT_GE(trackSlots.addTrack(), 0);
    EXPECT_EQ(trackSlots.addTrack(), -1);
    EXPECT_FALSE(trackSlots.canAddTrack());
    stack.undo();
    stack.undo();
    stack.clear();
    // The tree still has 128 rows, so only a free slot could make room. Both functions must agree
    // on whether there is one.
    EXPECT_TRUE(trackSlots.canAddTrack() == (trackSlots.findReusableTrackSlot() >= 0));
}

// Deleting track 0 takes its two lanes along, so four rows become vacant although only two tracks
// were named. The second half checks where a clip goes when its row cannot hold one.
TEST(TrackSlots, TakeLanesGoWithTheirOwnerAndClipsAvoidVacatedRows)
{
    FakeHost h;
    sixTracks(h);
    h.m.tree.kinds[1] = TrackTree::TakeLane;
    h.m.tree.parents[1] = 0;
    h.m.tree.kinds[2] = TrackTree::TakeLane;
    h.m.tree.parents[2] = 0;
    h.m.tree.rebuildOrder();
    TrackSlots trackSlots(h);
    QObject window;
    QUndoStack stack;
    QString status;
    // The name callbacks are left unset, so the delete has to work without them. With two tracks
    // the status needs no names.
    TrackDeleteRequest r;
    r.tracks = { 0, 5 };
    ASSERT_TRUE(deleteTracks(&window, trackSlots, h, &stack, r, status));
    // Lanes are not counted, as the user asked for two tracks.
    EXPECT_EQ(status, QStringLiteral("Deleted 2 Tracks"));
    for (int t : { 0, 1, 2, 5 })
        EXPECT_EQ(h.m.tree.kind(t), TrackTree::Vacated) << t;

    // Row 3 is the only one left that can hold clips, since row 4 is a folder. Negative rows and
    // rows past the end have to land there as well.
    const struct { int row; int expected; } rows[] = { { 0, 3 }, { 1, 3 }, { 2, 3 }, { 5, 3 }, { -4, 3 }, { 40, 3 }, { 3, 3 } };
    for (const auto& c : rows)
        EXPECT_EQ(nearestClipRow(h.m.tree, c.row), c.expected) << c.row;
    // The row below comes first.
    TrackTree t;
    t.setTrackCount(5);
    t.kinds[2] = TrackTree::Vacated;
    t.kinds[4] = TrackTree::Folder;
    // Row 3 below and row 1 above are equally near, and the one below wins. Once row 3 is a VCA
    // and row 4 is a folder, the search has to turn upwards and finds row 1.
    EXPECT_EQ(nearestClipRow(t, 2), 3);
    t.kinds[3] = TrackTree::Vca;
    EXPECT_EQ(nearestClipRow(t, 2), 1);
}

// Copy names count up until they are free, ignoring case. The colour functions walk the even
// palette places first and then the odd ones, so neighbouring tracks do not get neighbouring
// colours.
TEST(TrackSlots, CopyNamesAndTheColourSequence)
{
    // The last row has kind 4, and its name does not count as taken: the fourth case expects "Bass
    // copy" although that row is called so.
    const QList<int> kinds { 0, 0, 0, 4 };
    const struct { QStringList names; QString expected; } names[] = {
        { { QStringLiteral("Bass"), QStringLiteral("Keys"), QString(), QString() }, QStringLiteral("Bass copy") },
        { { QStringLiteral("Bass"), QStringLiteral("BASS COPY"), QString(), QString() }, QStringLiteral("Bass copy 2") },
        { { QStringLiteral("Bass"), QStringLiteral("bass copy"), QStringLiteral("Bass copy 2"), QString() },
          QStringLiteral("Bass copy 3") },
        { { QStringLiteral("Bass"), QString(), QString(), QStringLiteral("Bass copy") }, QStringLiteral("Bass copy") },
    };
    for (const auto& c : names)
        EXPECT_EQ(TrackSlots::copyTrackName(QStringLiteral("Bass"), c.names, kinds), c.expected);

    // Builds the expected order independently of the code under test: 0, 2, 4 and so on to 46,
    // then 1, 3 and so on to 47.
    QList<int> expectedOrder;
    for (int i = 0; i < 48; i += 2)
        expectedOrder.append(i);
    for (int i = 1; i < 48; i += 2)
        expectedOrder.append(i);
    EXPECT_EQ(trackcolours::order(48), expectedOrder);
    EXPECT_EQ(trackcolours::order(5), QList<int>({ 0, 2, 4, 1, 3 }));
    // After 46, the last even place, comes 1, and after 47 the walk starts over. Indexes out of
    // range wrap first: 48 counts as 0 and gives 2, and -2 counts as 46 and gives 1.
    const struct { int a; int next; } steps[] = { { 0, 2 }, { 44, 46 }, { 46, 1 }, { 47, 0 }, { 48, 2 }, { -2, 1 } };
    for (const auto& s : steps)
        EXPECT_EQ(trackcolours::nextIndex(s.a, 48), s.next) << s.a;

    const QList<QColor>& palette = markers::paletteColors();
    ASSERT_EQ(palette.size(), 48);
    // No colour has been given out yet. Only then does the random number choose the starting
    // place.
    int last = -1;
    // The random value is scaled over the palette: 0x80000000 is half of the 32-bit range, and
    // half of 48 is 24. The call also stores the place in last.
    EXPECT_EQ(trackcolours::next(last, palette, 0x80000000u), palette[24]) << "a random first place";
    EXPECT_EQ(last, 24);
    // With a place already stored, the random number is ignored and the walk goes from 24 to 26.
    EXPECT_EQ(trackcolours::next(last, palette, 0), palette[26]);
    last = -1;
    // The largest random value must give 47. Scaling that rounded up would give 48, one past the
    // end.
    trackcolours::next(last, palette, 0xFFFFFFFFu);
    EXPECT_EQ(last, 47);
    EXPECT_EQ(trackcolours::after(palette[46], last, palette), palette[1]);
    EXPECT_EQ(last, 1);
    // A colour that is not in the palette has no successor, so an invalid colour comes back, as it
    // does for an empty palette.
    EXPECT_FALSE(trackcolours::after(QColor(1, 2, 3), last, palette).isValid()) << "not a palette colour";
    EXPECT_FALSE(trackcolours::next(last, {}, 0).isValid());
}

// The same round trip on a real TimelineView, through TimelineTrackHost instead of the fake. Row 3
// is a take lane of row 2, and both are taken together.
TEST(TrackSlots, ATimelineGivesItsClipsAndCompsAndTakesThemBack)
{
    TimelineView view;
    view.setTrackCount(6);
    view.beginClipBatch();
    for (int i = 0; i < 12; ++i) {
        ClipData c;
        c.kind = QStringLiteral("midi");
        // Twelve clips over six rows make two on each, so taking two rows leaves eight.
        c.trackIndex = i % 6;
        c.timelinePositionSeconds = i;
        c.clipLengthSeconds = 0.5;
        view.createClipFromData(c, false);
    }
    view.endClipBatch();
    view.tree.kinds[3] = TrackTree::TakeLane;
    view.tree.parents[3] = 2;
    view.tree.rebuildOrder();
    view.setCompRanges(2, { { 0.0, 4.0, 3 }, { 2.0, 6.0, 3 } });
    // The ranges passed in overlap, so the view's own segments are read back and used as the
    // reference.
    const CompSegments comps = view.compSegments(2);
    QList<int> idsBefore;
    for (const ClipData* c : view.clips)
        idsBefore.append(c->id);

    TimelineTrackHost host(&view);
    TrackSlots trackSlots(host);
    TrackBundle bundle;
    // The lane is named before its owner, so the result must not depend on the order of the list.
    trackSlots.takeTracks({ 3, 2 }, bundle);
    EXPECT_EQ(view.clips.size(), 8);
    for (const ClipData* c : view.clips)
        EXPECT_TRUE(c->trackIndex != 2 && c->trackIndex != 3);
    EXPECT_TRUE(view.compSegments(2).isEmpty());
    EXPECT_EQ(view.tree.kind(2), TrackTree::Vacated);
    EXPECT_EQ(nearestClipRow(view.tree, 2), 1) << "the row below is vacated too";

    trackSlots.putTracks(bundle);
    QList<int> idsAfter;
    for (const ClipData* c : view.clips)
        idsAfter.append(c->id);
    // Only the new list is sorted, as clips may return in another order. The comparison relies on
    // the view numbering new clips in rising order.
    std::sort(idsAfter.begin(), idsAfter.end());
    EXPECT_EQ(idsAfter, idsBefore) << "the clips come back with their ids";
    EXPECT_EQ(view.compSegments(2), comps);
    EXPECT_EQ(view.tree.kind(3), TrackTree::TakeLane);
    EXPECT_EQ(view.tree.parent(3), 2);
}

// Lanes leave with their track, and lanes of a parked plug-in leave even when they sit on another
// row. After the put-back, order, ids and points must be as before.
TEST(TrackSlots, AutomationLanesOfTakenTracksAndPluginsComeBackInPlace)
{
    TimelineView view;
    view.setTrackCount(6);
    // Each lane gets one clip with two points, 0.2 and 0.9, so that lost or damaged contents would
    // show.
    auto lane = [&](int kind, int track, std::int32_t plugin, const QString& name) {
        Automation::Lane l;
        l.target.kind = kind;
        l.target.trackIndex = track;
        l.target.pluginId = plugin;
        l.name = name;
        l.parentTrack = track;
        l.clips.append({ name, 0.0, 4.0, { { 0.0, 0.2 }, { 2.0, 0.9 } }, 0 });
        return view.addAutomationLane(l);
    };
    lane(Automation::TrackVolume, 1, 0, QStringLiteral("Vol 2"));
    lane(Automation::TrackVolume, 4, 0, QStringLiteral("Vol 5"));
    lane(Automation::PluginParam, 1, 42, QStringLiteral("Comp Threshold"));
    lane(Automation::PluginParam, 5, 42, QStringLiteral("Comp on 6")); // the parked plug-in, on a staying row
    // Track -1 ties this lane to no row, so taking a track must not touch it.
    lane(Automation::Tempo, -1, 0, QStringLiteral("Tempo"));
    // Turns each lane into one line of text in list order. The value of the second point stands
    // for the contents, and value(1) is used because it copes with a missing point.
    auto snapshot = [&] {
        QStringList out;
        for (const Automation::Lane& l : view.automationLanes)
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(l.laneId)
                       .arg(l.name)
                       .arg(l.parentTrack)
                       .arg(l.clips.size())
                       .arg(l.clips.isEmpty() ? 0.0 : l.clips[0].points.value(1).v);
        return out;
    };
    const QStringList before = snapshot();
    ASSERT_EQ(before.size(), 5);

    TimelineTrackHost host(&view);
    // The view has no mixer, so the test supplies the strips: only row 1 holds plug-in 42, which
    // is thereby parked when row 1 is taken.
    host.readStrip = [](int t) {
        TrackSlotHost::StripInfo info;
        if (t == 1)
            info.inserts = { 42 };
        return info;
    };
    host.plugins = [] { return QList<std::int32_t> { 42 }; };
    TrackSlots trackSlots(host);
    TrackBundle bundle;
    trackSlots.takeTracks({ 1 }, bundle);
    QStringList left;
    for (const Automation::Lane& l : view.automationLanes)
        left << l.name;
    EXPECT_EQ(left, QStringList({ QStringLiteral("Vol 5"), QStringLiteral("Tempo") }));
    // Two lanes sit on row 1, and the third belongs to plug-in 42 but sits on row 5.
    EXPECT_EQ(bundle.automationLanes.size(), 3);

    trackSlots.putTracks(bundle);
    EXPECT_EQ(snapshot(), before) << "same ids, places, owners and points";
    // A lookup by id must find the lanes again, which a list restored without its index would not
    // give.
    for (const Automation::Lane& l : view.automationLanes)
        EXPECT_TRUE(view.laneForId(l.laneId));

    // A second take of the same track gives the same lanes again.
    TrackBundle again;
    trackSlots.takeTracks({ 1 }, again);
    EXPECT_EQ(again.automationLanes.size(), 3);
    trackSlots.putTracks(again);
    EXPECT_EQ(snapshot(), before);
}

// Duplicates tracks with their sends, plug-ins, clips and comps, then goes through undo, redo and
// dropping the command. A failed clone, a folder with its child and a full project follow.
TEST(TrackSlots, DuplicatesGoBesideTheirSourcesAndUndoParksTheClones)
{
    FakeHost h;
    sixTracks(h);
    // Track 2 sends to track 3; track 3 is "Lead" with an instrument and two inserts.
    h.m.strips[2].sends = { SendState { 3, 0.7, false }, SendState { 0, 0.2, true } };
    // Differs from "Lead copy" only in case, which must be enough to push the new name on to "Lead
    // copy 2".
    h.m.headerNames[1] = QStringLiteral("lead copy");
    TrackSlots trackSlots(h);
    QObject window;
    QUndoStack stack;
    QString status;
    auto request = [](QList<int> tracks) {
        TrackDuplicateRequest r;
        r.tracks = tracks;
        return r;
    };

    const struct { QList<int> tracks; bool recording; QString status; } refusals[] = {
        { {}, false, QStringLiteral("Click a track's header first, then duplicate it") },
        { { 2 }, true, QStringLiteral("Stop recording before duplicating a track") },
    };
    for (const auto& r : refusals) {
        TrackDuplicateRequest req = request(r.tracks);
        req.recording = r.recording;
        EXPECT_FALSE(duplicateTracks(&window, trackSlots, h, &stack, req, status));
        EXPECT_EQ(status, r.status);
    }

    ASSERT_TRUE(duplicateTracks(&window, trackSlots, h, &stack, request({ 2, 3 }), status));
    EXPECT_EQ(status, QStringLiteral("Duplicated 2 Tracks"));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Duplicate 2 Tracks"));
    ASSERT_EQ(h.m.tree.count(), 8);
    EXPECT_EQ(h.m.headerNames[6], QStringLiteral("Track 3 copy"));
    EXPECT_EQ(h.m.headerNames[7], QStringLiteral("Lead copy 2")) << "another track is called lead copy";
    EXPECT_EQ(h.m.strips[7].name, QStringLiteral("Lead copy")) << "the strip gets \" copy\" once";
    // New rows get the indexes 6 and 7 at the end of the tree. Only the display order places them
    // beside their sources.
    EXPECT_EQ(h.m.tree.displayOrder.mid(0, 6), QList<int>({ 0, 1, 2, 6, 3, 7 })) << "each copy right after its source";
    EXPECT_EQ(h.m.strips[6].sends, (QList<SendState> { { 7, 0.7, false }, { 0, 0.2, true } }))
        << "a send to a copied track goes to its copy";
    // The instrument is cloned before the inserts, so it gets the first id, 5000.
    EXPECT_EQ(h.m.strips[7].pluginId, 5000);
    EXPECT_EQ(h.cloneRoles.value(5000), QStringLiteral("instrument"));
    EXPECT_EQ(h.m.strips[7].inserts.size(), 2);
    // Six clips and one more for each of the two copied rows.
    EXPECT_EQ(h.m.clips.size(), 8);
    EXPECT_EQ(h.m.comps.value(7).size(), 2);

    // Undo parks the clones and holds the slots; redo brings the same ids back.
    stack.undo();
    EXPECT_EQ(h.m.tree.kind(6), TrackTree::Vacated);
    EXPECT_EQ(h.m.tree.kind(7), TrackTree::Vacated);
    // The clone is parked and stays loaded, so redo can bring back the same instance, with its id,
    // instead of cloning again.
    EXPECT_TRUE(trackSlots.parkedPlugins.contains(5000));
    EXPECT_TRUE(h.m.bypassed.contains(5000));
    EXPECT_EQ(h.m.clips.size(), 6);
    stack.redo();
    EXPECT_EQ(h.m.tree.kind(7), TrackTree::Track);
    EXPECT_EQ(h.m.strips[7].pluginId, 5000);
    EXPECT_FALSE(h.m.bypassed.contains(5000));
    EXPECT_EQ(h.m.headerNames[7], QStringLiteral("Lead copy 2"));
    // Dropped while undone: the clones are unloaded.
    stack.undo();
    stack.clear();
    EXPECT_FALSE(h.m.loaded.contains(5000));
    EXPECT_EQ(trackSlots.findReusableTrackSlot(), 6);

    // A clone that fails: the copy's strip is empty and the status names it.
    h.failingClones = { 101 };
    ASSERT_TRUE(duplicateTracks(&window, trackSlots, h, &stack, request({ 3 }), status));
    EXPECT_EQ(status, QStringLiteral("Duplicated Lead; could not copy Lead synth"));
    EXPECT_EQ(h.m.strips[6].kind, 0);
    EXPECT_EQ(h.m.strips[6].pluginId, 0);

    // A folder with its child copies once, the child's copy inside the folder's copy.
    ASSERT_TRUE(duplicateTracks(&window, trackSlots, h, &stack, request({ 5, 4 }), status));
    EXPECT_EQ(status, QStringLiteral("Duplicated Track 5"));
    // The copies take the last two rows, the folder first and its child after it.
    const int folderCopy = int(h.m.tree.count()) - 2;
    EXPECT_EQ(h.m.tree.kind(folderCopy), TrackTree::Folder);
    EXPECT_EQ(h.m.tree.parent(folderCopy + 1), folderCopy);
    // The folder's copy follows row 5, the last child of the original, and so does not end up
    // inside that folder.
    EXPECT_EQ(h.m.tree.displayOrder.indexOf(folderCopy), h.m.tree.displayOrder.indexOf(5) + 1);

    // No room: refused, and no track is left behind.
    while (h.m.tree.count() < 127)
        h.appendBlankTrack();
    const int rows = h.m.tree.count();
    EXPECT_FALSE(duplicateTracks(&window, trackSlots, h, &stack, request({ 0, 1 }), status));
    EXPECT_EQ(status, QStringLiteral("Not enough room: a project holds %1 tracks").arg(128));
    EXPECT_EQ(h.m.tree.count(), rows);
}

// Checks two ways a project's track list is put in order: broken grouping is repaired while
// loading, and asking for a template track beyond the end fills the gap with default tracks.
TEST(TrackSlots, GroupingFromTheProjectFileIsRepairedOnceAndTemplatesGrowTheTrackList)
{
    using morvellan::TrackState;
    auto track = [](int kind, int parent, QList<int32_t> members = {}) {
        TrackState t;
        t.trackKind = kind;
        t.parentTrack = parent;
        t.vcaMembers = members;
        return t;
    };
    // Each case breaks one rule of nesting: a track inside itself, two folders inside each other,
    // a track below four folders, and a VCA that has itself as a member. The last is valid and
    // must be reported as unchanged.
    const struct { const char* what; QList<TrackState> tracks; bool repaired; } files[] = {
        { "self parent", { track(0, 0), track(0, -1) }, true },
        { "crossed folders", { track(1, 1), track(1, 0) }, true },
        { "four deep", { track(1, -1), track(1, 0), track(1, 1), track(1, 2), track(0, 3) }, true },
        { "a VCA listing itself", { track(2, -1, { 0, 1 }), track(0, -1) }, true },
        { "sound", { track(1, -1), track(0, 0), track(2, -1, { 1 }) }, false },
    };
    for (const auto& f : files) {
        TrackTree tree;
        EXPECT_EQ(trackslots::loadTrackGrouping(tree, f.tracks), f.repaired) << f.what;
        EXPECT_EQ(tree.count(), f.tracks.size());
        // Repairing again must find nothing to do, which shows that the first pass left a valid
        // tree and kept all rows.
        EXPECT_FALSE(tree.repair()) << f.what;
    }
    EXPECT_STREQ(trackslots::kGroupingRepaired, "Track grouping was repaired on load (invalid nesting in the project file)");

    morvellan::ProjectState project;
    // Row 3 is asked for in an empty project, so rows 0 to 2 are created with default names, ids
    // equal to their index, main output on and no parent.
    TrackState& fourth = morvellan::templateTrack(project, 3, QStringLiteral("Drums"), QByteArray("#ff8800"));
    EXPECT_EQ(fourth.trackName, QStringLiteral("Drums"));
    EXPECT_EQ(fourth.trackColorHex, QStringLiteral("#ff8800"));
    ASSERT_EQ(project.tracks.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(project.tracks[i].trackName, QStringLiteral("Track %1").arg(i + 1));
        EXPECT_EQ(project.tracks[i].trackId, i);
        EXPECT_TRUE(project.tracks[i].mainOutput);
        EXPECT_EQ(project.tracks[i].parentTrack, -1);
    }
    // Row 1 exists already, so the list keeps its size. Without a colour argument the track's
    // colour stays empty.
    morvellan::templateTrack(project, 1, QStringLiteral("Bass"));
    EXPECT_EQ(project.tracks.size(), 4);
    EXPECT_TRUE(project.tracks[1].trackColorHex.isEmpty());
}
