#include "ui/browser/BeatGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using beatgrid::BeatGridOptions;
using beatgrid::BeatGridResult;
using beatgrid::estimateBeatGrid;
using beatgrid::tempoHintFromPath;

namespace {

constexpr int kRate = 44100;

// Clicks at bpm: 8 ms of a decaying 1.5 kHz tone on every beat, the downbeat of each bar louder.
std::vector<float> clickTrack(double bpm, double seconds, int rate = kRate)
{
    std::vector<float> out(std::size_t(std::llround(seconds * rate)), 0.0f);
    const double beat = 60.0 / bpm * rate;
    const int len = int(0.008 * rate);
    for (int k = 0;; ++k) {
        const std::size_t start = std::size_t(std::llround(k * beat));
        if (start >= out.size())
            break;
        const float gain = k % 4 == 0 ? 0.9f : 0.6f;
        for (int i = 0; i < len && start + std::size_t(i) < out.size(); ++i)
            out[start + std::size_t(i)] = gain * float(std::exp(-i / (0.002 * rate)) *
                                                       std::sin(2.0 * M_PI * 1500.0 * i / rate));
    }
    return out;
}

BeatGridResult run(const std::vector<float>& s, const BeatGridOptions& o, int rate = kRate)
{
    return estimateBeatGrid(s.data(), std::int64_t(s.size()), rate, o);
}

void expectAllZero(const BeatGridResult& r)
{
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.bpm, 0.0);
    EXPECT_EQ(r.confidence, 0.0);
    EXPECT_FALSE(r.exactLoop);
    EXPECT_EQ(r.loopBeats, 0);
    EXPECT_FALSE(r.fromFileName);
    EXPECT_EQ(r.audioBpm, 0.0);
}

} // namespace

