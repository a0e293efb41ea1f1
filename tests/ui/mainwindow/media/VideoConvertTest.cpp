/*
 * Checks the video to audio conversion on two levels. The table test asks for formats, encoder
 * settings and the temporary name without touching a file. The other tests fill a Job, pass it to
 * videoconvert::run and read the outcome back from that same Job, from the disk and from ffprobe.
 * Sources are made with ffmpeg inside the sandbox folder, so the conversions that need a real
 * video are skipped when the tools are not installed.
 */
#include "ui/mainwindow/media/VideoConvert.h"

#include "support/TestSandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QString sandboxFile(const QString& name) { return QString::fromStdString(testsupport::sandboxDir()) + "/" + name; }

// True only if the tool ended by itself within 120 seconds with exit code 0. A tool that cannot be
// started makes waitForFinished return false, so it counts as a failure too.
bool run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The first audio stream's rate, channels and bit rate as ffprobe reports them.
QJsonObject probe(const QString& path)
{
    // Output that is missing or not JSON ends as an empty object. The callers then read 0 for each
    // number and fail on their expectations instead of indexing an empty array.
    QProcess p;
    p.start("ffprobe", { "-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream=sample_rate,channels,bit_rate,codec_name", "-of", "json", path });
    p.waitForFinished(60000);
    const QJsonArray streams = QJsonDocument::fromJson(p.readAllStandardOutput()).object()["streams"].toArray();
    return streams.isEmpty() ? QJsonObject() : streams[0].toObject();
}

} // namespace

TEST(VideoConvert, FormatsAndSettingsTable)
{
    // The lookup ignores case, as "MP3" is found here and "mp3" below. The result is tested before
    // it is dereferenced, because an unknown name such as "ogg" gives an empty one.
    ASSERT_TRUE(videoconvert::formatByName("MP3"));
    EXPECT_STREQ(videoconvert::formatByName("m4a")->label, "M4A (AAC)");
    EXPECT_FALSE(videoconvert::formatByName("ogg"));
    // Each row gives the source and then the wanted settings. Format 4 lifts 32000 Hz to 44100
    // while format 3 keeps it; format 2 keeps 96000 Hz while format 3 comes down to 48000. Six
    // channels become two and mono stays mono. A loud source changes depth to 2 for format 0 but
    // not for format 2.
    const struct {
        int format, channels, rate;
        bool loud;
        int outRate, outChannels, bitRate, depth;
    } cases[] = {
        { 4, 2, 48000, false, 48000, 2, 192, 1 }, { 4, 1, 32000, false, 44100, 1, 192, 1 },
        { 3, 2, 32000, false, 32000, 2, 320, 1 }, { 0, 2, 22050, false, 44100, 2, 320, 1 },
        { 2, 6, 96000, false, 96000, 2, 320, 1 }, { 3, 6, 96000, false, 48000, 2, 320, 1 },
        { 0, 2, 44100, true, 44100, 2, 320, 2 },  { 2, 2, 44100, true, 44100, 2, 320, 1 },
    };
    for (const auto& c : cases) {
        const audioenc::Options o = videoconvert::encoderOptions(c.format, c.channels, c.rate, c.loud);
        EXPECT_EQ(o.sampleRate, c.outRate) << c.format << " " << c.rate;
        EXPECT_EQ(o.channels, c.outChannels);
        EXPECT_EQ(o.bitRate, c.bitRate);
        EXPECT_EQ(o.depth, c.depth);
    }
    // The marker goes before the suffix, so the temporary name still ends in .mp3.
    EXPECT_EQ(videoconvert::temporaryPathFor("/a/song.mp3"), "/a/song.converting.mp3");
}

