/*
 * Pins how raw environment text becomes a flag or an integer, with a null pointer for an unset
 * variable.
 */
#include "app/core/EnvSwitches.h"

#include <gtest/gtest.h>

TEST(EnvSwitches, flagsAreOnOnlyForAShortValueBeginningWithOne)
{
    const struct
    {
        const char* value;
        // Zero lifts the length limit: "10000000" has eight characters, so it is off at 7 and on
        // at 0.
        int maxChars;
        bool on;
    } cases[] = {
        { nullptr, 7, false }, { "", 7, false },       { "1", 7, true },         { "0", 7, false },
        { "10", 7, true },     { "1000000", 7, true }, { "10000000", 7, false }, { " 1", 7, false },
        { "yes", 7, false },   { "10000000", 0, true }, { "1", 0, true },        { "true", 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(envswitch::parseFlag(c.value, c.maxChars), c.on)
            << (c.value ? c.value : "(unset)") << " max " << c.maxChars;
}

TEST(EnvSwitches, integersTakeAutoOrTheirLeadingNumber)
{
    const struct
    {
        const char* value;
        // Only null and empty text give the default of 100. "Auto" in mixed case is parsed as a
        // number and gives 0, and values out of range stop at the int limits.
        int expected;
    } cases[] = {
        { nullptr, 100 }, { "", 100 },       { "auto", -1 },    { "AUTO", -1 },      { "Auto", 0 },
        { "250", 250 },   { "250us", 250 },  { "-20", -20 },    { "x12", 0 },        { "0", 0 },
        { "  7", 7 },     { "99999999999999999999", 2147483647 }, { "-99999999999999999999", -2147483647 - 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(envswitch::parseInteger(c.value, 100), c.expected) << (c.value ? c.value : "(unset)");
}