TEST(BeatGridHint, TempoFromPathTable)
{
    struct Case {
        const char* path;
        double bpm;
    } cases[] = {
        { "/s/Drums/Funky Loop 128 BPM.wav", 128 },
        { "kick_bpm140.wav", 140 },
        { "Kick-BPM - 95.wav", 95 },
        { "/loops/120bpm/kick.wav", 120 },
        { "/128 BPM/Loop 90 BPM.wav", 90 },         // file name before folders
        { "C:\\Samples\\Loop 100 BPM\\hit.wav", 100 },
        { "pl_95_drums.wav", 95 },
        { "apl_95_x.wav", 0 },                     // "pl_" inside a word
        { "pl_95", 0 },                            // needs a separator after
        { "Song 1000bpm.wav", 0 },                 // four digits
        { "35 bpm.wav", 0 },                       // below 40
        { "bpm 310.wav", 0 },                      // above 300
        { "Drum Loop 92.wav", 92 },
        { "Break(174).flac", 174 },
        { "Drum Loop 90-100.wav", 0 },             // a range
        { "loop 90 take 2 120.wav", 0 },           // two candidates
        { "Beat 092.wav", 0 },                     // leading zero
        { "Pad 92.wav", 0 },                       // no loop word
        { "Groove 250.wav", 0 },                   // above 200
        { "/Drum Loops 92/hit 1.wav", 0 },         // loop names only from the file name
        { "bpm", 0 },
        { "", 0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tempoHintFromPath(QString::fromUtf8(c.path)), c.bpm) << c.path;
}

TEST(BeatGridEstimate, FailsWithAllFieldsZero)
{
    const BeatGridOptions o;
    const std::vector<float> clicks = clickTrack(120, 4.0);
    const std::vector<float> silence(std::size_t(kRate) * 4, 0.0f);
    const std::vector<float> tiny(std::size_t(kRate / 200 * 12), 0.5f); // 12 envelope frames
    expectAllZero(estimateBeatGrid(nullptr, 1000, kRate, o));
    expectAllZero(run(silence, o));
    expectAllZero(run(tiny, o));
    expectAllZero(run(clicks, o, 0));
    expectAllZero(run(clicks, o, -44100));
}

TEST(BeatGridEstimate, ClickTracksAtKnownTempos)
{
    // Bare clicks fit half their tempo's grid as well, so fast ones need the song tempo as the prior.
    struct Case {
        double bpm;
        double seconds;
        bool loopAware;
        double songBpm;
    } cases[] = {
        { 72, 12, false, 0 },   { 80, 12, false, 0 },   { 100, 12, false, 0 },  { 120, 12, false, 0 },
        { 128, 12, false, 125 },  { 95, 9.3, true, 0 },   { 110, 10.7, true, 0 }, { 140, 12, false, 150 },
        { 174, 12, true, 170 }, { 133, 10.7, true, 120 }, { 96.5, 12, false, 100 },
    };
    for (const Case& c : cases) {
        BeatGridOptions o;
        o.loopAware = c.loopAware;
        o.songBpm = c.songBpm;
        const BeatGridResult r = run(clickTrack(c.bpm, c.seconds), o);
        ASSERT_TRUE(r.ok) << c.bpm;
        EXPECT_NEAR(r.bpm, c.bpm, 0.5) << c.bpm;
        EXPECT_GT(r.confidence, 0.0) << c.bpm;
        EXPECT_FALSE(r.exactLoop) << c.bpm;
        EXPECT_FALSE(r.fromFileName) << c.bpm;
    }
    // Without a prior the fast track's own best tempo is its half.
    const BeatGridResult fast = run(clickTrack(174, 12), BeatGridOptions {});
    EXPECT_NEAR(fast.bpm * 2.0, 174.0, 1.0);
}

TEST(BeatGridEstimate, FileNameTempoMakesAnExactLoop)
{
    struct Case {
        double seconds;
        double bpm;
        int beats;
    } cases[] = { { 2.0, 120.0, 4 }, { 2.01, 240.0 / 2.01, 4 }, { 4.0, 120.0, 8 } };
    for (const Case& c : cases) {
        BeatGridOptions o;
        o.hintBpm = 120;
        const BeatGridResult r = run(clickTrack(120, c.seconds), o);
        ASSERT_TRUE(r.ok) << c.seconds;
        EXPECT_NEAR(r.bpm, c.bpm, 1e-9) << c.seconds;
        EXPECT_TRUE(r.exactLoop) << c.seconds;
        EXPECT_EQ(r.loopBeats, c.beats) << c.seconds;
        EXPECT_TRUE(r.fromFileName) << c.seconds;
    }
    // 2.01 s reads 119.40 to two places.
    BeatGridOptions o;
    o.hintBpm = 120;
    EXPECT_NEAR(run(clickTrack(120, 2.01), o).bpm, 119.40, 0.005);

    // The hint is honoured only as an exact loop within 2 %; outside the loop rules it stays as given.
    o.loopAware = false;
    const BeatGridResult plain = run(clickTrack(120, 2.01), o);
    EXPECT_DOUBLE_EQ(plain.bpm, 120.0);
    EXPECT_FALSE(plain.exactLoop);
    EXPECT_EQ(plain.loopBeats, 0);
}

TEST(BeatGridEstimate, WholeLoopWithoutHint)
{
    // Two bars at 126 BPM: the length makes it an exact 8-beat loop.
    const double seconds = 8 * 60.0 / 126.0;
    const BeatGridResult r = run(clickTrack(126, seconds), BeatGridOptions {});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.exactLoop);
    EXPECT_EQ(r.loopBeats, 8);
    EXPECT_NEAR(r.bpm, 126.0, 1e-6);
    EXPECT_FALSE(r.fromFileName);
}

TEST(BeatGridEstimate, TwoThreadsAgree)
{
    const std::vector<float> s = clickTrack(133, 10.0);
    BeatGridResult a, b;
    std::thread t1([&] { a = run(s, BeatGridOptions {}); });
    std::thread t2([&] { b = run(s, BeatGridOptions {}); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.confidence, b.confidence);
    EXPECT_EQ(a.exactLoop, b.exactLoop);
    EXPECT_EQ(a.loopBeats, b.loopBeats);
    EXPECT_EQ(a.audioBpm, b.audioBpm);
}
