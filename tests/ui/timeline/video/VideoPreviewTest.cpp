/*
 * Checks how previews are named, transcoded and built in the background. The transcoder is called
 * directly with a stop flag, while the builder is driven through requests and watched through its
 * idle state and the files it leaves. The builder's state is shared by the whole process, so the
 * order of the tests matters: the one that stops it comes last.
 */
#include "ui/timeline/video/VideoPreview.h"

#include "VideoFixtures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace videotest;

namespace {

// Gives the longest run of frames that starts at a key frame, counting the key frame itself. Flags
// 1 0 0 1 0 count as 1 2 3 1 2, so the result is 3. The run after the last key frame counts too,
// and an empty list gives 0.
int largestKeyFrameGap(const QList<bool>& keys)
{
    int gap = 0, since = 0;
    for (bool key : keys) {
        since = key ? 1 : since + 1;
        gap = std::max(gap, since);
    }
    return gap;
}

} // namespace

TEST(VideoPreview, IsNamedByTheFilesPathSizeAndTime)
{
    const QString source = makeVideo("named.mp4", 320, 180, 30, 0.3);
    ASSERT_FALSE(source.isEmpty());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + "/Morvellan/Video Previews";
    EXPECT_EQ(videoPreviewFolder(), folder);
    const QFileInfo info(source);
    const QString key = info.absoluteFilePath() + "|" + QString::number(info.size()) + "|"
        + QString::number(info.lastModified().toMSecsSinceEpoch());
    const QString md5 = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    const QString first = videoPreviewPath(source);
    EXPECT_EQ(first, folder + "/" + md5 + ".mp4");
    // The hash is lower case, so the name must be as well; on a case-sensitive file system another
    // spelling would be another file.
    EXPECT_EQ(md5, md5.toLower());
    // Touching the file gives it a new name.
    QFile file(source);
    // ReadWrite opens the file without emptying it, so path and size stay the same and the time
    // alone can change the name. Half a minute is well beyond the coarseness of file times.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(info.lastModified().addSecs(-30), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(videoPreviewPath(source), first);
}

TEST(VideoPreview, TranscodesSmallWithCloseKeyFramesAtItsRate)
{
    // Large pictures shrink to 640 wide and smaller ones keep their size. The rate is held between
    // 30 and 60: 120 comes down to 60, and 1 goes up to 30.
    const struct {
        int w, h;
        double rate;
        int outW, outH;
        const char* outRate;
    } cases[] = {
        { 1920, 1080, 30, 640, 360, "30/1" },
        { 480, 270, 120, 480, 270, "60/1" },
        { 320, 180, 1, 320, 180, "30/1" },
    };
    std::atomic<bool> stop { false };
    for (const auto& c : cases) {
        // With a key frame only every 250 frames in the source, the close key frames found below
        // must come from the transcoder. The slow clip lasts longer because 1.5 seconds would hold
        // hardly any frames at 1 per second.
        const QString source = makeVideo(QString("src%1.mp4").arg(c.rate), c.w, c.h, c.rate, c.rate > 1 ? 1.5 : 3.0,
                                         250);
        ASSERT_FALSE(source.isEmpty());
        const QString target = sandboxFile(QString("preview%1.mp4").arg(c.rate));
        ASSERT_TRUE(transcodeVideoPreview(source, target, stop)) << c.rate;
        const QJsonObject v = probeStream(target, "video");
        EXPECT_EQ(v["codec_name"].toString(), "h264");
        EXPECT_EQ(v["width"].toInt(), c.outW) << c.rate;
        EXPECT_EQ(v["height"].toInt(), c.outH) << c.rate;
        EXPECT_EQ(v["r_frame_rate"].toString(), c.outRate) << c.rate;
        const QList<bool> keys = keyFrames(target);
        // An empty or very short list would pass the gap check without proving anything.
        ASSERT_GT(keys.size(), 20) << c.rate;
        EXPECT_LE(largestKeyFrameGap(keys), 10) << c.rate;
        EXPECT_TRUE(probeStream(target, "audio").isEmpty());
    }
    stop = true;
    EXPECT_FALSE(transcodeVideoPreview(makeVideo("halted.mp4", 320, 180, 30, 0.5), sandboxFile("halted-p.mp4"), stop));
}

TEST(VideoPreview, IsBuiltOncePerPathAndMovedIntoPlace)
{
    const QString source = makeVideo("built.mp4", 640, 360, 30, 1.0);
    ASSERT_FALSE(source.isEmpty());
    const QString preview = videoPreviewPath(source);
    requestVideoPreview(source);
    requestVideoPreview(source);
    // Both conditions are needed: an idle builder does not prove that a file was made, and a file
    // alone does not prove that the builder has finished.
    ASSERT_TRUE(waitFor([&] { return videoPreviewBuilderIdle() && QFileInfo::exists(preview); }, 60000));
    EXPECT_FALSE(QFileInfo::exists(preview + ".part.mp4"));
    EXPECT_EQ(probeStream(preview, "video")["width"].toInt(), 640);
    // A second request in this process is ignored, even after the preview went away.
    ASSERT_TRUE(QFile::remove(preview));
    requestVideoPreview(source);
    // A build that must not happen cannot be waited for, so this gives a wrongly accepted request
    // time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(videoPreviewBuilderIdle());
    EXPECT_FALSE(QFileInfo::exists(preview));
}

TEST(VideoPreview, QuittingMidBuildLeavesNoPartFile)
{
    const QString source = makeVideo("long.mp4", 1920, 1080, 30, 8.0);
    ASSERT_FALSE(source.isEmpty());
    const QString preview = videoPreviewPath(source);
    requestVideoPreview(source);
    // Waiting for the part file makes the stop land in the middle of a build; the long, large
    // source keeps that moment open.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(preview + ".part.mp4"); }, 60000));
    stopVideoPreviewBuilder();
    // Checked with no wait, so the stop must not return before the part file has been removed.
    EXPECT_FALSE(QFileInfo::exists(preview + ".part.mp4"));
    EXPECT_FALSE(QFileInfo::exists(preview));
    requestVideoPreview(source); // after the stop nothing more is built
    EXPECT_TRUE(videoPreviewBuilderIdle());
}
