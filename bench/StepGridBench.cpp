// The step sequencer's grid of 64 lanes x 64 steps: moving the playhead by one
// step repaints the ruler's marker and, in each lane, the old and the new
// playing column only. Reports the time of one move with its paints as a
// ratio to a tenth of a 60 Hz frame (budget_ratio >= 1 within 1.67 ms) and the
// widest repainted stretch of a lane in columns.
#include "ui/stepseq/LaneRow.h"
#include "ui/stepseq/StepCells.h"
#include "ui/stepseq/StepSequencerPanel.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

// Gathers the areas the lanes' cells paint.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            int width = 0; // the painted stretches side by side, gaps left out
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                width += r.width();
            widest = std::max(widest, width);
            ++paints;
        }
        return false;
    }
    int widest = 0;
    int paints = 0;
};

void StepGrid_PlayheadStep(benchmark::State& state)
{
    const BenchApplication benchApp;
    StepSequencerPanel panel;
    QList<QPair<QString, QString>> bin;
    for (int i = 0; i < 64; ++i)
        bin.append({ QStringLiteral("/bench/lane%1.wav").arg(i), QStringLiteral("Lane %1").arg(i) });
    panel.setSampleSources(bin);
    panel.setStepCount(64);
    for (InstrumentLane* lane : panel.sampleLanes)
        for (int s = 0; s < lane->steps.size(); s += 3)
            lane->steps[s].on = s % 2 == 1; // off where the playhead lands on even steps
    // Tall enough that every lane row is on screen.
    panel.resize(2400, 64 * 52 + 140);
    panel.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    panel.setPlayingStep(0);
    QApplication::processEvents();
    PaintWatch watch;
    for (StepLaneRow* row : panel.rows)
        row->cells->installEventFilter(&watch);
    int step = 0;
    double totalMs = 0.0;
    for (auto _ : state) {
        step = (step + 2) % 64;
        const auto start = std::chrono::steady_clock::now();
        panel.setPlayingStep(step);
        QApplication::processEvents();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double per = totalMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double column = LaneMetrics::of(false).cellWidth + LaneMetrics::of(false).gap;
    state.counters["move_ms"] = per;
    state.counters["budget_ratio"] = per > 0.0 ? (16.7 / 10.0) / per : 0.0;
    state.counters["widest_columns"] = double(watch.widest) / column;
    state.counters["lane_paints"] = double(watch.paints) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

} // namespace

BENCHMARK(StepGrid_PlayheadStep)->Unit(benchmark::kMillisecond)->Iterations(300);
