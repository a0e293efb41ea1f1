// The plug-in picture grid: a 50-notch wheel scroll over 200 cards whose
// pictures are made, the longest frame (step and paint) against a quarter of a
// 16.7 ms frame, with the painted area with pixel scrolling and with full
// repaints; and 200 pictures supplied cold by the picture supply against 1.5
// times decoding the same files alone (budget_ratio >= 1: within budget).
#include "bench/BenchApplication.h"

#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/browser/spotlight/SpotlightViews.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

namespace {

using spotlight::Entry;
using spotlight::GridView;

// Two measurements share this code. The first scrolls a shown grid of generated cards with
// synthetic wheel events, once with pixel scrolling and once with full repaints, and keeps the
// slowest frame of either. The second writes picture files, decodes them one after another on this
// thread, then asks a fresh worker pool for the same files and waits in an event loop until the
// last is cached. Both turn their times into a budget_ratio counter.
QList<Entry> cards(int count)
{
    QList<Entry> out;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.name = QStringLiteral("Plug-in %1").arg(i);
        e.format = QStringLiteral("VST3");
        e.key = QStringLiteral("path:/p/%1.vst3").arg(i);
        if (i % 7 == 0) {
            e.offerFormats = true;
            // Copied before otherFormats is set, so the second format carries the same name and
            // key but no formats of its own.
            Entry other = e;
            other.format = QStringLiteral("CLAP");
            e.otherFormats = { other };
        }
        out.append(e);
    }
    return out;
}

struct ScrollRun {
    double longestMs = 0;
    qint64 area = 0;
    int frames = 0;
};

// Scrolls one new grid through a warm-up and then the measured notches. The repaint mode is a
// static setting of GridView, so it is set before the grid exists and put back to false at the
// end; an early return added here would leak it into later grids.
ScrollRun wheelScroll(bool fullRepaint)
{
    GridView::setFullRepaint(fullRepaint);
    const QList<Entry> entries = cards(200);
    GridView grid;
    // Hands out pointers into entries, which is declared before the grid so that it outlives it.
    // Indexes out of range give null.
    grid.calls.entryAt = [&](int i) { return i >= 0 && i < entries.size() ? &entries[i] : nullptr; };
    grid.resize(1000, 700);
    grid.show();
    QList<int> all;
    for (int i = 0; i < entries.size(); ++i)
        all << i;
    grid.setGroups({ { QStringLiteral("All"), QStringLiteral("200"), all } });
    const QPointF at(500, 350);
    // One frame: the step, then the repaint of what it marked dirty.
    const auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        // The animation always advances by a sixtieth of a second, however long the real frame
        // took, so a slow machine walks through the same scroll positions.
        grid.step(1.0 / 60);
        QCoreApplication::processEvents();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const auto notch = [&](int delta) {
        QWheelEvent wheel(at, grid.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&grid, &wheel);
    };
    // Down to the end and back, so that every card's picture and caption is made.
    for (int i = 0; i < 140; ++i) {
        notch(i < 70 ? -120 : 120);
        for (int f = 0; f < 4; ++f)
            frame();
    }
    // Runs the warm-up's remaining motion out, so none of it spills into the measured frames.
    while (grid.step(1.0 / 60))
        QCoreApplication::processEvents();
    // The step that ended the loop above had no event pass after it; this one delivers a repaint
    // it may have left pending.
    QCoreApplication::processEvents();
    // Cleared only now, so the area read at the end leaves the warm-up out.
    grid.stats = {};
    ScrollRun run;
    for (int n = 0; n < 50; ++n) {
        // 35 notches down and 15 back up, four frames each, make 200 timed frames. The wheel event
        // itself is handled before the frame's clock starts.
        notch(n < 35 ? -120 : 120);
        for (int f = 0; f < 4; ++f) {
            run.longestMs = std::max(run.longestMs, frame());
            ++run.frames;
        }
    }
    run.area = grid.stats.area;
    GridView::setFullRepaint(false);
    return run;
}

void SpotlightGrid_WheelScrollOver200CardsAgainstAQuarterFrame(benchmark::State& state)
{
    BenchApplication app;
    ScrollRun pixels;
    ScrollRun full;
    for (auto _ : state) {
        pixels = wheelScroll(false);
        full = wheelScroll(true);
    }
    const double budget = 16.7 / 4;
    // The worse of the two modes has to meet the budget of 4.175 ms: a longest frame of 5 ms gives
    // a ratio of 0.835.
    const double longest = std::max(pixels.longestMs, full.longestMs);
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_frame_ms_pixel_scroll"] = pixels.longestMs;
    state.counters["painted_mpx_pixel_scroll"] = double(pixels.area) / 1e6;
    state.counters["painted_mpx_full_repaint"] = double(full.area) / 1e6;
    state.counters["budget_ratio"] = longest > 0 ? budget / longest : 0.0;
}

void SpotlightGrid_200PicturesColdAgainstDecodingAlone(benchmark::State& state)
{
    BenchApplication app;
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 200; ++i) {
        QImage img(640, 400, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 37) % 360, 140, 160));
        QPainter p(&img);
        p.setPen(QPen(Qt::white, 6));
        p.drawEllipse(QRect(200, 100, 200, 200));
        p.drawText(QRect(20, 20, 400, 40), QStringLiteral("Plug-in %1").arg(i));
        // The painter has to let go of the image before it is saved.
        p.end();
        paths << dir.filePath(QStringLiteral("p%1.png").arg(i));
        img.save(paths.last());
    }
    double alone = 0;
    double supplied = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString& path : std::as_const(paths))
            benchmark::DoNotOptimize(FinderWorkerPool::decodeSource(path).width());
        alone = double(t.nsecsElapsed()) / 1e6;

        FinderWorkerPool pool; // cold: nothing decoded, nothing cached
        QEventLoop loop;
        const auto arrivedAll = [&] {
            // The size and the 7 must match the request below. With a different key the lookup
            // would stay null and the wait would last until the timeout.
            for (const QString& path : std::as_const(paths))
                if (pool.cachedPicture(FinderWorkerPool::finishedKey(path, QSize(226, 140), 7)).isNull())
                    return false;
            return true;
        };
        // Added before the first request, so no arrival goes unheard. Each call checks the whole
        // set and stops at the first picture still absent.
        pool.addPictureListener([&] {
            if (arrivedAll())
                loop.quit();
        });
        // Ends the wait after 60 s even if pictures are lacking; supplied then holds about 60,000
        // ms and the ratio drops accordingly.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        t.restart();
        for (const QString& path : std::as_const(paths))
            pool.requestPicture(path, QSizeF(226, 140), 1.0, 7);
        loop.exec();
        supplied = double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["decode_alone_ms"] = alone;
    state.counters["supplied_ms"] = supplied;
    state.counters["threads"] = FinderWorkerPool::threadLimit(QThread::idealThreadCount());
    // With 800 ms alone, a supply time of 1,200 ms gives exactly 1.0 and 400 ms gives 3.0.
    state.counters["budget_ratio"] = supplied > 0 ? 1.5 * alone / supplied : 0.0;
}

} // namespace

BENCHMARK(SpotlightGrid_WheelScrollOver200CardsAgainstAQuarterFrame)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SpotlightGrid_200PicturesColdAgainstDecodingAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
