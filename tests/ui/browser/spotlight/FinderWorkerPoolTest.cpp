// The picture supply: thread limit, decode sizes and orientation, one decode for
// many sizes, one job per key, failed sources, cache limits, the cut of a wide
// picture over its backdrop, and later jobs first.
#include "platform/ThreadPriority.h"
#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/browser/spotlight/SpotlightKit.h"

#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>


namespace {

// Writes a plain picture with a white block over a quarter of its width and height. With a turn
// set, a 200 x 100 picture reads back as 100 x 200, which the decode test relies on.
QString writePicture(const QTemporaryDir& dir, const QString& name, const QSize& size, const QColor& colour,
                     QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    // A marker in the top-left corner shows the orientation.
    for (int y = 0; y < size.height() / 4; ++y)
        for (int x = 0; x < size.width() / 4; ++x)
            img.setPixelColor(x, y, Qt::white);
    const QString path = dir.filePath(name);
    QImageWriter writer(path);
    writer.setTransformation(transform);
    EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
    return path;
}

} // namespace

TEST(FinderWorkerPool, ThreadLimitFollowsTheCores)
{
    // The limit grows with the cores but stops at three threads: 16 and 64 cores give the same
    // answer.
    EXPECT_EQ(FinderWorkerPool::threadLimit(2), 1);
    EXPECT_EQ(FinderWorkerPool::threadLimit(8), 2);
    EXPECT_EQ(FinderWorkerPool::threadLimit(16), 3);
    EXPECT_EQ(FinderWorkerPool::threadLimit(64), 3);
    EXPECT_EQ(finderWorkerPool().maxThreads(), FinderWorkerPool::threadLimit(QThread::idealThreadCount()));
    // Each call hands out the same shared pool, so its callers share its thread limit.
    EXPECT_EQ(&finderWorkerPool(), &finderWorkerPool());
    // The key is made of path, pixel size and corner radius. The progress key below has just the
    // path, since one decode serves every size.
    EXPECT_EQ(FinderWorkerPool::finishedKey(QStringLiteral("/a.png"), QSize(20, 10), 7), QStringLiteral("/a.png|20x10|7"));
    EXPECT_EQ(FinderWorkerPool::progressKey(QStringLiteral("/a.png")), QStringLiteral("F|/a.png"));
}

