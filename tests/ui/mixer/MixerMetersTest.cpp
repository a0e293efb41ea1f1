// Meter ballistics against their closed form: peaks fall from 20 dB/s,
// 160 dB/s faster every second; holds wait 1.1 s; clip latches stay until
// cleared; the override with and without holds; the view's first step.
#include "ui/mixer/MixerMeters.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <memory>

namespace {

/** A level after k falling steps of dt from `start`, as the rates add up. */
double fallen(double start, int k, double dt)
{
    // Step j falls at 20 + 160 * dt * j dB/s, so k steps add up to 20 * k * dt plus 160 * dt * dt
    // * k * (k + 1) / 2, hence the 80. With dt 0.125 the first step is 2.5 + 2.5 = 5 dB, the same
    // as 40 dB/s held for 0.125 s.
    const double db = 20.0 * k * dt + 80.0 * dt * dt * k * (k + 1);
    const double v = start * std::pow(10.0, -db / 20.0);
    return v <= 0.001 ? 0.0 : v;
}

float silence[MixerMeterState::kChannels] = {};

} // namespace

TEST(MixerMeters, APeakAndItsHoldFallByTheClosedForm)
{
    // An eighth of a second is exact in binary, so the step length adds no rounding of its own.
    // The 1.1 s wait outlasts eight steps (1.0 s) and ends within the ninth (1.125 s), hence the k
    // <= 8 and k - 8 below.
    constexpr double dt = 0.125;
    auto m = std::make_unique<MixerMeterState>();
    float in[MixerMeterState::kChannels] = {};
    in[3] = 0.5f;
    m->advanceWith(dt, in, silence, 128, 0.5f, 0.0f);
    EXPECT_EQ(m->peakL[3], 0.5f);
    EXPECT_EQ(m->holdL[3], 0.5f);
    bool peakSnapped = false, holdSnapped = false;
    for (int k = 1; k <= 40; ++k) {
        m->advanceWith(dt, silence, silence, 128, 0.0f, 0.0f);
        const double peak = fallen(0.5, k, dt);
        const double hold = k <= 8 ? 0.5 : std::max(fallen(0.5, k - 8, dt), peak);
        EXPECT_NEAR(m->peakL[3], peak, 1e-5 + 1e-4 * peak) << "peak after " << k;
        EXPECT_NEAR(m->holdL[3], hold, 1e-5 + 1e-4 * hold) << "hold after " << k;
        EXPECT_NEAR(m->masterPeakL, m->peakL[3], 1e-7) << "the master follows the same rules";
        EXPECT_NEAR(m->masterHoldL, m->holdL[3], 1e-7);
        // The tolerances above would accept a tiny leftover, so these flags ask for an exact zero
        // where the closed form is zero too. From 0.5 the floor of 0.001 is about 54 dB down: the
        // peak has fallen 50 dB after step 5 and 67.5 dB after step 6, so it snaps there, and the
        // hold eight steps later.
        peakSnapped = peakSnapped || (peak == 0.0 && m->peakL[3] == 0.0f);
        holdSnapped = holdSnapped || (hold == 0.0 && m->holdL[3] == 0.0f);
    }
    EXPECT_TRUE(peakSnapped);
    EXPECT_TRUE(holdSnapped);
    EXPECT_EQ(m->peakFallL[3], 0.0f) << "a snapped peak forgets its rate";
    EXPECT_EQ(m->peakR[3], 0.0f);

    // A 2 s stall steps by 0.25 s.
    m->advanceWith(dt, in, silence, 128, 0.0f, 0.0f);
    // One step of 0.25 s raises the rate from 20 to 60 dB/s and drops 15 dB, leaving about 0.089;
    // two full seconds would have ended in silence. The figure also relies on the rate having gone
    // back to zero above.
    m->advanceWith(2.0, silence, silence, 128, 0.0f, 0.0f);
    EXPECT_NEAR(m->peakL[3], fallen(0.5, 1, 0.25), 1e-6);
}

