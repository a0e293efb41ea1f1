// The video probe against ffprobe, the files it must refuse, and a decoded
// frame against the one ffmpeg's command line gives for the same time.
#include "ui/timeline/video/VideoCard.h"
#include "ui/timeline/video/VideoFrameReader.h"

#include "VideoFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace videotest;

namespace {

/** The 1920 x 1080 clip at 30000/1001 frames per second, made once. */
QString ntscClip()
{
    // The static local runs its initializer once per process. A failure is kept as well: the empty
    // path then stops each test that asks for the clip.
    static const QString path = [] {
        const QString p = sandboxFile("ntsc.mp4");
        // The rate is passed as a fraction because makeVideo takes a double, which would reach
        // ffmpeg rounded to 29.97.
        const bool ok = run("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=1920x1080:rate=30000/1001:duration=2", "-c:v", "libx264",
                                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", p });
        return ok ? p : QString();
    }();
    return path;
}

double ffprobeFormatDuration(const QString& path)
{
    // Asks for the container's duration, not a stream's. The p=0 option drops the section name,
    // leaving a bare number to parse; output that is no number gives 0.
    QProcess p;
    p.start("ffprobe", { "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path });
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed assertion returns from this helper only, and the calling test goes on. gtest also
    // requires a function that uses ASSERT to return void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(VideoProbe, AgreesWithFfprobe)
{
    const QString path = ntscClip();
    ASSERT_FALSE(path.isEmpty());
    const QJsonObject stream = probeStream(path, "video");
    const QStringList rate = stream["r_frame_rate"].toString().split('/');
    // Guards the two indexes below; ffprobe writes the rate as a fraction such as 30000/1001.
    ASSERT_EQ(rate.size(), 2);
    const VideoProbe probe = probeVideoFile(path);
    EXPECT_TRUE(probe.opened);
    EXPECT_EQ(probe.width, stream["width"].toInt());
    EXPECT_EQ(probe.height, stream["height"].toInt());
    EXPECT_EQ(probe.width, 1920);
    EXPECT_EQ(probe.height, 1080);
    // The tolerance is tight enough to tell the true fraction from a rounded 29.97, which is off
    // by about 0.00003.
    EXPECT_NEAR(probe.framesPerSecond, rate[0].toDouble() / rate[1].toDouble(), 1e-9);
    EXPECT_NEAR(probe.framesPerSecond, 29.97, 0.001);
    EXPECT_NEAR(probe.durationSeconds, ffprobeFormatDuration(path), 1e-3);
}

TEST(VideoProbe, RefusedFilesGiveTheAllZeroRecord)
{
    const QString real = ntscClip();
    ASSERT_FALSE(real.isEmpty());
    const QString wav = makeWav("tone.wav", 48000, 2, 0.5);
    ASSERT_FALSE(wav.isEmpty());
    QFile source(real);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString truncated = sandboxFile("truncated.mp4");
    // ffmpeg puts an MP4's index at the end unless told otherwise, so the first 4096 bytes look
    // like a video but lack what is needed to read it.
    writeFile(truncated, source.read(4096));
    // A playlist that names a real local video, under a video's name.
    const QString playlist = sandboxFile("playlist.mp4");
    // The entry is relative and ntsc.mp4 lies in the same folder, so following the playlist would
    // find a good clip. The refusal must therefore come from the file's kind, not from a missing
    // target.
    writeFile(playlist, "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nntsc.mp4\n#EXT-X-ENDLIST\n");
    const QString concat = sandboxFile("list.mp4");
    writeFile(concat, "ffconcat version 1.0\nfile 'ntsc.mp4'\n");
    const QString huge = sandboxFile("huge.mkv");
    // Sixteen pixels wider than the clip that must open at the end of this test; both are 8 pixels
    // high and two frames long, so width is what sets them apart.
    ASSERT_TRUE(run("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=16400x8:rate=5:duration=0.4",
                                "-c:v", "ffv1", huge }));
    // The sound file is readable but has no picture, and the empty name gives the sandbox folder
    // itself. The file: and concat: entries wrap a clip that opens under its plain path, so it is
    // the prefix that must be refused.
    const QString cases[] = {
        wav, truncated, playlist, concat, huge, sandboxFile("missing.mp4"), sandboxFile(""),
        QStringLiteral("http://127.0.0.1:9/clip.mp4"), QStringLiteral("file:") + real,
        QStringLiteral("concat:") + real + QStringLiteral("|") + real,
    };
    for (const QString& path : cases) {
        const VideoProbe probe = probeVideoFile(path);
        EXPECT_FALSE(probe.opened) << path.toStdString();
        EXPECT_EQ(probe.width, 0) << path.toStdString();
        EXPECT_EQ(probe.height, 0) << path.toStdString();
        EXPECT_EQ(probe.durationSeconds, 0.0) << path.toStdString();
        EXPECT_EQ(probe.framesPerSecond, 0.0) << path.toStdString();
    }
    // The same size a pixel under the limit opens.
    const QString wide = sandboxFile("wide.mkv");
    ASSERT_TRUE(run("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=16384x8:rate=5:duration=0.4",
                                "-c:v", "ffv1", wide }));
    EXPECT_EQ(probeVideoFile(wide).width, 16384);
}

TEST(VideoProbe, AFrameIsCloseToTheCommandLinesFrameAtTheSameTime)
{
    const QString path = ntscClip();
    ASSERT_FALSE(path.isEmpty());
    for (double t : { 0.0, 0.5, 1.3 }) {
        const QString raw = sandboxFile(QStringLiteral("frame_%1.bgra").arg(t));
        // With -ss ahead of -i, ffmpeg seeks in the input and gives the first frame at or after t,
        // which is the rule the reader is held to below.
        ASSERT_TRUE(run("ffmpeg", { "-v", "error", "-y", "-ss", QString::number(t), "-i", path, "-frames:v", "1",
                                    "-f", "rawvideo", "-pix_fmt", "bgra", raw }));
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray expected = f.readAll();
        // Four bytes for each pixel, with no padding between rows; the comparison loop indexes
        // this buffer by the reader's offsets.
        ASSERT_EQ(expected.size(), 1920 * 1080 * 4);

        VideoFrameReader reader;
        ASSERT_TRUE(reader.open(path, false));
        VideoFrame frame;
        ASSERT_TRUE(reader.readFrameAt(t, frame)) << t;
        ASSERT_EQ(frame.width, 1920);
        ASSERT_EQ(frame.height, 1080);
        // The expected time is that of the first frame not before t: 0.5 x 29.97 = 14.985 rounds
        // up to frame 15, at 0.5005 s. The small subtraction keeps a t that falls right on a frame
        // from being pushed to the next by rounding error.
        EXPECT_NEAR(frame.seconds, std::ceil(t * 30000.0 / 1001.0 - 1e-6) * 1001.0 / 30000.0, 1e-3) << t;
        double sum = 0.0;
        for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
            // Compares the three colour bytes and leaves alpha to its own check. The cast matters
            // where char is signed: a byte of 200 would otherwise read as -56.
            for (std::size_t c = 0; c < 3; ++c)
                sum += std::abs(int(frame.pixels[i + c]) - int(std::uint8_t(expected[int(i + c)])));
            ASSERT_EQ(frame.pixels[i + 3], 0xff);
        }
        // The mean difference per colour byte, on the 0 to 255 scale.
        const double mad = sum / (1920.0 * 1080.0 * 3.0);
        // Both come from the same decoder; only the colour conversion may differ a little.
        EXPECT_LT(mad, 3.0) << "t " << t;
    }
}
