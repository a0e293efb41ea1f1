/*
 * Walks every slot of a 48000 Hz bank and checks that a caller always gets a usable table, its own
 * or the saw in slot 3.
 */
#include "tools/wavetables/Generators.h"
#include "tools/wavetables/WavetableBank.h"

#include <gtest/gtest.h>

using mvsynth::WavetableBank;

TEST(WavetableBank, EveryOneOfTheFiftySevenSlotsServesATable)
{
    auto bank = WavetableBank::forRate(48000);
    ASSERT_TRUE(bank);
    const mvsynth::Wavetable* saw = bank->published(3);
    for (int i = 0; i < 57; ++i) {
        const mvsynth::Wavetable* t = bank->tableOrFallback(i);
        ASSERT_NE(t, nullptr) << i;
        EXPECT_GT(t->levelCount, 0) << i;
        const mvsynth::GeneratorRow* row = mvsynth::generatorRow(i);
        // Slot 5 has no table of its own here, and rows without a generator cannot build one.
        if (i == 5 || (row && !row->generator)) {
            EXPECT_EQ(t, saw) << i;
        } else if (row) {
            EXPECT_EQ(t->frameCount, row->frames) << row->name;
            EXPECT_EQ(bank->published(i), t) << row->name;
        }
    }
    EXPECT_EQ(bank->tableOrFallback(57), saw);
}
