// One frame of the welcome card once its caches are warm (card background,
// staff clips, title fonts and glyph advances): the title mid-animation over
// the moving staff. budget_ratio >= 1 means a frame takes at most half a
// 60 Hz frame (8.35 ms).
#include "bench/BenchApplication.h"
#include "ui/startscreen/WelcomeCard.h"
#include "ui/theme/BuiltInThemes.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void WelcomeCard_WarmFrame(benchmark::State& state)
{
    const BenchApplication benchApp;
    theme::applyBuiltInTheme(1);
    QWidget host;
    host.resize(1000, 700);
    welcomecard::Overlay card(&host, nullptr, 1, true);
    card.resize(1000, 700);
    card.warmTitleGlyphs();
    QImage frame(760, 470, QImage::Format_ARGB32_Premultiplied);
    for (double t = 0; t < 3; t += 0.05) { // every weight the title passes through
        QPainter p(&frame);
        card.fixedPageTime = t;
        card.paintCard(p);
    }
    double total = 0.0;
    int frames = 0;
    double t = 0.6;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter p(&frame);
            card.fixedPageTime = t;
            card.paintCard(p);
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        t += 1.0 / 60.0;
        if (t > 2.5)
            t = 0.6;
    }
    const double mean = frames > 0 ? total / frames : 0.0;
    state.counters["frame_ms"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? (16.7 / 2) / mean : 0.0;
}

} // namespace

BENCHMARK(WelcomeCard_WarmFrame)->Unit(benchmark::kMillisecond)->Iterations(120);
