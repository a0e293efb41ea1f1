// The history views' share of a frame: the info strip's slow refresh on an
// unchanged project (budget 0.02 of a 60 Hz frame) and a history popup rebuild
// over 200 steps and 50 kept versions (budget 0.25 of a frame). Each reports
// budget_ratio = budget / measured time (>= 1 within budget).
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/history/HistoryPopup.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QUndoCommand>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kFrameMs = 16.7;

// Returns the mean wall time of one step in ms. It sums clock differences taken around step()
// alone, so the caller's setup stays out of the figure. The divisor is held at 1 or more, so a run
// without iterations gives 0 and not a division by zero.
template <typename F>
double timeEach(benchmark::State& state, F&& step)
{
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return totalMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void HistoryViews_RefreshThumbnailUnchanged(benchmark::State& state)
{
    // Qt widgets need a live application object, so this is declared before the window and is
    // destroyed after it.
    const BenchApplication benchApp;
    MainWindow w;
    for (int i = 0; i < 20; ++i)
        w.undoStack->push(new QUndoCommand(QStringLiteral("Step %1").arg(i)));
    // One untimed refresh after the pushes, so the timed ones find nothing new.
    w.refreshThumbnail();
    const double per = timeEach(state, [&] { w.refreshThumbnail(); });
    state.counters["step_ms"] = per;
    // The budget is 16.7 * 0.02 = 0.334 ms, so a mean of 0.1 ms reports 3.34.
    state.counters["budget_ratio"] = per > 0.0 ? kFrameMs * 0.02 / per : 0.0;
}

void HistoryViews_PopupRebuild(benchmark::State& state)
{
    const BenchApplication benchApp;
    QUndoStack stack;
    for (int i = 0; i < 200; ++i)
        stack.push(new QUndoCommand(QStringLiteral("Step %1").arg(i)));
    // Leaves 150 steps applied and 50 to redo.
    stack.setIndex(150);
    historypopup::ModelInputs in;
    in.stack = &stack;
    in.projectPath = QStringLiteral("/tmp/song.morvellan");
    in.now = QDateTime::currentDateTime();
    in.fileTime = in.now.addSecs(-120);
    for (int i = 0; i < 50; ++i) {
        projectversions::Entry e;
        e.id = QStringLiteral("v%1").arg(i);
        // i = 12 ends the day in 2 and the time in 12; names stay distinct because i is below 60.
        e.path = QStringLiteral("/tmp/Versions/2026122%1-1000%2-000Z.mvv").arg(i % 10).arg(i % 60, 2, 10, QLatin1Char('0'));
        e.time = in.now.addSecs(-600 * i);
        in.versions << e;
    }
    historypopup::Popup popup;
    // Builds a new model per call, reading in and stack by reference; both are declared before
    // popup and so outlive it.
    popup.model = [&in] { return historypopup::buildModel(in); };
    popup.onRevert = [] {};
    const double per = timeEach(state, [&] { popup.rebuild(); });
    state.counters["step_ms"] = per;
    state.counters["budget_ratio"] = per > 0.0 ? kFrameMs * 0.25 / per : 0.0;
    state.counters["rows"] = double(popup.rows.size());
}

} // namespace

BENCHMARK(HistoryViews_RefreshThumbnailUnchanged)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(HistoryViews_PopupRebuild)->Unit(benchmark::kMillisecond)->Iterations(2000);
