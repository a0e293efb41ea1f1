/*
 * Checks how wavetables are cut into levels and how a bank builds, shares and hands them out.
 * Slots 0 to 4 are ready when forRate returns; others have to be requested and are published later
 * by a builder on another thread, so tests poll for them. Living banks are shared by rate, so a
 * test that expects a fresh bank relies on earlier ones having let theirs go.
 */
#include "tools/wavetables/WavetableBank.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using mvsynth::Wavetable;
using mvsynth::WavetableBank;

namespace {

// The share of one cycle above the middle of its range.
double highShare(const float* cycle, int n)
{
    float lo = cycle[0], hi = cycle[0];
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, cycle[i]);
        hi = std::max(hi, cycle[i]);
    }
    int above = 0;
    // Measuring against the middle of the range keeps the share free of gain and offset. A flat
    // cycle gives 0.
    for (int i = 0; i < n; ++i)
        above += cycle[i] > 0.5f * (lo + hi) ? 1 : 0;
    return double(above) / n;
}

// Polls because the builder publishes from its own thread; null after 60 seconds means that the
// table never came.
const Wavetable* waitForTable(WavetableBank& bank, int index)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (const Wavetable* t = bank.published(index))
            return t;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

} // namespace

TEST(Wavetable, LevelPlanOfEightSamplesPerHarmonic)
{
    std::vector<float> zeros(2048, 0.0f);
    Wavetable t;
    ASSERT_TRUE(Wavetable::build(t, zeros.data(), 1, 48000, 8, 1024));
    EXPECT_EQ(t.frameCount, 1);
    EXPECT_EQ(t.levelCount, 38);
    // The lengths add up without padding: 4 levels of 8192, 4 of 4096, 4 of 2048 and 26 of 1024
    // make 83968. Each is the power of two that holds 8 samples per harmonic, at least 1024: 608
    // harmonics need 4864, so 8192.
    EXPECT_EQ(t.samples.size(), 83968u);
    EXPECT_EQ(t.levelLength[0], 8192);
    EXPECT_EQ(t.levelHarmonics[3], 608);
    EXPECT_EQ(t.levelLength[4], 4096);
    EXPECT_EQ(t.levelLength[8], 2048);
    EXPECT_EQ(t.levelHarmonics[11], 152);
    EXPECT_EQ(t.levelLength[11], 2048);
    EXPECT_EQ(t.levelLength[12], 1024);
    EXPECT_EQ(t.levelHarmonics[37], 1);
    for (float v : t.samples)
        ASSERT_EQ(v, 0.0f); // a silent source stays silent (gain 1)
    // 48000 / 2048 Hz sits exactly on level 1.
    EXPECT_NEAR(std::log(23.4375f) * t.levelScale + t.levelBias, 1.0f, 1e-4f);
}

TEST(Wavetable, BadSourcesFail)
{
    std::vector<float> frames(2048 * 2, 0.0f);
    Wavetable t;
    EXPECT_FALSE(Wavetable::build(t, nullptr, 1, 48000, 8, 1024));
    EXPECT_FALSE(Wavetable::build(t, frames.data(), 0, 48000, 8, 1024));
    // The vector holds only two frames, so a count of 257 must be refused before the source is
    // read.
    EXPECT_FALSE(Wavetable::build(t, frames.data(), 257, 48000, 8, 1024));
    EXPECT_FALSE(Wavetable::build(t, frames.data(), 1, 0, 8, 1024));
    EXPECT_EQ(t.frameCount, 0);
    EXPECT_EQ(t.levelCount, 0);
}

TEST(WavetableBank, BasicTablesAreReadyWhenTheBankIsHandedOut)
{
    auto bank = WavetableBank::forRate(48000);
    ASSERT_TRUE(bank);
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(bank->published(i), nullptr) << i;
    EXPECT_EQ(bank->published(4)->frameCount, 32);
    EXPECT_EQ(bank->published(3)->frameCount, 1);
    // table() already answers the user slot with the saw, whereas published() stays null for it.
    EXPECT_EQ(bank->table(5), bank->published(3));
    EXPECT_EQ(bank->table(57), nullptr);
    EXPECT_EQ(bank->table(-1), nullptr);
    EXPECT_EQ(WavetableBank::forRate(0), nullptr);
    EXPECT_EQ(WavetableBank::forRate(-44100), nullptr);
}

TEST(WavetableBank, RequestsForTheUserSlotOrPastTheEndDoNothing)
{
    auto bank = WavetableBank::forRate(48000);
    ASSERT_TRUE(bank);
    bank->request(5);
    bank->request(57);
    bank->request(3); // built already
    // A single bit set here would mean that the builder was given work for a slot it must not
    // build.
    EXPECT_EQ(bank->requestedMask(), 0u);
    EXPECT_EQ(bank->published(5), nullptr);
}

TEST(WavetableBank, PwmRunsFromASquareToANarrowPulse)
{
    auto bank = WavetableBank::forRate(48000);
    ASSERT_TRUE(bank);
    const Wavetable* pwm = bank->published(4);
    ASSERT_TRUE(pwm);
    const int n = pwm->levelLength[0];
    // The 32 frames sweep the pulse width from half of the cycle in frame 0 to a twentieth in
    // frame 31.
    EXPECT_NEAR(highShare(pwm->frame(0, 0), n), 0.5, 0.01);
    EXPECT_NEAR(highShare(pwm->frame(0, 31), n), 0.05, 0.01);
}

TEST(WavetableBank, ForRateSharesALivingBankAndBuildsAnewAfterRelease)
{
    auto a = WavetableBank::forRate(44100);
    // A rate within a fraction of a hertz finds the same bank instead of building a second one.
    auto b = WavetableBank::forRate(44100.4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    auto other = WavetableBank::forRate(96000);
    EXPECT_NE(other.get(), a.get());
    std::weak_ptr<WavetableBank> weak = a;
    a.reset();
    b.reset();
    // Whatever keeps track of the banks must not own them, or dropping both handles would not free
    // this one.
    EXPECT_TRUE(weak.expired());
    auto c = WavetableBank::forRate(44100);
    ASSERT_TRUE(c);
    EXPECT_NE(c->published(3), nullptr);
}

TEST(WavetableBank, TheBuilderPublishesARequestedTable)
{
    auto bank = WavetableBank::forRate(48000);
    ASSERT_TRUE(bank);
    bank->request(24);
    bank->request(24);
    const Wavetable* chip = waitForTable(*bank, 24);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->frameCount, 17);
    EXPECT_EQ(bank->table(24), chip);
    // Rows without a generator here fall back to "Saw".
    EXPECT_EQ(bank->table(6), nullptr);
    EXPECT_EQ(bank->tableOrFallback(6), bank->published(3));
    EXPECT_EQ(bank->tableOrFallback(57), bank->published(3));
}

TEST(WavetableBank, BanksMadeAndDroppedWhileTheirBuilderWorks)
{
    // Threads share a bank, ask for tables and drop it while the builder may be busy.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int round = 0; round < 3; ++round) {
                // Four threads use two rates, 32000 and 33000, so two threads at a time compete
                // for each bank. The handle is dropped at the end of each round, often with
                // requests still open.
                auto bank = WavetableBank::forRate(32000 + 1000 * (t % 2));
                ASSERT_TRUE(bank);
                bank->request(23 + (round % 2) * 5);
                bank->request(37);
                EXPECT_NE(bank->tableOrFallback(38), nullptr);
                EXPECT_NE(bank->published(3), nullptr);
            }
        });
    for (auto& th : threads)
        th.join();
}
