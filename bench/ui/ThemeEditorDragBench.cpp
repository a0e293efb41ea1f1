// One live step of a theme editor drag on the 1700 x 920 main window: the
// palette composed from the choices, made current, and the window repainted
// (the editor's level 0). The quickest of the runs is taken; budget_ratio >= 1
// means a step fits one 60 Hz frame (16.7 ms).
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/themeeditor/ThemeEditorDialog.h"

#include "bench/BenchApplication.h"
#include "bench/ui/ShownMainWindow.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

void ThemeEditor_DragStep(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto holder = shownMainWindow();
    MainWindow* window = holder.get();
    auto* dialog = new SettingsDialog(window);
    dialog->openThemeEditor();
    auto* editor = dynamic_cast<themeeditor::ThemeEditorDialog*>(dialog->themeEditor.data());
    if (!editor) {
        state.SkipWithError("no editor");
        return;
    }
    editor->saveTimer.stop();
    double quickest = 1e9;
    double value = 0.1;
    for (auto _ : state) {
        value = value > 0.9 ? 0.1 : value + 0.01;
        editor->repaintTimer.stop();
        const auto start = std::chrono::steady_clock::now();
        editor->seeds.tint = value * 360.0;
        editor->untouched = false;
        editor->paletteChanged(0);
        window->flushLayoutAndPaint();
        quickest = std::min(quickest,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        editor->saveTimer.stop();
    }
    editor->changed = false;
    dialog->discardThemeEditor();
    delete dialog;
    state.counters["step_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? (1000.0 / 60.0) / quickest : 0.0;
}

} // namespace

BENCHMARK(ThemeEditor_DragStep)->Unit(benchmark::kMillisecond)->Iterations(30);
