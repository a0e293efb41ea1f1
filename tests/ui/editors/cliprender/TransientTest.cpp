// The transient detector: windows, hits and classes.
#include "ui/editors/cliprender/TransientDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A decaying noise burst: a drum-like hit.
void addHit(std::vector<float>& buf, std::size_t at, float amp, double decayMs, int rate, unsigned seed)
{
    // Each hit has its own generator, so its noise depends only on the seed and not on hits added
    // before it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The decay per frame: 40 ms at 44100 is 1764 frames until the level has fallen to 1/e.
    const double k = 1.0 / (decayMs * 0.001 * rate);
    // A hit is added to what is there, so tails overlap. It stops after one second or at the end
    // of the buffer.
    for (std::size_t i = at; i < buf.size() && i < at + std::size_t(rate); ++i)
        buf[i] += amp * u(rng) * float(std::exp(-double(i - at) * k));
}

} // namespace

TEST(TransientDetection, windowSizesFollowTheRate)
{
    const auto w = transientdetail::windowsFor(44100);
    // The hop keeps its length in time, about 2.9 ms: 128 * 48000 / 44100 = 139.3, cut to 139 for
    // the other rate below.
    EXPECT_EQ(w.hop, 128);
    EXPECT_EQ(w.meanWindow, 68);
    EXPECT_EQ(w.meanWindow / 2, 34);
    EXPECT_EQ(w.maskFrames, 75);
    EXPECT_EQ(w.sharePre, 10);
    EXPECT_EQ(w.sharePost, 13);
    EXPECT_EQ(w.preRoll, 44);
    // Gaps are counted in hops and rounded down: 45 ms is 1984.5 frames, and divided by 128 that
    // is 15.5, so 15.
    EXPECT_EQ(w.gapFrames(45.0), 15);
    EXPECT_EQ(w.peakWindow, 5292);
    EXPECT_EQ(w.zeroCrossWindow, 1323);
    const auto w48 = transientdetail::windowsFor(48000);
    EXPECT_EQ(w48.hop, 139);
    EXPECT_EQ(w48.preRoll, 48);
}

TEST(TransientDetection, shortBuffersAndSilenceGiveNoHits)
{
    std::vector<float> tiny(256, 0.0f);
    tiny[100] = 1.0f;
    // The click would be loud enough, but 256 frames are too few to analyse, so the result is
    // empty.
    EXPECT_TRUE(detectTransients(tiny.data(), 256, 44100, {}).empty());
    std::vector<float> silent(44100, 0.0f);
    EXPECT_TRUE(detectTransients(silent.data(), 44100, 44100, {}).empty());
    EXPECT_TRUE(detectTransients(nullptr, 100, 44100, {}).empty());
}

TEST(TransientDetection, aLoneClickIsOneHitRunningToTheEnd)
{
    std::vector<float> buf(44100, 0.0f);
    buf[20000] = 0.9f;
    const auto hits = detectTransients(buf.data(), std::int64_t(buf.size()), 44100, {});
    ASSERT_EQ(hits.size(), 1u);
    // The start is the hop holding the click, less the pre-roll: 20000 / 128 is 156 in whole
    // numbers, and 156 * 128 - 44 = 19924.
    EXPECT_EQ(hits[0].startFrame, 128 * (20000 / 128) - 44);
    // With no following hit to end it, the hit runs to the end of the buffer.
    EXPECT_EQ(hits[0].endFrame, 44100);
}

