// What plays each strip: instruments put on, moved and taken off with their
// ownership, audio files, plug-ins placed as inserts or instruments (out of
// every other place, rack chains too) and the lookups of where one runs.
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// The name and path are derived from the id, so effect(50) gives "Fx 50" and "/fx/50.so". The
// closing nullptr leaves the slot without a rack, which is how placesOf tells a plain effect from
// a rack slot.
MixerInsert effect(std::int32_t id, bool bypassed = false)
{
    return MixerInsert { QStringLiteral("Fx %1").arg(id), QStringLiteral("/fx/%1.so").arg(id), id, bypassed, nullptr };
}

// Puts all members into the first chain of a new rack. The slot itself gets no plug-in id here;
// the ids sit on the members.
MixerInsert rackOf(const QList<MixerInsert>& members)
{
    MixerInsert slot;
    slot.name = QStringLiteral("Effect Rack");
    slot.rack = std::make_shared<MixerRack>();
    slot.rack->chains = newRackChains(0);
    slot.rack->chains[0].inserts = members;
    return slot;
}

// Writes the strip's fields directly, so none of the view's own checks or moves run: the caller
// must pass a track that exists and an id that is not placed elsewhere. A non-empty path makes the
// strip the instrument's owner, an empty one makes it a mere reference.
void playInstrument(MixerView& view, int track, std::int32_t id, const QString& path, bool chosen = true)
{
    MixerStripState* s = view.stripFor(track);
    // Kind 2 is an instrument strip; the tests below also expect 1 for an audio file and 0 for a
    // strip with no source.
    s->kind = 2;
    s->pluginId = id;
    s->sourceName = QStringLiteral("Synth %1").arg(id);
    s->sourcePath = path;
    s->routeChosen = chosen;
}

/** Every place the id holds in the mixer, as "track:slot" / "track:rack" / "track:instrument". */
QStringList placesOf(const MixerView& view, std::int32_t id)
{
    // Entries come in strip order, and within a strip the inserts come before the instrument.
    // Tests compare the whole list, so a plug-in left behind in its old place fails them just as a
    // missing one does.
    QStringList out;
    for (const MixerStripState& s : view.strips) {
        for (int i = 0; i < s.inserts.size(); ++i) {
            if (s.inserts[i].pluginId == id && !s.inserts[i].rack)
                out.append(QStringLiteral("%1:%2").arg(s.trackId).arg(i));
            if (s.inserts[i].rack)
                for (const MixerRackChain& c : s.inserts[i].rack->chains)
                    for (const MixerInsert& m : c.inserts)
                        if (m.pluginId == id)
                            out.append(QStringLiteral("%1:rack").arg(s.trackId));
        }
        if (s.kind == 2 && s.pluginId == id)
            out.append(QStringLiteral("%1:instrument").arg(s.trackId));
    }
    return out;
}

} // namespace

TEST(MixerInstruments, OwnershipMovesWithTheInstrument)
{
    MixerView view(nullptr, 8);
    playInstrument(view, 5, 41, QStringLiteral("/synths/Lead.so"));
    // No path is passed, so the one expected on strip 2 below can come only from strip 5, which
    // has to be read before it is emptied.
    ASSERT_TRUE(view.assignInstrument(2, 41, QStringLiteral("Lead"), true));
    EXPECT_EQ(view.strips[5].kind, 0);
    EXPECT_EQ(view.strips[5].pluginId, 0);
    EXPECT_TRUE(view.strips[5].sourcePath.isEmpty());
    EXPECT_EQ(view.strips[2].kind, 2);
    EXPECT_EQ(view.strips[2].pluginId, 41);
    EXPECT_EQ(view.strips[2].sourcePath, QStringLiteral("/synths/Lead.so")) << "the owner's path moved";
    EXPECT_EQ(view.strips[2].sourceName, QStringLiteral("Lead"));
    // The view was built with 8 tracks, so 77 has no strip and the result is null.
    EXPECT_EQ(view.assignInstrument(77, 41, QString(), true), nullptr);

    // An audio-file strip becomes an instrument strip by assignment, never by setTrackInstrument.
    view.setStripAudioFile(3, QStringLiteral("/clips/drums.wav"), QStringLiteral("drums"));
    EXPECT_FALSE(view.setTrackInstrument(3, 41, QStringLiteral("Lead")));
    EXPECT_EQ(view.strips[3].kind, 1);
    EXPECT_EQ(view.audioFileOf(3), QStringLiteral("/clips/drums.wav"));
    EXPECT_FALSE(view.setTrackInstrument(kMasterTrackId, 41, QString()));
    EXPECT_FALSE(view.setTrackInstrument(1, 0, QString()));

    // Replacing a referenced instrument: the old one goes off the strip, the new one is chosen.
    playInstrument(view, 1, 12, QString(), false);
    // The strip already plays 12, so the call succeeds and its visible effect is to turn
    // routeChosen from false to true.
    ASSERT_TRUE(view.setTrackInstrument(1, 12, QString()));
    EXPECT_TRUE(view.strips[1].routeChosen);
    // 41 still sits on strip 2 from the first assignment. It moves here with its path, while 12,
    // held without a path, ends up nowhere.
    ASSERT_TRUE(view.setTrackInstrument(1, 41, QStringLiteral("Lead")));
    EXPECT_EQ(placesOf(view, 41), QStringList({ "1:instrument" }));
    EXPECT_EQ(view.strips[1].sourcePath, QStringLiteral("/synths/Lead.so"));
    EXPECT_EQ(placesOf(view, 12), QStringList());
}

