// The memoised skin answers: the key, one computation per block, empty
// answers never kept, failed slots, and no skin at all.
#include "ui/skin/SkinLookupCaches.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace skinparts;

// Worn skin with parts for every slot; counts what the caches ask for.
struct SkinFixture : ::testing::Test
{
    void SetUp() override
    {
        Runtime& r = runtime();
        r = Runtime();
        r.worn = true;
        r.hasPart.fill(true);
        r.declarer = [this](const QString& block) {
            ++declared;
            return block.startsWith("tray") ? QString("border-image: url(tray.png);") : QString();
        };
        r.resolver = [this](const PartRequest& request) {
            ++resolved;
            return missing.contains(request.slot) ? QString() : QString("part-%1.png").arg(request.slot);
        };
    }
    void TearDown() override { runtime() = Runtime(); }

    int declared = 0;
    int resolved = 0;
    QList<int> missing;
};

// The key worked out step by step, apart from the code under test.
std::uint64_t handKey(std::uint64_t counter, double scale)
{
    const std::uint64_t P = 0x100000001B3ull;
    std::uint64_t h = 0x14650FB0739D0383ull;
    const ThemePalette& palette = currentPalette();
    for (int i = 0; i < int(palette.colors.size()); ++i) {
        const std::int64_t argb = std::int32_t(palette.colors[std::size_t(i)].rgba());
        h = (h ^ std::uint64_t(argb)) * P;
    }
    for (const auto& v : palette.shape) {
        const std::int64_t n = v < 0 ? -1 : std::int64_t(std::llround(64.0 * double(v)));
        h = (h ^ std::uint64_t(n)) * P;
    }
    h = (h ^ counter) * P;
    return (h ^ std::uint64_t(std::llround(100.0 * scale))) * P;
}

TEST_F(SkinFixture, TheKeyMixesPaletteCounterAndScale)
{
    Runtime& r = runtime();
    r.changeCounter = 7;
    r.deviceScale = 1.25;
    EXPECT_EQ(lookupCacheKey(), handKey(7, 1.25));
    r.scaleOverride = 2.0; // the skin sheet's scale wins while set
    EXPECT_EQ(lookupCacheKey(), handKey(7, 2.0));

    const std::uint64_t before = lookupCacheKey();
    const ThemePalette saved = currentPalette();
    currentPalette().colors[0] = QColor(1, 2, 3);
    EXPECT_NE(lookupCacheKey(), before); // a theme switch
    EXPECT_EQ(lookupCacheKey(), handKey(7, 2.0));
    currentPalette() = saved;
    EXPECT_EQ(lookupCacheKey(), before);
}

TEST_F(SkinFixture, ABlockIsComputedOnceUnderAnUnchangedKeyAndEmptyAnswersEveryTime)
{
    const QString tray = "tray style=capsule";
    EXPECT_EQ(style::declarations(tray), "border-image: url(tray.png);");
    EXPECT_EQ(style::declarations(tray), "border-image: url(tray.png);");
    EXPECT_EQ(declared, 1);
    EXPECT_EQ(style::declarations("cap kind=mute"), "");
    EXPECT_EQ(style::declarations("cap kind=mute"), "");
    EXPECT_EQ(declared, 3);
    EXPECT_FALSE(runtime().declarations.contains("cap kind=mute"));

    ++runtime().changeCounter; // a new script part: everything is asked again
    EXPECT_EQ(style::declarations(tray), "border-image: url(tray.png);");
    EXPECT_EQ(declared, 4);
}

TEST_F(SkinFixture, AvailabilityIsKeptPerSlotAndAFailedSlotReadsFalse)
{
    EXPECT_TRUE(partAvailable("control.action"));
    const int afterFirst = resolved;
    EXPECT_EQ(afterFirst, 3);
    EXPECT_TRUE(partAvailable("control.action"));
    EXPECT_EQ(resolved, afterFirst); // answered from the cache

    // Marked failed after a stored true: false from the cache, nothing recomputed.
    runtime().failed[2] = true;
    EXPECT_FALSE(partAvailable("control.action"));
    EXPECT_EQ(resolved, afterFirst);

    // A slot with a missing picture answers false and keeps that.
    missing = { 29 };
    EXPECT_FALSE(partAvailable("panel.frame"));
    const int afterFrame = resolved;
    EXPECT_FALSE(partAvailable("panel.frame"));
    EXPECT_EQ(resolved, afterFrame);
    EXPECT_FALSE(runtime().availability->value(29, true));
}

TEST_F(SkinFixture, AResolveThatFailsTheSlotStoresNothing)
{
    Runtime& r = runtime();
    r.resolver = [this](const PartRequest& request) {
        ++resolved;
        markSlotFailed(request.slot); // the part cannot be drawn: the slot fails
        return QString();
    };
    EXPECT_FALSE(partAvailable("scrollBar.handle"));
    EXPECT_EQ(resolved, 1); // stopped at the first failed request
    EXPECT_TRUE(!r.availability || !r.availability->contains(12));
}

TEST_F(SkinFixture, OnlyPictureSlotsOfTheWornSkinAreAnswered)
{
    const struct { const char* name; bool available; } cases[] = {
        { "control.primary", true }, { "scrollBar.groove", true }, { "panel.frame", true },
        { "cap", false },            { "meter.column", false },    { "fader.track", false },
        { "playhead", false },       { "Control.Primary", false }, { "no.such.slot", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(partAvailable(c.name), c.available) << c.name;

    runtime().disabled[3] = true; // switched off by the user
    EXPECT_FALSE(partAvailable("control.primary"));
}

TEST_F(SkinFixture, WithoutASkinEverythingIsFalseAndTheCachesAreUntouched)
{
    Runtime& r = runtime();
    r.worn = false;
    r.cacheKey = 42;
    EXPECT_FALSE(partAvailable("control.action"));
    EXPECT_FALSE(partAvailable("tray"));
    EXPECT_EQ(resolved, 0);
    EXPECT_EQ(r.cacheKey, 42u);
    EXPECT_FALSE(r.availability);
    EXPECT_EQ(style::declarations("tray style=capsule"), ""); // no skin, no declarations
}

} // namespace
