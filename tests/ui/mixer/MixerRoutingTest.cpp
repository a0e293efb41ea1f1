// Sends and routing: the send rules in their order, blocked cycles, what the
// engine's channel records hold after a publication, instruments routed to a
// track, rack slots and the master chain.
#include "engine/graph/PluginBackend.h"
#include "engine/mixer/ChannelRouting.h"
#include "engine/mixer/MixerState.h"
#include "engine/mixer/SideTables.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TrackTree.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <array>
#include <memory>

namespace {

// Channel records and send masks alone; the tests that need racks or the master chain copy those
// separately.
struct Structure {
    std::array<engine::MixerChannelRecord, engine::kMaxChannels> records {};
    std::array<engine::ChannelMask, engine::kMaxChannels> masks {};
};

// The engine holds one mixer state for the whole process, so with several views alive this shows
// whichever published last. The lock keeps records and masks from the same moment.
std::unique_ptr<Structure> published()
{
    auto s = std::make_unique<Structure>();
    std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
    engine::copyMixerStructure(s->records.data(), s->masks.data());
    return s;
}

// Reads sendCount entries in published order. The array behind it is longer, and the entries past
// the count are not sends.
QList<int> sendTargets(const engine::MixerChannelRecord& r)
{
    QList<int> out;
    for (int i = 0; i < r.sendCount; ++i)
        out.append(r.sends[i].target);
    return out;
}

QList<int> chainOf(const engine::MixerChannelRecord& r)
{
    return QList<int>(r.insertIds, r.insertIds + r.insertCount);
}

SendState send(int dest, double level = 1.0)
{
    return SendState { dest, level, false };
}

// The ids are made up and no plug-in is loaded for them. That is enough here, because these tests
// look at chains and records and do not play anything.
MixerInsert effect(std::int32_t id, bool bypassed = false)
{
    return MixerInsert { QStringLiteral("Fx %1").arg(id), QString(), id, bypassed, nullptr };
}

// Builds a rack slot without an engine slot; it gets one when a view publishes. Chains are
// numbered from 1, and { { 21, 22 }, { 23 } } gives a first chain of two effects and a second of
// one.
MixerInsert rackOf(QList<QList<std::int32_t>> chains, int mode = 0)
{
    MixerInsert slot;
    slot.name = QStringLiteral("Effect Rack");
    slot.rack = std::make_shared<MixerRack>();
    slot.rack->mode = mode;
    for (int c = 0; c < chains.size(); ++c) {
        MixerRackChain chain = makeRackChain(c + 1);
        for (const std::int32_t id : chains[c])
            chain.inserts.append(effect(id));
        slot.rack->chains.append(chain);
    }
    return slot;
}

/** Tracks 0..7 ordinary, 3 a VCA, 4 a take lane, 5 kind 4, 6 a folder holding 7. */
TrackTree laneTree()
{
    TrackTree tree;
    tree.setTrackCount(8);
    // Index is the track, value the kind: 0 ordinary, 1 a folder, 2 a VCA, 3 a take lane. In the
    // parents, -1 means no parent, so lane 4 belongs to track 0 and track 7 to folder 6.
    tree.kinds = { 0, 0, 0, 2, 3, 4, 1, 0 };
    tree.parents = { -1, -1, -1, -1, 0, -1, -1, 6 };
    return tree;
}

} // namespace

