/*
 * Runs whole exports through VideoExport::run and checks the finished file from outside, with
 * ffprobe and ffmpeg. Each export test makes its own clips and sounds in the sandbox, so ffmpeg,
 * ffprobe and sox must be found on the path. A fixture that cannot be made comes back as an empty
 * path, which the assertions stop on before anything is exported. The failure test first makes a
 * good video and then uses its size to show that later failing runs left it alone. The bit rate
 * test is plain arithmetic and needs no files.
 */
#include "ui/timeline/video/VideoExport.h"

#include "VideoFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace videotest;

namespace {

/** One source shown for its first second, then nothing. */
videoexport::Plan oneSecondPlan(const QString& source, int w, int h)
{
    videoexport::Plan plan;
    plan.sources << source;
    plan.width = w;
    plan.height = h;
    plan.framesPerSecond = 30;
    plan.frames.resize(30);
    // Thirty frames at 30 per second make one second: i = 15 gives { 0, 0.5, 1.0 }. Frames 24 to
    // 29 carry 0.5 in place of 1.0, so the plan is not the same value throughout.
    for (int i = 0; i < 30; ++i)
        plan.frames[std::size_t(i)] = { 0, i / 30.0, i < 24 ? 1.0f : 0.5f };
    return plan;
}

} // namespace

TEST(VideoExport, WritesH264AndAacAsLongAsTheSound)
{
    const QString source = makeVideo("clip.mp4", 1920, 1080, 30, 1.0);
    const QString wav = makeWav("song.wav", 48000, 2, 6.0);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_FALSE(wav.isEmpty());
    const QString target = sandboxFile("song.mp4");
    std::atomic<double> progress { 0.0 };
    QString error;
    ASSERT_TRUE(VideoExport::run(oneSecondPlan(source, 1920, 1080), wav, target, nullptr, &progress, &error))
        << error.toStdString();
    EXPECT_DOUBLE_EQ(progress.load(), 1.0);
    // The export works under this second name; a leftover here would mean the last step did not
    // complete.
    EXPECT_FALSE(QFileInfo::exists(target + ".part.mp4"));
    const QJsonObject v = probeStream(target, "video");
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    EXPECT_EQ(v["width"].toInt(), 1920);
    EXPECT_EQ(v["height"].toInt(), 1080);
    EXPECT_EQ(v["r_frame_rate"].toString(), "30/1");
    // The plan holds one second of pictures but the sound lasts six, so the picture stream has to
    // go on after the plan's last frame. The 10 ms of slack is less than one frame (33.3 ms), so
    // even a single missing frame fails.
    EXPECT_GE(v["duration"].toString().toDouble(), 5.99);
    const QJsonObject a = probeStream(target, "audio");
    EXPECT_EQ(a["codec_name"].toString(), "aac");
    EXPECT_EQ(a["channels"].toInt(), 2);
    EXPECT_EQ(a["sample_rate"].toString(), "48000");
    EXPECT_GE(a["duration"].toString().toDouble(), 5.99);
}

TEST(VideoExport, AMonoSoundFillsBothChannels)
{
    // The clip runs at 24 frames per second while the plan asks for 30, so source frames and
    // output frames do not pair up one to one.
    const QString source = makeVideo("small.mp4", 640, 360, 24, 1.0);
    const QString wav = makeWav("mono.wav", 44100, 1, 1.0);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_FALSE(wav.isEmpty());
    const QString target = sandboxFile("mono.mp4");
    QString error;
    ASSERT_TRUE(VideoExport::run(oneSecondPlan(source, 640, 360), wav, target, nullptr, nullptr, &error));
    const QJsonObject a = probeStream(target, "audio");
    EXPECT_EQ(a["channels"].toInt(), 2);
    EXPECT_EQ(a["sample_rate"].toString(), "44100");
    // Left minus right is silent: both channels carry the same signal.
    QProcess p;
    // volumedetect reports through the log on standard error, so the level must stay at info; the
    // null output throws the sound away.
    p.start("ffmpeg", { "-v", "info", "-nostats", "-i", target, "-af", "pan=mono|c0=c0-c1,volumedetect", "-f", "null", "-" });
    p.waitForFinished(60000);
    const QString log = p.readAllStandardError();
    const QRegularExpressionMatch m = QRegularExpression("max_volume: (-inf|-?[0-9.]+) dB").match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    // Identical channels cancel to -inf or, after lossy AAC coding, to a faint rest. Were one
    // channel silent, the half-scale tone itself would remain, far above -50 dB.
    EXPECT_TRUE(m.captured(1) == "-inf" || m.captured(1).toDouble() < -50.0) << log.toStdString();
}

