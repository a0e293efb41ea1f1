// The heartbeat's checks against a scripted clock: both stall watchdogs, the
// load and clipping warnings, the statistics lines, the slow-plug-in switch
// and the growth of a pattern recorded in pattern mode.
#include "ui/mainwindow/transport/UiHeartbeat.h"

#include <gtest/gtest.h>

using namespace heartbeat;

// Watchdog A judges the time between its own ticks together with the blocks that arrived in
// between. The block count stands still in the first loop, which shows that a frozen count alone
// is not enough for it.
TEST(UiHeartbeat, WatchdogAOnlySeesLongGapsWithARunningEngine)
{
    Watchdogs w;
    std::int64_t now = 100000;
    std::uint64_t blocks = 0;
    EXPECT_EQ(w.tickA(now, true, blocks, 1), WatchAction::None) << "the first tick only records";
    // Ticks within 4 s never fire, however few blocks arrive.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.tickA(now += 3900, true, blocks, 1), WatchAction::None);

    // Long gaps without blocks, each more than 60 s after the last rebuild.
    const WatchAction expected[] = {WatchAction::Rebuild, WatchAction::Rebuild, WatchAction::GiveUp,
                                    WatchAction::None};
    // A gap of 61 s is both longer than 4 s and beyond the 60 s pause after a rebuild, so each
    // round may act. Two rebuilds are allowed, the third stall gives up once, and later ones stay
    // silent.
    for (WatchAction want : expected) {
        now += 61000;
        EXPECT_EQ(w.tickA(now, true, blocks, 1), want);
        // A normal tick with one new block separates the stalls, so each round starts from a fresh
        // time and block count.
        w.tickA(now += 16, true, blocks += 1, 1);
    }
    EXPECT_TRUE(w.gaveUp);
    EXPECT_EQ(w.rebuilds, 2);
}

TEST(UiHeartbeat, WatchdogAGapsThatAreNoStall)
{
    struct Case {
        const char* what;
        bool running;
        std::uint64_t blocksAfter;
        std::uint64_t generationAfter;
        std::int64_t gap;
    };
    // Each row breaks one condition for a stall. 100 blocks in 5 s are just enough, as the 99
    // below show, and a changed generation means the device was restarted, so the old block count
    // says nothing.
    const Case cases[] = {
        {"engine stopped", false, 0, 1, 70000},
        {"enough blocks: 20 a second", true, 100, 1, 5000},
        {"the device was restarted", true, 0, 2, 70000},
        {"gap of exactly 4 s", true, 0, 1, 4000},
    };
    for (const Case& c : cases) {
        Watchdogs w;
        w.tickA(1000, c.running, 0, 1);
        EXPECT_EQ(w.tickA(1000 + c.gap, c.running, c.blocksAfter, c.generationAfter), WatchAction::None) << c.what;
        EXPECT_EQ(w.rebuilds, 0) << c.what << ": no rebuild counted";
    }
    Watchdogs w;
    w.tickA(1000, true, 0, 1);
    EXPECT_EQ(w.tickA(6000, true, 99, 1), WatchAction::Rebuild) << "99 blocks in 5 s are too few";
    // This gap of 6 s has no blocks at all and would count as a stall, but it ends only 6 s after
    // the rebuild.
    EXPECT_EQ(w.tickA(12000, true, 99, 1), WatchAction::None) << "within 60 s of the rebuild";
}

