/*
 * Drives AudioLoadPool with real files in a sandbox folder: sound WAVs, one that cannot be decoded
 * and some that do not exist. Requests are made on the test's thread and decoded by workers, and
 * the results arrive through the Qt event loop, so the tests pump events until nothing is loading
 * and no thread is left. The pool's callbacks are replaced by lambdas that record overlay texts,
 * status lines and reports in place of real windows.
 */
#include "ui/shared/AudioLoadPool.h"

#include "support/TestSandbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace {

QString sandboxFile(const QString& name) { return QString::fromStdString(testsupport::sandboxDir()) + "/" + name; }

// Writes a mono 16-bit WAV holding a constant 0.25, so the number of frames is also the number of
// samples: 4410 frames last 100 ms. sf_close completes the file, so it has to come before anything
// reads the path.
QString writeTone(const QString& name, int frames)
{
    const QString path = sandboxFile(name);
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    std::vector<float> v(std::size_t(frames), 0.25f);
    sf_writef_float(sf, v.data(), frames);
    sf_close(sf);
    return path;
}

} // namespace

TEST(AudioLoadPool, WorkerLimits)
{
    constexpr quint64 GiB = quint64(1) << 30;
    const struct {
        unsigned threads;
        quint64 memory;
        int limit;
    } cases[] = {
        { 16, 32 * GiB, 8 }, { 8, 8 * GiB, 4 }, { 12, 6 * GiB, 3 }, { 2, 64 * GiB, 2 }, { 16, 2 * GiB, 2 },
        { 0, 0, 2 },         { 64, 0, 8 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioLoadPool::workerLimit(c.threads, c.memory), c.limit) << c.threads << " " << c.memory;
    // The real value depends on the machine, so only its bounds can be tested.
    EXPECT_GE(AudioLoadPool::processWorkerLimit(), 2);
    EXPECT_LE(AudioLoadPool::processWorkerLimit(), 8);
}

TEST(AudioLoadPool, FiveFilesOnTwoWorkersCountDownAndReportOnce)
{
    AudioLoadPool pool(nullptr, 2);
    QStringList overlay;
    bool hidden = false;
    int maxThreads = 0;
    QStringList statuses;
    QStringList boxes;
    pool.showLoadingOverlay = [&](const QString& t) { overlay << t; };
    pool.hideLoadingOverlay = [&] { hidden = true; };
    pool.flashStatus = [&](const QString& t) { statuses << t; };
    std::function<void()> closeBox;
    pool.presentReport = [&](const QString& text, const QString& lines, const std::function<void()>& closed) {
        boxes << text + "|" + lines;
        // The pool's closing callback is kept and not run, which leaves the box open as far as the
        // pool knows.
        closeBox = closed;
    };

    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << writeTone(QStringLiteral("tone%1.wav").arg(i), 4410 * (i + 1));
    QFile bad(sandboxFile("bad.wav"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(64, 'x'));
    bad.close();
    paths << sandboxFile("bad.wav") << sandboxFile("gone.wav");
    for (const QString& p : paths) {
        pool.ensureAudioLoaded(p);
        maxThreads = std::max(maxThreads, pool.threadCount());
    }
    EXPECT_EQ(pool.threadCount(), 2);
    pool.ensureAudioLoaded(paths[0]); // already loading: nothing, not even an overlay text
    EXPECT_EQ(overlay.size(), 5);
    overlay.clear();
    // Waits for the threads as well as the loads, since a thread can outlive its last result. The
    // round limit ends the wait if a load never lands, and the assert after it reports that.
    for (int i = 0; i < 2000 && (pool.loadingCount() > 0 || pool.threadCount() > 0); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        maxThreads = std::max(maxThreads, pool.threadCount());
        QTest::qWait(5);
    }
    ASSERT_EQ(pool.loadingCount(), 0);
    EXPECT_EQ(maxThreads, 2);
    // Five files land, but the last landing hides the overlay, so there are four texts. With one
    // file left its name replaces the count, and which file that is depends on the workers'
    // timing.
    ASSERT_EQ(overlay.size(), 4);
    EXPECT_EQ(overlay.mid(0, 3), (QStringList { "Loading audio (4 files left)", "Loading audio (3 files left)",
                                                "Loading audio (2 files left)" }));
    EXPECT_TRUE(overlay[3].startsWith("Loading ") && overlay[3].endsWith(".wav"));
    EXPECT_TRUE(hidden);
    EXPECT_EQ(pool.cache().size(), 3);
    // The second tone has 4410 * 2 frames in one channel, hence 8820 samples.
    EXPECT_EQ(pool.cache().value(paths[1]).samples.size(), 8820u);
    EXPECT_TRUE(statuses.contains("Load failed: gone.wav - file not found"));
    EXPECT_TRUE(statuses.contains(
        "Load failed: bad.wav - file could not be decoded (corrupt or unsupported encoding)"));
    // Both failures are gathered into one box, shown once the whole batch has landed.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Could not import 2 audio files|"));
    EXPECT_TRUE(boxes[0].contains("gone.wav  -  file not found"));

    // A known failure is not decoded again while unchanged; a second failure adds no report line.
    EXPECT_TRUE(pool.isKnownLoadFailure(paths[4]));
    pool.ensureAudioLoaded(paths[4]);
    EXPECT_FALSE(pool.isLoading(paths[4]));
    EXPECT_EQ(pool.threadCount(), 0);

    // A failure while the box is open waits for it to close, then has a box of its own.
    pool.ensureAudioLoaded(sandboxFile("later.wav"));
    for (int i = 0; i < 2000 && (pool.loadingCount() > 0 || pool.threadCount() > 0); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    EXPECT_EQ(boxes.size(), 1);
    ASSERT_TRUE(closeBox);
    // Running the callback opens the next box, which assigns closeBox again. Exchanging it for an
    // empty one first keeps the function from being overwritten while it runs.
    std::exchange(closeBox, {})();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], "Could not import audio file|later.wav  -  file not found");
}

TEST(AudioLoadPool, HeadlessRunsReportLinesAndNoBox)
{
    AudioLoadPool pool(nullptr, 2);
    QStringList report;
    bool boxShown = false;
    pool.headlessReport = [&](const QString& t) { report << t; };
    // Set only to notice a box: with headlessReport present this one must not be called.
    pool.presentReport = [&](const QString&, const QString&, const std::function<void()>&) { boxShown = true; };
    pool.ensureAudioLoaded(writeTone("headless.wav", 441));
    pool.ensureAudioLoaded(sandboxFile("headless-missing.wav"));
    for (int i = 0; i < 2000 && (pool.loadingCount() > 0 || pool.threadCount() > 0); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    EXPECT_FALSE(boxShown);
    ASSERT_EQ(report.size(), 3);
    EXPECT_EQ(report.filter(QRegularExpression("^decode headless\\.wav: \\d+ ms \\(landed at \\d+ ms\\)$")).size(), 1);
    // The failure has to be the last line whichever of the two workers finishes first.
    EXPECT_EQ(report.last(), "decode failed: headless-missing.wav  -  file not found");
}