TEST(VideoConvert, FfmpegVideosBecomeAudioFiles)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    // Rows that name the same video must agree on its rate and channels, because the file is
    // generated only for the first of them.
    const struct {
        const char* video;
        int rate, channels;
        const char* format;
        int wantRate, wantChannels;
        // The allowed distance is 25 percent for format 4, so 192 accepts 144 to 240, and 5
        // percent for the others, so 320 accepts 304 to 336.
        int wantKbps; // 0: not checked
    } cases[] = {
        { "v48.mp4", 48000, 2, "m4a", 48000, 2, 192 },  { "v48.mp4", 48000, 2, "mp3", 48000, 2, 320 },
        { "v32.mp4", 32000, 1, "m4a", 44100, 1, 192 },  { "v32.mp4", 32000, 1, "mp3", 32000, 1, 320 },
        { "v96.mp4", 96000, 6, "flac", 96000, 2, 0 },   { "v96.mp4", 96000, 6, "mp3", 48000, 2, 320 },
        { "v48.mp4", 48000, 2, "wav", 48000, 2, 0 },    { "v48.mp4", 48000, 2, "aiff", 48000, 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(c.video, c.format).toStdString());
        const QString video = sandboxFile(c.video);
        // The video has a black picture and two seconds of noise. It is encoded once and then
        // shared, as v48.mp4 is by four rows.
        if (!QFile::exists(video))
            ASSERT_TRUE(run("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "color=black:s=64x64:d=2", "-f",
                                        "lavfi", "-i",
                                        QStringLiteral("anoisesrc=d=2:r=%1:a=0.3").arg(c.rate), "-ac",
                                        QString::number(c.channels), "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                                        video }));
        const auto format = videoconvert::formatByName(c.format);
        ASSERT_TRUE(format);
        videoconvert::Job job;
        job.sourcePath = video;
        job.outputPath = sandboxFile(QStringLiteral("%1.%2").arg(QFileInfo(video).completeBaseName(), format->suffix));
        job.formatIndex = format->index;
        job.formatLabel = format->label;
        QFile::remove(job.outputPath);
        {
            // The inner block closes this file before the conversion starts, so its three bytes
            // are on disk and no open handle stands in the way of the replacement.
            QFile old(job.outputPath); // an older file at the target is replaced
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Nothing is returned; success shows as an empty error text together with result.ok.
        videoconvert::run(job);
        ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
        EXPECT_FALSE(QFile::exists(videoconvert::temporaryPathFor(job.outputPath)));
        EXPECT_TRUE(job.result.ok);
        const QJsonObject info = probe(job.outputPath);
        // ffprobe writes sample_rate and bit_rate as JSON strings but channels as a number, hence
        // the different conversions.
        EXPECT_EQ(info["sample_rate"].toString().toInt(), c.wantRate);
        EXPECT_EQ(info["channels"].toInt(), c.wantChannels);
        // MP3 is constant; the AAC encoder only aims at its rate (noise makes it spend the budget).
        if (c.wantKbps)
            EXPECT_NEAR(info["bit_rate"].toString().toDouble() / 1000.0, c.wantKbps,
                        c.wantKbps * (format->index == 4 ? 0.25 : 0.05));
        // The sources last two seconds; the tenth leaves room for the padding that codec frames
        // add.
        EXPECT_NEAR(job.result.durationSeconds, 2.0, 0.1);
    }
}

TEST(VideoConvert, FailuresKeepTheTargetAndSayWhy)
{
    // A missing source needs no ffmpeg to be noticed, so this part stands before the skip.
    videoconvert::Job job;
    job.sourcePath = sandboxFile("absent.mp4");
    job.outputPath = sandboxFile("absent.wav");
    videoconvert::run(job);
    EXPECT_EQ(job.error, "file not found");

    // The target cannot be replaced (a folder of that name): the finished temporary file stays.
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    const QString video = sandboxFile("blocked.mp4");
    ASSERT_TRUE(run("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "color=black:s=64x64:d=1", "-f", "lavfi",
                                "-i", "sine=f=330:r=44100:d=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", video }));
    const QString target = sandboxFile("blocked.wav");
    // The folder gets a child so that it is not empty, since an empty one could be removed by a
    // plain rmdir and give way to the file.
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));
    videoconvert::Job blocked;
    blocked.sourcePath = video;
    blocked.outputPath = target;
    videoconvert::run(blocked);
    EXPECT_EQ(blocked.error.toStdString(), QStringLiteral("%1 could not be replaced").arg(target).toStdString());
    // The child folder must survive, which shows that the failed replacement did not clear the
    // target on its way.
    EXPECT_TRUE(QFileInfo(target + "/inside").isDir());
    EXPECT_TRUE(QFile::exists(videoconvert::temporaryPathFor(target)));
}
