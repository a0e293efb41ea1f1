// The benchmark and shot runner's timer steps.

#include "ui/mainwindow/extensions/BenchTicks.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSlider>

#include <gtest/gtest.h>

TEST(BenchTicks, ScrollStepBouncesBetweenTheEnds)
{
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 150);
    QElapsedTimer timer;
    timer.start();
    // The caller owns the counters and the direction, and the step function updates them by
    // reference, so they must live on from one call to the next.
    int direction = 1, bounces = 0, steps = 0;
    std::int64_t travelled = 0;
    // With false as the first argument nothing advances: steps stays 0, and the first wanted value
    // of 60 below shows that the bar stayed at 0.
    benchticks::scrollBenchStep(false, bar, direction, bounces, travelled, steps, timer);
    EXPECT_EQ(steps, 0);
    // Each step is 60 and is cut off at the range: 120 goes to 150, not 180, and 30 goes to 0.
    const int want[] = { 60, 120, 150, 90, 30, 0, 60 };
    for (int v : want) {
        benchticks::scrollBenchStep(true, bar, direction, bounces, travelled, steps, timer);
        EXPECT_EQ(bar.value(), v);
    }
    EXPECT_EQ(bounces, 2);
    // The distance really moved is added up, so the two shortened steps count 30 each and the sum
    // is 360.
    EXPECT_EQ(travelled, 60 + 60 + 30 + 60 + 60 + 30 + 60);

    // A range of 0 bounces on every step and travels nothing.
    QScrollBar flat(Qt::Vertical);
    flat.setRange(0, 0);
    int d = 1, b = 0, s = 0;
    std::int64_t t = 0;
    for (int i = 0; i < 3; ++i)
        benchticks::scrollBenchStep(true, flat, d, b, t, s, timer);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(s, 3);
}

TEST(BenchTicks, SliderCountsStepsOnlyWhenItMoved)
{
    QSlider slider;
    slider.setRange(10, 20);
    slider.setValue(20);
    int direction = 1, bounces = 0, steps = 0;
    benchticks::sliderBounceStep(slider, 4, direction, bounces, steps);
    EXPECT_EQ(bounces, 1); // already at the end: a bounce, no step
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(direction, -1);
    // From 20 downwards by 4: 16, 12, then 8 is held at 10 and turns the direction, which gives
    // 14.
    const int want[] = { 16, 12, 10, 14 };
    for (int v : want) {
        benchticks::sliderBounceStep(slider, 4, direction, bounces, steps);
        EXPECT_EQ(slider.value(), v);
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(bounces, 2);
}

TEST(BenchTicks, WheelTurnsEvery700Ms)
{
    const struct {
        std::int64_t ms;
        int delta;
    } cases[] = { { 0, -120 }, { 699, -120 }, { 700, 120 }, { 1399, 120 }, { 1400, -120 }, { 1950, -120 } };
    for (const auto& c : cases)
        EXPECT_EQ(benchticks::wheelDeltaAt(c.ms), c.delta) << c.ms;
    // 2000 ms at 50 ms intervals.
    int events = 0, turns = 0, last = 0;
    // The times run from 0 to 1950, which makes 40 events with turns at 700 and 1400.
    for (std::int64_t t = 0; t < 2000; t += 50, ++events) {
        const int d = benchticks::wheelDeltaAt(t);
        // A last of 0 means there was no earlier event, so the first delta is not counted as a
        // turn.
        turns += last != 0 && d != last;
        last = d;
    }
    EXPECT_EQ(events, 40);
    EXPECT_EQ(turns, 2);
}

TEST(BenchTicks, StallProbeKeepsTheLargestGap)
{
    benchticks::StallProbe probe;
    // Set before the first tick so that the gaps are 20, 25, 255 and 20.
    probe.previousMs = 1000;
    for (std::int64_t now : { 1020, 1045, 1300, 1320 })
        probe.tick(now);
    EXPECT_EQ(probe.largestGapMs, 255);
    EXPECT_EQ(probe.ticks, 4);
    EXPECT_EQ(probe.previousMs, 1320);
}
