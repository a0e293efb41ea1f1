// The audio-tool dialogs repaint their backdrop from the cached picture: one
// repaint of the dialog itself (its cards aside) should take a twentieth of a
// 16.7 ms frame; budget_ratio >= 1 means it does.
#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"
#include "tools/ui/ExtractDialog.h"
#include "tools/ui/StemDialog.h"

#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0 / 20.0;

template <typename Dialog>
void repaintCached(benchmark::State& state, Dialog& dialog)
{
    QPixmap target(dialog.size());
    // The first paint fills the cache; the timed ones copy it.
    dialog.render(&target, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    benchtimed::timed(state, kBudgetMs, [&] {
        dialog.render(&target, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        benchmark::DoNotOptimize(target);
    });
}

void AudioToolDialogs_ExtractMidiCachedBackdrop(benchmark::State& state)
{
    BenchApplication app;
    qunsetenv("A2M_DIALOG_LOOK");
    a2mui::ExtractDialog dialog(nullptr, QStringLiteral("Morning Take"), QStringLiteral("C major"));
    repaintCached(state, dialog);
}
BENCHMARK(AudioToolDialogs_ExtractMidiCachedBackdrop)->Unit(benchmark::kMicrosecond);

void AudioToolDialogs_StemDialogCachedBackdrop(benchmark::State& state)
{
    BenchApplication app;
    qputenv("A2M_DIALOG_LOOK", "console");
    stemsep::StemDialog dialog(nullptr, QStringLiteral("Night Drive"));
    repaintCached(state, dialog);
    qunsetenv("A2M_DIALOG_LOOK");
}
BENCHMARK(AudioToolDialogs_StemDialogCachedBackdrop)->Unit(benchmark::kMicrosecond);

} // namespace
