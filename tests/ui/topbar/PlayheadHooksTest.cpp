// The playhead head's skin hooks: installed at start, silent without a skin,
// and a failed slot is never asked for a picture.
#include "ui/topbar/PlayheadSkinHooks.h"

#include "ui/kit/PlayheadHead.h"
#include "ui/skin/SkinRuntime.h"

#include <gtest/gtest.h>

TEST(PlayheadSkinHooks, installedAtStartAndAnsweringByTheSlotState)
{
    // Nothing is installed by the test itself, so these pointers show that the hooks were stored
    // during program start.
    const playheadptr::SkinHooks& hooks = playheadptr::skinHooks();
    ASSERT_EQ(hooks.available, &playheadSkinReady) << "stored before any window exists";
    ASSERT_EQ(hooks.generation, &playheadSkinGeneration);
    ASSERT_EQ(hooks.stamp, &playheadSkinChangeGeneration);
    ASSERT_NE(hooks.render, nullptr);

    skinparts::Runtime& r = skinparts::runtime();
    // The runtime is shared by the whole process, so it is copied here and put back at the end.
    // The loop uses EXPECT, which carries on after a failure, so the restore is reached.
    const skinparts::Runtime saved = r;
    QPixmap untouched(3, 3);
    // A picture needs a worn skin, a script part in the slot and no earlier failure. Both
    // generations depend on worn alone: a skin without a part still reports 41 and 42.
    const struct
    {
        const char* what;
        bool worn, script, failed;
        bool ready;
    } rows[] = {
        { "no skin worn", false, true, false, false },
        { "worn without a part", true, false, false, false },
        { "worn with a failed script part", true, true, true, false },
        { "worn with a script part", true, true, false, true },
    };
    for (const auto& row : rows) {
        r.worn = row.worn;
        r.skinGeneration = 41;
        r.partsGeneration = 42;
        r.hasScriptPart[30] = row.script;
        r.failed[30] = row.failed;
        EXPECT_EQ(playheadSkinReady(), row.ready) << row.what;
        EXPECT_EQ(playheadSkinGeneration(), row.worn ? 41u : 0u) << row.what;
        EXPECT_EQ(playheadSkinChangeGeneration(), row.worn ? 42u : 0u) << row.what;
        if (!row.ready) {
            // The copy shares its pixels and cache key with the original, so any drawing into it
            // would change the key.
            QPixmap out = untouched;
            EXPECT_FALSE(renderPlayheadSkin(false, 12, 10, 1.0, &out)) << row.what;
            EXPECT_EQ(out.cacheKey(), untouched.cacheKey()) << row.what << ": the picture is left alone";
        }
    }
    r = saved;
}
