// The shipped MorvellanTuner.mvp and MorvellanElsewhere.mvp through the in-house
// host: both load from the program's plug-ins folder, the tuner passes its
// track through, and Elsewhere leaves the track untouched in an offline render.
#include "MvpHostFixture.h"

#include "engine/transport/TransportState.h"
#include "plugins/mvphost/HostServices.h"

#include <QApplication>

#include <cmath>
#include <numbers>
#include <vector>

using morvellan::plugins::InHousePluginHost;

namespace {

// Feeds sine tones through the shipped modules in the process-wide host and compares output with
// input sample by sample. tone() makes the signal at 48 kHz and run() cuts it into blocks, so each
// test just sets parameters and judges whole buffers. Both tests end with unloadAll, because the
// shared host would otherwise carry their instances into the next test.
std::vector<float> tone(int frames, double frequency)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        v[std::size_t(n)] = float(0.4 * std::sin(2.0 * std::numbers::pi * frequency * n / 48000.0));
    return v;
}

// Plays the buffers in blocks of at most 512 frames, from position 0 on each call. With 9600
// frames that makes 18 full blocks and a last one of 384. A failed assertion leaves this helper
// but not the calling test.
void run(InHousePluginHost& host, std::int32_t id, std::vector<float>& l, std::vector<float>& r,
         std::vector<float>& ol, std::vector<float>& orr)
{
    const int frames = int(l.size());
    for (int at = 0; at < frames; at += 512) {
        const int n = std::min(512, frames - at);
        host.setBlockPosition(std::uint64_t(at), std::uint32_t(n));
        float* in[2] = { l.data() + at, r.data() + at };
        float* out[2] = { ol.data() + at, orr.data() + at };
        ASSERT_TRUE(host.processInChain(id, in, out, nullptr, n, false));
    }
}

} // namespace

TEST_F(MvpHostTest, ShippedTunerPassesItsTrackThroughAndMutes)
{
    InHousePluginHost& host = InHousePluginHost::instance();
    const auto id = host.createInstance("morvellan.tuner", 0);
    ASSERT_GE(id, 900000);
    EXPECT_EQ(host.parameterCount(id), 5);
    host.setSampleRate(48000.0);
    auto l = tone(9600, 110.0), r = tone(9600, 110.0);
    std::vector<float> ol(l.size()), orr(l.size());
    run(host, id, l, r, ol, orr);
    // Exact equality is intended: the tuner may not change a single bit of its track.
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    host.setParameter(id, 4, 1.f);
    run(host, id, l, r, ol, orr);
    for (float x : ol)
        ASSERT_EQ(x, 0.f);
    host.unloadAll();
}

TEST_F(MvpHostTest, ShippedElsewhereLeavesExportsUntouched)
{
    mvphost::publishHostServices(qApp);
    InHousePluginHost& host = InHousePluginHost::instance();
    const auto id = host.createInstance("morvellan.devicecheck", 0);
    ASSERT_GE(id, 900000);
    EXPECT_EQ(host.parameterCount(id), 3);
    host.setSampleRate(48000.0);
    host.setParameter(id, 0, 0.f); // Phone speaker
    host.setParameter(id, 2, 6.f);
    // The two sides carry different tones, so that a fold to mono cannot pass unnoticed.
    auto l = tone(9600, 60.0), r = tone(9600, 2000.0);
    std::vector<float> ol(l.size()), orr(l.size());

    engine::transportState().offlineRendering.store(true);
    run(host, id, l, r, ol, orr);
    // The flag is shared by the whole process, so it is cleared right after the run; run() returns
    // here even when one of its assertions failed.
    engine::transportState().offlineRendering.store(false);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);

    run(host, id, l, r, ol, orr); // live: the phone folds to mono and loses the 60 Hz
    EXPECT_NE(ol, l);
    EXPECT_EQ(ol, orr);
    host.unloadAll();
}
