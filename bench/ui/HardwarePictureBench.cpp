// The hardware page's flat device picture: an 88-key keyboard with knobs,
// pads, faders and wheels drawn into its image afresh (as after every MIDI
// message) and painted with its callouts at 900 x 500. The quickest run is
// taken; budget_ratio >= 1 means it fits in a quarter of a 60 Hz frame.
#include "ui/settings/HardwarePage.h"

#include "bench/BenchApplication.h"

#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0 / 4.0;

void flatKeyboard(benchmark::State& state, bool paint)
{
    const BenchApplication benchApp;
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    qputenv("MORVELLAN_HW_2D", "1");
    hwpage::Device keys;
    keys.name = QStringLiteral("Grand 88");
    keys.kind = hwpage::Keyboard;
    keys.keys = 88;
    keys.lowestNote = 21;
    keys.knobs = 8;
    keys.pads = 8;
    keys.faders = 4;
    keys.wheels = 2;
    double quickest = 1e9;
    {
        hwpage::ModelView view;
        view.resize(900, 500);
        view.setDevice(&keys);
        QImage target(900, 500, QImage::Format_ARGB32_Premultiplied);
        int note = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            view.activity[note++ % std::max<int>(view.layout.controls.size(), 1)] = 1.0;
            view.flatDirty = true;
            if (paint)
                view.render(&target);
            else
                view.drawFlatDevice();
            benchmark::DoNotOptimize(target.constBits());
            quickest = std::min(quickest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    qunsetenv("MORVELLAN_HW_2D");
    state.counters["frame_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? kBudgetMs / quickest : 0.0;
}

/** The picture redrawn into its image. */
void Hardware_FlatKeyboardImage(benchmark::State& state) { flatKeyboard(state, false); }
/** The whole view painted: backdrop, the image on its tilted plate, callouts. */
void Hardware_FlatKeyboardView(benchmark::State& state) { flatKeyboard(state, true); }

} // namespace

BENCHMARK(Hardware_FlatKeyboardImage)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Hardware_FlatKeyboardView)->Unit(benchmark::kMillisecond)->Iterations(30);