TEST(MixerSends, TheRulesInTheirOrder)
{
    MixerView view(nullptr, 8);
    const TrackTree tree = laneTree();
    view.setTrackTree(&tree);
    view.strips[1].sends = { send(2) };
    view.strips[2].sends = { send(0) }; // 1 -> 2 -> 0
    view.strips[0].sends = { send(1) }; // closes 1 -> 2 -> 0 -> 1 (blocked at publication)
    // Strip 7 gets sends to 0, 1, 2, 3, 4, 1 and 6, then one more to 2: eight in all, a full
    // strip. Target 5 is replaced by a second 1, and the repeats are set directly, past the rules
    // under test.
    for (int d = 0; d < 7; ++d)
        view.strips[7].sends.append(send(d == 5 ? 1 : d));
    view.strips[7].sends.append(send(2));

    struct Case { int source; int dest; const char* reason; };
    const Case cases[] = {
        { 99, 1, "not a track" },
        { -1000, 1, "not a track" },
        { 1, -1000, "the master is the main output" },
        { 1, 40, "the master is the main output" },
        { 1, 1, "a track cannot send to itself" },
        { 3, 1, "this channel carries no audio" },
        { 4, 1, "this channel carries no audio" },
        { 5, 1, "this channel carries no audio" },
        { 1, 3, "a VCA carries no audio" },
        { 1, 5, "a VCA carries no audio" },
        { 1, 4, "a take lane is not a mixer channel" },
        { 1, 2, "already sending there" },
        { 7, 2, "already sending there" }, // a duplicate on a full strip
        { 7, 6, "already sending there" },
        { 0, 2, "would feed back into itself" }, // 2 -> 0
        { 6, 7, "would feed back into itself" }, // 7 sits in folder 6
    };
    // Several pairs break more than one rule, and the reason expected is that of the rule checked
    // first: 7 -> 2 is a duplicate on a full strip and must be called a duplicate. The reason
    // starts as "unset", so a refusal that writes none fails too.
    for (const Case& c : cases) {
        QString reason = QStringLiteral("unset");
        EXPECT_FALSE(view.sendBlockReason(c.source, c.dest, &reason)) << c.source << " -> " << c.dest;
        EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << c.source << " -> " << c.dest;
    }
    // Dropping the last and the first leaves six sends, and two more to 6 make eight again. Track
    // 0 is now a new target that does not lead back to 7, so the limit is the one rule left to
    // refuse it.
    view.strips[7].sends.removeLast();
    view.strips[7].sends.removeAt(0); // 7 now sends to 1, 2, 3, 4, 1, 6: no 0
    view.strips[7].sends.append(send(6));
    view.strips[7].sends.append(send(6));
    QString reason;
    EXPECT_FALSE(view.sendBlockReason(7, 0, &reason));
    EXPECT_EQ(reason, QStringLiteral("send limit reached"));
    // The reason is optional: a null pointer still gets the answer. Here 1 -> 2 exists, so 2 -> 1
    // would close a loop.
    EXPECT_FALSE(view.sendBlockReason(2, 1, nullptr)) << "1 already sends to 2";
    // The string still holds the limit message from above, so finding it empty shows that an
    // allowed send clears it.
    EXPECT_TRUE(view.sendBlockReason(2, 6, &reason));
    EXPECT_TRUE(reason.isEmpty());
    // The tree is declared after the view and so is destroyed before it; the view is detached from
    // it first.
    view.setTrackTree(nullptr);
}

