// The stretch renderer: frame maps, segments, hit pieces and the stretcher passes.
#include "ui/editors/cliprender/StretchRenderer.h"

#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// Channel buffers with the pointer array the renderer takes. ptrs holds addresses inside data, so
// the two belong together: a move keeps them valid, while a copy would still point at the buffers
// of the object it came from.
struct Planar {
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    Planar(int channels, std::size_t frames) : data(std::size_t(channels), std::vector<float>(frames, 0.0f))
    {
        for (auto& d : data)
            ptrs.push_back(d.data());
    }
    const float* const* in() const { return const_cast<const float* const*>(ptrs.data()); }
    float* const* out() { return ptrs.data(); }
};

Planar stereoOf(const std::vector<float>& mono)
{
    Planar p(2, mono.size());
    p.data[0] = mono;
    p.data[1] = mono;
    // Assigning a vector may replace its storage, so the pointers taken in the constructor are
    // read again.
    for (int c = 0; c < 2; ++c)
        p.ptrs[std::size_t(c)] = p.data[std::size_t(c)].data();
    return p;
}

// Covers from up to but not including to; to must be greater than from, or the division has no
// frames to divide by.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(to - from));
}

// A sine changes sign twice a cycle, so half the count divided by the seconds is its frequency:
// 880 changes in one second give 440 Hz. This only works for a single clean tone; a sample of
// exactly 0 counts as positive.
double zeroCrossingHz(const std::vector<float>& v, std::size_t from, std::size_t to, int rate)
{
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((v[i - 1] < 0) != (v[i] < 0))
            ++n;
    return n / 2.0 / (double(to - from) / rate);
}

} // namespace

TEST(FrameMap, lookupsBothWaysAndTheRateAroundAFrame)
{
    // A map without points is the identity.
    FrameMap m;
    EXPECT_EQ(m.inputAt(10.0), 10.0);
    // Points are pairs of output frame and input frame. A single one only shifts: output 100 reads
    // input 50, so 110 reads 60.
    m.points = { { 100.0, 50.0 } };
    EXPECT_EQ(m.inputAt(110.0), 60.0);
    EXPECT_EQ(m.outputAt(60.0), 110.0);
    m.points = { { 0, 0 }, { 1000, 500 }, { 2000, 2500 } };
    EXPECT_DOUBLE_EQ(m.inputAt(500), 250);
    EXPECT_DOUBLE_EQ(m.inputAt(1500), 1500);
    EXPECT_DOUBLE_EQ(m.inputAt(3000), 4500); // the last segment extends
    EXPECT_DOUBLE_EQ(m.outputAt(1500), 1500);
    // The rate is taken over 1024 output frames around the given one, and the window slides to
    // stay inside the map. Around 100 it is 0 to 1024, and inputAt(1024) = 500 + 24 * 2 = 548.
    EXPECT_DOUBLE_EQ(m.rateAt(100), 548.0 / 1024.0);
    // At the other end the window is 976 to 2000, so the rate is (2500 - 488) / 1024, about 1.96.
    EXPECT_DOUBLE_EQ(m.rateAt(1990), (2500.0 - m.inputAt(976)) / 1024.0);
}

TEST(FrameMap, aPointOffTheLineByMoreThanATenthBendsIt)
{
    struct Case {
        double off;
        bool straight;
    };
    for (const Case& c : { Case { 0.0, true }, Case { 0.1, true }, Case { 0.2, false } }) {
        FrameMap m;
        // The line from end to end passes 250 at output 500, so off is the distance from it in
        // input frames.
        m.points = { { 0, 0 }, { 500, 250 + c.off }, { 1000, 500 } };
        EXPECT_EQ(FrameMap::isStraight(m), c.straight) << c.off;
    }
    // Two points always form a line, however steep.
    FrameMap two;
    two.points = { { 0, 0 }, { 10, 300 } };
    EXPECT_TRUE(FrameMap::isStraight(two));
}

