// Insert slots and effect racks: new racks and their chains, the limits and
// their messages, grouping and ungrouping through the undo hook, the project
// file's rack records and loaded plug-ins put back, and removal.
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

MixerInsert effect(std::int32_t id, bool bypassed = false)
{
    return MixerInsert { QStringLiteral("Fx %1").arg(id), QStringLiteral("/fx/%1.so").arg(id), id, bypassed, nullptr };
}

/** An entry no back end can load here. */
PluginDescriptor unloadable()
{
    PluginDescriptor d;
    d.name = QStringLiteral("Channel Strip");
    d.auId = QStringLiteral("aufx:strp:Appl");
    return d;
}

// Keeps what the view tells its hooks, in the order of the calls. The lambdas capture this, so a
// Recorder must stay where it is after attach and outlive each call the view makes through them.
struct Recorder {
    QStringList statuses;
    QStringList layouts;
    QStringList macros;
    QList<QList<MixerInsert>> befores;
    void attach(MixerView& view)
    {
        view.statusHook = [this](const QString& t) { statuses.append(t); };
        // The list passed in holds the strip's slots as they were before the edit. A rack in the
        // stored copy is still shared through its pointer, so the copy freezes the order of the
        // slots and not what is inside a rack.
        view.insertLayoutHook = [this](int, const QList<MixerInsert>& before, const QString& text, int) {
            layouts.append(text);
            befores.append(before);
        };
        view.undoMacroHook = [this](bool begin, const QString& text) {
            macros.append((begin ? QStringLiteral("begin ") : QStringLiteral("end ")) + text);
        };
    }
};

QStringList chainNames(const MixerRack& rack)
{
    QStringList names;
    for (const MixerRackChain& c : rack.chains)
        names.append(c.name);
    return names;
}

} // namespace

TEST(MixerRacks, NewRacksGetTheirModesChainsThroughTheUndoHook)
{
    struct Case { int mode; QStringList chains; };
    const Case cases[] = { { 0, { "Chain 1", "Chain 2" } }, { 2, { "Mid", "Side" } }, { 3, { "Left", "Right" } } };
    MixerView view(nullptr, 2);
    Recorder rec;
    rec.attach(view);
    view.strips[0].inserts = { effect(9) };
    for (const Case& c : cases) {
        // An empty name stands for the default, Effect Rack, while the mode picks the names of the
        // two starting chains. The effect already in slot 0 pushes the racks to slot 1 and up.
        const int slot = view.addRack(0, c.mode, QString());
        ASSERT_GE(slot, 1);
        const std::shared_ptr<MixerRack> rack = view.rackChainsAt(0, slot);
        ASSERT_TRUE(rack);
        EXPECT_EQ(rack->mode, c.mode);
        EXPECT_EQ(rack->mix, 1.0f);
        EXPECT_EQ(chainNames(*rack), c.chains);
        EXPECT_EQ(view.stripInserts(0)[slot].name, QStringLiteral("Effect Rack"));
    }
    EXPECT_EQ(rec.layouts, QStringList({ "Add Effect Rack", "Add Effect Rack", "Add Effect Rack" }));
    ASSERT_EQ(rec.befores.size(), 3);
    EXPECT_EQ(rec.befores[0].size(), 1) << "the layout before the edit";
    EXPECT_EQ(view.rackChainsAt(0, 0), nullptr) << "a plain slot holds no rack";
    EXPECT_EQ(view.rackChainsAt(0, 9), nullptr);
    EXPECT_EQ(view.rackChainsAt(7, 0), nullptr);
}

