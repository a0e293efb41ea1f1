// Repainting the mixer's strips in the detailed look at twice the pixel
// density while their meters move: 128 strips and the master, each fed a new
// meter tick per frame, and what that tick invalidates (the meter and the
// peak readout; a tick repaints nothing else of a strip) painted. Budget: a quarter of a 60 Hz frame
// (4.17 ms) for all of them; budget_ratio >= 1 means within budget. Also the
// track tone lookup that every strip paint makes, as a cache hit and a miss.
#include "ui/mixer/MixerStrip.h"

#include "bench/BenchApplication.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/TrackTones.h"

#include <benchmark/benchmark.h>

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

void setDetailed(bool on)
{
    for (const LookOption& o : lookOptionTable())
        if (qstrcmp(o.key, "mixerStrip.style") == 0)
            o.set(currentPalette().look, on ? 1 : 0);
}

void MixerPaint_DetailedStripsAtTwiceTheDensity(benchmark::State& state)
{
    // Twice the density when this benchmark makes the application (the ratio
    // used is reported either way).
    if (!QCoreApplication::instance() && !qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    const BenchApplication benchApp;
    theme::applyBuiltInTheme(0);
    setDetailed(true);
    QList<MixerStripState> records;
    for (int i = 0; i < 128; ++i)
        records.append(makeStripRecord(i, QStringLiteral("Track %1").arg(i + 1)));
    records.append(makeStripRecord(kMasterTrackId, QStringLiteral("Master"), 0, {}, 1.0f, true));
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    std::vector<MixerStrip*> strips;
    for (MixerStripState& r : records) {
        auto* s = new MixerStrip(&r, &host);
        s->trackColourHook = [](int t) { return QColor::fromHsv((t * 29) % 360, 160, 210); };
        row->addWidget(s);
        strips.push_back(s);
    }
    host.resize(129 * 88, 600);
    host.show();
    QCoreApplication::processEvents();
    for (MixerStrip* s : strips)
        s->alignMeterToFader();
    // The set-up's own repaint (the meters' new insets) lands before the timed frames.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    double total = 0.0, worst = 0.0, tickMs = 0.0;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < strips.size(); ++i) {
            const float level = float(std::pow(10.0, (-30.0 + 24.0 * std::sin(0.2 * (frame + double(i)))) / 20.0));
            strips[i]->onMeterTick(level, level * 0.8f, level * 1.2f, level, false);
        }
        const auto ticked = std::chrono::steady_clock::now();
        tickMs += std::chrono::duration<double, std::milli>(ticked - start).count();
        // The frame: the backing store paints what the ticks invalidated.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        worst = std::max(worst, ms);
    }
    setDetailed(false);
    const double avg = total / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["avg_ms"] = avg;
    state.counters["worst_ms"] = worst;
    state.counters["budget_ratio"] = avg > 0.0 ? (16.7 / 4.0) / avg : 0.0;
    state.counters["dpr"] = host.devicePixelRatioF();
    state.counters["tick_ms"] = tickMs / double(std::max<std::int64_t>(1, state.iterations()));
}

void MixerPaint_TrackTonesHitAndMiss(benchmark::State& state)
{
    const BenchApplication benchApp;
    theme::applyBuiltInTheme(0);
    clipToneFor(QColor(40, 120, 200));
    double hit = 0.0, miss = 0.0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        auto a = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(clipToneFor(QColor(40, 120, 200)));
        auto b = std::chrono::steady_clock::now();
        const ClipTones t = deriveClipTones(QColor::fromRgb(QRgb(0xff000000u | unsigned(n * 7919))), currentPalette().clipTone, Qt::white);
        benchmark::DoNotOptimize(t);
        auto c = std::chrono::steady_clock::now();
        hit += std::chrono::duration<double, std::micro>(b - a).count() / 1000.0;
        miss += std::chrono::duration<double, std::micro>(c - b).count();
    }
    state.counters["hit_us"] = hit / std::max(1, n);
    state.counters["miss_us"] = miss / std::max(1, n);
    state.counters["miss_over_hit"] = hit > 0.0 ? miss / hit : 0.0;
}

} // namespace

BENCHMARK(MixerPaint_DetailedStripsAtTwiceTheDensity)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MixerPaint_TrackTonesHitAndMiss)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
