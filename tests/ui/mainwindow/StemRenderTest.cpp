// The stem export's worker loop with a recording renderer, on a worker thread.
#include "ui/mainwindow/plugins/StemRender.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Makes one stem per track number, so { -1, 0, 3 } gives stem-1.wav, stem0.wav and stem3.wav. The
// job keeps the bare progress pointer, so the list must outlive each loop run on that job.
std::shared_ptr<StemJob> jobOf(std::initializer_list<int> tracks, QList<int>* progress)
{
    auto job = std::make_shared<StemJob>();
    for (int t : tracks)
        job->stems.append({ QStringLiteral("/tmp/stem%1.wav").arg(t), t });
    job->options.progress = [progress](int track) { progress->append(track); };
    return job;
}

} // namespace

TEST(StemRender, EveryStemInOrderThenTheEndMark)
{
    QList<int> progress;
    auto job = jobOf({ -1, 0, 3 }, &progress);
    QStringList rendered;
    std::thread worker([&] {
        stemRenderLoop(job, [&](const QString& path, const StemRenderOptions&, std::atomic<bool>&,
                                std::atomic<double>& value) {
            rendered << path;
            value.store(1.0);
            return StemRenderOutcome { true, QString(), { 1.0, 2.0, 0.5, 0.0 } };
        });
    });
    // The lists are plain containers filled on the worker thread; only after the join may this
    // thread read them.
    worker.join();
    ASSERT_TRUE(job->done.load());
    // The first -1 is the stem whose track is -1, the last one is the end mark.
    EXPECT_EQ(progress, (QList<int> { -1, 0, 3, -1 }));
    EXPECT_EQ(rendered.size(), 3);
    EXPECT_EQ(job->finished, 3);
    // The index counts from zero and stays on the last stem, so it reads 2 while three stems are
    // finished.
    EXPECT_EQ(job->currentIndex.load(), 2);
    // Each slot is summed over the three stems: 3 × 1.0, 3 × 2.0, 3 × 0.5 and 3 × 0.0.
    EXPECT_EQ(job->totals, (std::array<double, 4> { 3.0, 6.0, 1.5, 0.0 }));
    EXPECT_TRUE(job->error.isEmpty());
}

TEST(StemRender, AFailureOrACancelStopsTheLoop)
{
    QList<int> progress;
    auto job = jobOf({ 0, 1, 2 }, &progress);
    int calls = 0;
    // This loop runs on the test's own thread, so the plain counter needs no lock.
    stemRenderLoop(job, [&](const QString&, const StemRenderOptions&, std::atomic<bool>&, std::atomic<double>&) {
        ++calls;
        if (calls == 2)
            return StemRenderOutcome { false, QStringLiteral("Could not write to the file. Check free space and permissions."), { 1.0, 0, 0, 0 } };
        return StemRenderOutcome { true, QString(), { 1.0, 0, 0, 0 } };
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(job->finished, 1);
    EXPECT_EQ(job->totals[0], 2.0); // the failed render's totals count too
    EXPECT_EQ(job->error, QStringLiteral("Could not write to the file. Check free space and permissions."));
    // The end mark is reported after a failure too, so a listener learns that the loop is over
    // either way.
    EXPECT_EQ(progress.last(), -1);
    EXPECT_TRUE(job->done.load());

    auto cancelled = jobOf({ 0, 1 }, &progress);
    stemRenderLoop(cancelled, [&](const QString&, const StemRenderOptions&, std::atomic<bool>& cancel,
                                  std::atomic<double>&) {
        // The renderer raises the flag itself and still reports success, so the first stem counts
        // as finished and the loop ends before the second.
        cancel.store(true);
        return StemRenderOutcome { true, QString(), {} };
    });
    EXPECT_EQ(cancelled->finished, 1);
    EXPECT_TRUE(cancelled->done.load());

    // Without an offline render the stand-in refuses.
    auto refused = jobOf({ -1 }, &progress);
    stemRenderLoop(refused);
    EXPECT_EQ(refused->error, QStringLiteral("The engine refused to start the render."));
    EXPECT_EQ(refused->finished, 0);
}