TEST(MixerRacks, TheStripLimitCountsSlotsThatHoldAnEffect)
{
    MixerView view(nullptr, 2);
    Recorder rec;
    rec.attach(view);
    // 127 effects and two empty slots make 129 entries, but the empty ones do not count. The rack
    // added next is the 128th and fits; the one after it gets -1 and a message.
    for (int i = 0; i < 127; ++i)
        view.strips[0].inserts.append(effect(1000 + i));
    view.strips[0].inserts.append(MixerInsert {}); // a plug-in that never loaded
    view.strips[0].inserts.append(MixerInsert {});
    EXPECT_GE(view.addRack(0, 0, QStringLiteral("Sum")), 0);
    EXPECT_TRUE(rec.statuses.isEmpty());
    EXPECT_EQ(view.addRack(0, 0, QString()), -1);
    EXPECT_EQ(rec.statuses, QStringList({ "Track 1 already has 128 effects, the most a track can run" }));
    EXPECT_FALSE(view.addLoadedInsert(0, 5000, QString(), QStringLiteral("/x/y.so")));

    // The reference holds because the calls below change only inserts; adding or removing a strip
    // could move the record.
    MixerStripState& master = view.strips.last();
    for (int i = 0; i < 128; ++i)
        master.inserts.append(effect(2000 + i));
    view.addCatalogEffect(-1000, unloadable());
    EXPECT_EQ(rec.statuses.last(), QStringLiteral("The master already has 128 effects, the most a track can run"));
    master.inserts.clear();
    EXPECT_EQ(view.addInsert(-1000, unloadable()), -1) << "no plain insert on the master this way";
    view.addCatalogEffect(-1000, unloadable());
    ASSERT_EQ(master.inserts.size(), 1) << "a failed load stays as a slot";
    // A failed load leaves an id of 0 or less, which marks a slot that holds no running effect.
    EXPECT_LE(master.inserts[0].pluginId, 0);
    EXPECT_EQ(instantiatePlugin(unloadable(), 0), -1) << "Audio Units do not load here";

    // With no name given, the file name without its folder and ending is used. An id of 0 is
    // refused below, even with a name.
    EXPECT_TRUE(view.addLoadedInsert(1, 77, QString(), QStringLiteral("/plugins/Gate Pro.so")));
    EXPECT_EQ(view.insertNames(1).value(0), (QPair<std::int32_t, QString>(77, QStringLiteral("Gate Pro"))));
    EXPECT_FALSE(view.addLoadedInsert(1, 0, QStringLiteral("x"), QString()));
}

TEST(MixerRacks, GroupingAndUngrouping)
{
    MixerView view(nullptr, 2);
    Recorder rec;
    rec.attach(view);
    view.strips[0].inserts = { MixerInsert {}, effect(5, true), effect(6), effect(7) };
    EXPECT_FALSE(view.groupIntoRack(0, 0)) << "a plug-in that never loaded";
    EXPECT_FALSE(view.groupIntoRack(0, 9));
    ASSERT_TRUE(view.groupIntoRack(0, 1));
    const MixerInsert grouped = view.stripInserts(0)[1]; // shares the live rack
    ASSERT_TRUE(grouped.rack);
    // The bypass stays with the effect inside the first chain and is not lifted to the rack; id 5
    // also remains in bypassedIds.
    EXPECT_FALSE(grouped.bypassed);
    EXPECT_EQ(grouped.name, QStringLiteral("Effect Rack"));
    EXPECT_EQ(grouped.rack->mode, 0);
    EXPECT_EQ(chainNames(*grouped.rack), QStringList({ "Chain 1", "Chain 2" }));
    ASSERT_EQ(grouped.rack->chains[0].inserts.size(), 1);
    EXPECT_TRUE(grouped.rack->chains[0].inserts[0].bypassed);
    EXPECT_TRUE(view.bypassedIds.contains(5));
    EXPECT_FALSE(view.groupIntoRack(0, 1)) << "already a rack";

    EXPECT_FALSE(view.ungroupRack(0, 1)) << "two chains never ungroup";
    // Even an empty second chain blocks the ungrouping, so it is taken out first.
    grouped.rack->chains.removeLast();
    grouped.rack->chains[0].inserts.append(effect(8));
    grouped.rack->chains[0].inserts.append(effect(9));
    ASSERT_TRUE(view.ungroupRack(0, 1));
    QList<std::int32_t> ids;
    for (const MixerInsert& s : view.stripInserts(0))
        ids.append(s.pluginId);
    // The chain's effects take the place of the rack's slot in their own order: 5, 8 and 9 stand
    // between the leading empty slot, id 0, and the untouched 6 and 7.
    EXPECT_EQ(ids, QList<std::int32_t>({ 0, 5, 8, 9, 6, 7 }));
    EXPECT_TRUE(view.stripInserts(0)[1].bypassed);

    const int empty = view.addRack(0, 3, QString());
    view.rackChainsAt(0, empty)->chains.clear();
    EXPECT_TRUE(view.ungroupRack(0, empty));
    EXPECT_EQ(view.stripInserts(0).size(), 6) << "a rack without chains just goes";
    // The four refused calls above left no entry: a layout is reported only for an edit that
    // happened.
    EXPECT_EQ(rec.layouts, QStringList({ "Put in an Effect Rack", "Ungroup Effect Rack", "Add Effect Rack",
                                         "Ungroup Effect Rack" }));
}