TEST(MixerSends, ThePublicationBlocksTheLaterSendOfACycleAndKeepsEight)
{
    MixerView view(nullptr, 16);
    // Sends 1 -> 2 and 2 -> 1 form a loop. Strip 1's send is accepted first, so strip 2's is the
    // one blocked, while 2 -> 3 on the same strip still goes out.
    view.strips[1].sends = { send(2, 0.5) };
    view.strips[2].sends = { send(1), send(3) };
    // Ten sends, to 4 up to 13. The record takes the first eight, so it ends at 11.
    for (int d = 4; d < 14; ++d)
        view.strips[0].sends.append(send(d));
    view.strips[5].mainOutput = false;
    view.publishAllSends();
    // A blocked send stays in the strip and is marked by its source and target pair. Only the
    // engine's record leaves it out.
    EXPECT_TRUE(view.feedbackSends.contains(sendKey(2, 1)));
    EXPECT_FALSE(view.feedbackSends.contains(sendKey(1, 2)));

    const auto s = published();
    EXPECT_EQ(sendTargets(s->records[1]), QList<int>({ 2 }));
    EXPECT_FLOAT_EQ(s->records[1].sends[0].level, 0.5f);
    EXPECT_EQ(sendTargets(s->records[2]), QList<int>({ 3 }));
    EXPECT_EQ(sendTargets(s->records[0]), QList<int>({ 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ(s->records[5].mainOutput, 0);
    EXPECT_EQ(s->records[4].mainOutput, 1);

    // A VCA leaves through the master whatever its flag, and sends nothing.
    TrackTree tree;
    tree.setTrackCount(16);
    tree.kinds[5] = 2;
    view.strips[5].sends = { send(6) };
    // Setting the tree publishes by itself: the next line already finds the new records without a
    // call to publish.
    view.setTrackTree(&tree);
    const auto v = published();
    EXPECT_EQ(v->records[5].mainOutput, 1);
    EXPECT_TRUE(sendTargets(v->records[5]).isEmpty());
    // The limit of eight counts what is left after the send to 5 has been dropped, so 12 moves up
    // into the list and 13 is still cut off.
    EXPECT_EQ(sendTargets(v->records[0]), QList<int>({ 4, 6, 7, 8, 9, 10, 11, 12 })) << "a send to a VCA is left out";
    view.setTrackTree(nullptr);
}

TEST(MixerSends, AddingASendPublishesAndTellsIt)
{
    MixerView view(nullptr, 4);
    QSignalSpy changed(&view, &MixerView::channelSendsChanged);
    EXPECT_TRUE(view.addSend(0, 2));
    // The second call is refused as a duplicate and must not emit the signal either: the count
    // below stays at 1.
    EXPECT_FALSE(view.addSend(0, 2));
    ASSERT_EQ(view.stripSends(0).size(), 1);
    EXPECT_EQ(view.stripSends(0)[0].level, 1.0);
    EXPECT_FALSE(view.stripSends(0)[0].preFader);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(sendTargets(published()->records[0]), QList<int>({ 2 }));
    // Setting a whole list does not weed out repeats as adding one send does. It keeps the first
    // eight of the nine, and the last argument turns the main output off.
    view.setStripSends(0, { send(1), send(2), send(3), send(1), send(2), send(3), send(1), send(2), send(3) }, false);
    EXPECT_EQ(view.stripSends(0).size(), 8);
    EXPECT_FALSE(view.stripMainOutput(0));
}

TEST(MixerRouting, RoutedInstrumentsGiveAPrimaryAndSortedExtras)
{
    MixerView view(nullptr, 4);
    // Maps an instrument's id to its track, with -1000 for the master. A QHash has no fixed order,
    // so the ids are sorted: strip 1 has no instrument of its own, the lowest id, 10, becomes the
    // primary, and 20 and 30 follow as extras.
    view.setPluginRouting({ { 30, 1 }, { 10, 1 }, { 20, 1 }, { 40, -1000 } });
    EXPECT_EQ(view.pluginForTrack(1), 10);
    EXPECT_EQ(view.publishedPrimary(1), 10);
    EXPECT_EQ(view.publishedExtras(1), QList<std::int32_t>({ 20, 30 }));
    EXPECT_EQ(view.resolveTrackForPlugin(40), -1) << "routed to the master";
    EXPECT_EQ(view.resolveTrackForPlugin(0), -1);
    const auto s = published();
    EXPECT_EQ(s->records[1].sourceId, 10);
    EXPECT_EQ(QList<int>(s->records[1].extraSourceIds, s->records[1].extraSourceIds + s->records[1].extraSourceCount),
              QList<int>({ 20, 30 }));

    QList<MixerTrackSummary> summaries;
    // The send is set without publishing, yet the summaries below show it, so they are read from
    // the strips. The flag belongs to the target, track 3, and not to the sender.
    view.strips[2].sends = { send(3) };
    view.trackSummaries(summaries, 4);
    ASSERT_EQ(summaries.size(), 4);
    EXPECT_EQ(summaries[1].instrumentId, 10);
    EXPECT_EQ(summaries[1].extraInstruments, QList<std::int32_t>({ 20, 30 }));
    EXPECT_TRUE(summaries[3].receivesSends);
    EXPECT_FALSE(summaries[2].receivesSends);
}

TEST(MixerRouting, ATrackPlaysItsOwnInstrumentAndEightRoutedOnes)
{
    MixerView view(nullptr, 4);
    view.setStripInstrument(2, 500, QStringLiteral("Own"), QString(), true);
    QHash<std::int32_t, std::int32_t> routing;
    // Twelve ids, 100 to 111, ask for one track. The lowest eight are taken and 108 to 111 resolve
    // to no track. The strip's own instrument does not use up a place: it is the source, with
    // eight extras beside it.
    for (int i = 0; i < 12; ++i)
        routing.insert(100 + i, 2);
    view.setPluginRouting(routing);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(view.resolveTrackForPlugin(100 + i), i < 8 ? 2 : -1) << i;
    EXPECT_EQ(view.resolveTrackForPlugin(500), 2);
    EXPECT_EQ(view.pluginForTrack(2), 500);
    EXPECT_EQ(published()->records[2].sourceId, 500);
    EXPECT_EQ(published()->records[2].extraSourceCount, 8);
    EXPECT_TRUE(view.isPluginInUse(500));
    view.strips[2].routeChosen = false;
    EXPECT_FALSE(view.isPluginInUse(500)) << "a provisional instrument used nowhere else";
}

TEST(MixerRouting, ChainsKeepBypassedSlotsAndRacksTakeEngineSlots)
{
    MixerView view(nullptr, 4);
    // One slot of each sort: an effect, a bypassed one, an empty one and a rack. The bypassed slot
    // keeps its place in the engine's chain and the empty one is skipped, so the rack is at index
    // 3 in the view but third in the record.
    view.strips[0].inserts = { effect(11), effect(12, true), MixerInsert {}, rackOf({ { 21, 22 }, { 23 } }, 2) };
    // The last strip is the master. Its chain is not in a channel record and is read through its
    // own copy call below.
    view.strips.last().inserts = { effect(31) };
    view.syncEngineRouting();
    const std::shared_ptr<MixerRack> rack = view.rackChainsAt(0, 3);
    ASSERT_TRUE(rack);
    EXPECT_EQ(rack->engineRackId, 0);
    EXPECT_EQ(view.publishedRackSlots(), QSet<int>({ 0 }));
    const auto s = published();
    EXPECT_EQ(chainOf(s->records[0]), QList<int>({ 11, 12, engine::kRackIdBase }));
    engine::EffectRackConfig racks[engine::kRackCount];
    {
        // The inner braces release the lock at once. The same mutex is locked again further down,
        // and a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
        engine::copyRackConfigs(racks);
    }
    EXPECT_EQ(racks[0].enabled, 1);
    EXPECT_EQ(racks[0].mode, 2);
    EXPECT_EQ(racks[0].chainCount, 2);
    // The rack was built without split settings, so these are its starting values, passed on even
    // though its mode is 2.
    EXPECT_EQ(racks[0].splitLow, 200.0f);
    EXPECT_EQ(racks[0].splitHigh, 2500.0f);
    EXPECT_EQ(racks[0].splitBands, 3);
    EXPECT_EQ(QList<int>(racks[0].chains[0].ids, racks[0].chains[0].ids + racks[0].chains[0].count), QList<int>({ 21, 22 }));
    EXPECT_EQ(racks[0].chains[1].count, 1);
    std::int32_t master[128];
    int masterCount = 0;
    {
        std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
        engine::copyMasterInserts(master, masterCount);
    }
    EXPECT_EQ(QList<int>(master, master + masterCount), QList<int>({ 31 }));

    // A rack that goes frees its engine slot at the next publication.
    view.strips[0].inserts.removeLast();
    // Taking the rack out of the strip changes nothing in the engine by itself. The publication
    // finds the slot unused and switches its configuration off.
    view.syncEngineRouting();
    EXPECT_TRUE(view.publishedRackSlots().isEmpty());
    {
        std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
        engine::copyRackConfigs(racks);
    }
    EXPECT_EQ(racks[0].enabled, 0);
}

TEST(MixerRouting, The65thRackIsLeftOutAndSaidSo)
{
    MixerView view(nullptr, 2);
    QStringList messages;
    view.statusHook = [&](const QString& t) { messages.append(t); };
    // 65 racks of one effect each, with ids 100 to 164, one more than there are engine slots.
    // Slots 0 to 63 are handed out in chain order, so the last rack goes without.
    for (int i = 0; i < 65; ++i)
        view.strips[0].inserts.append(rackOf({ { 100 + i } }));
    view.syncEngineRouting();
    const auto s = published();
    EXPECT_EQ(s->records[0].insertCount, 64);
    EXPECT_EQ(s->records[0].insertIds[63], engine::kRackIdBase + 63);
    // A slot of -1 marks a rack that has no place in the engine. It stays in the strip but not in
    // the published chain, and one message is given for it.
    EXPECT_EQ(view.strips[0].inserts[64].rack->engineRackId, -1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("left out"))) << messages[0].toStdString();

    // A restored strip's rack gets a fresh slot; the source's rack is untouched.
    MixerView other(nullptr, 2);
    // This view starts at slot 0 although the first one still holds 64 racks, so slots are counted
    // for each view separately.
    other.strips[1].inserts = { rackOf({ { 7 } }) };
    other.syncEngineRouting();
    const MixerStripState copy = other.stripState(1);
    other.restoreStrip(0, copy);
    // A slot holds its rack by shared pointer, so a plain copy would leave two strips editing one
    // rack and sharing its engine slot. Restoring makes a rack of its own and publishes it, which
    // gives it slot 1.
    EXPECT_NE(other.strips[0].inserts[0].rack.get(), other.strips[1].inserts[0].rack.get());
    EXPECT_EQ(other.strips[1].inserts[0].rack->engineRackId, 0);
    EXPECT_EQ(other.strips[0].inserts[0].rack->engineRackId, 1);
}

TEST(MixerRouting, ResettingClearsEveryChannelRecord)
{
    MixerView view(nullptr, 4);
    view.strips[1].inserts = { effect(5) };
    view.strips[1].sends = { send(2) };
    view.syncEngineRouting();
    // Makes sure the record was filled before the reset; otherwise the zeros below would prove
    // nothing.
    ASSERT_EQ(published()->records[1].insertCount, 1);
    view.resetAllStrips();
    const auto s = published();
    EXPECT_EQ(s->records[1].insertCount, 0);
    EXPECT_EQ(s->records[1].sendCount, 0);
    // The entries themselves are put back as well as the count: no target and full level, so
    // nothing of the old send to 2 is left behind.
    EXPECT_EQ(s->records[1].sends[0].target, -1);
    EXPECT_EQ(s->records[1].sends[0].level, 1.0f);
    // An index outside the channels gives a gain of 1, so a caller that multiplies by it leaves
    // the level unchanged.
    EXPECT_EQ(engine::channelVcaGain(-1), 1.0f);
    EXPECT_EQ(engine::channelVcaGain(128), 1.0f);
}

TEST(MixerSends, RouteReachesFollowsAcceptedSendsAndClimbsIntoFolders)
{
    MixerView view(nullptr, 8);
    TrackTree tree;
    tree.setTrackCount(8);
    // Folder 5 holds an ordinary track, 4, and a VCA, 6. The pair shows that belonging to a folder
    // counts as a route only for a channel that carries audio.
    tree.kinds[5] = 1;
    tree.parents[4] = 5;
    tree.kinds[6] = 2;
    tree.parents[6] = 5;
    view.setTrackTree(&tree);

    // The graph is handed in, source to accepted targets, so these cases do not depend on the
    // strips' own sends. The folder routes come from the tree.
    const MixerView::SendGraph graph { { 1, { 2 } }, { 2, { 3 } } };
    struct Case {
        int from, to;
        bool reaches;
        const char* why;
    };
    const Case cases[] = {
        { 1, 3, true, "through 2" },
        { 3, 1, false, "sends lead one way" },
        { 2, 2, true, "a track reaches itself" },
        { 4, 5, true, "a track feeds its folder" },
        { 6, 5, false, "a VCA does not feed its folder" },
        { 5, 4, false, "a folder does not feed its children" },
        { 0, 3, false, "no sends from 0" },
    };
    // The question is always whether sound from the first track can arrive at the second. A new
    // send from S to D is a loop when D already reaches S.
    for (const Case& c : cases)
        EXPECT_EQ(view.routeReaches(c.from, c.to, graph), c.reaches) << c.from << " -> " << c.to << ": " << c.why;

    // The publication blocks a folder's send back into its own child, not the child's send out.
    view.strips[5].sends = { send(4) };
    view.strips[4].sends = { send(3) };
    view.publishAllSends();
    // Track 4 feeds folder 5 by sitting in it, so a send from 5 to 4 would go round. Track 3 leads
    // nowhere, so 4 -> 3 is let through.
    EXPECT_TRUE(view.feedbackSends.contains(sendKey(5, 4)));
    EXPECT_FALSE(view.feedbackSends.contains(sendKey(4, 3)));
    const auto s = published();
    EXPECT_TRUE(sendTargets(s->records[5]).isEmpty());
    EXPECT_EQ(sendTargets(s->records[4]), QList<int>({ 3 }));
    view.setTrackTree(nullptr);
}
