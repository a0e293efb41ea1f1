// The shipped tuner and Elsewhere as channel inserts of the engine: an offline
// render leaves Elsewhere's track bit-identical and gives the tuner a reading,
// and on JACK's dummy device live blocks run through both.
#include "tests/engine/devices/JackServer.h"

#include "engine/Engine.h"
#include "engine/clips/ArrangementClip.h"
#include "engine/meters/Meters.h"
#include "engine/mixer/MixerState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/TransportControl.h"
#include "mvp/tuner/editor/TunerEditor.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/mvphost/HostServices.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

using morvellan::plugins::InHousePluginHost;

namespace {

constexpr int kRate = 48000;
constexpr int kElsewhereChannel = 1;
constexpr int kTunerChannel = 2;

/** Interleaved stereo 16-bit sines; an amplitude of 0 leaves that side silent. */
std::shared_ptr<const engine::ClipSampleData> stereoSine(double seconds, double leftHz, double leftAmp, double rightHz,
                                                         double rightAmp)
{
    auto data = std::make_shared<engine::ClipSampleData>();
    const int frames = int(seconds * kRate);
    data->samples.resize(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        data->samples[std::size_t(i) * 2] =
            std::int16_t(std::lround(leftAmp * 32767.0 * std::sin(2.0 * std::numbers::pi * leftHz * t)));
        data->samples[std::size_t(i) * 2 + 1] =
            std::int16_t(std::lround(rightAmp * 32767.0 * std::sin(2.0 * std::numbers::pi * rightHz * t)));
    }
    return data;
}

void setInsert(int channel, std::int32_t id)
{
    const int inserts[] = { id };
    engine::setChannelSourceAndInserts(channel, 0, id ? inserts : nullptr, id ? 1 : 0);
}

bool modulesBuilt()
{
    const std::filesystem::path dir(MVP_PLUGIN_DIR);
    return std::filesystem::exists(dir / "MorvellanTuner.mvp") && std::filesystem::exists(dir / "MorvellanElsewhere.mvp");
}

struct Render {
    std::vector<float> master;
    std::vector<std::vector<float>> stems; // Elsewhere's channel, the tuner's channel
};

class TunerElsewhereEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!modulesBuilt())
            GTEST_SKIP() << "the tuner or Elsewhere is not built";
        mvphost::publishHostServices(qApp);
        engine::setSampleRate(kRate);
        engine::setMasterVolume(1.0f);
        InHousePluginHost::instance().setSampleRate(kRate);
        morvellan::plugins::registerPluginBackends();
        InHousePluginHost& host = InHousePluginHost::instance();
        elsewhere = host.createInstance("morvellan.devicecheck", kElsewhereChannel);
        tuner = host.createInstance("morvellan.tuner", kTunerChannel);
        ASSERT_GE(elsewhere, InHousePluginHost::kFirstId);
        ASSERT_GE(tuner, InHousePluginHost::kFirstId);
        host.setParameter(elsewhere, 0, 0.f); // Phone speaker: mono, no bass
        host.setParameter(elsewhere, 2, 6.f);
    }

    void TearDown() override
    {
        editor.reset();
        engine::stopTransport();
        audiodev::stopEngine();
        engine::clearArrangementClips();
        setInsert(kElsewhereChannel, 0);
        setInsert(kTunerChannel, 0);
        morvellan::plugins::unregisterPluginBackends();
        InHousePluginHost::instance().removeAllInstances();
    }

    /** Elsewhere's channel plays 1 kHz on the left and nothing on the right, the
        tuner's an A2 on both sides. */
    static void addClips(double seconds)
    {
        ASSERT_TRUE(engine::addAudioClip(kElsewhereChannel, 0.0, stereoSine(seconds, 1000.0, 0.4, 60.0, 0.0), 2, kRate,
                                         -1, {}, 1, 0));
        ASSERT_TRUE(engine::addAudioClip(kTunerChannel, 0.0, stereoSine(seconds, 110.0, 0.4, 110.0, 0.4), 2, kRate, -1,
                                         {}, 1, 0));
    }

    static Render render(double seconds)
    {
        const std::int32_t channels[] = { kElsewhereChannel, kTunerChannel };
        engine::setOfflineCaptureChannels(channels, 2);
        EXPECT_TRUE(engine::beginOfflineRender(0.0, seconds, 0.0, false));
        Render r;
        r.stems.resize(2);
        std::vector<float> chunk(2 * 4096), stem(2 * 8192);
        for (;;) {
            const int n = engine::renderOffline(chunk.data(), 4096);
            if (n < 1)
                break;
            r.master.insert(r.master.end(), chunk.begin(), chunk.begin() + 2 * n);
            for (int c = 0; c < 2; ++c) {
                const int got = engine::takeCapturedFrames(channels[c], stem.data(), 8192);
                r.stems[std::size_t(c)].insert(r.stems[std::size_t(c)].end(), stem.begin(), stem.begin() + 2 * got);
            }
        }
        engine::finishOfflineRender();
        engine::setOfflineCaptureChannels(nullptr, 0);
        return r;
    }

    /** The tuner's editor, as the host opens it; its frame timer polls the published frequency. */
    mvtu::TunerEditor* openTunerEditor()
    {
        QWidget* w = InHousePluginHost::instance().createEditor(tuner, nullptr);
        editor.reset(w);
        return static_cast<mvtu::TunerEditor*>(w);
    }

    std::int32_t elsewhere = 0;
    std::int32_t tuner = 0;
    std::unique_ptr<QWidget> editor;
};