TEST(MixerMeters, FallStepsSnapAndChannelsPastTheCountAreSilent)
{
    struct Case { float level; float rate; double dt; float result; float rateAfter; };
    const Case cases[] = {
        { 0.001f, 50.0f, 0.1, 0.0f, 0.0f },
        { 0.5f, 0.0f, 0.0, 0.5f, 20.0f },
        { 0.5f, 40.0f, 0.1, float(0.5 * std::pow(10.0, -(56.0 * 0.1) / 20.0)), 56.0f },
        { 0.0011f, 20.0f, 0.1, 0.0f, 0.0f },
    };
    for (const Case& c : cases) {
        float rate = c.rate;
        // The call changes the rate it is handed, so it gets a copy that is read back afterwards.
        // In the third row 40 grows to 56 dB/s before the 5.6 dB drop is taken; in the last row
        // 3.6 dB take 0.0011 below 0.001, which zeroes both level and rate.
        EXPECT_NEAR(meterFall(c.level, rate, c.dt), c.result, 1e-7) << c.level;
        EXPECT_NEAR(rate, c.rateAfter, 1e-4) << c.level;
    }

    auto m = std::make_unique<MixerMeterState>();
    float in[MixerMeterState::kChannels];
    std::fill(std::begin(in), std::end(in), 0.4f);
    m->advanceWith(0.1, in, in, 128, 0, 0);
    m->advanceWith(0.1, in, in, 10, 0, 0); // only 10 channels this time
    // Channel 9 is the last one inside the count of 10. Channel 10 is handed 0.4 as well, but
    // falls 3.6 dB like a silent one.
    EXPECT_EQ(m->peakL[9], 0.4f);
    EXPECT_NEAR(m->peakL[10], fallen(0.4, 1, 0.1), 1e-6);
}

TEST(MixerMeters, ClipsLatchUntilTheirStripClearsThem)
{
    auto m = std::make_unique<MixerMeterState>();
    float in[MixerMeterState::kChannels] = {};
    in[5] = 1.2f;
    m->advanceWith(0.1, silence, in, 128, 1.01f, 0.0f);
    EXPECT_EQ(m->clip[5], 1);
    EXPECT_EQ(m->clip[4], 0);
    EXPECT_EQ(m->masterClip, 1);
    for (int i = 0; i < 30; ++i)
        m->advanceWith(0.25, silence, silence, 128, 0, 0);
    EXPECT_EQ(m->clip[5], 1);
    m->clearClip(200); // ignored
    EXPECT_EQ(m->clip[5], 1);
    m->clearClip(5);
    EXPECT_EQ(m->clip[5], 0);
    EXPECT_EQ(m->masterClip, 1);
    m->clearClip(-1);
    EXPECT_EQ(m->masterClip, 0);
    float exact[MixerMeterState::kChannels] = {};
    exact[6] = 1.0f; // full scale is not a clip
    m->advanceWith(0.1, exact, exact, 128, 1.0f, 1.0f);
    EXPECT_EQ(m->clip[6], 0);
    EXPECT_EQ(m->masterClip, 0);
}

