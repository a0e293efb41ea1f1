// Scrolling 500 sound-pack tiles with covers at pixel ratio 2: each frame
// moves the list and paints what shows. budget_ratio >= 1 means 95 % of the
// frames after the first pass took at most one 60 Hz frame (16.7 ms; the
// machine is shared, so the slowest frame is reported, not judged);
// cover_misses counts covers read again once every cover was seen.
#include "bench/BenchApplication.h"
#include "extensions/store/SoundPacks.h"
#include "ui/browser/library/CoverPictures.h"
#include "ui/theme/BuiltInThemes.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Builds a two-column grid of 500 tiles that share 24 generated cover files, then scrolls it from
// top to bottom and times each step. A coarse untimed pass comes first so that the covers are
// loaded before measuring starts, and the pixmap cache size taken after it is the base for
// cover_misses. The frame times of all iterations are pooled and sorted before the percentile is
// read. The application lives in an inner block, so it is gone before the environment is restored.
void PackTiles_Scroll500AtRatio2(benchmark::State& state)
{
    // A null result means the variable was unset, which the restore step at the end tells apart
    // from an empty value. The new value must be in place before the application is created,
    // because Qt reads it during startup.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    qputenv("QT_SCALE_FACTOR", "2");
    {
        const BenchApplication benchApp;
        theme::applyBuiltInTheme(1);
        QTemporaryDir dir;
        QStringList covers;
        for (int i = 0; i < 24; ++i) {
            QImage image(900, 600, QImage::Format_RGB32);
            // Steps of 15 degrees give hues 0 to 345 for 24 covers, all different and inside the
            // range fromHsv() accepts.
            image.fill(QColor::fromHsv(i * 15, 140, 160));
            QPainter p(&image);
            p.fillRect(0, 250, 900, 100, QColor(255, 255, 255, 70));
            p.end();
            covers << dir.filePath(QStringLiteral("cover-%1.jpg").arg(i));
            image.save(covers.last());
        }
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(420, 720);
        auto* list = new QWidget;
        auto* grid = new QGridLayout(list);
        grid->setSpacing(8);
        for (int i = 0; i < 500; ++i) {
            auto* tile = new soundpacks::Tile(QStringLiteral("Pack %1").arg(i), QStringLiteral("%1 sounds").arg(i * 3), list);
            tile->showArt = true;
            tile->setFixedHeight(120);
            tile->cover = covers[i % covers.size()];
            tile->downloadable = i % 5 == 0;
            grid->addWidget(tile, i / 2, i % 2);
        }
        area.setWidget(list);
        area.show();
        // Lets the show and layout events run, so that the scroll bar has its real maximum before
        // the passes below use it.
        QApplication::processEvents();
        QScrollBar* bar = area.verticalScrollBar();
        const double ratio = area.devicePixelRatioF();
        // grab() paints the viewport synchronously, so the returned milliseconds include the
        // painting and not just the scroll; processEvents() adds the work the move has posted.
        auto frame = [&](int value) {
            const auto start = std::chrono::steady_clock::now();
            bar->setValue(value);
            area.viewport()->grab();
            QApplication::processEvents();
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        // One pass so every cover has been read once, then wait for the pool.
        for (int v = 0; v <= bar->maximum(); v += 300)
            frame(v);
        // Keeps drawing frames until the loader holds all the covers, but gives up after 200 so
        // that a cover that never loads cannot hang the run.
        for (int i = 0; i < 200 && coverLoader().size() < covers.size(); ++i)
            frame(bar->maximum() / 2);
        const int cachedBefore = soundpacks::coverPixmapCacheSize();
        std::vector<double> times;
        double total = 0.0;
        for (auto _ : state) {
            for (int v = 0; v <= bar->maximum(); v += 40) {
                times.push_back(frame(v));
                total += times.back();
            }
        }
        std::sort(times.begin(), times.end());
        const int frames = int(times.size());
        const double worst = times.empty() ? 0.0 : times.back();
        // With 1600 sorted times the index is 1520; the cap keeps it on the last element at most.
        const double p95 = times.empty() ? 0.0 : times[std::min<size_t>(times.size() - 1, size_t(times.size() * 0.95))];
        const double within = double(std::count_if(times.begin(), times.end(), [](double t) { return t <= 16.7; }));
        state.counters["pixel_ratio"] = ratio;
        state.counters["worst_frame_ms"] = worst;
        state.counters["p95_frame_ms"] = p95;
        state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0.0;
        state.counters["frames_within_budget"] = frames > 0 ? within / frames : 0.0;
        state.counters["cover_misses"] = double(soundpacks::coverPixmapCacheSize() - cachedBefore);
        state.counters["budget_ratio"] = p95 > 0.0 ? 16.7 / p95 : 0.0;
    }
    if (scale.isNull())
        qunsetenv("QT_SCALE_FACTOR");
    else
        qputenv("QT_SCALE_FACTOR", scale);
}

} // namespace

BENCHMARK(PackTiles_Scroll500AtRatio2)->Unit(benchmark::kMillisecond)->Iterations(2);