TEST(FinderWorkerPool, DecodesLargeFilesSmallerAndUpright)
{
    QTemporaryDir dir;
    struct Case {
        QSize file;
        QSize decoded;
        QImageIOHandler::Transformations transform;
        const char* name;
    };
    // Both large files are halved to keep their shape: 3200 wide becomes 1600, and 2200 tall
    // becomes 1100. The small one isn't enlarged.
    const Case cases[] = {
        { QSize(3200, 1100), QSize(1600, 550), QImageIOHandler::TransformationNone, "wide.png" },
        { QSize(1000, 2200), QSize(500, 1100), QImageIOHandler::TransformationNone, "tall.png" },
        { QSize(300, 200), QSize(300, 200), QImageIOHandler::TransformationNone, "small.png" },
        { QSize(200, 100), QSize(100, 200), QImageIOHandler::TransformationRotate90, "rotated.jpg" },
    };
    for (const Case& c : cases) {
        const QString path = writePicture(dir, QString::fromLatin1(c.name), c.file, QColor(20, 120, 200), c.transform);
        const QImage img = FinderWorkerPool::decodeSource(path);
        EXPECT_EQ(img.size(), c.decoded) << c.name;
        EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        if (c.transform == QImageIOHandler::TransformationRotate90) {
            // Turned a quarter clockwise: the white corner is now top right.
            EXPECT_GT(qGray(img.pixel(img.width() - 5, 5)), 200) << "upright";
            EXPECT_LT(qGray(img.pixel(5, 5)), 200) << "upright";
        }
    }
    QFile cut(dir.filePath(QStringLiteral("cut.png")));
    QFile whole(writePicture(dir, QStringLiteral("whole.png"), QSize(400, 300), Qt::red));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // 60 bytes cover the PNG signature and the header with the size, so the file looks valid at
    // first and just the pixel data is short.
    cut.write(whole.read(60));
    cut.close();
    EXPECT_TRUE(FinderWorkerPool::decodeSource(cut.fileName()).isNull()) << "a cut-off file fails";
    EXPECT_TRUE(FinderWorkerPool::decodeSource(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

TEST(FinderWorkerPool, RequestsShareOneDecodeAndOneJobPerKey)
{
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("a.png"), QSize(640, 400), QColor(200, 40, 40));
    FinderWorkerPool pool(2);
    int told = 0;
    // The listener writes to a local variable, so its id is kept to take it off again at the end.
    const int id = pool.addPictureListener([&] { ++told; });

    // A request doesn't block: it returns an empty picture and starts the work, and the caller
    // asks again after being told.
    EXPECT_TRUE(pool.requestPicture(path, QSizeF(100, 60), 1.0, 7).isNull());
    EXPECT_TRUE(pool.requestPicture(path, QSizeF(100, 60), 1.0, 7).isNull()) << "not ready yet";
    // At ratio 2 this is 100 x 60 pixels like the first request, but radius 4 becomes 8. The keys
    // differ, so it is a second scaling job.
    EXPECT_TRUE(pool.requestPicture(path, QSizeF(50, 30), 2.0, 4).isNull());
    EXPECT_TRUE(pool.inProgress(FinderWorkerPool::finishedKey(path, QSize(100, 60), 7)));
    EXPECT_TRUE(pool.inProgress(FinderWorkerPool::progressKey(path)));
    // Results arrive through this thread's event loop. The zero timeout makes the wait a mere
    // poll, so that events can run between two tries.
    EXPECT_TRUE(waitForEvents([&] { return pool.scalesStarted() == 2 && pool.waitForDone(0) && told >= 3; }));
    EXPECT_EQ(pool.decodesStarted(), 1) << "two sizes, one decode";
    EXPECT_EQ(pool.scalesStarted(), 2) << "the repeated request started no job";
    EXPECT_EQ(pool.naturalSize(path), QSize(640, 400));

    // Starts at -1 so that the check for 0 or more shows the call has filled it in.
    qint64 arrived = -1;
    const QImage big = pool.requestPicture(path, QSizeF(100, 60), 1.0, 7, &arrived);
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.size(), QSize(100, 60));
    EXPECT_GE(arrived, 0) << "the arrival time for the fade-in";
    EXPECT_LE(arrived, spotlight::clockMs());
    const QImage sharp = pool.requestPicture(path, QSizeF(50, 30), 2.0, 4);
    ASSERT_FALSE(sharp.isNull());
    EXPECT_EQ(sharp.size(), QSize(100, 60)) << "pixel size = logical size x ratio";
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    // The sharp picture is found under radius 8, since both size and radius are multiplied by the
    // ratio before the key is built.
    EXPECT_FALSE(pool.cachedPicture(FinderWorkerPool::finishedKey(path, QSize(100, 60), 8)).isNull());

    // A third size scales from the kept source at once, without another decode.
    EXPECT_TRUE(pool.requestPicture(path, QSizeF(30, 20), 1.0, 2).isNull());
    // Asking again and again is harmless: while the key is in progress no further job starts,
    // which is why the count below is 3.
    EXPECT_TRUE(waitForEvents([&] { return !pool.requestPicture(path, QSizeF(30, 20), 1.0, 2).isNull(); }));
    EXPECT_EQ(pool.decodesStarted(), 1);
    EXPECT_TRUE(pool.requestPicture(QString(), QSizeF(30, 20), 1.0, 2).isNull());
    EXPECT_TRUE(pool.requestPicture(path, QSizeF(0, 20), 1.0, 2).isNull());
    EXPECT_EQ(pool.scalesStarted(), 3) << "an empty key or size starts nothing";
    // `told` is declared after the pool and so is destroyed before it. With the listener gone, the
    // pool can't reach the dead variable.
    pool.removePictureListener(id);
}

TEST(FinderWorkerPool, AFailedSourceIsNeverTriedAgainAndListenersAreTold)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The PNG signature lets the file pass as a picture, so it is the decoding that fails.
    f.write("\x89PNG\r\n\x1a\n not really");
    f.close();
    FinderWorkerPool pool(1);
    int told = 0;
    pool.addPictureListener([&] { ++told; });
    EXPECT_TRUE(pool.requestPicture(broken, QSizeF(40, 30), 1.0, 7).isNull());
    EXPECT_TRUE(waitForEvents([&] { return pool.hasFailed(broken); }));
    // One call for the failure and none for a picture, since no scaling ever ran.
    EXPECT_EQ(told, 1) << "a failure still wakes the views";
    // The failure also releases the key that was waiting for the source; otherwise it would count
    // as in progress for good.
    EXPECT_FALSE(pool.inProgress(FinderWorkerPool::finishedKey(broken, QSize(40, 30), 7)));
    EXPECT_TRUE(pool.requestPicture(broken, QSizeF(40, 30), 1.0, 7).isNull());
    // This bypasses the memory of the failure and decodes once more, which makes two. The picture
    // requests around it, one with a new size, add none.
    pool.startSourceLoad(broken);
    EXPECT_TRUE(pool.requestPicture(broken, QSizeF(60, 30), 1.0, 7).isNull());
    EXPECT_EQ(pool.decodesStarted(), 2) << "only an explicit source load decodes again";
    // Lets the workers finish and then delivers what they posted, so a late extra job would show
    // in the counts.
    waitForEvents([&] { return pool.waitForDone(0); });
    QCoreApplication::processEvents();
    EXPECT_EQ(pool.decodesStarted(), 2);
    EXPECT_EQ(pool.scalesStarted(), 0);
}

