// One hover repaint of the recent shelf with 20 projects and warm caches, at
// 1000 x 1400 offscreen. budget_ratio >= 1 means it stays under a quarter of
// a 16.7 ms frame.
#include "ui/startscreen/RecentShelf.h"

#include "bench/BenchApplication.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Fills a shelf with generated projects whose pictures are real files in a temporary folder, then
// measures how long it takes to redraw the area around one hovered card. Before timing, it waits
// for the picture loader and paints the visible cards. Each timed run then moves the hover to the
// next card and renders only that card's surroundings into an offscreen image.
void RecentShelf_HoverRepaintWarm(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir dir;
    QList<recentshelf::Entry> entries;
    for (int i = 0; i < 20; ++i) {
        QImage img(740, 418, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 17 % 360, 140, 120));
        const QString pic = dir.filePath(QStringLiteral("p%1.png").arg(i));
        img.save(pic);
        recentshelf::Entry e;
        e.path = dir.filePath(QStringLiteral("s%1.morvellan").arg(i));
        e.name = QStringLiteral("Song %1").arg(i);
        e.opened = QDateTime::currentDateTime().addDays(-i);
        e.tempo = 120;
        e.tracks = 4;
        e.picture = pic;
        entries.append(e);
    }
    recentshelf::Shelf shelf;
    shelf.resize(1000, 1400);
    shelf.setItems(entries);
    QImage frame(shelf.size(), QImage::Format_ARGB32_Premultiplied);
    // Load every picture, then paint each card at rest and hovered once.
    for (const recentshelf::Entry& e : entries)
        shelf.loader().image(e.picture);
    QElapsedTimer wait;
    wait.start();
    auto settled = [&] {
        for (const recentshelf::Entry& e : entries)
            if (!shelf.loader().settled(e.picture))
                return false;
        return true;
    };
    // Events are processed while waiting so that work queued for this thread can finish. After 20
    // seconds the benchmark goes on even if some picture has not settled.
    while (!settled() && wait.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    // The event goes straight to the shelf and is handled before sendEvent returns, so a render
    // that follows sees the new hover.
    auto hover = [&](int row) {
        const QPointF at = shelf.rowCardRect(row).center();
        QMouseEvent move(QEvent::MouseMove, at, shelf.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&shelf, &move);
    };
    const int rows = static_cast<int>(shelf.visibleRows().size());
    for (int r = 0; r < rows; ++r) {
        hover(r);
        shelf.render(&frame);
    }
    double total = 0.0;
    int n = 0;
    for (auto _ : state) {
        const int row = n % rows;
        // The hover changes before the clock starts, so only the painting is measured.
        hover(row);
        const QRect dirty = shelf.rowCardRect(row).adjusted(-16, -16, 16, 16);
        const auto start = std::chrono::steady_clock::now();
        // QWidget::render puts the region's top left corner at the given offset, so passing the
        // same corner keeps the card at its own place in the frame.
        shelf.render(&frame, dirty.topLeft(), QRegion(dirty));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++n;
    }
    const double perRepaint = total / double(state.iterations());
    state.counters["repaint_ms"] = perRepaint;
    state.counters["budget_ratio"] = perRepaint > 0.0 ? (16.7 / 4.0) / perRepaint : 0.0;
}

} // namespace

BENCHMARK(RecentShelf_HoverRepaintWarm)->Unit(benchmark::kMicrosecond)->Iterations(200);
