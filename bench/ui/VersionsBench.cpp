// Kept versions and comparisons against one 60 Hz frame (16.7 ms): comparing
// two large project states, listing 500 kept versions once the folder has
// been read, and framing the project picture of 2,000 clips (each of the last
// two within a tenth of a frame).
#include "ui/shared/KeptVersions.h"
#include "ui/mainwindow/versions/ProjectDiff.h"
#include "ui/mainwindow/versions/ProjectPicture.h"

#include "bench/BenchTimed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

// Three independent timings hand benchtimed::timed a budget in milliseconds and the one call to
// measure, with their input built beforehand so that its cost stays out. The comparison works on
// two states in memory, the listing on real files in a temporary folder, and the framing on a grid
// of rectangles. Results go through DoNotOptimize, which keeps the compiler from dropping a call
// whose result is not otherwise used.
constexpr double kFrameMs = 1000.0 / 60.0;

// The content depends on the arguments alone, so two states of equal size differ just where shift
// applies: clips 0, 10, 20 and so on of each track. With 128 tracks of 100 clips, 1,280 clips
// move.
morvellan::ProjectState bigState(int tracks, int clips, double shift)
{
    morvellan::ProjectState s;
    for (int t = 0; t < tracks; ++t) {
        morvellan::TrackState track;
        track.trackId = t;
        track.trackName = QStringLiteral("Track %1").arg(t);
        for (int c = 0; c < clips; ++c) {
            morvellan::ClipState clip;
            // Unique across the project and starting at 1: with 100 clips per track, clip 5 of
            // track 2 gets 206.
            clip.clipId = t * clips + c + 1;
            clip.name = QStringLiteral("Take %1").arg(c);
            clip.filePath = QStringLiteral("Audio/take_%1.wav").arg(c % 17);
            clip.timelinePositionSeconds = c * 2.0 + ((c % 10 == 0) ? shift : 0.0);
            clip.clipLengthSeconds = 1.5;
            track.clips.append(clip);
        }
        s.tracks.append(track);
    }
    return s;
}

void CompareProjectStates(benchmark::State& state)
{
    const morvellan::ProjectState a = bigState(128, 100, 0.0);
    const morvellan::ProjectState b = bigState(128, 100, 0.5); // every tenth clip moved
    benchtimed::timed(state, kFrameMs, [&] { benchmark::DoNotOptimize(compareProjectStates(a, b)); });
}

void ListKeptVersionsWarm(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Song.morvellan"));
    QFile p(project);
    p.open(QIODevice::WriteOnly);
    // The same id names the folder under Versions and stands in each version written below.
    p.write(R"({"metadata": {"projectId": "song"}})");
    p.close();
    const QString folder = dir.filePath(QStringLiteral("Versions/song"));
    QDir().mkpath(folder);
    // Compressed once, as all 500 files hold the same bytes.
    const QByteArray version = qCompress(QByteArrayLiteral("{\"metadata\": {\"projectId\": \"song\"}}"), 9);
    // Each QFile closes at the end of its pass, so the folder is complete before its time is set
    // back; a file created after that would renew the time.
    for (int i = 0; i < 500; ++i) {
        const QString stem = QStringLiteral("20250301-%1-000Z").arg(100000 + i, 6, 10, QLatin1Char('0'));
        QFile f(folder + QLatin1Char('/') + stem + QStringLiteral(".mvv"));
        f.open(QIODevice::WriteOnly);
        f.write(version);
        // Every tenth version gets a file with the same stem beside it, 50 in all. Its content is
        // three letters, not image data.
        if (i % 10 == 0) {
            QFile png(folder + QLatin1Char('/') + stem + QStringLiteral(".png"));
            png.open(QIODevice::WriteOnly);
            png.write("png");
        }
    }
    // Saved a while ago: the folder's listing may be kept between calls.
    std::filesystem::last_write_time(std::filesystem::path(folder.toStdString()),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    benchmark::DoNotOptimize(versions::list(project)); // warm
    benchtimed::timed(state, kFrameMs / 10.0, [&] { benchmark::DoNotOptimize(versions::list(project)); });
}

void FrameProjectPicture(benchmark::State& state)
{
    // Twenty rows of 100 clips, each row 3 further right than the one above: i = 250 is row 2,
    // column 50, at x = 6506, y = 144.
    QList<QRectF> clips;
    for (int i = 0; i < 2000; ++i)
        clips << QRectF((i % 100) * 130.0 + (i / 100) * 3.0, (i / 100) * 72.0, 118.0, 72.0);
    // Encloses every clip: the furthest right edge is 12870 + 57 + 118 = 13045, and the last row
    // ends at exactly 1440.
    const QRectF bounds(0, 0, 13200, 1440);
    benchtimed::timed(state, kFrameMs / 10.0,
                      [&] { benchmark::DoNotOptimize(pictureWindow(clips, bounds, 740.0 / 418.0, 72.0)); });
}

} // namespace

BENCHMARK(CompareProjectStates)->Unit(benchmark::kMillisecond);
BENCHMARK(ListKeptVersionsWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameProjectPicture)->Unit(benchmark::kMillisecond);