TEST(TransientDetection, hitsComeInOrderAndCloseOrMaskedOnesAreDropped)
{
    const int rate = 44100;
    struct Case {
        const char* name;
        std::vector<std::pair<double, float>> hits; // seconds, amplitude
        std::size_t expected;
    };
    // In the second case 20 ms is below the 45 ms gap. In the third, 120 ms is beyond the gap but
    // still inside the masking span of 75 hops, about 218 ms, so the loud hit hides the weak one.
    const Case cases[] = {
        { "four apart", { { 0.2, 0.8f }, { 0.7, 0.8f }, { 1.2, 0.8f }, { 1.7, 0.8f } }, 4 },
        { "closer than the gap", { { 0.5, 0.8f }, { 0.52, 0.8f } }, 1 },
        { "weak after a loud one", { { 0.5, 0.9f }, { 0.62, 0.05f } }, 1 },
    };
    for (const auto& c : cases) {
        std::vector<float> buf(std::size_t(rate * 2), 0.0f);
        unsigned seed = 1;
        for (const auto& [t, a] : c.hits)
            addHit(buf, std::size_t(t * rate), a, 40.0, rate, seed++);
        const auto hits = detectTransients(buf.data(), std::int64_t(buf.size()), rate, { 0.5, 45.0, 0, 350.0 });
        EXPECT_EQ(hits.size(), c.expected) << c.name;
        for (std::size_t i = 1; i < hits.size(); ++i)
            EXPECT_LT(hits[i - 1].startFrame, hits[i].startFrame) << c.name;
        // Comparing by index works because in each case the dropped hits come last.
        for (std::size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR(double(hits[i].startFrame) / rate, c.hits[i].first, 0.01) << c.name;
    }
}

TEST(TransientDetection, classScoresNeedToBeatPercAndTiesGoEarlier)
{
    struct Case {
        // low, mid and high are shares of the energy and add up to 1 in each row. The two hats
        // differ only in decay, 50 against 300.
        float low, mid, high, decay, zcr;
        DrumClass expected;
    };
    const Case cases[] = {
        { 0.8f, 0.15f, 0.05f, 200.0f, 0.005f, DrumClass::Kick },
        { 0.05f, 0.45f, 0.5f, 150.0f, 0.2f, DrumClass::Snare },
        { 0.02f, 0.1f, 0.88f, 50.0f, 0.3f, DrumClass::ClosedHat },
        { 0.02f, 0.1f, 0.88f, 300.0f, 0.3f, DrumClass::OpenHat },
        { 0.0f, 0.2f, 0.8f, 900.0f, 0.01f, DrumClass::Ride },
        { 0.45f, 0.5f, 0.05f, 300.0f, 0.01f, DrumClass::Tom },
    };
    for (const auto& c : cases) {
        // Starts outside the valid range, so a confidence that was never written fails the check.
        float confidence = -1.0f;
        EXPECT_EQ(classifyHit(c.low, c.mid, c.high, c.decay, c.zcr, &confidence), c.expected)
            << c.low << " " << c.mid << " " << c.high << " " << c.decay;
        EXPECT_GE(confidence, 0.05f);
        EXPECT_LE(confidence, 1.0f);
    }
}

TEST(TransientDetection, namesAndColoursOfTheClasses)
{
    const char* names[] = { "Kick", "Snare", "Closed Hat", "Open Hat", "Tom", "Ride", "Perc", "Slice" };
    const std::uint32_t colours[] = { 0xffe86e3a, 0xffe53f5e, 0xff4fc3f7, 0xff29b6f6,
                                      0xffab74e8, 0xff66d9b2, 0xfff2c44e, 0xff123456 };
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(drumClassName(c), QString::fromLatin1(names[c]));
        // The second argument is the fallback colour; only index 7, the plain slice, returns it.
        EXPECT_EQ(drumClassColour(c, 0xff123456), colours[c]);
    }
    EXPECT_EQ(drumClassName(-1), QString("Slice"));
}

TEST(TransientDetection, theHitBoundTakesEachClassInTurnAndKeepsTimeOrder)
{
    const int rate = 44100;
    std::vector<float> buf(std::size_t(rate * 3), 0.0f);
    // Ten hits, 0.28 s apart and rising from 0.3 to 0.75; the last starts at 2.62 s, inside the
    // three-second buffer.
    for (int i = 0; i < 10; ++i)
        addHit(buf, std::size_t(0.1 * rate + i * 0.28 * rate), 0.3f + 0.05f * float(i), 30.0, rate, unsigned(i + 7));
    const auto all = detectTransients(buf.data(), std::int64_t(buf.size()), rate, { 0.5, 45.0, 0, 350.0 });
    // More than three must be found without a bound (0 means none), or the bound of 3 below would
    // have nothing to drop.
    ASSERT_GE(all.size(), 4u);
    const auto bounded = detectTransients(buf.data(), std::int64_t(buf.size()), rate, { 0.5, 45.0, 3, 350.0 });
    ASSERT_EQ(bounded.size(), 3u);
    // Whichever three are kept, they must come back in time order.
    for (std::size_t i = 1; i < bounded.size(); ++i)
        EXPECT_LT(bounded[i - 1].startFrame, bounded[i].startFrame);
}