TEST(FinderWorkerPool, WaitingRequestsAndAnOversizedSource)
{
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("a.png"), QSize(400, 300), QColor(30, 160, 90));
    FinderWorkerPool pool(1);
    // Both limits are in KiB, the finished pictures' first and the sources' second. The source
    // needs 480000 bytes and so can't fit into 100 KiB.
    pool.setCapacities(163840, 100); // 400 x 300 x 4 bytes is 468 KiB
    const QString key = FinderWorkerPool::finishedKey(path, QSize(40, 30), 3);
    // A request while its source is being decoded waits for that decode.
    pool.startSourceLoad(path);
    EXPECT_TRUE(pool.requestPicture(path, QSizeF(40, 30), 1.0, 3).isNull());
    // Looks into the cache without asking for the picture, so the poll itself can't start a job
    // and the counts below stay meaningful.
    EXPECT_TRUE(waitForEvents([&] { return !pool.cachedPicture(key).isNull(); }));
    EXPECT_EQ(pool.decodesStarted(), 1);
    EXPECT_EQ(pool.scalesStarted(), 1);
    EXPECT_TRUE(pool.cachedSource(path).isNull()) << "too large to keep, still scaled from";
    // The size is remembered apart from the source, so it is known even though the source was
    // dropped.
    EXPECT_EQ(pool.naturalSize(path), QSize(400, 300));
    // Without the kept source a new size decodes again.
    EXPECT_TRUE(pool.requestPicture(path, QSizeF(20, 15), 1.0, 3).isNull());
    EXPECT_TRUE(waitForEvents([&] { return !pool.requestPicture(path, QSizeF(20, 15), 1.0, 3).isNull(); }));
    EXPECT_EQ(pool.decodesStarted(), 2);
    // A finished picture larger than its cache is handed out never.
    pool.setCapacities(1, 98304);
    // Handed in directly, without a job. 200 x 200 x 4 bytes is about 156 KiB, far over the 1 KiB
    // now allowed.
    pool.pictureReady(QStringLiteral("huge"), QImage(200, 200, QImage::Format_ARGB32_Premultiplied));
    EXPECT_TRUE(pool.cachedPicture(QStringLiteral("huge")).isNull());
}