TEST(StretchRenderer, longRendersAreCutNearEveryTwentySeconds)
{
    const int rate = 8000;
    struct Case {
        double seconds;
        std::vector<double> cutsNear;
    };
    // Below 40 s of output nothing is segmented at all; from there on:
    const Case cases[] = { { 45.0, { 20.0 } }, { 60.0, { 20.0, 40.0 } } };
    for (const auto& c : cases) {
        const int out = int(c.seconds * rate);
        const int in = int(out / 1.25);
        std::vector<float> noise(static_cast<std::size_t>(in));
        // A fixed seed makes the noise the same on every run, which matters because the cuts
        // depend on the signal. Unsigned overflow wraps by definition, and the samples stay within
        // 0.15 of zero.
        unsigned x = 1;
        for (float& s : noise) {
            x = x * 1664525u + 1013904223u;
            s = 0.3f * (float(x >> 8) / float(1 << 24) - 0.5f);
        }
        const float* ptr = noise.data();
        FrameMap map;
        map.points = { { 0, 0 }, { double(out), double(in) } };
        const auto cuts = chooseSegmentCuts(&ptr, 1, in, out, rate, map, nullptr);
        ASSERT_EQ(cuts.size(), c.cutsNear.size()) << c.seconds;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            // Positions are output frames. The wide margin of 1.3 s is there because a cut may
            // move away from the exact twenty-second mark.
            EXPECT_NEAR(double(cuts[i].position) / rate, c.cutsNear[i], 1.3) << c.seconds;
            EXPECT_EQ(cuts[i].half, int(rate * 0.02));
            // A cut with its half width keeps at least one second from the start and more than a
            // quarter second from the end.
            EXPECT_GE(cuts[i].position - cuts[i].half, rate);
            EXPECT_LT(cuts[i].position + cuts[i].half + rate / 4, out);
        }
    }
}

TEST(StretchRenderer, tinyOutputsComeFromTheTapeReader)
{
    const auto src = fixtures::sine(300.0, 0.01, 44100);
    const float* in = src.data();
    std::vector<float> a(50), b(50);
    float* pa = a.data();
    float* pb = b.data();
    renderStretchedClip(&in, 1, int(src.size()), &pa, 50, 44100, FrameMap {}, 0.0, false);
    FrameMap line;
    // For the renderer an empty map means the whole input spread evenly over the output, not the
    // identity that inputAt gives. This map spells out that same line, so both results must be
    // equal sample for sample.
    line.points = { { 0, 0 }, { 50, double(src.size()) } };
    clipstretch::renderTape(&in, 1, int(src.size()), &pb, 50, line);
    EXPECT_EQ(a, b);
}

TEST(StretchRenderer, aStretchedToneKeepsItsPitchAndHasNoGaps)
{
    const int rate = 44100;
    const auto src = fixtures::sine(440.0, 2.0, rate, 0.5f);
    for (double ratio : { 0.8, 1.25 }) {
        Planar in = stereoOf(src);
        const int out = int(src.size() * ratio);
        Planar o(2, std::size_t(out));
        renderStretchedClip(in.in(), 2, int(src.size()), o.out(), out, rate, FrameMap {}, 0.0, false);
        const auto& left = o.data[0];
        // The first and last 0.1 s are left out, so edge effects do not disturb the count. Plain
        // resampling would give 550 Hz at 0.8 and 352 Hz at 1.25, far outside the 4 Hz allowed.
        EXPECT_NEAR(zeroCrossingHz(left, 4410, std::size_t(out) - 4410, rate), 440.0, 4.0) << ratio;
        // A sine of 0.5 has an RMS of about 0.354. The limit of 0.25 is reached when about half of
        // a block is silent, so longer gaps fail.
        for (std::size_t b = 4410; b + 2048 < std::size_t(out) - 4410; b += 2048)
            ASSERT_GT(rms(left, b, b + 2048), 0.25) << ratio << " block at " << b << " of " << out;
        float jump = 0.0f; // a 440 Hz sine of 0.5 moves at most 0.031 a sample
        for (std::size_t i = 1; i < std::size_t(out); ++i)
            jump = std::max(jump, std::fabs(left[i] - left[i - 1]));
        EXPECT_LT(jump, 0.05f) << ratio;
    }
}

TEST(StretchRenderer, rendersRepeatAndBeatsEqualsTonesWithoutHits)
{
    const int rate = 44100;
    auto src = fixtures::sine(330.0, 1.0, rate, 0.4f);
    // The fade over 0.1 s removes the sudden start, which could otherwise count as a hit and make
    // the two modes differ.
    for (std::size_t i = 0; i < 4410; ++i)
        src[i] *= float(i) / 4410.0f; // no attack to keep
    const float* in = src.data();
    const int out = int(src.size() * 1.25);
    std::vector<float> beats(static_cast<std::size_t>(out)), beats2(beats.size()), tones(beats.size());
    float* p1 = beats.data();
    float* p2 = beats2.data();
    float* p3 = tones.data();
    renderStretchedClip(&in, 1, int(src.size()), &p1, out, rate, FrameMap {}, 0.0, true);
    renderStretchedClip(&in, 1, int(src.size()), &p2, out, rate, FrameMap {}, 0.0, true);
    renderStretchedClip(&in, 1, int(src.size()), &p3, out, rate, FrameMap {}, 0.0, false);
    // Exact equality: a render may not depend on thread timing or on anything left over from the
    // run before.
    EXPECT_EQ(beats, beats2);
    EXPECT_EQ(beats, tones);
}