float peak(const std::vector<float>& v, int side)
{
    float p = 0.f;
    for (std::size_t i = std::size_t(side); i < v.size(); i += 2)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

} // namespace

TEST_F(TunerElsewhereEngine, OfflineRenderKeepsElsewheresTrackBitIdenticalAndTheTunerReads)
{
    addClips(2.0);
    // A session's first render runs at the device's block size, later ones at the
    // size of the last callback: both compared renders come after a first one.
    render(0.5);
    const Render dry = render(0.5);
    setInsert(kElsewhereChannel, elsewhere);
    setInsert(kTunerChannel, tuner);
    const Render wet = render(0.5);

    ASSERT_EQ(dry.master.size(), wet.master.size());
    ASSERT_GE(dry.master.size(), std::size_t(2 * kRate / 2));
    EXPECT_GT(peak(dry.stems[0], 0), 0.3f);
    EXPECT_EQ(peak(dry.stems[0], 1), 0.f);
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(dry.stems[c].size(), wet.stems[c].size());
        EXPECT_TRUE(dry.stems[c] == wet.stems[c]);
    }
    EXPECT_TRUE(dry.master == wet.master);

    // The reading of the A2 the tuner heard in the render.
    mvtu::TunerEditor* face = openTunerEditor();
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->lastReading().valid; }, 5000));
    EXPECT_EQ(face->lastReading().note, 45);
    EXPECT_NEAR(face->lastReading().cents, 0.0, 2.0);

    // The inserts run in the render and the stems come after them: a muted tuner silences its channel.
    InHousePluginHost::instance().setParameter(tuner, 4, 1.f);
    const Render muted = render(0.5);
    ASSERT_EQ(muted.stems[1].size(), dry.stems[1].size());
    EXPECT_EQ(peak(muted.stems[1], 0), 0.f);
    EXPECT_TRUE(muted.stems[0] == dry.stems[0]);

    // The same instance, called as a live block: the phone folds to mono.
    const engine::PluginBackend* b = engine::backendFor(elsewhere);
    ASSERT_TRUE(b && b->process);
    std::vector<float> l(512), r(512, 0.f), ol(512), orr(512);
    for (int n = 0; n < 512; ++n)
        l[std::size_t(n)] = float(0.4 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate));
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    float right = 0.f;
    for (int block = 0; block < 8; ++block) {
        InHousePluginHost::instance().setBlockPosition(std::uint64_t(block) * 512, 512);
        ASSERT_TRUE(b->process(b->user, elsewhere, in, out, 512, block == 0, nullptr, nullptr));
        for (float v : orr)
            right = std::max(right, std::fabs(v));
    }
    EXPECT_GT(right, 0.01f);
}

TEST_F(TunerElsewhereEngine, JackDummyDevicePlaysBothLive)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    audiodev::setPreferredBlockSize(256);
    const std::string result = audiodev::startEngine();
    ASSERT_TRUE(engine::transportState().streamRunning.load()) << result;

    addClips(10.0);
    setInsert(kElsewhereChannel, elsewhere);
    setInsert(kTunerChannel, tuner);
    mvtu::TunerEditor* face = openTunerEditor();
    ASSERT_NE(face, nullptr);
    engine::seekSeconds(0.0);
    engine::startTransport();

    // Peaks and the reading build up while blocks play; the bound is generous.
    float left[4] = {}, right[4] = {}, mostLeft[4] = {}, mostRight[4] = {};
    const auto done = [&] {
        engine::takeChannelSidePeaks(left, right, 4);
        for (int c = 0; c < 4; ++c) {
            mostLeft[c] = std::max(mostLeft[c], left[c]);
            mostRight[c] = std::max(mostRight[c], right[c]);
        }
        return mostRight[kElsewhereChannel] > 0.01f && mostLeft[kTunerChannel] > 0.2f && face->lastReading().valid;
    };
    const bool heard = QTest::qWaitFor(done, 20000);
    const std::uint64_t blocks = engine::transportState().processedBlocks.load();
    engine::stopTransport();
    audiodev::stopEngine();
    server.stop();

    EXPECT_TRUE(heard);
    EXPECT_GT(blocks, 0u);
    // The dry track is silent on the right: the phone's mono fold shows live.
    EXPECT_GT(mostRight[kElsewhereChannel], 0.01f);
    EXPECT_GT(mostLeft[kTunerChannel], 0.2f);
    ASSERT_TRUE(face->lastReading().valid);
    EXPECT_EQ(face->lastReading().note, 45);
    EXPECT_NEAR(face->lastReading().cents, 0.0, 2.0);
}
