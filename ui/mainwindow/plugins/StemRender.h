#pragma once

// The stem export's worker: renders each stem of a job to its file in turn
// while the job is not cancelled, keeping the totals and the first error.

#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

struct StemRenderOptions
{
    std::function<void(int trackIndex)> progress; // optional; -1 the whole mix, and once more at the end
};

struct StemRenderOutcome
{
    bool ok = false;
    QString message;
    std::array<double, 4> totals {};
};

struct StemJob
{
    struct Stem {
        QString path;
        int trackIndex = -1; // -1: the whole mix
    };
    QList<Stem> stems;
    StemRenderOptions options;
    std::atomic<bool> cancel { false };
    std::atomic<int> currentIndex { -1 };
    std::atomic<double> progress { 0.0 };
    std::array<double, 4> totals {};
    QString error;          // read once `done` is set
    int finished = 0;
    std::atomic<bool> done { false };
};

/** Renders one stem to its file. */
using StemRenderer = std::function<StemRenderOutcome(const QString& path, const StemRenderOptions& options,
                                                     std::atomic<bool>& cancel, std::atomic<double>& progress)>;

/** Renders one stem to its file. No offline render of the engine exists yet:
    refuses with "The engine refused to start the render.". */
StemRenderOutcome renderStemToFile(const QString& path, const StemRenderOptions& options,
                                   std::atomic<bool>& cancel, std::atomic<double>& progress);

/** The worker thread's body; the renderer defaults to renderStemToFile. */
void stemRenderLoop(const std::shared_ptr<StemJob>& job, const StemRenderer& render = {});
