// The browser's plug-in list and level transitions. Rebuild: 2,000 catalogue
// entries, a third each as VST3, CLAP and VST2 of the same plug-ins, merged,
// sorted and grouped; budget 100 ms. Transition frame: one tick's progress
// step and repaint of the canvas at 320 x 720; budget a quarter of a 60 Hz
// frame. budget_ratio >= 1 meets the budget.
#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/browser/NavStack.h"
#include "ui/browser/PluginListPanel.h"
#include "ui/theme/UiPrefs.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using benchtimed::timed;

// Replaces the contents of the shared catalogue. Three consecutive entries form one plug-in, so
// 2,000 entries make 667; the last has no VST2 entry because 2,000 is not a multiple of 3.
void fillCatalogue()
{
    QList<PluginDescriptor>& cat = pluginscan::catalogue();
    cat.clear();
    for (int i = 0; i < 2000; ++i) {
        PluginDescriptor d;
        const int plugin = i / 3;
        // The name depends on the plug-in number alone, so its formats share it and can be merged.
        d.name = QStringLiteral("Plug %1 %2").arg(plugin % 7 == 0 ? "Mono" : "FX").arg(plugin);
        d.kind = 1;
        switch (i % 3) {
        case 0:
            d.path = QStringLiteral("/opt/bench/vst3/Plug%1.vst3").arg(plugin);
            // 32 upper-case hex digits padded with zeros; plug-in 26 ends in 1A.
            d.vst3ClassId = QStringLiteral("%1").arg(plugin, 32, 16, QLatin1Char('0')).toUpper();
            break;
        case 1:
            d.path = QStringLiteral("/opt/bench/clap/Plug%1.clap").arg(plugin);
            d.clapId = QStringLiteral("bench.plug%1").arg(plugin);
            break;
        default:
            // Spread over 20 maker folders: plug-in 45 goes into maker5.
            d.path = QStringLiteral("/opt/bench/vst/maker%1/Plug%2-vst.so").arg(plugin % 20).arg(plugin);
            break;
        }
        cat << d;
    }
    pluginscan::CatalogueFlags& flags = pluginscan::catalogueFlags();
    flags.loaded = flags.lazyAdded = true;
    flags.needsScan = false;
    // Has to follow the filling, since these lists are derived from the catalogue.
    pluginscan::rebuildInstrumentAndEffectLists();
}

void BrowserPanel_PluginListRebuild2000(benchmark::State& state)
{
    const BenchApplication app;
    // Comes before the panel is built, so the panel starts from the synthetic entries.
    fillCatalogue();
    browsernav::PluginListPanel panel(false);
    panel.resize(320, 900);
    timed(state, 100.0, [&] { panel.rebuild(); });
    state.counters["rows"] = panel.report().value(QStringLiteral("plugins")).toInt();
}

void BrowserPanel_TransitionFrame(benchmark::State& state)
{
    const BenchApplication app;
    // Set before the push below, which is expected to start an animated transition.
    uiprefs::current().animatePanels = true;
    browsernav::NavStack stack;
    stack.resize(320, 720);
    stack.show();
    stack.setRoot(new QLabel(QStringLiteral("home")));
    auto* level = new QWidget;
    auto* layout = new QVBoxLayout(level);
    for (int i = 0; i < 12; ++i)
        layout->addWidget(new QLabel(QStringLiteral("Card %1").arg(i)));
    stack.push(level, false, QStringLiteral("Level"), true);
    browsernav::TransitionCanvas* canvas = stack.canvas;
    // Without a running transition there is nothing to measure, so the benchmark reports an error
    // and not an empty time.
    if (!canvas) {
        state.SkipWithError("no transition canvas");
        return;
    }
    // A copy of the callback lets the loop set the progress itself, independent of any animation
    // timer.
    std::function<void(double)> progress = canvas->onProgress;
    QPixmap target(canvas->size());
    int frame = 0;
    const int paintsBefore = canvas->paints;
    timed(state, 1000.0 / 60.0 / 4.0, [&] {
        // Progress goes from 0 to 59/60 and starts over, so it never reaches 1.0, the end of the
        // transition.
        progress(double(frame++ % 60) / 60.0);
        canvas->render(&target);
    });
    // Counts the paints made by the loop alone; it shows that render() really reached the canvas's
    // painting.
    state.counters["paints"] = canvas->paints - paintsBefore;
}

} // namespace

BENCHMARK(BrowserPanel_PluginListRebuild2000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BrowserPanel_TransitionFrame)->Unit(benchmark::kMicrosecond)->Iterations(120);