TEST(MixerInstruments, ProvisionalPlacesAreTakenBackOnlyWhileUnchosen)
{
    MixerView view(nullptr, 4);
    ASSERT_TRUE(view.routeInstrumentToTrack(2, 30, QStringLiteral("Pad")));
    // Routing puts the instrument on the strip but leaves it unchosen, and an unchosen instrument
    // does not count as enabled. The setTrackInstrument call further down changes that.
    EXPECT_FALSE(view.isInstrumentEnabled(30));
    EXPECT_FALSE(view.routeInstrumentToTrack(3, 30, QStringLiteral("Pad"))) << "another strip plays it";
    EXPECT_FALSE(view.routeInstrumentToTrack(2, 31, QStringLiteral("Bass"))) << "the strip has an instrument";
    EXPECT_FALSE(view.routeInstrumentToTrack(-1, 31, QString()));
    EXPECT_FALSE(view.routeInstrumentToTrack(kMasterTrackId, 31, QString()));
    // Releasing resets both kind and id, which leaves the strip free for the same route to be made
    // again below.
    EXPECT_TRUE(view.releaseUnchosenInstrument(2, 30));
    EXPECT_EQ(view.strips[2].kind, 0);
    EXPECT_EQ(view.strips[2].pluginId, 0);

    ASSERT_TRUE(view.routeInstrumentToTrack(2, 30, QStringLiteral("Pad")));
    ASSERT_TRUE(view.setTrackInstrument(2, 30, QStringLiteral("Pad")));
    EXPECT_TRUE(view.isInstrumentEnabled(30));
    EXPECT_FALSE(view.releaseUnchosenInstrument(2, 30));
    // The id must match what the strip plays: 31 was never placed, so nothing is released.
    EXPECT_FALSE(view.releaseUnchosenInstrument(2, 31));
    EXPECT_EQ(view.instrumentTrackOf(30), 2);
}

TEST(MixerInstruments, SourcesComeOffByTheirRules)
{
    MixerView view(nullptr, 4);
    // Both spies must exist before the first action, and their counts add up over the whole test.
    QSignalSpy cleared(&view, &MixerView::channelRoutingCleared);
    QSignalSpy routed(&view, &MixerView::channelClipRouted);

    playInstrument(view, 1, 20, QStringLiteral("/synths/Owned.so"));
    EXPECT_FALSE(view.clearStripInstrument(1, 20)) << "an owned instrument is not just a reference";
    playInstrument(view, 2, 21, QString());
    EXPECT_FALSE(view.clearStripInstrument(2, 22));
    EXPECT_TRUE(view.clearStripInstrument(2, 21));
    EXPECT_EQ(view.ownInstrumentOf(2), 0);

    EXPECT_EQ(view.ownInstrumentOf(1), 20);
    // Unlike clearStripInstrument, this takes off an owned instrument too.
    view.clearStripSource(1);
    EXPECT_EQ(view.strips[1].kind, 0);
    EXPECT_TRUE(view.sourceNameOf(1).isEmpty());
    // One signal, for strip 1: the earlier clearStripInstrument on strip 2 did not emit it.
    ASSERT_EQ(cleared.count(), 1);
    EXPECT_EQ(cleared.at(0).at(0).toInt(), 1);

    view.setStripAudioFile(3, QStringLiteral("/clips/vox.wav"), QStringLiteral("vox"));
    ASSERT_EQ(routed.count(), 1);
    EXPECT_EQ(routed.at(0).at(1).toString(), QStringLiteral("/clips/vox.wav"));
    EXPECT_EQ(view.sourceNameOf(3), QStringLiteral("vox"));
    EXPECT_EQ(view.strips[3].pluginId, 0);
    view.setStripAudioFile(3, QString(), QString()); // an empty path clears
    EXPECT_EQ(view.strips[3].kind, 0);
    EXPECT_EQ(cleared.count(), 2);
    EXPECT_EQ(view.ownInstrumentOf(kMasterTrackId), 0);
}

