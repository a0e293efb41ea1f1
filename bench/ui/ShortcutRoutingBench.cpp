// One key press through the global key routing over the whole shortcut
// catalogue: a key that no row binds, so every row is compared.
// budget_ratio >= 1 means a press takes at most 0.2 ms.
#include "ui/mainwindow/actions/BuiltInActions.h"

#include "app/core/Shortcuts.h"
#include "bench/BenchApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

class BenchHost : public BuiltInActionHost
{
public:
    QWidget* actionWindow() override { return window; }
    QWidget* window = nullptr;
};

void Shortcuts_RoutedKeyPress(benchmark::State& state)
{
    const BenchApplication benchApp;
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    BenchHost host;
    host.window = &window;
    registerBuiltInActions(&host);
    if (QApplication::activeWindow() != &window) {
        state.SkipWithError("the window did not become active");
        return;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool handled = routeGlobalShortcut(&host, &press);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(handled);
    }
    const double perPress = total / double(state.iterations());
    state.counters["press_ms"] = perPress;
    state.counters["rows"] = double(catalogShortcuts().size());
    state.counters["budget_ratio"] = perPress > 0.0 ? 0.2 / perPress : 0.0;
}

} // namespace

BENCHMARK(Shortcuts_RoutedKeyPress)->Unit(benchmark::kMicrosecond);