TEST(VideoExport, FailuresNameTheirCauseAndKeepAnEarlierVideo)
{
    const QString source = makeVideo("clip2.mp4", 320, 180, 30, 1.0);
    const QString wav = makeWav("ok.wav", 48000, 2, 1.0);
    const QString fast = makeWav("fast.wav", 96000, 2, 1.0);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_FALSE(wav.isEmpty());
    ASSERT_FALSE(fast.isEmpty());
    const QString target = sandboxFile("kept.mp4");
    ASSERT_TRUE(VideoExport::run(oneSecondPlan(source, 320, 180), wav, target, nullptr, nullptr, nullptr));
    const qint64 goodSize = QFileInfo(target).size();
    ASSERT_GT(goodSize, 0);

    // Set before the run starts, so this case covers a cancel that is already pending.
    std::atomic<bool> cancelled { true };
    // The texts are compared exactly, so rewording a message in the export means changing it here
    // too. A plan with no frames and a plan one pixel wide share the same message.
    const struct {
        videoexport::Plan plan;
        QString sound, target;
        const std::atomic<bool>* cancel;
        const char* text;
    } cases[] = {
        { videoexport::Plan{}, wav, target, nullptr, "There is no video in this song." },
        { oneSecondPlan(source, 1, 180), wav, target, nullptr, "There is no video in this song." },
        { oneSecondPlan(source, 320, 180), sandboxFile("absent.wav"), target, nullptr,
          "Could not read the rendered sound." },
        { oneSecondPlan(source, 320, 180), fast, target, nullptr, "The sound must be 44.1 or 48 kHz for a video." },
        { oneSecondPlan(source, 320, 180), wav, target, &cancelled, "Cancelled." },
        { oneSecondPlan(source, 320, 180), wav, sandboxFile("no/such/folder/out.mp4"), nullptr,
          "Could not create the video file. Check the folder and free space." },
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(VideoExport::run(c.plan, c.sound, c.target, c.cancel, nullptr, &error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.text);
        EXPECT_FALSE(QFileInfo::exists(c.target + ".part.mp4")) << c.text;
    }
    // Every case but the one with the absent folder aimed at this target, so an unchanged size
    // shows that none of them replaced it.
    EXPECT_EQ(QFileInfo(target).size(), goodSize);

    // Cancelling mid-way stops before the next picture and leaves the earlier video as it was.
    std::atomic<bool> later { false };
    std::atomic<double> progress { 0.0 };
    const QString long6 = makeWav("long.wav", 48000, 2, 20.0);
    QString error;
    std::atomic<bool> finished { false };
    std::thread canceller([&] {
        // Without the finished flag, a run that returned before reaching 5 % would leave this loop
        // spinning and the join below would never return.
        while (progress.load() < 0.05 && !finished)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        later = true;
    });
    EXPECT_FALSE(VideoExport::run(oneSecondPlan(source, 320, 180), long6, target, &later, &progress, &error));
    // Must come before the join, for the loop above may still be waiting on it.
    finished = true;
    canceller.join();
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_LT(progress.load(), 1.0);
    EXPECT_EQ(QFileInfo(target).size(), goodSize);
}

TEST(VideoExport, PictureBitRateFollowsTheSizeWithinItsBounds)
{
    // The expected values fit 0.15 bits per pixel: 1920 x 1080 x 30 x 0.15 = 9331200. The small
    // clip would get 829440 and is raised to 1000000; the 2160-line one would get 74649600 and is
    // cut to 40000000.
    const struct {
        int w, h, f;
        std::int64_t bits;
    } cases[] = {
        { 1920, 1080, 30, 9331200 }, { 640, 360, 24, 1000000 }, { 3840, 2160, 60, 40000000 }, { 1280, 720, 30, 4147200 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(videoexport::pictureBitRate(c.w, c.h, c.f), c.bits) << c.w;
}