TEST(MixerInstruments, APlacedPluginRunsInOnePlaceOnly)
{
    MixerView view(nullptr, 6);
    view.strips[0].inserts = { effect(50, true), effect(51) };
    view.strips[1].inserts = { rackOf({ effect(60), effect(61) }) };
    playInstrument(view, 2, 70, QStringLiteral("/synths/Keys.so"));
    playInstrument(view, 4, 71, QString());

    struct Case { const char* what; int id; int target; bool asInsert; bool ok; QStringList places; };
    // The rows run in order on one view, each starting from what the last one left, so they can't
    // be reordered freely. For example, 51 lands in slot 1 of strip 5 because 61 took slot 0 in
    // the row before, and 70 is refused on strip 4 because 71 leaves it only in the last row.
    const Case cases[] = {
        { "again on its own track: no change", 50, 0, true, true, { "0:0" } },
        { "to another track: moved to the end", 50, 3, true, true, { "3:0" } },
        { "out of a rack chain, as an insert", 60, 4, true, true, { "4:0" } },
        { "out of a rack chain, asked as an instrument: still an effect", 61, 5, false, true, { "5:0" } },
        { "an insert stays an insert", 51, 5, false, true, { "5:1" } },
        { "an instrument onto a strip with another", 70, 4, false, false, { "2:instrument" } },
        { "onto the master", 70, kMasterTrackId, false, false, { "2:instrument" } },
        { "an instrument moved", 70, 3, false, true, { "3:instrument" } },
        { "nowhere", 71, -1, false, true, {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.insertPlugin(c.id, c.target, c.asInsert, QString(), QString(), true), c.ok) << c.what;
        EXPECT_EQ(placesOf(view, c.id), c.places) << c.what;
    }
    EXPECT_TRUE(view.stripInserts(3)[0].bypassed) << "the bypass went with the slot";
    // Both members have moved out, yet the rack slot stays on the strip with an empty chain.
    EXPECT_EQ(view.stripInserts(1)[0].rack->chains[0].inserts.size(), 0);
    // The table passes an empty path, so this one was carried over from strip 2.
    EXPECT_EQ(view.strips[3].sourcePath, QStringLiteral("/synths/Keys.so")) << "an instrument keeps its owner's path";
    EXPECT_EQ(view.strips[4].kind, 0);
    EXPECT_FALSE(view.insertPlugin(0, 1, true, QString(), QString(), true));
}

TEST(MixerInstruments, PlacedPluginsAreNamedAndLimited)
{
    MixerView view(nullptr, 3);
    struct Case { int id; QString name; QString path; QString shown; };
    // The name falls back in steps: the given name, then the file name without its last extension
    // (so "Bass.Synth.dll" keeps its inner dot), then "Plugin" with the id.
    const Case cases[] = {
        { 80, QString(), QStringLiteral("/vst/Bass.Synth.dll"), QStringLiteral("Bass.Synth") },
        { 81, QString(), QString(), QStringLiteral("Plugin 81") },
        { 82, QStringLiteral("Given"), QStringLiteral("/vst/Other.so"), QStringLiteral("Given") },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(view.insertPlugin(c.id, 0, true, c.name, c.path, false));
        EXPECT_EQ(view.stripInserts(0).last().name, c.shown);
    }

    // Ids from 1000 up keep the fillers apart from 80 to 82, so the strip is full without holding
    // the plug-in about to be moved.
    for (int i = 0; i < kMaxStripEffects; ++i)
        view.strips[1].inserts.append(effect(1000 + i));
    EXPECT_FALSE(view.insertPlugin(80, 1, true, QString(), QString(), true));
    EXPECT_EQ(placesOf(view, 80), QStringList({ "0:0" })) << "it stays where it was";
    // The list keeps its length; the limit counts slots that hold a plug-in, so clearing one id
    // makes room.
    view.strips[1].inserts.last().pluginId = 0; // an empty slot does not count
    EXPECT_TRUE(view.insertPlugin(80, 1, true, QString(), QString(), true));
}

TEST(MixerInstruments, LookupsTellWhereAPluginRuns)
{
    MixerView view(nullptr, 4);
    view.strips[0].inserts = { effect(10), rackOf({ effect(11, true) }) };
    view.stripFor(kMasterTrackId)->inserts = { effect(12) };
    playInstrument(view, 2, 13, QString());
    view.strips[2].name = QString();
    view.strips[3].inserts = { MixerInsert {} }; // an empty slot makes the strip used

    struct Case { int id; bool found; QString role; int track; int slot; bool bypassed; };
    // A rack member reports the slot of its rack but its own bypass, so 11 gives slot 1 and true.
    // An instrument has no slot and reports -1. Id 0 is not found, even though strip 3 holds an
    // empty slot.
    const Case cases[] = {
        { 10, true, "effect", 0, 0, false },      { 11, true, "effect", 0, 1, true },
        { 12, true, "effect", kMasterTrackId, 0, false }, { 13, true, "instrument", 2, -1, false },
        { 14, false, "", 0, 0, false },           { 0, false, "", 0, 0, false },
    };
    for (const Case& c : cases) {
        QString role;
        int track = 0, slot = 0;
        bool bypassed = false;
        EXPECT_EQ(view.findPluginSlot(c.id, role, track, slot, bypassed), c.found) << c.id;
        // The outputs are checked only for a hit; the zeros in the not-found rows are
        // placeholders.
        if (c.found) {
            EXPECT_EQ(role, c.role) << c.id;
            EXPECT_EQ(track, c.track) << c.id;
            EXPECT_EQ(slot, c.slot) << c.id;
            EXPECT_EQ(bypassed, c.bypassed) << c.id;
        }
    }
    EXPECT_EQ(view.trackForInstrument(11), 0);
    EXPECT_EQ(view.trackForInstrument(12), kMasterTrackId);
    EXPECT_EQ(view.trackForInstrument(13), 2);
    EXPECT_EQ(view.trackForInstrument(0), -1);
    // trackForInstrument also answers for effects and rack members, whereas instrumentTrackOf
    // looks at instruments alone, so effect 10 gives -1.
    EXPECT_EQ(view.instrumentTrackOf(10), -1);

    bool found = true;
    EXPECT_EQ(view.effectHostTrack(10, &found), 0);
    EXPECT_TRUE(found);
    // 13 runs as an instrument, not an effect. The 0 returned is also a valid track, so callers
    // must read the flag to tell a miss from the first strip.
    EXPECT_EQ(view.effectHostTrack(13, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(view.effectHostName(11), QStringLiteral("Track 1"));
    EXPECT_EQ(view.effectHostName(12), QStringLiteral("Master"));
    view.strips[0].name = QString();
    // With no name set, the strip is called by its index plus one: track 0 becomes "Track 1".
    EXPECT_EQ(view.effectHostName(10), QStringLiteral("Track 1"));
    EXPECT_TRUE(view.effectHostName(99).isEmpty());

    // Strip 0 has effects, 2 an instrument and 3 an empty slot, which leaves 1. Excluding 1 in the
    // next call leaves none, hence -1.
    EXPECT_EQ(view.firstUnusedTrack({}), 1);
    EXPECT_EQ(view.firstUnusedTrack({ 1 }), -1) << "track 3 holds an empty slot";
}

TEST(MixerInstruments, RemovedEverywhereOnce)
{
    MixerView view(nullptr, 3);
    int changed = 0;
    view.insertsChangedHook = [&] { ++changed; };
    // With the instrument below, 5 sits in three kinds of place at once: a plain slot, a rack
    // chain and a strip's source. One call must clear them all, leave its rack neighbour 6 alone
    // and run the hook a single time.
    view.strips[0].inserts = { effect(5), rackOf({ effect(5), effect(6) }) };
    playInstrument(view, 1, 5, QString());
    EXPECT_TRUE(view.removePluginEverywhere(5));
    EXPECT_EQ(placesOf(view, 5), QStringList());
    EXPECT_EQ(placesOf(view, 6), QStringList({ "0:rack" }));
    EXPECT_EQ(changed, 1);
    // Nothing is left to remove, so the call returns false and the hook stays silent, as it does
    // for id 0.
    EXPECT_FALSE(view.removePluginEverywhere(5));
    EXPECT_FALSE(view.removePluginEverywhere(0));
    EXPECT_EQ(changed, 1);
}
