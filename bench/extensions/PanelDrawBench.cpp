// One frame of a busy extension panel: its draw handler records 20,000
// g.rect calls and the widget paints them at 400 x 300. budget_ratio >= 1
// means recording and painting fit in one 60 Hz frame.

#include "bench/BenchApplication.h"
#include "extensions/panels/ScriptPanelWidget.h"
#include "extensions/scripting/SkinScriptHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

void BM_PanelFrameOf20000Rects(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir dir;
    qputenv("MORVELLAN_PACKAGES_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
    Scripts::Host& host = Scripts::Host::instance();
    Packages::Package p;
    p.id = QStringLiteral("com.example.busy");
    p.name = p.id;
    p.folder = dir.path() + QStringLiteral("/busy");
    p.valid = p.compatible = p.enabled = true;
    p.payloads = { QStringLiteral("scripts") };
    QDir().mkpath(p.folder + QStringLiteral("/scripts"));
    QFile f(p.folder + QStringLiteral("/scripts/main.lua"));
    if (f.open(QIODevice::WriteOnly))
        f.write("morvellan.panels.create('busy', { redraw = 'continuous' })\n"
                "morvellan.panels.onDraw('busy', function(g, fr)\n"
                "  for i = 0, 19999 do g.rect(i % 400, (i // 400) * 6 % 300, 3, 3, 0x40a0ff) end\n"
                "end)");
    f.close();
    if (!host.loadExtension(p).ok) {
        state.SkipWithError("the extension did not load");
        return;
    }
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
        Scripts::Panels::Registry::instance().find(id)->lastFrameMs = 0;
        widget.tick();
        widget.render(&target);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        commands = Scripts::Panels::Registry::instance().find(id)->frameList.commands.size();
    }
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