TEST(MixerRacks, ChainLimitsTheMidSideEqAndFailedLoads)
{
    MixerView view(nullptr, 2);
    Recorder rec;
    rec.attach(view);
    view.catalogueEffects = [] { return QList<PluginDescriptor>(); };
    // The refusal has to come before the undo macro opens, or a begin would be left without its
    // end.
    EXPECT_EQ(view.addMidSideEq(0), -1);
    EXPECT_EQ(rec.statuses, QStringList({ "Morvellan EQ is not installed, so the Mid/Side EQ cannot be made" }));
    EXPECT_TRUE(rec.macros.isEmpty());

    const int slot = view.addRack(0, 0, QString());
    std::shared_ptr<MixerRack> rack = view.rackChainsAt(0, slot);
    // On a strip a failed load leaves a slot behind, but a chain gets nothing. No message is sent
    // either: the count stays at the one from the missing EQ.
    view.addToRackChain(0, slot, 0, unloadable());
    EXPECT_TRUE(rack->chains[0].inserts.isEmpty()) << "a failed load changes nothing";
    EXPECT_EQ(rec.statuses.size(), 1);
    for (int i = 0; i < 32; ++i)
        rack->chains[1].inserts.append(effect(300 + i));
    // The same descriptor failed without a message before, so the message here shows that the
    // limit of 32 is tested before the load.
    view.addToRackChain(0, slot, 1, unloadable());
    EXPECT_EQ(rec.statuses.last(), QStringLiteral("A rack chain holds at most 32 effects"));
    EXPECT_EQ(rack->chains[1].inserts.size(), 32);
    view.addToRackChain(0, slot, 2, unloadable()); // no such chain: nothing at all
    EXPECT_EQ(rec.statuses.size(), 2);

    // With an EQ in the catalogue the macro frames the rack and its two loads.
    view.catalogueEffects = [] {
        PluginDescriptor eq;
        eq.name = QStringLiteral("Morvellan EQ");
        eq.inHouseId = QStringLiteral("morvellan.eq");
        return QList<PluginDescriptor>({ eq });
    };
    const int ms = view.addMidSideEq(1);
    ASSERT_GE(ms, 0);
    EXPECT_EQ(chainNames(*view.rackChainsAt(1, ms)), QStringList({ "Mid", "Side" }));
    EXPECT_EQ(view.stripInserts(1)[ms].name, QStringLiteral("Mid/Side EQ"));
    EXPECT_EQ(rec.macros, QStringList({ "begin Add Mid/Side EQ", "end Add Mid/Side EQ" }));
}