// Watchdog B looks at how long the block count has stood still, so frequent ticks do not hide a
// freeze from it. The count stays at 10 throughout.
TEST(UiHeartbeat, WatchdogBRebuildsAFrozenDeviceTwiceThenInforms)
{
    Watchdogs w;
    std::int64_t now = 1000;
    EXPECT_EQ(w.passB(now, true, 10, 1), WatchAction::None);
    EXPECT_EQ(w.passB(now += 500, true, 10, 1), WatchAction::None) << "frozen from now";
    EXPECT_EQ(w.passB(now += 1500, true, 10, 1), WatchAction::None) << "1500 ms is not more than 1500";
    // Frozen since 1500, the device is at 3001 now, which is 1501 ms and the first value over the
    // limit.
    EXPECT_EQ(w.passB(now += 1, true, 10, 1), WatchAction::Rebuild);
    EXPECT_EQ(w.passB(now += 500, false, 10, 1), WatchAction::None);
    EXPECT_EQ(w.frozenSince, 0) << "a stopped engine clears the frozen time";

    // The rebuild above was the first of two, so only one is left before it gives up.
    const WatchAction later[] = {WatchAction::Rebuild, WatchAction::GiveUp, WatchAction::None};
    for (WatchAction want : later) {
        now += 61000;
        // This pass only starts the frozen time again; the next one, 1600 ms later, is over the
        // limit and acts.
        w.passB(now, true, 10, 1);
        EXPECT_EQ(w.passB(now += 1600, true, 10, 1), want);
    }
    EXPECT_EQ(QString::fromLatin1(kFrozenAgainText), QStringLiteral("The audio device stopped responding again - not "
                                                                      "rebuilding automatically. Re-pick it in "
                                                                      "Settings > Audio."));
}

namespace {

// The plug-in count stays the same between readings on purpose, since a change starts the settle
// time again. Tests that need another value alter the returned reading.
LoadReading reading(std::int64_t now, int load, bool playing)
{
    LoadReading r;
    r.now = now;
    r.loadPeak = load;
    r.playing = playing;
    r.pluginCount = 2;
    r.generation = 1;
    r.bufferFrames = 256;
    return r;
}

const QString kOverload101 = QStringLiteral(
    "Audio overload: 101% of the 256-sample buffer - raise the buffer size in Settings > Audio if you hear crackling");

} // namespace

TEST(UiHeartbeat, OverloadWarnsAfterTheSettleTimeAndNeverAtExactly100)
{
    struct Case {
        int load;
        bool playing;
        int passOfFirstWarning; // 0 = never
    };
    // The load must exceed 100, and while stopped a single pass over it is not enough: the warning
    // then comes on the second pass after settling.
    for (const Case c : {Case{101, true, 1}, Case{101, false, 2}, Case{100, true, 0}}) {
        OverloadWatch watch;
        CallbackStats stats;
        EXPECT_FALSE(watch.check(reading(0, c.load, c.playing), stats)) << "the settle time starts";
        EXPECT_FALSE(watch.check(reading(2999, c.load, c.playing), stats)) << "still settling";
        int first = 0;
        // The passes fall at 3000, 3500 and 4000 ms, the first of them exactly at the end of the
        // settle time. The loop ends at the first warning because later passes would be held back
        // by the spacing between warnings.
        for (int pass = 1; pass <= 3 && !first; ++pass)
            if (auto text = watch.check(reading(2500 + 500 * pass, c.load, c.playing), stats)) {
                first = pass;
                EXPECT_EQ(*text, kOverload101);
            }
        EXPECT_EQ(first, c.passOfFirstWarning) << c.load << (c.playing ? " playing" : " stopped");
    }
}

TEST(UiHeartbeat, WarningsAreFourSecondsApartAndKeepAHistory)
{
    OverloadWatch watch;
    CallbackStats stats;
    watch.check(reading(0, 101, true), stats);
    ASSERT_TRUE(watch.check(reading(3000, 101, true), stats));
    EXPECT_FALSE(watch.check(reading(7000, 101, true), stats)) << "4000 ms is not more than 4000";
    ASSERT_TRUE(watch.check(reading(7001, 101, true), stats));
    EXPECT_EQ(watch.warnings, 2);
    EXPECT_EQ(watch.history, (QStringList{kOverload101, kOverload101}));
    // These readings are 5 s apart, so each one warns. Together with the first two that makes 62
    // warnings, of which the history keeps 50.
    for (int i = 0; i < 60; ++i)
        watch.check(reading(8000 + 5000 * (i + 1), 101, true), stats);
    EXPECT_EQ(watch.history.size(), 50);

    OverloadWatch explained;
    explained.check(reading(0, 140, true), stats);
    // An explanation takes the place of the advice about the buffer size instead of being added to
    // it.
    EXPECT_EQ(*explained.check(reading(3000, 140, true), stats, [] { return QStringLiteral("Slow: Foo."); }),
              QStringLiteral("Audio overload: 140% of the 256-sample buffer. Slow: Foo."));

    OverloadWatch moved;
    moved.check(reading(0, 101, true), stats);
    LoadReading more = reading(3000, 101, true);
    // The change arrives at 3000 ms, just when the same load would otherwise have warned.
    more.pluginCount = 3;
    EXPECT_FALSE(moved.check(more, stats)) << "a new plug-in starts the settle time again";
}