TEST(FinderWorkerPool, AWidePictureSitsOverItsDarkenedBackdrop)
{
    QImage wide(400, 100, QImage::Format_ARGB32_Premultiplied);
    wide.fill(QColor(240, 30, 30));
    // A 4:1 picture in a 2:1 frame is fitted by its width: 400 x 100 becomes 200 x 50 and leaves
    // 25 rows free above and below for the backdrop.
    const QImage cut = FinderWorkerPool::scalePicture(wide, QSize(200, 100), 0, 1.0);
    ASSERT_EQ(cut.size(), QSize(200, 100));
    // The band of 200 x 50 in the middle is the picture itself.
    const QColor middle = cut.pixelColor(100, 50);
    EXPECT_NEAR(middle.red(), 240, 3);
    EXPECT_NEAR(middle.green(), 30, 3);
    // Above and below: the blurred copy under black of alpha 150.
    for (int y : { 10, 90 }) {
        const QColor shade = cut.pixelColor(100, y);
        EXPECT_EQ(shade.alpha(), 255) << y;
        // Black at alpha 150 lets 105 of 255 through, so red 240 falls to about 98. Blurring one
        // flat colour doesn't change it, so the value can be worked out.
        EXPECT_NEAR(shade.red(), 240 * 105 / 255, 4) << y;
    }
    // Rows 24 and 26 lie on either side of the edge, which pins the band's position to a pixel or
    // so.
    EXPECT_NEAR(cut.pixelColor(100, 24).red(), 240 * 105 / 255, 4) << "the band starts at 25";
    EXPECT_NEAR(cut.pixelColor(100, 26).red(), 240, 3);

    QImage fits(200, 100, QImage::Format_ARGB32_Premultiplied);
    fits.fill(QColor(20, 200, 60));
    // Same shape as the frame, so there is no room for a backdrop, and rows near the top and
    // bottom show the plain colour. The ratio marks the result without changing its pixel size.
    const QImage same = FinderWorkerPool::scalePicture(fits, QSize(200, 100), 7, 2.0);
    EXPECT_EQ(same.pixelColor(100, 10), QColor(20, 200, 60)) << "fills it exactly";
    EXPECT_EQ(same.pixelColor(100, 95), QColor(20, 200, 60));
    EXPECT_EQ(same.pixelColor(0, 0).alpha(), 0) << "the rounded corner is cut";
    EXPECT_DOUBLE_EQ(same.devicePixelRatio(), 2.0);

    // A tall picture covers the width and keeps its top.
    QImage tall(100, 400, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::blue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            tall.setPixelColor(x, y, Qt::white);
    // Scaled to the frame's width the picture is 200 x 800, and its white part reaches down to row
    // 80. Row 20 is therefore white and row 95 blue; a cut from the middle would be blue
    // throughout.
    const QImage top = FinderWorkerPool::scalePicture(tall, QSize(200, 100), 0, 1.0);
    EXPECT_GT(qGray(top.pixel(100, 20)), 200) << "aligned to the top";
    EXPECT_EQ(top.pixelColor(100, 95), QColor(Qt::blue));
}

TEST(FinderWorkerPool, LaterJobsRunFirstAtLowPriority)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << writePicture(dir, QStringLiteral("p%1.png").arg(i), QSize(64, 40), QColor(40 * i, 90, 160));
    // With one thread the jobs run strictly one after another, so their order can be compared
    // exactly.
    FinderWorkerPool pool(1);
    QSemaphore release;
    QMutex mutex;
    QStringList order;
    bool lowered = true;
    // The hook runs on the worker thread, so the mutex guards what it shares with the test.
    pool.jobHook = [&](const QString& key) {
        {
            QMutexLocker lock(&mutex);
            order << key;
            const platform::ThreadPrioritySnapshot now = platform::currentThreadPriority();
            // Once false it stays false, so a single job at normal priority is enough to fail the
            // test.
            lowered = lowered && now.nice >= 10;
        }
        // Blocks the first job after the lock has been released. Waiting with the mutex held would
        // leave the test stuck when it reads `order`.
        if (key == FinderWorkerPool::progressKey(paths[0]))
            release.acquire();
    };
    pool.startSourceLoad(paths[0]);
    // The first job must have been taken before the others are queued. Otherwise a newer one could
    // overtake it and the expected order would not hold.
    waitForEvents([&] {
        QMutexLocker lock(&mutex);
        return !order.isEmpty();
    });
    // These pile up as 1, 2, 3 while the one thread is blocked, and newest first turns them into
    // 3, 2, 1.
    for (int i = 1; i < 4; ++i)
        pool.startSourceLoad(paths[i]);
    release.release();
    // Waits for the jobs to end and for a result to come in through the event loop. By then the
    // hook has recorded the four keys.
    EXPECT_TRUE(waitForEvents([&] { return pool.waitForDone(0) && !pool.naturalSize(paths[3]).isEmpty(); }));
    QMutexLocker lock(&mutex);
    QStringList expected;
    for (int i : { 0, 3, 2, 1 })
        expected << FinderWorkerPool::progressKey(paths[i]);
    EXPECT_EQ(order, expected) << "the blocked job first, then the newest";
    EXPECT_TRUE(lowered) << "jobs run at background priority";
}
