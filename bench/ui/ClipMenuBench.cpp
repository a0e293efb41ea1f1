// The clip menu built from scratch, as at every right-click, for its largest
// panel: a video clip on a take lane that is also a bounce, with a window that
// offers every row and an extension entry. The quickest of the runs is taken;
// budget_ratio >= 1 means a build stays within 5 ms.
#include "bench/BenchApplication.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenu.h"
#include "ui/timeline/TimelineView.h"

#include <QMenu>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

struct FullWindow : ClipMenuWindow
{
    bool isLinearOrSimple() const override { return true; }
    bool stemsModelAvailable() const override { return true; }
    QList<Scripts::MenuEntry> menuEntriesFor(const QString&, const QString&) const override
    {
        return { { QStringLiteral("ext.a"), QStringLiteral("Tidy Up"), QStringLiteral("Tools") } };
    }
    int mixerTrackCount() const override { return 64; }
};

void ClipMenu_PopulateLargest(benchmark::State& state)
{
    const BenchApplication benchApp;
    TimelineView view;
    view.setTrackCount(4);
    view.tree.setKind(1, TrackTree::TakeLane);
    view.tree.parents[1] = 0;
    view.tree.rebuildOrder();
    view.onTracksChanged();
    auto clip = std::make_unique<morvellan::ClipData>();
    clip->name = QStringLiteral("Take");
    clip->trackIndex = 1;
    clip->takeNumber = 3;
    clip->clipLengthSeconds = 8.0;
    clip->filePath = QStringLiteral("/media/film.mp4");
    clip->bounceOfPattern = QStringLiteral("p1");
    ClipItem* item = view.addClipItem(clip.get(), false);
    FullWindow window;
    double quickest = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            QMenu menu;
            MorvellanClipMenu::populateWith(&menu, clip.get(), item, &view, &window);
            benchmark::DoNotOptimize(menu.actions().size());
        }
        quickest = std::min(quickest,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["populate_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? 5.0 / quickest : 0.0;
    view.takeClips();
}

} // namespace

BENCHMARK(ClipMenu_PopulateLargest)->Unit(benchmark::kMillisecond)->Iterations(40);