TEST(UiHeartbeat, ClippingWarnsAbove1500WhileNothingElseShowsTheLevel)
{
    struct Case {
        int peak;
        bool playing, padWindow, outputCell, switchOn;
        bool warns;
    };
    // The first row warns and each other row changes one thing from it. The load of 50 keeps the
    // overload warning out of the way.
    const Case cases[] = {
        {1501, true, false, false, true, true},  {1500, true, false, false, true, false},
        {1501, false, false, false, true, false}, {1501, true, true, false, true, false},
        {1501, true, false, true, true, false},  {1501, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        OverloadWatch watch;
        CallbackStats stats;
        stats.records = 5;
        LoadReading r = reading(0, 50, c.playing);
        r.masterPeak = c.peak;
        r.padWindowVisible = c.padWindow;
        r.outputCellVisible = c.outputCell;
        r.warningsOn = c.switchOn;
        // The very first check may warn, so clipping has no settle time. The peak is in
        // thousandths and the percentage is cut, not rounded up: 1501 becomes 150%. These warnings
        // stay out of the history.
        const auto text = watch.check(r, stats);
        EXPECT_EQ(text.has_value(), c.warns) << c.peak;
        if (text)
            EXPECT_EQ(*text, QStringLiteral("Master output clipping at 150% - lower the master fader or the loudest "
                                            "track; this is heard as crackle"));
        EXPECT_TRUE(watch.history.isEmpty());
    }
}

TEST(UiHeartbeat, StatisticsLinesAndHits)
{
    CallbackRecord r;
    r.loadPercent = 87;
    r.frames = 256;
    r.bodyUs = 4200;
    // Only kinds that used time appear in the line, so the four zeros leave just vst3 and stock.
    r.kindUs = {3000, 0, 0, 900, 0, 0};
    r.slowestId = 12;
    r.slowestUs = 2900;
    r.playing = true;
    EXPECT_EQ(statsLine(r, -1, QStringLiteral("Compressor")),
              QStringLiteral("+-1ms load=87% frames=256 body=4200us playing=1 worst=Compressor (2900us) vst3=3000us "
                             "stock=900us"));
    // Without a name the line falls back to the plug-in id, and an id of 0 means there was no
    // slowest one.
    EXPECT_TRUE(statsLine(r, 40, QString()).contains(QStringLiteral(" worst=plugin 12 (2900us) ")));
    r.slowestId = 0;
    EXPECT_TRUE(statsLine(r, 40, QString()).contains(QStringLiteral("worst=none")));

    CallbackStats stats;
    r.slowestId = 12;
    // The budget is 256 / 48000 s, so a hit starts at about 2667 us. The plug-in's 2900 and the
    // first kind's 3000 reach it, the fourth kind's 900 does not.
    stats.add(r, 48000.0, 0, QString()); // budget 5333 us
    EXPECT_EQ(stats.byPlugin.value(12).hits, 1) << "2900 us is at least half the budget";
    EXPECT_EQ(stats.byKind[0].hits, 1);
    EXPECT_EQ(stats.byKind[3].hits, 0);
    r.frames = 1024;
    stats.add(r, 48000.0, 0, QString()); // budget 21333 us
    EXPECT_EQ(stats.byPlugin.value(12).hits, 1);
    // Without a sample rate the budget is worked out backwards, 4200 us / 0.87, and half of it is
    // 2414 us. With a load of 0 as well, that way is closed too: the record is counted but cannot
    // score a hit.
    stats.add(r, 0.0, 0, QString()); // budget from body and load: 4828 us
    EXPECT_EQ(stats.byPlugin.value(12).hits, 2);
    r.loadPercent = 0;
    stats.add(r, 0.0, 0, QString());
    EXPECT_EQ(stats.records, 4);
    EXPECT_EQ(stats.byPlugin.value(12).hits, 2) << "no budget, no hit";
    for (int i = 0; i < 500; ++i)
        stats.add(r, 48000.0, 0, QString());
    EXPECT_EQ(stats.lines.size(), 400);
}

TEST(UiHeartbeat, SlowPluginSwitch)
{
    struct Case {
        const char* value;
        const char* name;
        int delay;
    };
    // The last colon separates the delay, so a name may contain colons itself. A colon at the very
    // start does not separate anything and the default of 2000 applies. Text that is no number
    // gives 0, not the default.
    const Case cases[] = {
        {"Foo", "Foo", 2000},      {"Foo:350", "Foo", 350},         {":Foo", ":Foo", 2000},
        {"A:B:40", "A:B", 40},     {"Foo:abc", "Foo", 0},
    };
    for (const Case& c : cases) {
        const SlowPlugin s = parseSlowPlugin(QString::fromLatin1(c.value));
        EXPECT_EQ(s.name, QString::fromLatin1(c.name)) << c.value;
        EXPECT_EQ(s.delayMs, c.delay) << c.value;
    }
}

TEST(UiHeartbeat, APatternRecordedInPatternModeGrowsByABar)
{
    struct Case {
        int n, d, steps;
        double position;
        int grown;
    };
    // The pattern grows once the position reaches its last bar. A 4/4 bar has 16 steps, so 32
    // steps grow from 16.0 but not at 15.9; a 6/8 bar has 12, so 24 steps grow from 12.0. A
    // pattern of one bar is in its last bar from the start.
    const Case cases[] = {
        {4, 4, 16, 0.0, 32},  {4, 4, 32, 15.9, 32}, {4, 4, 32, 16.0, 48},
        {6, 8, 12, 0.0, 24},  {6, 8, 24, 12.0, 36}, {6, 8, 24, 11.0, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grownPatternSteps(c.steps, 0, c.position, c.n, c.d), c.grown) << c.n << "/" << c.d << " " << c.steps;
    // With 64 steps in the sequencer the last bar begins at 48. Before that the pattern's own 16
    // is returned unchanged; from there on the bar is added to the 64, not to the 16.
    EXPECT_EQ(grownPatternSteps(16, 64, 10.0, 4, 4), 16) << "the sequencer's longer length counts";
    EXPECT_EQ(grownPatternSteps(16, 64, 48.0, 4, 4), 80);
}

TEST(UiHeartbeat, ThePaintLoadMovesAnEighthOfTheWayEachTick)
{
    struct Case {
        int load, repaints, next;
    };
    // The step is (target - load) / 8 in whole numbers, with a target of 100 per repaint held
    // between 100 and 400. For 12 and 2 repaints that is 188 / 8 = 23, giving 35. The repaint
    // count has to be limited before it is multiplied, or the last row would overflow an int.
    const Case cases[] = {
        {0, 0, 12},     // no repaint still counts as 100
        {0, 5, 50},     // more than four count as 400
        {100, 1, 100},  //
        {400, 0, 363},  // -300 / 8 truncates toward zero
        {12, 2, 35},    //
        {399, 4, 399},  // 1 / 8 is 0
        {0, 1 << 30, 50}, // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextPaintLoad(c.load, c.repaints), c.next) << c.load << " " << c.repaints;
}

TEST(UiHeartbeat, TheBootClockRuns)
{
    const std::int64_t a = bootClockMs();
    EXPECT_GT(a, 0);
    // Two calls can fall into the same millisecond, so equal readings are allowed.
    EXPECT_GE(bootClockMs(), a);
}
