// The versions overlay at 1920 x 1080 with 50 kept versions, offscreen: one
// frame of the stack gliding a card further (animation step and paint) against
// a 60 Hz frame of 16.7 ms; budget_ratio >= 1 means it fits. The mean paint
// time of each layer is reported beside it.
#include "ui/mainwindow/versions/VersionsOverlay.h"

#include "bench/BenchApplication.h"

#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Made-up versions with real picture files are fed to the overlay through callbacks, as are its
// clock and the change texts. The clock is a local that moves 16 ms per tick, so the animation's
// progress does not depend on the machine's speed. The overlay is opened, ticked until warm and
// rendered once; then its own paint counters are cleared and the timed loop ticks and renders.
// Those counters, in nanoseconds, become the per-layer means at the end.
constexpr double kFrameMs = 1000.0 / 60.0;

// Writes one picture per entry into folder, which must exist already and last as long as the
// entries are used, since they hold just the path.
QList<projectversions::Entry> versionsWithPictures(const QString& folder, int count)
{
    QList<projectversions::Entry> list;
    const QDateTime newest = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        QImage image(740, 418, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        QLinearGradient g(0, 0, 740, 418);
        g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 150, 200));
        g.setColorAt(1, QColor::fromHsv((i * 37 + 90) % 360, 150, 80));
        p.fillRect(image.rect(), g);
        // Painting ends here, so the save below writes a finished picture.
        p.end();
        projectversions::Entry e;
        e.id = QStringLiteral("v%1").arg(i);
        // Newest first, half an hour apart: entry 3 is 90 minutes older than entry 0. The current
        // time is read once, which keeps the spacing exact.
        e.time = newest.addSecs(-1800 * i);
        e.picture = folder + QStringLiteral("/v%1.png").arg(i);
        image.save(e.picture);
        list << e;
    }
    return list;
}

void VersionsOverlay_StackFrame1920x1080(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir folder;
    const QList<projectversions::Entry> entries = versionsWithPictures(folder.path(), 50);
    QWidget host;
    host.resize(1920, 1080);
    host.show();
    // Owned by its parent widget, so host deletes it.
    auto* overlay = new projectversions::VersionsOverlay(&host);
    qint64 now = 0;
    overlay->clockMs = [&now] { return now; };
    overlay->listVersions = [&entries] { return entries; };
    overlay->changesBetween = [](const projectversions::Entry&, const projectversions::Entry&) {
        return QStringList { QStringLiteral("Tempo 120 -> 124 BPM"), QStringLiteral("Bass: volume +1.5 dB") };
    };
    overlay->open(QStringLiteral("/songs/Bench.morvellan"), QStringLiteral("Bench"), {});
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    // 400 ticks make 6.4 s on the overlay's clock, without waiting for them in real time.
    for (int i = 0; i < 400; ++i) { // open fully and warm the caches of the first cards
        now += 16;
        overlay->tick();
    }
    overlay->render(&frame);
    // Clears what opening and warming added, so the means and the maximum cover the timed frames
    // alone.
    overlay->paintCount = 0;
    overlay->paintTotalNs = overlay->paintMaxNs = 0;
    std::fill(std::begin(overlay->layerNs), std::end(overlay->layerNs), 0);

    double total = 0.0;
    int step = 0;
    for (auto _ : state) {
        // A new target every 12 frames. step is already one higher when the target is worked out,
        // yet frames 0 to 11 still give 0 and frames 12 to 23 give 1. The 240 iterations reach 19,
        // and the remainder would keep longer runs below 40, within the 50 entries.
        if (step++ % 12 == 0)
            overlay->setTarget(double((step / 12) % 40), true);
        const auto start = std::chrono::steady_clock::now();
        now += 16;
        overlay->tick();
        overlay->render(&frame);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double mean = total / double(state.iterations());
    state.counters["frame_ms"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? kFrameMs / mean : 0.0;
    // At least 1, as it is a divisor below.
    const int paints = std::max(1, overlay->paintCount);
    state.counters["paint_max_ms"] = overlay->paintMaxNs / 1e6;
    // Names match layerNs by position alone, so both must keep the same order. A layer with
    // 480,000,000 ns over 240 paints reports 2 ms.
    static const char* const layers[8] = { "layer_backdrop_ms", "layer_heading_ms", "layer_compare_ms",
                                           "layer_stack_ms",    "layer_buttons_ms", "layer_bottom_ms",
                                           "layer_now_ms",      "layer_rail_ms" };
    for (int i = 0; i < 8; ++i)
        state.counters[layers[i]] = overlay->layerNs[i] / 1e6 / paints;
}

} // namespace

BENCHMARK(VersionsOverlay_StackFrame1920x1080)->Unit(benchmark::kMillisecond)->Iterations(240);
