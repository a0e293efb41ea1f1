// One frame of a busy extension panel: its draw handler records 20,000
// g.rect calls and the widget paints them at 400 x 300. budget_ratio >= 1
// means recording and painting fit in one 60 Hz frame.

#include "bench/BenchApplication.h"
#include "bench/extensions/BenchScriptPackage.h"
#include "extensions/panels/ScriptPanelWidget.h"
#include "extensions/scripting/SkinScriptHost.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Loads a generated extension whose panel draws a fixed grid of rectangles, then times a widget
// tick followed by a render into a pixmap. The fastest frame is reported, and the command count of
// the last frame confirms that the handler really drew everything.
constexpr double kFrameMs = 1000.0 / 60.0;

void BM_PanelFrameOf20000Rects(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir dir;
    qputenv("MORVELLAN_PACKAGES_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
    Scripts::Host& host = Scripts::Host::instance();
    // The loop gives 50 rows of 400 rectangles: i = 19999 lands at x = 399, y = 49 * 6 = 294, so
    // the rows still fit the 300-pixel height.
    const Packages::Package p = benchscript::scriptPackage(
        dir.path() + QStringLiteral("/busy"), QStringLiteral("com.example.busy"),
        "morvellan.panels.create('busy', { redraw = 'continuous' })\n"
        "morvellan.panels.onDraw('busy', function(g, fr)\n"
        "  for i = 0, 19999 do g.rect(i % 400, (i // 400) * 6 % 300, 3, 3, 0x40a0ff) end\n"
        "end)");
    if (!host.loadExtension(p).ok) {
        state.SkipWithError("the extension did not load");
        return;
    }
    // The panel's full id is the package id, a dot and the name passed to create().
    const QString id = QStringLiteral("com.example.busy.busy");
    ScriptPanelView::ScriptPanelWidget widget;
    widget.resize(400, 300);
    widget.setPanelId(id);
    widget.show();
    QPixmap target(400, 300);
    double best = 1e12;
    std::size_t commands = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Resets the stored frame time so that each tick starts from the same value. The result of
        // find() is used directly, so the panel must already be registered.
        Scripts::Panels::Registry::instance().find(id)->lastFrameMs = 0;
        widget.tick();
        widget.render(&target);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        commands = Scripts::Panels::Registry::instance().find(id)->frameList.commands.size();
    }
    // Unloads before the count is checked, so the error path leaves no extension loaded either.
    host.unloadAll();
    if (commands != 20000) {
        state.SkipWithError("the frame did not hold 20000 commands");
        return;
    }
    state.counters["frame_ms"] = best;
    state.counters["budget_ratio"] = best > 0 ? kFrameMs / best : 0.0;
}
BENCHMARK(BM_PanelFrameOf20000Rects)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