TEST(MixerRacks, RackRecordsRestoreAndWriteBackEqual)
{
    MixerView view(nullptr, 4);
    Recorder rec;
    rec.attach(view);
    view.strips[2].inserts = { effect(40) };
    morvellan::RackState state;
    state.mixerChannel = 2;
    state.slotIndex = 0;
    state.name = QStringLiteral("Width");
    state.mode = 2;
    state.mix = 0.75;
    state.bypassed = true;
    state.chains = { morvellan::RackChainState { QStringLiteral("Mid"), 0.5, -0.25, false, true },
                     morvellan::RackChainState { QStringLiteral("Side"), 1.5, 0.5, true, false } };
    // The record asks for slot 0, which effect 40 holds, so the rack goes in ahead of it and 40
    // moves to slot 1.
    ASSERT_TRUE(view.restoreRack(state));
    // The second record covers the fallbacks: slot 40 on the master's empty list becomes slot 0,
    // and the empty name becomes Effect Rack.
    morvellan::RackState beyond = state;
    beyond.mixerChannel = -1000;
    beyond.slotIndex = 40;
    beyond.name.clear();
    beyond.chains = {};
    beyond.bypassed = false;
    ASSERT_TRUE(view.restoreRack(beyond));
    EXPECT_FALSE(view.restoreRack(morvellan::RackState {})) << "no strip for channel -1";

    // The project's plug-ins go into their chains; chain 3 makes unnamed chains first.
    EXPECT_TRUE(view.placeLoadedPlugin(2, QStringLiteral("EQ M"), QStringLiteral("/a.so"), 61, false, 0, 0, -1));
    // The last three numbers are slot, chain and position in the chain, with a chain of -1 for a
    // plain slot. Chain 3 in a rack without chains makes chains 0 to 3, and position 5 in an empty
    // chain becomes 0; plain slot 7 lands at the end of the list.
    EXPECT_TRUE(view.placeLoadedPlugin(2, QStringLiteral("EQ S"), QStringLiteral("/b.so"), 62, false, 0, 1, 0));
    EXPECT_TRUE(view.placeLoadedPlugin(-1000, QStringLiteral("Late"), QString(), 63, false, 0, 3, 5));
    EXPECT_TRUE(view.bypassedIds.contains(61)) << "the rack slot is bypassed";
    EXPECT_TRUE(view.placeLoadedPlugin(2, QStringLiteral("After"), QString(), 64, true, 7, -1, -1));
    EXPECT_TRUE(view.bypassedIds.contains(64));

    const QList<morvellan::RackState> written = view.effectRackStates();
    ASSERT_EQ(written.size(), 2);
    // Equal although two plug-ins have since joined the chains: the record covers the rack and its
    // chain settings, and the effects inside are put back separately through placeLoadedPlugin.
    EXPECT_EQ(written[0], state);
    EXPECT_EQ(written[1].mixerChannel, -1000);
    EXPECT_EQ(written[1].name, QStringLiteral("Effect Rack"));
    EXPECT_EQ(written[1].slotIndex, 0) << "an index beyond the list appends";
    ASSERT_EQ(written[1].chains.size(), 4);
    EXPECT_TRUE(written[1].chains[0].name.isEmpty());
    int chain = -1, position = -1;
    ASSERT_TRUE(view.findRackChainSlot(62, &chain, &position));
    EXPECT_EQ(chain, 1);
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(view.findRackChainSlot(63, &chain, &position));
    EXPECT_EQ(chain, 3);
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(view.findRackChainSlot(40, &chain, &position)) << "a plain slot";
    // The rack, effect 40 and effect 64: plug-ins inside chains take up no slot of the strip.
    EXPECT_EQ(view.stripInserts(2).size(), 3);
    EXPECT_EQ(view.stripInserts(2).last().pluginId, 64);

    // A chain number from a damaged file never grows the rack.
    rec.statuses.clear();
    // Chain numbers run from 0 to 7, so 8 is the first one refused, and 7, used further down, is
    // the last that still grows the rack. Filling up to the huge value would ask for two billion
    // chains. Each refusal leaves the two chains alone and sends one message.
    for (const int bad : { 2000000000, 8 }) {
        EXPECT_FALSE(view.placeLoadedPlugin(2, QStringLiteral("Broken"), QString(), 70, false, 0, bad, 0));
        EXPECT_EQ(view.rackChainsAt(2, 0)->chains.size(), 2);
    }
    ASSERT_EQ(rec.statuses.size(), 2);
    EXPECT_TRUE(rec.statuses[0].startsWith(QStringLiteral("Broken was left out"))) << rec.statuses[0].toStdString();
    EXPECT_TRUE(view.placeLoadedPlugin(2, QStringLiteral("Seventh"), QString(), 71, false, 0, 7, 0));
    EXPECT_EQ(view.rackChainsAt(2, 0)->chains.size(), 8);

    // A record with more chains than the engine runs keeps eight and says so.
    morvellan::RackState wide = state;
    // A slot index of -1 appends, which is why the rack is then looked up as the last insert.
    wide.slotIndex = -1;
    wide.chains = QList<morvellan::RackChainState>(12);
    ASSERT_TRUE(view.restoreRack(wide));
    EXPECT_EQ(view.stripInserts(2).last().rack->chains.size(), 8);
    EXPECT_EQ(rec.statuses.size(), 3);
}

