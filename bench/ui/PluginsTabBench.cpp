// The plug-ins tab's list and search. Refresh: 1,000 unchanged instances, the
// signature equal, no widget touched; budget 1/32 of a 60 Hz frame. Rebuild:
// the signature cleared each time, every row updated in place; budget two
// frames. Search: one keystroke filtering the catalogue of the installed
// plug-ins and the list; budget one frame. budget_ratio >= 1 meets the budget.
#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginsTab.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

// Times three kinds of work on a plug-ins tab that gets its data from callbacks with fixed
// answers. ListFixture fills the tab once in its constructor, so the benchmarks start from a built
// list and differ only in what they disturb: nothing, the stored signature, or the search text.
// The application object comes before the fixture in each of them, because Qt widgets need one to
// exist.
constexpr double kFrameMs = 1000.0 / 60.0;

struct ListFixture
{
    ListFixture()
    {
        page.resize(300, 800);
        auto* layout = new QVBoxLayout(&page);
        tab = new PluginsTab(nullptr, &page, layout);
        for (int i = 1; i <= 1000; ++i)
            live.append({i, QStringLiteral("Plug %1").arg(i % 50)});
        // The callbacks capture this, so the fixture must stay where it was built while the tab
        // can still call them.
        tab->liveInstances = [this] { return live; };
        tab->stateOf = [](std::int32_t) { return 1; };
        for (int t = 0; t < 16; ++t)
            tracks << QStringLiteral("Track %1").arg(t + 1);
        tab->placementOf = [this](std::int32_t id, QString* text, QColor* colour) {
            *text = tracks[id % 16];
            *colour = QColor(40 + id % 200, 90, 120);
        };
        tab->editorVisible = [](std::int32_t) { return false; };
        tab->instrumentQuery = [](std::int32_t id) { return id % 3 == 0; };
        tab->formatLabelOf = [](std::int32_t id) { return id % 2 ? QStringLiteral("VST3") : QStringLiteral("CLAP"); };
        tab->givenNameOf = [](std::int32_t) { return QString(); };
        tab->pendingIds = [] { return QList<std::int32_t>(); };
        // The first build happens here, after the callbacks are set, which keeps its cost out of
        // the timed runs.
        tab->refreshActivePluginsAccordion();
    }
    QWidget page;
    PluginsTab* tab = nullptr;
    QList<QPair<std::int32_t, QString>> live;
    QStringList tracks;
};

using benchtimed::timed;

void PluginsTab_Refresh1000Unchanged(benchmark::State& state)
{
    const BenchApplication app;
    ListFixture f;
    // The count is taken after the fixture's own build, so the counter shows only updates made
    // during the timed refreshes.
    const int before = f.tab->fullUpdates;
    timed(state, kFrameMs / 32.0, [&] { f.tab->refreshActivePluginsAccordion(); });
    state.counters["full_updates"] = f.tab->fullUpdates - before;
}

void PluginsTab_Rebuild1000(benchmark::State& state)
{
    const BenchApplication app;
    ListFixture f;
    timed(state, 2.0 * kFrameMs, [&] {
        // Without this the refresh would find an equal signature and leave the rows alone.
        f.tab->activeSignature.clear();
        f.tab->refreshActivePluginsAccordion();
    });
}

void PluginsTab_SearchKeystroke(benchmark::State& state)
{
    const BenchApplication app;
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst3;/usr/lib/vst;/usr/lib/lxvst", 1);
    ListFixture f;
    f.tab->catalogPanel->rebuildCatalog();
    // Neighbouring texts differ, also where the list wraps round, because QLineEdit emits
    // textChanged only when the text really changes.
    const QStringList texts {QStringLiteral("c"), QStringLiteral("co"), QStringLiteral("com"), QStringLiteral("comp"),
                             QStringLiteral("com"), QStringLiteral("co"), QStringLiteral("c"), QString()};
    int i = 0;
    timed(state, kFrameMs, [&] { f.tab->catalogPanel->searchEdit->setText(texts[i++ % texts.size()]); });
    state.counters["catalogue_rows"] = f.tab->catalogPanel->model->rowCount();
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
}

} // namespace

BENCHMARK(PluginsTab_Refresh1000Unchanged)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(PluginsTab_Rebuild1000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(PluginsTab_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(16);
