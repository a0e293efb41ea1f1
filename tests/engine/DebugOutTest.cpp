// The one debug-output sink, and the environment integer reader.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The line is kept with its newline, and the null call adds no entry. The inner scope ends the
// capture, so the last call runs without it.
TEST(DebugOut, aCaptureSeesEveryLineUntilItEnds)
{
    {
        enginetest::DebugCapture capture;
        engine::debugOut("Morvellan audio: one\n");
        engine::debugOut(nullptr);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0], "Morvellan audio: one\n");
    }
    engine::debugOut("to stderr\n");
}

TEST(EnvIntOption, readsIntegersAutoAndDefaults)
{
    struct Case { const char* value; int expected; };
    // Unset and empty give the default, but "x" gives 0. Leading digits count, so "12x" is 12.
    const Case cases[] = { { "", 7 }, { "auto", -1 }, { "AUTO", -1 }, { "12x", 12 }, { "x", 0 }, { "-3", -3 } };
    for (const Case& c : cases) {
        ::setenv("MORVELLAN_TEST_INT", c.value, 1);
        EXPECT_EQ(engine::envIntOption("MORVELLAN_TEST_INT", 7), c.expected) << c.value;
    }
    ::unsetenv("MORVELLAN_TEST_INT");
    EXPECT_EQ(engine::envIntOption("MORVELLAN_TEST_INT", 7), 7);
}
