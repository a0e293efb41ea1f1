// The audition bar on a real device: JACK's dummy back end plays the preview,
// its position advances, the engine gets the level squared, pause and resume.
#include "../../engine/devices/JackServer.h"

#include "engine/audition/Audition.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/TransportControl.h"
#include "ui/browser/AuditionBar.h"

#include "tests/support/PcmWav.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// A 48 kHz mono WAV: a steady tone, or clicks every `every` seconds.
void writeTone(const QString& path, double seconds, double every = 0.0)
{
    const int rate = 48000;
    std::vector<qint16> pcm(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / rate;
        const double since = every > 0.0 ? std::fmod(t, every) : 0.0;
        pcm[i] = every > 0.0 ? qint16(since < 0.008 ? 20000 * std::exp(-since / 0.002) * std::sin(2.0 * M_PI * 1500.0 * since) : 0)
                             : qint16(8000 * std::sin(2.0 * M_PI * 220.0 * t));
    }
    writePcm16Wav(path, pcm, rate);
}

} // namespace

TEST(AuditionJack, PlaysOnTheDummyDeviceWithTheLevelSquared)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    audiodev::setPreferredBlockSize(256);
    ASSERT_EQ(audiodev::startEngine().rfind("Audio Engine Started", 0), 0u);

    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    writeTone(tone, 12.0);
    {
        browsernav::AuditionBar bar;
        bar.resize(320, 76);
        bar.show();
        bar.setLevel(0.5);
        EXPECT_FLOAT_EQ(engine::previewVolume(), 0.25f);
        bar.audition(tone);
        ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == tone; }));
        ASSERT_TRUE(waitFor([] { return engine::isPreviewPlaying() && engine::previewPositionSeconds() > 0.2; }));
        const double first = engine::previewPositionSeconds();
        ASSERT_TRUE(waitFor([&] { return engine::previewPositionSeconds() > first + 0.2; }));
        EXPECT_GT(engine::previewProgress(), 0.0f);

        // Play/pause pauses and resumes from the position.
        const QPoint play(29, 23);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, play);
        ASSERT_TRUE(waitFor([] { return !engine::isPreviewPlaying(); }));
        const double held = engine::previewPositionSeconds();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, play);
        ASSERT_TRUE(waitFor([&] { return engine::isPreviewPlaying() && engine::previewPositionSeconds() > held + 0.1; }));
        EXPECT_GE(engine::previewPositionSeconds(), held);

        // A scrub near the end seeks there.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(54 + (320 - 68) * 9 / 10, 20));
        ASSERT_TRUE(waitFor([] { return engine::previewPositionSeconds() > 10.0; }));

        // With the song playing a loop locks to it and says so; a short sound repeats in time.
        const QString loop = dir.filePath(QStringLiteral("loop.wav")), shot = dir.filePath(QStringLiteral("shot.wav"));
        writeTone(loop, 2.0, 0.5);
        writeTone(shot, 1.0, 5.0);
        engine::setSongEndSeconds(600.0);
        engine::setTempo(120.0);
        engine::startTransport();
        bar.audition(loop);
        ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == loop && engine::isPreviewSynced(); }));
        EXPECT_EQ(bar.statusText(), QStringLiteral("   120 BPM loop, in time with the song"));
        bar.audition(shot);
        ASSERT_TRUE(waitFor([&] { return bar.loadedPath() == shot && engine::isPreviewSynced(); }));
        EXPECT_EQ(bar.statusText(), QStringLiteral("   repeating in time"));
        engine::stopTransport();
    }
    EXPECT_TRUE(waitFor([] { return !engine::isPreviewPlaying(); })); // the bar stops its preview when it goes
    audiodev::stopEngine();
    server.stop();
}
