// The built-in starting sounds: order, layers, and stored values surviving a changed row.
#include "tools/matching/KnobTable.h"
#include "tools/matching/StartingSounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(StartingSounds, OrderAndLayers)
{
    const auto& list = a2ie::startingSounds();
    ASSERT_EQ(list.size(), 47u);
    EXPECT_STREQ(list.front().name, "steinway_As2");
    EXPECT_STREQ(list[39].name, "ts_trombone_D2");
    EXPECT_STREQ(list[40].name, "synth saw");
    EXPECT_STREQ(list[45].name, "tone + synth");
    EXPECT_STREQ(list.back().name, "cold start");
    // Every call must return the same list, so references into it stay usable.
    EXPECT_EQ(&a2ie::startingSounds(), &list);

    const a2ie::KnobVector defaults = a2ie::defaultKnobs();
    // The first 40 entries share the default knobs with the synth layer at position 0, and differ
    // in name only as far as these checks go.
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(list[i].knobs[96], 0.0f) << list[i].name;
        EXPECT_EQ(list[i].knobs, defaults) << list[i].name;
    }
    const a2ie::KnobVector& cold = list.back().knobs;
    EXPECT_GT(cold[32], 0.0f);
    EXPECT_NEAR(a2ie::findParam(64)->valueAt(cold[64]), -30.0, 1e-4);
    EXPECT_NEAR(a2ie::findParam(96)->valueAt(cold[96]), -30.0, 1e-4);
}

TEST(StartingSounds, ChangedRowKeepsStoredValues)
{
    // Works on a copy, because the built-in table is shared with the other tests.
    std::vector<a2ie::ParamSpec> table(a2ie::parameterTable().begin(), a2ie::parameterTable().end());
    for (a2ie::ParamSpec& row : table)
        if (std::strcmp(row.name, "Decay") == 0)
            row.maximum = 60000.0;
    const auto changed = a2ie::buildStartingSounds(table);
    const auto& original = a2ie::startingSounds();
    ASSERT_EQ(changed.size(), original.size());
    const a2ie::ParamSpec& decay = *a2ie::findParam(42);
    for (std::size_t i = 0; i < 40; ++i) {
        const float stored = original[i].knobs[42];
        // A knob holds a position within its range, not a value. When the range grows the position
        // has to move, so that the decay time read through the wider row stays the same.
        EXPECT_NE(changed[i].knobs[42], stored);
        a2ie::ParamSpec wide = decay;
        wide.maximum = 60000.0;
        EXPECT_NEAR(wide.valueAt(changed[i].knobs[42]), decay.valueAt(stored), 0.01);
        for (int id = 0; id < a2ie::kKnobSlots; ++id) {
            // Widening one row must leave the positions of all the other slots exactly as they
            // were.
            if (id != 42) {
                EXPECT_EQ(changed[i].knobs[id], original[i].knobs[id]) << id;
            }
        }
    }
    for (const a2ie::ParamSpec& row : a2ie::parameterTable())
        EXPECT_EQ(a2ie::knobRowFingerprint(row) == a2ie::knobRowFingerprint(table[&row - a2ie::parameterTable().data()]),
                  row.id != 42);
}
