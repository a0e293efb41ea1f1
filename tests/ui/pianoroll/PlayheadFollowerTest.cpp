// Following the playhead tick by tick with a stepped clock and a real scroll bar.
#include "ui/pianoroll/PlayheadFollower.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <cmath>

namespace {

// One follower, one bar and one clock that moves only by hand. All three live on between ticks, so
// each tick builds on the offset, the hold and the time that the ticks before it left.
struct FollowRun
{
    QScrollBar bar {Qt::Horizontal};
    PlayheadFollower follower;
    qint64 now = 5000000;

    // A new QScrollBar ends at 99 and clamps setValue to its range, so positions such as 3000 need
    // the wider one.
    FollowRun() { bar.setRange(0, 100000); }
    // The clock moves on by dt before the tick is sent, so afterwards r.now is the time the
    // follower saw. The span starts at 0 here.
    void tick(double x, double spanEnd, double pps, qint64 dt = 16, int width = 1200)
    {
        now += dt;
        PlayheadFollower::Tick t;
        t.playheadX = x;
        t.pixelsPerStep = pps;
        t.spanStart = 0;
        t.spanEnd = spanEnd;
        t.viewportWidth = width;
        t.nowMs = now;
        follower.follow(&bar, t);
    }
};

} // namespace

TEST(PlayheadFollower, aPatternThatFitsOnlyJumpsWhenThePlayheadLeaves)
{
    FollowRun r; // 64 steps at 10 px in 1200 px: 1104 >= 640
    struct Step { int valueBefore; double x; int valueAfter; };
    // With the bar at 3000 or 200 the playhead lies left of the view, and the jump goes to the
    // span's start less the margin, 0 - 48, which ends at the bar's minimum 0.
    const Step steps[] = {{0, 100, 0}, {0, 630, 0}, {3000, 300, 0}, {0, 1199, 0}, {200, 100, 0}, {0, 1300, 0}};
    for (const Step& s : steps) {
        r.bar.setValue(s.valueBefore);
        // A bar value other than lastSetValue reads as a user scroll and starts the hold, which
        // would keep the bar at 3000.
        r.follower.lastSetValue = s.valueBefore; // no user scroll in this table
        r.tick(s.x, 640, 10);
        EXPECT_EQ(r.bar.value(), s.valueAfter) << s.x;
        // -1 stands for no easing under way; 0 could not, being a real offset at the left edge.
        EXPECT_EQ(r.follower.easedOffset, -1.0);
    }
    // A span away from 0 jumps to its start less the margin.
    r.bar.setValue(0);
    r.follower.lastSetValue = 0;
    // Filled in by hand because FollowRun::tick fixes spanStart at 0. The 640 px span fits, and
    // 5200 lies right of the view 0..1200.
    PlayheadFollower::Tick t;
    t.playheadX = 5200;
    t.pixelsPerStep = 10;
    t.spanStart = 5000;
    t.spanEnd = 5640;
    t.viewportWidth = 1200;
    t.nowMs = (r.now += 16);
    r.follower.follow(&r.bar, t);
    EXPECT_EQ(r.bar.value(), 5000 - 48);
}

TEST(PlayheadFollower, aLongPatternEasesThePlayheadToTheMiddle)
{
    FollowRun r; // 256 steps at 24 px: 6144 px
    // The middle is 600 and the time constant 0.16 s. From offset 0 the capped step gives (1 -
    // e^-0.625) * 600, about 278.8.
    r.tick(0, 6144, 24, 300);
    // First tick after a pause: step capped at 0.1 s.
    double expected = (1 - std::exp(-0.1 / 0.16)) * 600;
    EXPECT_NEAR(r.follower.easedOffset, expected, 1e-9);
    double x = 0;
    for (int i = 0; i < 40; ++i) {
        x += 24;
        r.tick(x, 6144, 24);
        // Each 16 ms tick leaves e^-0.1, about 0.905, of the distance to 600.
        expected += (1 - std::exp(-0.016 / 0.16)) * (600 - expected);
        if (std::abs(expected - 600) <= 0.5)
            expected = 600;
        EXPECT_NEAR(r.follower.easedOffset, expected, 1e-9) << i;
        // The bar stays at 0 until x passes the offset, which happens on the 24th pass: 576
        // against about 571.
        EXPECT_EQ(r.bar.value(), std::clamp(int(std::lround(x - expected)), 0, 100000));
    }
    // A wrap restarts from where the playhead shows.
    const double restart = std::clamp(100.0 - r.bar.value(), 0.0, 1200.0);
    // The bar stands at 366 after x = 960, so 100 lies left of the view: restart clamps to 0 and
    // one tick eases to about 57.
    r.tick(100, 6144, 24);
    EXPECT_NEAR(r.follower.easedOffset, restart + (1 - std::exp(-0.1)) * (600 - restart), 1e-9);
}

TEST(PlayheadFollower, aUserScrollHoldsForOneAndAHalfSeconds)
{
    FollowRun r;
    double x = 2000;
    r.tick(x, 6144, 24, 300);
    r.tick(x += 24, 6144, 24);
    const int followed = r.bar.value();
    r.bar.setValue(followed + 500); // the user drags the bar
    r.tick(x += 24, 6144, 24);
    EXPECT_EQ(r.bar.value(), followed + 500);
    // The hold counts from the tick that notices the scroll, not from the drag itself.
    EXPECT_EQ(r.follower.holdUntilMs, r.now + 1500);
    const qint64 until = r.follower.holdUntilMs;
    // Runs 93 ticks, up to 1488 ms into the hold; the two ticks after the loop fall at 1504 and
    // 1520 ms, past its end.
    while (r.now + 16 < until) {
        r.tick(x += 1, 6144, 24);
        EXPECT_EQ(r.bar.value(), followed + 500);
    }
    r.tick(x += 1, 6144, 24);
    r.tick(x += 1, 6144, 24);
    EXPECT_NE(r.bar.value(), followed + 500);
}

TEST(PlayheadFollower, aTickGapOf251MillisecondsStartsAfresh)
{
    struct Case { qint64 gap; bool reset; };
    for (const Case& c : {Case {250, false}, Case {251, true}}) {
        FollowRun r;
        r.tick(1000, 6144, 24, 300);
        for (int i = 0; i < 30; ++i)
            r.tick(1000 + 24 * i, 6144, 24);
        const double settled = r.follower.easedOffset;
        // A hold 100 s ahead cannot run out during the test, so only a fresh start can bring it to
        // 0. While it lasts the offset must stay as settled.
        r.follower.holdUntilMs = r.now + 100000;
        r.tick(1800, 6144, 24, c.gap);
        EXPECT_EQ(r.follower.holdUntilMs == 0, c.reset) << c.gap;
        EXPECT_EQ(r.follower.easedOffset != settled, c.reset) << c.gap;
    }
}

TEST(PlayheadFollower, aHiddenPlayheadOrANarrowViewNeverScrolls)
{
    FollowRun r;
    r.bar.setValue(700);
    r.tick(-1, 6144, 24);
    // At the usual width a playhead at 3000 would move the bar; a view 1 px wide must leave it
    // alone.
    r.tick(3000, 6144, 24, 16, 1);
    EXPECT_EQ(r.bar.value(), 700);
    r.follower.reset();
    EXPECT_EQ(r.follower.easedOffset, -1.0);
    EXPECT_EQ(r.follower.lastPlayheadX, -1.0);
}