TEST(MixerRacks, RemovalGoesThroughTheHooksOrRetiresEveryMember)
{
    MixerView view(nullptr, 2);
    QSignalSpy retired(&view, &MixerView::pluginInstanceRetired);
    MixerInsert rack;
    rack.name = QStringLiteral("Effect Rack");
    rack.rack = std::make_shared<MixerRack>();
    rack.rack->chains = { makeRackChain(1), makeRackChain(2) };
    // Id -5 stands for a member with no running instance, so removing this rack must signal 51 and
    // 52 and nothing for -5.
    rack.rack->chains[0].inserts = { effect(-5), effect(51) };
    rack.rack->chains[1].inserts = { effect(52) };
    view.strips[0].inserts = { effect(50), rack, effect(53) };
    QList<int> rackRequests;
    QList<std::int32_t> effectRequests;
    // A hook that returns true has taken the removal over, and the view then leaves its slots
    // alone. A rack is named by track and slot, a plain effect by its plug-in id.
    view.removeRackHook = [&](int track, int slot) { rackRequests << track << slot; return true; };
    view.removeEffectHook = [&](std::int32_t id) { effectRequests << id; return true; };
    view.removeInsert(0, 1);
    view.removeInsert(0, 0);
    EXPECT_EQ(rackRequests, QList<int>({ 0, 1 }));
    EXPECT_EQ(effectRequests, QList<std::int32_t>({ 50 }));
    EXPECT_EQ(view.stripInserts(0).size(), 3) << "the host took both requests";

    // With the request declined the view removes the rack itself, and the members are retired in
    // chain order.
    view.removeRackHook = [](int, int) { return false; };
    view.removeInsert(0, 1);
    ASSERT_EQ(retired.count(), 2);
    EXPECT_EQ(retired[0][0].toInt(), 51);
    EXPECT_EQ(retired[1][0].toInt(), 52);
    EXPECT_EQ(view.stripInserts(0).size(), 2);

    view.removeEffectHook = {};
    // Effect 53 now sits on both strips, so retirePlugin has to clear it from each of them and yet
    // signal once: the count goes from 2 to 3.
    view.strips[1].inserts = { effect(53) };
    view.retirePlugin(53);
    EXPECT_EQ(retired.count(), 3);
    EXPECT_TRUE(view.stripInserts(1).isEmpty());
    EXPECT_EQ(view.stripInserts(0).size(), 1) << "gone from every strip";
    EXPECT_FALSE(view.isPluginInUse(53));
    EXPECT_TRUE(view.isPluginInUse(50));
}