TEST(MixerMeters, TheOverrideReplacesTheInputsWithAndWithoutHolds)
{
    auto m = std::make_unique<MixerMeterState>();
    const float left[3] = { 0.2f, 0.7f, 0.1f };
    const float right[3] = { 0.3f, 0.0f, 0.9f };
    m->setOverride(left, right, 3);
    float engine[MixerMeterState::kChannels];
    std::fill(std::begin(engine), std::end(engine), 0.95f);
    // The engine's inputs are louder than any override value, so a leak from a channel or the
    // master would show in the peaks below.
    m->advanceWith(0.1, engine, engine, 128, 0.95f, 0.95f);
    EXPECT_EQ(m->peakL[1], 0.7f);
    EXPECT_EQ(m->peakR[2], 0.9f);
    EXPECT_EQ(m->peakL[50], 0.0f) << "past the given count: silence";
    EXPECT_EQ(m->masterPeakL, 0.7f) << "the master takes the loudest override";
    EXPECT_EQ(m->masterPeakR, 0.9f);
    m->setOverride(silence, silence, 3);
    m->advanceWith(0.1, engine, engine, 128, 0.95f, 0.95f);
    EXPECT_EQ(m->holdL[1], 0.7f) << "without holds the hold rules run on the override";

    // With holds given, the larger of hold and peak is kept: 0.6 over a peak of 0.2 stays 0.6,
    // 0.05 under 0.7 becomes 0.7, and on the right 0.8 under 0.9 becomes 0.9.
    const float holdsL[3] = { 0.6f, 0.05f, 0.0f };
    const float holdsR[3] = { 0.0f, 0.0f, 0.8f };
    m->setOverride(left, right, 3, holdsL, holdsR);
    m->advanceWith(0.1, engine, engine, 128, 0, 0);
    EXPECT_EQ(m->holdL[0], 0.6f);
    EXPECT_EQ(m->holdL[1], 0.7f) << "never below the peak";
    EXPECT_EQ(m->holdR[2], 0.9f);
    m->clearOverride();
    m->advanceWith(0.1, engine, engine, 128, 0, 0);
    EXPECT_EQ(m->peakL[40], 0.95f);
}

TEST(MixerMeters, TheViewsFirstStepIsAThirtiethOfASecond)
{
    MixerView view(nullptr, 4);
    // The level is written straight into the state with no fall rate set, so the fall starts from
    // 20 dB/s: about 25.3 dB/s over 1/30 s is 0.84 dB, or 0.5 down to 0.454.
    view.meterState.peakL[2] = 0.5f;
    view.meterState.holdL[2] = 0.5f;
    view.meterState.setOverride(silence, silence, 128); // the engine's peaks are taken but not used
    view.onMeterTick();
    EXPECT_NEAR(view.meterState.peakL[2], fallen(0.5, 1, 1.0 / 30.0), 1e-6);
    EXPECT_EQ(view.meterState.holdL[2], 0.5f);
    view.show();
    view.advanceMetersWhenHidden(); // shown: the view's own tick runs instead
    const float after = view.meterState.peakL[2];
    EXPECT_NEAR(after, fallen(0.5, 1, 1.0 / 30.0), 1e-6);
    view.hide();
    view.advanceMetersWhenHidden();
    EXPECT_LT(view.meterState.peakL[2], after);
}

TEST(MixerMeters, TheTickSkipsStripsOutOfViewAndAlwaysFeedsTheMaster)
{
    MixerView view(nullptr, 40);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    float levels[MixerMeterState::kChannels];
    // The levels rise with the channel, so strip 39 gets the loudest of the 40, 0.49; a dark meter
    // there cannot come from a weak input.
    for (int i = 0; i < MixerMeterState::kChannels; ++i)
        levels[i] = 0.1f + 0.01f * float(i);
    view.meterState.setOverride(levels, levels, 40);
    view.onMeterTick();
    MixerStrip* near = view.stripWidgetFor(0);
    MixerStrip* far = view.stripWidgetFor(39);
    MixerStrip* master = nullptr;
    // Looking the master up by its id gives no widget, so it is found by the flag in its record.
    for (MixerStrip* w : view.stripWidgets())
        if (w->stripRecord() && w->stripRecord()->isMaster)
            master = w;
    ASSERT_TRUE(near && far && master && near->meterWidget && far->meterWidget && master->meterWidget);
    // The classic meter keeps the level as a fraction of its scale, the detailed one as given.
    auto lit = [](const MixerStrip* w) { return w->meterWidget->fractions[0] > 0.0f || w->meterWidget->levels[0] > 0.0f; };
    EXPECT_TRUE(lit(near));
    EXPECT_FALSE(lit(far)) << "scrolled out of view: left alone";
    EXPECT_TRUE(lit(master));
    EXPECT_GT(view.meterState.peakL[39], 0.4f) << "the record itself advances for every channel";
}
