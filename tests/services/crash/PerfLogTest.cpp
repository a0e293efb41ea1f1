// The performance-log record: the switch's rule, the paint, span, native and
// update rules, and many writers at once.
#include "services/crash/PerfLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Sets the switch by hand so that the environment of the test run has no say. The record goes on
// the heap because its atomic fields cannot be copied or moved.
std::unique_ptr<PerfLog> onLog()
{
    auto log = std::make_unique<PerfLog>();
    log->enabled = true;
    return log;
}

} // namespace

TEST(PerfLogSwitch, onOnlyForANonZeroInteger)
{
    struct Case { const char* value; bool on; };
    // The whole text must be an integer, with spaces around it allowed: "1x" fails on its tail and
    // " 7 " passes. The number counts, not the spelling, so "00" is off and "-1" is on.
    const Case cases[] = {
        { nullptr, false }, { "", false }, { "0", false }, { "00", false }, { "yes", false }, { "true", false },
        { "1x", false },    { "1", true }, { "2", true },  { "-1", true },  { " 7 ", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PerfLog::enabledBy(c.value), c.on) << (c.value ? c.value : "(unset)");

    // The record reads the variable when it is made.
    ::setenv("MORVELLAN_PERFLOG", "3", 1);
    // Each temporary record reads the variable again, so the three checks do not depend on one
    // another.
    EXPECT_TRUE(PerfLog().enabled.load());
    ::setenv("MORVELLAN_PERFLOG", "word", 1);
    EXPECT_FALSE(PerfLog().enabled.load());
    ::unsetenv("MORVELLAN_PERFLOG");
    EXPECT_FALSE(PerfLog().enabled.load());
}

TEST(PerfLogRecord, startsCleared)
{
    PerfLog log;
    for (const PerfViewSlot& v : log.views) {
        EXPECT_EQ(v.paints.load(), 0);
        // -1 stands for no start yet, since 0 is a valid time stamp, as the calls in
        // offRecordsNothing show.
        EXPECT_EQ(v.lastStartNs.load(), -1);
    }
    for (const PerfSpanSlot& s : log.spans)
        EXPECT_EQ(s.lastStartNs.load(), -1);
    // The ratio is kept as a whole percentage, so 100 is a ratio of 1.0.
    EXPECT_EQ(log.pixelRatio.load(), 100);
    EXPECT_EQ(log.lastMessageNs.load(), -1);
    EXPECT_STREQ(PerfLog::viewName(PerfView::Mixer), "mixer");
    EXPECT_STREQ(PerfLog::viewName(PerfView::ScriptPanel), "scriptpanel");
    EXPECT_STREQ(PerfLog::spanName(PerfSpan::Frame), "frame");
    EXPECT_STREQ(PerfLog::spanName(PerfSpan::RenderClip), "renderclip");
}

TEST(PerfLogRecord, offRecordsNothing)
{
    PerfLog log;
    log.enabled = false;
    // 50,000 ns is well above the paint floor, so only the switch can keep this one out.
    log.addPaint(PerfView::Mixer, 0, 50'000, 10);
    log.addSpan(PerfSpan::Tick, 0, 10);
    log.noteUpdate(5, 2.0);
    EXPECT_EQ(log.views[int(PerfView::Mixer)].paints.load(), 0);
    EXPECT_EQ(log.spans[int(PerfSpan::Tick)].count.load(), 0);
    EXPECT_EQ(log.clips.load(), 0);
    EXPECT_EQ(log.pixelRatio.load(), 100);
}

TEST(PerfLogRecord, paintsBelowTheFloorAreIgnoredAndFramesNeedGaps)
{
    auto log = onLog();
    const PerfViewSlot& mixer = log->views[int(PerfView::Mixer)];
    log->addPaint(PerfView::Mixer, 1'000'000, 1'011'999, 640 * 480); // 11,999 ns: nothing
    EXPECT_EQ(mixer.paints.load(), 0);
    // An ignored paint must not leave its start behind either, or the next one would be measured
    // against it instead of counting as the first.
    EXPECT_EQ(mixer.lastStartNs.load(), -1);

    struct Step { int64_t start; int64_t duration; int64_t frames; };
    // The gap runs from the start of the previous counted paint, not from the start of the frame.
    // The third paint comes 3 ms after the frame began at 10 ms, but only 2 ms after the second,
    // so it still belongs to it. The durations begin at 12,000 ns, the shortest that counts.
    const Step steps[] = {
        { 10'000'000, 12'000, 1 },  // the first counted paint is a frame
        { 11'000'000, 30'000, 1 },  // 1 ms later: the same frame
        { 13'000'000, 20'000, 1 },  // exactly 2 ms after: still the same
        { 15'000'001, 15'000, 2 },  // more than 2 ms: a new frame
    };
    int64_t total = 0;
    int n = 0;
    for (const Step& s : steps) {
        log->addPaint(PerfView::Mixer, s.start, s.start + s.duration, 100 + n);
        total += s.duration;
        ++n;
        EXPECT_EQ(mixer.frames.load(), s.frames) << n;
        EXPECT_EQ(mixer.paints.load(), n);
        EXPECT_EQ(mixer.lastStartNs.load(), s.start);
    }
    // 12,000 + 30,000 + 20,000 + 15,000 = 77,000 ns.
    EXPECT_EQ(mixer.totalNs.load(), total);
    EXPECT_EQ(mixer.longestNs.load(), 30'000);
    // The area is that of the latest paint, not a sum or a maximum over frames: the four calls
    // pass 100 to 103.
    EXPECT_EQ(mixer.pixelArea.load(), 103);
    EXPECT_EQ(log->views[int(PerfView::Timeline)].paints.load(), 0);
}

TEST(PerfLogRecord, spansCountEveryRunAndTheGapsBetweenStarts)
{
    auto log = onLog();
    const PerfSpanSlot& tick = log->spans[int(PerfSpan::Tick)];
    // Spans have no floor as paints do; 5 ns is enough to count.
    log->addSpan(PerfSpan::Tick, 100, 105); // the first records no gap
    EXPECT_EQ(tick.count.load(), 1);
    EXPECT_EQ(tick.gapCount.load(), 0);
    log->addSpan(PerfSpan::Tick, 400, 401);
    log->addSpan(PerfSpan::Tick, 500, 520);
    EXPECT_EQ(tick.count.load(), 3);
    EXPECT_EQ(tick.totalNs.load(), 5 + 1 + 20);
    EXPECT_EQ(tick.longestNs.load(), 20);
    EXPECT_EQ(tick.gapCount.load(), 2);
    // Gaps go from start to start: 400 - 100 and 500 - 400. The time a run itself takes is not
    // subtracted.
    EXPECT_EQ(tick.gapTotalNs.load(), 300 + 100);
    EXPECT_EQ(tick.longestGapNs.load(), 300);
}

TEST(PerfLogRecord, updatesStoreClipsAndTheRatioRoundedHalfUp)
{
    auto log = onLog();
    // 1.125 can be held exactly in binary, so 112.5 is a true half and goes up to 113; 137.49 goes
    // down to 137.
    const struct { double ratio; int32_t stored; } cases[] = { { 1.0, 100 }, { 1.25, 125 }, { 1.125, 113 }, { 2.0, 200 },
                                                              { 1.3749, 137 } };
    for (const auto& c : cases) {
        log->noteUpdate(12, c.ratio);
        EXPECT_EQ(log->pixelRatio.load(), c.stored) << c.ratio;
    }
    EXPECT_EQ(log->clips.load(), 12);
}

TEST(PerfLogRecord, scopesTimeOnlyWhileOn)
{
    // The scopes write to this one shared record, not to a local one. The exact counts below hold
    // only while no earlier test in the process has recorded Frame or Ruler in it.
    PerfLog& log = perfLog();
    log.enabled = false;
    { PerfSpanScope span(PerfSpan::Frame); }
    EXPECT_EQ(log.spans[int(PerfSpan::Frame)].count.load(), 0);
    log.enabled = true;
    { PerfSpanScope span(PerfSpan::Frame); }
    { PerfSpanScope span(PerfSpan::Frame); }
    EXPECT_EQ(log.spans[int(PerfSpan::Frame)].count.load(), 2);
    // Two runs give one gap, so the scope entered while the switch was off left no start time
    // behind.
    EXPECT_EQ(log.spans[int(PerfSpan::Frame)].gapCount.load(), 1);
    {
        PerfPaintScope paint(PerfView::Ruler, 800 * 20);
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // well above the floor
    }
    EXPECT_EQ(log.views[int(PerfView::Ruler)].paints.load(), 1);
    EXPECT_EQ(log.views[int(PerfView::Ruler)].pixelArea.load(), 16000);
    // Switched off again so that later tests in the same process do not record into it.
    log.enabled = false;
}

TEST(PerfLogRecord, manyWritersLoseNoCount)
{
    auto log = onLog();
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kEach; ++i) {
                // A thread's starts are 3 ms apart and the threads are offset by 1 s, so their
                // ranges overlap and the starts arrive out of order. The number of frames then
                // depends on the interleaving and is not checked.
                const int64_t start = int64_t(t) * 1'000'000'000 + int64_t(i) * 3'000'000;
                // The shortest duration is exactly the floor of 12,000 ns, so every paint counts
                // and the total must come to 8 * 5000 = 40,000.
                log->addPaint(PerfView::Timeline, start, start + 12'000 + i, i);
                log->addSpan(PerfSpan::Frame, start, start + i);
                log->noteUpdate(i, 1.5);
            }
        });
    // All writers must be done before the totals are read and before the log they refer to goes
    // away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(log->views[int(PerfView::Timeline)].paints.load(), kThreads * kEach);
    EXPECT_EQ(log->views[int(PerfView::Timeline)].longestNs.load(), 12'000 + kEach - 1);
    EXPECT_EQ(log->spans[int(PerfSpan::Frame)].count.load(), kThreads * kEach);
    // Exactly one run may find no earlier start. If two threads could both see the initial -1, the
    // count would fall below 39,999.
    EXPECT_EQ(log->spans[int(PerfSpan::Frame)].gapCount.load(), kThreads * kEach - 1);
    EXPECT_EQ(log->spans[int(PerfSpan::Frame)].longestNs.load(), kEach - 1);
    EXPECT_EQ(log->pixelRatio.load(), 150);
}
