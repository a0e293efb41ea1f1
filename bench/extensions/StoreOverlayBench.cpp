// Rebuilding "Get Extensions" with 500 catalogue entries: every card and
// banner on its surface is made anew. budget_ratio >= 1 means one rebuild,
// laid out, takes at most three 60 Hz frames (50 ms).
#include "bench/BenchApplication.h"
#include "extensions/store/StoreOverlay.h"
#include "ui/theme/BuiltInThemes.h"

#include <QApplication>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void StoreOverlay_Rebuild500Entries(benchmark::State& state)
{
    const BenchApplication benchApp;
    theme::applyBuiltInTheme(1);
    QWidget window;
    window.resize(1800, 1100);
    extstore::Store store(&window);
    store.loaded = true;
    // The values cycle, so the entries differ from one another. Two of every three have community
    // set, 17 sources are shared out in turn (entries 0 and 17 both get maker0/repo), and entries
    // 0 to 3 are featured.
    for (int i = 0; i < 500; ++i) {
        extcat::Entry e;
        e.id = QStringLiteral("com.bench.e%1").arg(i);
        e.name = QStringLiteral("Entry %1").arg(i);
        e.blurb = QStringLiteral("A catalogue entry for the rebuild bench.");
        e.community = i % 3 != 0;
        e.source = QStringLiteral("maker%1/repo").arg(i % 17);
        e.featured = i < 4;
        store.entries.append(e);
    }
    extstoreview::StoreOverlay overlay(&window, &store);
    // Showing the window and handling its pending events before the loop keeps that first-time
    // work out of the measured rebuilds.
    window.show();
    QApplication::processEvents();
    double total = 0.0;
    int rebuilds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        overlay.rebuild();
        // Qt posts layout requests instead of acting on them at once. Sending them here, before
        // the clock is read, makes the layout count towards the rebuild.
        overlay.surface->adjustSize();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++rebuilds;
        // No event loop runs between passes, so objects given to deleteLater() would pile up
        // without this call. It comes after the clock is read, so rebuild_ms leaves it out.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double mean = rebuilds > 0 ? total / rebuilds : 0.0;
    state.counters["rebuild_ms"] = mean;
    state.counters["cards"] = double(overlay.cards.size());
    state.counters["budget_ratio"] = mean > 0.0 ? (3 * 16.7) / mean : 0.0;
}

} // namespace

BENCHMARK(StoreOverlay_Rebuild500Entries)->Unit(benchmark::kMillisecond)->Iterations(5);
