// Insert-layout edits as the window records them: one undo step each, named
// after the edit, whose undo and redo put the chain and the engine back.
#include "engine/graph/PluginBackend.h"
#include "engine/mixer/MixerState.h"
#include "ui/mainwindow/tracks/MixerHooks.h"
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <array>
#include <memory>

namespace {

// Edits racks through a mixer view whose hooks push undo commands, then steps the stack back and
// forward. After each step two readings must agree: the slots in the view's own strip state, and
// the chain the engine publishes, copied out under the mixer state mutex. The first chain is
// written straight into the strip, so an explicit routing sync follows before the edits begin.
QList<int> publishedChain(int channel)
{
    auto records = std::make_unique<std::array<engine::MixerChannelRecord, engine::kMaxChannels>>();
    auto masks = std::make_unique<std::array<engine::ChannelMask, engine::kMaxChannels>>();
    std::lock_guard<std::mutex> lock(engine::mixerStateMutex());
    engine::copyMixerStructure(records->data(), masks->data());
    const engine::MixerChannelRecord& r = (*records)[std::size_t(channel)];
    return QList<int>(r.insertIds, r.insertIds + r.insertCount);
}

// A rack has no single plugin id, so it is listed as -1: Comp followed by a rack reads 71, -1.
QList<std::int32_t> slotIds(const MixerView& view, int track)
{
    QList<std::int32_t> ids;
    for (const MixerInsert& s : view.stripInserts(track))
        ids.append(s.rack ? -1 : s.pluginId);
    return ids;
}

} // namespace

TEST(MixerUndo, RackEditsAreUndoStepsThatPutTheChainBack)
{
    MixerView view(nullptr, 2);
    QUndoStack stack;
    int changes = 0;
    installMixerUndoHooks(&view, &stack, [&] { ++changes; });
    view.pluginLiveHook = [](std::int32_t id) { return id == 71 || id == 72; }; // stand-ins for live instances
    view.strips[0].inserts = { MixerInsert { QStringLiteral("Comp"), QString(), 71, false, nullptr },
                               MixerInsert { QStringLiteral("Gate"), QString(), 72, false, nullptr } };
    view.syncEngineRouting();

    ASSERT_TRUE(view.groupIntoRack(0, 1));
    ASSERT_EQ(view.addRack(0, 2, QString()), 2);
    // Changes the rack directly, not through a recorded edit, which is why the stack holds just
    // three steps below.
    view.rackChainsAt(0, 1)->chains.removeLast();
    ASSERT_TRUE(view.ungroupRack(0, 1));
    ASSERT_EQ(stack.count(), 3);
    EXPECT_EQ(stack.text(0), QStringLiteral("Put in an Effect Rack"));
    EXPECT_EQ(stack.text(1), QStringLiteral("Add Effect Rack"));
    EXPECT_EQ(stack.text(2), QStringLiteral("Ungroup Effect Rack"));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(slotIds(view, 0), QList<std::int32_t>({ 71, 72, -1 }));
    // A rack stands in the engine's chain as its own rack id shifted by a base, in the same list
    // as the plugin ids.
    const int rackEntry = engine::kRackIdBase + view.rackChainsAt(0, 2)->engineRackId;
    EXPECT_EQ(publishedChain(0), QList<int>({ 71, 72, rackEntry }));

    struct Step { bool undo; QList<std::int32_t> chain; };
    // Three undos, then three redos, with the chain expected after each. The second undo takes
    // back the added rack, leaving 71 and the rack that holds 72.
    const Step steps[] = {
        { true, { 71, -1, -1 } }, { true, { 71, -1 } }, { true, { 71, 72 } },
        { false, { 71, -1 } },    { false, { 71, -1, -1 } }, { false, { 71, 72, -1 } },
    };
    for (const Step& s : steps) {
        s.undo ? stack.undo() : stack.redo();
        EXPECT_EQ(slotIds(view, 0), s.chain) << (s.undo ? "undo" : "redo") << " at " << stack.index();
        // Rack entries carry engine ids that the -1 cannot match, so just the lengths are
        // compared.
        EXPECT_EQ(publishedChain(0).size(), s.chain.size());
    }
    EXPECT_EQ(publishedChain(0).value(1), 72);
    EXPECT_TRUE(view.pluginUsableHook);
    EXPECT_FALSE(view.pluginUsableHook(0));
}
