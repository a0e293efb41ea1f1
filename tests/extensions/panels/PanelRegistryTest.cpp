// The panel registry on its own: lookups, the change counter, ownership of
// ids, records dropped while drawn, and handing a draw's list over.
#include "extensions/panels/PanelRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace Scripts::Panels;

// Drives the registry directly, with no script or window, through the life of a record: made,
// refreshed, removed and drawn into. A draw is the pair beginRecording and endRecording: commands
// go to a shared scratch list through registry.recording, and the flag given at the end decides
// whether they reach the panel. The registry is one instance for the whole process, so it is reset
// before and after a test; the exact serials and change counts expected below depend on that fresh
// start.
struct PanelRegistryTest : ::testing::Test
{
    Registry& registry = Registry::instance();
    void SetUp() override { registry.reset(); }
    void TearDown() override { registry.reset(); }
};

TEST_F(PanelRegistryTest, LookupsAreExactAndNewRecordsTakeTheirDefaults)
{
    Panel* p = registry.createOrUpdate("pkg", "a", "A");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "pkg.a");
    EXPECT_EQ(registry.find("pkg.a"), p);
    EXPECT_EQ(registry.find(""), nullptr);
    EXPECT_EQ(registry.find("pkg.A"), nullptr);
    EXPECT_EQ(p->minWidth, 160);
    EXPECT_EQ(p->minHeight, 120);
    EXPECT_EQ(p->intervalMs, 16);
    EXPECT_TRUE(p->dirty);
    EXPECT_TRUE(p->staticDirty);
    EXPECT_EQ(p->serial, 1);
    EXPECT_TRUE(panelsExist());
    EXPECT_EQ(registry.changeCount, 1);

    // Refreshing keeps the serial, clears the failure and counts once.
    p->failed = true;
    p->dirty = false;
    EXPECT_EQ(registry.createOrUpdate("pkg", "a", "A2"), p);
    EXPECT_EQ(p->title, "A2");
    EXPECT_FALSE(p->failed);
    EXPECT_TRUE(p->dirty);
    EXPECT_EQ(p->serial, 1);
    EXPECT_EQ(registry.changeCount, 2);

    // Destroyed and made again: a new incarnation.
    EXPECT_TRUE(registry.destroy("pkg.a"));
    EXPECT_FALSE(panelsExist());
    // The serial count outlives the destroyed record, so code that remembers serial 1 can tell
    // that this pkg.a is not the panel it knew.
    EXPECT_EQ(registry.createOrUpdate("pkg", "a", "A")->serial, 2);
}

TEST_F(PanelRegistryTest, AnIdSpelledByAnotherPackageIsNotHandedOver)
{
    // "com.example" + "tools.x" spells the same full id as "com.example.tools" + "x".
    Panel* own = registry.createOrUpdate("com.example.tools", "x", "Tools");
    ASSERT_TRUE(own);
    const int before = registry.changeCount;
    // A match on the full id is not enough to refresh a record; the owner has to match too. The
    // refusal leaves title, owner and change count as they were.
    EXPECT_EQ(registry.createOrUpdate("com.example", "tools.x", "Taken"), nullptr);
    EXPECT_EQ(own->title, "Tools");
    EXPECT_EQ(own->extensionId, "com.example.tools");
    EXPECT_EQ(registry.changeCount, before);
}

TEST_F(PanelRegistryTest, RemovingAnExtensionKeepsTheDrawnPanelUntilItsDrawEnds)
{
    registry.createOrUpdate("pkg", "a", "A");
    Panel* drawn = registry.createOrUpdate("pkg", "b", "B");
    registry.createOrUpdate("other", "c", "C");
    registry.createOrUpdate("pkg", "d", "D");
    const int before = registry.changeCount;

    registry.beginRecording(drawn, false);
    // Of the three pkg panels, a and d leave at once while b stays because it is being recorded.
    // The whole removal counts as one change, not one per panel.
    registry.removeExtension("pkg");
    EXPECT_EQ(registry.changeCount, before + 1);
    ASSERT_EQ(registry.panels.size(), 2u);
    EXPECT_EQ(registry.panels[0]->id, "pkg.b");
    EXPECT_EQ(registry.panels[1]->id, "other.c");
    // Nobody owns it now: it cannot be made again under its id meanwhile.
    EXPECT_EQ(registry.countOf("pkg"), 0);
    EXPECT_EQ(registry.createOrUpdate("pkg", "b", "B"), nullptr);

    // Ending the draw drops the ownerless record, which is a second change: before is 4, so the
    // count goes from 5 to 6. The pointer drawn is not used after this.
    registry.endRecording(true);
    ASSERT_EQ(registry.panels.size(), 1u);
    EXPECT_EQ(registry.panels[0]->id, "other.c");
    EXPECT_EQ(registry.changeCount, before + 2);
    EXPECT_EQ(registry.recording, nullptr);
    EXPECT_EQ(registry.drawing, nullptr);
}

TEST_F(PanelRegistryTest, ASuccessfulDrawHandsTheListOverAndAFailedOneKeepsTheOld)
{
    Panel* p = registry.createOrUpdate("pkg", "a", "A");
    DrawCommand rect;
    rect.kind = 1;

    registry.beginRecording(p, true);
    EXPECT_EQ(registry.recording, &registry.scratch);
    EXPECT_TRUE(registry.recordingStatic);
    registry.recording->append(rect);
    registry.endRecording(true);
    EXPECT_EQ(p->staticList.commands.size(), 1u);
    const int first = p->staticGeneration;

    // The scratch list must start empty here although the first draw put a rectangle in it;
    // otherwise the second list would hold three commands instead of two.
    registry.beginRecording(p, true);
    EXPECT_TRUE(registry.scratch.commands.empty());
    registry.recording->append(rect);
    registry.recording->append(rect);
    registry.endRecording(true);
    EXPECT_EQ(p->staticList.commands.size(), 2u);
    EXPECT_NE(p->staticGeneration, first);

    const int second = p->staticGeneration;
    registry.beginRecording(p, true);
    // A false result discards the recording, so both the two old commands and their generation
    // stay, and a picture cached for that generation remains valid.
    registry.endRecording(false);
    EXPECT_EQ(p->staticList.commands.size(), 2u);
    EXPECT_EQ(p->staticGeneration, second);

    // The second argument picks the layer: with false the command lands in frameList and the
    // static generation does not move.
    registry.beginRecording(p, false);
    registry.recording->append(rect);
    registry.endRecording(true);
    EXPECT_EQ(p->frameList.commands.size(), 1u);
    EXPECT_EQ(p->staticGeneration, second);
}

} // namespace
