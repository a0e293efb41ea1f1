/*
 * Works through a job's stems one by one on a worker thread and reports through the job itself.
 * The index and the progress are atomics that can be read meanwhile; totals, error and finished
 * are plain fields, to be read after done is seen.
 */
#include "ui/mainwindow/plugins/StemRender.h"

StemRenderOutcome renderStemToFile(const QString&, const StemRenderOptions&, std::atomic<bool>&,
                                   std::atomic<double>&)
{
    StemRenderOutcome outcome;
    outcome.message = QStringLiteral("The engine refused to start the render.");
    return outcome;
}

void stemRenderLoop(const std::shared_ptr<StemJob>& job, const StemRenderer& render)
{
    if (!job)
        return;
    for (int i = 0; i < job->stems.size() && !job->cancel.load(); ++i) {
        const StemJob::Stem& stem = job->stems[i];
        job->currentIndex.store(i);
        job->progress.store(0.0);
        if (job->options.progress)
            job->options.progress(stem.trackIndex);
        const StemRenderOutcome outcome = render ? render(stem.path, job->options, job->cancel, job->progress)
                                                 : renderStemToFile(stem.path, job->options, job->cancel,
                                                                    job->progress);
        // Added before the check, so a failed stem's totals count too.
        for (size_t t = 0; t < job->totals.size(); ++t)
            job->totals[t] += outcome.totals[t];
        if (!outcome.ok) {
            job->error = outcome.message;
            break;
        }
        ++job->finished;
    }
    if (job->options.progress)
        job->options.progress(-1);
    // Stored last, with release order: a reader that loads done with acquire sees error, totals
    // and finished complete.
    job->done.store(true, std::memory_order_release);
}