TEST(StretchRenderer, aPitchChangeMovesTheToneAndKeepsTheLength)
{
    const int rate = 44100;
    const auto src = fixtures::sine(440.0, 1.5, rate, 0.5f);
    const float* in = src.data();
    std::vector<float> out(src.size());
    float* po = out.data();
    renderStretchedClip(&in, 1, int(src.size()), &po, int(out.size()), rate, FrameMap {}, 2.0, false);
    // Two semitones up is 440 * 2^(2/12), about 493.9 Hz, so an unshifted tone is well outside the
    // tolerance.
    EXPECT_NEAR(zeroCrossingHz(out, 4410, out.size() - 4410, rate), 440.0 * std::pow(2.0, 2.0 / 12.0), 5.0);
}

TEST(StretchRenderer, hitsAreFoundPastedAndAnEarlyOneStartsAtTheSource)
{
    const int rate = 44100;
    std::vector<float> src(static_cast<std::size_t>(rate), 0.0f);
    // Two decaying bursts, one only 100 frames after the start, where there is little room before
    // the hit, and one in the middle.
    for (std::size_t at : { std::size_t(100), std::size_t(22050) })
        for (std::size_t i = 0; i < 2000; ++i)
            src[at + i] = 0.8f * float(std::exp(-double(i) / 300.0)) * (i % 3 == 0 ? 1.0f : -0.6f);
    const float* in = src.data();
    FrameMap map;
    map.points = { { 0, 0 }, { rate * 1.5, double(rate) } };
    const auto pieces = findHitPieces(&in, 1, rate, int(rate * 1.5), rate, map);
    ASSERT_EQ(pieces.size(), 2u);
    // A piece reads source frame t + inHit - outHit for output frame t. At its start that must be
    // 0, neither before the source nor later than its first frame.
    EXPECT_EQ(pieces[0].start + pieces[0].inHit - pieces[0].outHit, 0); // from the source's first frame
    // Stretched by 1.5 the second hit belongs near output 33075; 200 frames are about 4.5 ms.
    EXPECT_NEAR(double(pieces[1].outHit), 22050 * 1.5, 200.0);
    std::vector<float> out(std::size_t(rate * 1.5), 0.0f);
    float* po = out.data();
    pasteHitPieces(&in, 1, &po, rate, pieces);
    const std::int64_t mid = (pieces[1].start + pieces[1].end) / 2;
    // out was silent, so this sample comes from the paste alone. In the middle of a piece it must
    // be an unscaled copy of the source.
    EXPECT_EQ(out[std::size_t(mid)], src[std::size_t(mid + pieces[1].inHit - pieces[1].outHit)]);
}

TEST(StretchRenderer, aCancelledRenderStopsAndParallelForRethrows)
{
    std::atomic<bool> cancel { true };
    setRenderCancelFlag(&cancel);
    EXPECT_TRUE(renderCancelled());
    int ran = 0;
    // With the flag already set no task may start, so a plain int is enough here. The later
    // counter is atomic because tasks can run on several threads.
    parallelFor(10, [&](int) { ++ran; });
    EXPECT_EQ(ran, 0);
    // The flag is a local variable, so it is detached before it goes out of scope. Left in place,
    // it would also stop the next parallelFor from reaching 100.
    setRenderCancelFlag(nullptr);
    EXPECT_FALSE(renderCancelled());

    std::atomic<int> count { 0 };
    parallelFor(100, [&](int) { ++count; });
    EXPECT_EQ(count.load(), 100);
    // The exception of one task has to reach the caller of parallelFor instead of ending a worker
    // thread.
    EXPECT_THROW(parallelFor(50, [&](int i) { if (i == 3) throw std::runtime_error("task"); }), std::runtime_error);
    EXPECT_GE(renderWorkerCount(), 1);
    EXPECT_LE(renderWorkerCount(), 8);

    timestretch::RenderProgress progress;
    setRenderProgress(&progress);
    const auto src = fixtures::sine(440.0, 1.0, 44100);
    const float* in = src.data();
    std::vector<float> out(src.size());
    float* po = out.data();
    renderStretchedClip(&in, 1, int(src.size()), &po, int(out.size()), 44100, FrameMap {}, 0.0, false);
    setRenderProgress(nullptr);
    // Progress counts output frames, and done must arrive exactly at total when the render
    // returns.
    EXPECT_EQ(progress.total.load(), std::int64_t(out.size()));
    EXPECT_EQ(progress.done.load(), std::int64_t(out.size()));
}
