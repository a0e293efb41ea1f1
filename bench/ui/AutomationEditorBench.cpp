// The automation editor at 1920 x 400 over a dense recording of 10,000 points
// with ghost clips of 4000 notes: the full picture (budget one 60 Hz frame), a
// playhead move (0.06 of a frame) and the Pencil's point reduction of 10,000
// samples (0.1 of a frame). budget_ratio >= 1 is within the budget.
#include "bench/BenchApplication.h"
#include "model/AutomationCurve.h"
#include "tests/ui/editors/automation/EditorFixture.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

constexpr double kFrameMs = 16.7;

// Fills 20 s: points every 2 ms up to 19.998 s with values between 0.1 and 0.9, and one ghost clip
// whose last note ends at 19.999 s.
void fillDense(autotest::FakeLane& fake)
{
    fake.lane.clips[0].durationSeconds = 20.0;
    QList<Automation::Point>& p = fake.points();
    for (int i = 0; i < 10000; ++i) {
        const double t = i * 0.002;
        p.append(autotest::pt(t, 0.5 + 0.4 * std::sin(t * 3.0) * std::cos(t * 0.7)));
    }
    autoeditor::GhostClip clip;
    clip.start = 0.0;
    clip.end = 20.0;
    clip.name = QStringLiteral("Drums");
    clip.pattern = true;
    // Stepping by 7 modulo 24 visits all 24 values from 36 to 59 before repeating: 36, 43, 50, 57,
    // 40 and so on.
    for (int i = 0; i < 4000; ++i)
        clip.notes.append({ i * 0.005, i * 0.005 + 0.004, 36 + (i * 7) % 24 });
    fake.ghosts = { clip };
}

// Takes the summed time of the measured sections only. 300 ms over 30 iterations is 10 ms each, a
// ratio of 1.67 against a 16.7 ms budget; zero iterations or zero time do not divide by zero.
void report(benchmark::State& state, double totalMs, double budgetMs)
{
    const double per = totalMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = per;
    state.counters["budget_ratio"] = per > 0.0 ? budgetMs / per : 0.0;
}

void AutomationEditor_FullPicture(benchmark::State& state)
{
    const BenchApplication app;
    autotest::Editor e(2, 0.0, 1.0, QSize(1920, 400));
    fillDense(e.fake);
    e.panel->hooks.contentEndSeconds = [] { return 20.0; };
    e.panel->fitView();
    // A first picture outside the clock keeps one-time setup out of the mean.
    e.render();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        e.panel->refresh();
        // repaint() paints before it returns, whereas update() would only queue the work and leave
        // it outside the clock.
        e.panel->repaint();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total, kFrameMs);
}

void AutomationEditor_PlayheadMove(benchmark::State& state)
{
    const BenchApplication app;
    autotest::Editor e(2, 0.0, 1.0, QSize(1920, 400));
    fillDense(e.fake);
    double play = 0.0;
    // Captured by reference, so the panel sees each new position without the hook being set again.
    e.panel->hooks.playheadSeconds = [&play] { return play; };
    e.panel->hooks.contentEndSeconds = [] { return 20.0; };
    e.panel->fitView();
    e.render();
    double total = 0.0;
    for (auto _ : state) {
        // Moves 50 ms per iteration, outside the clock. The 300 iterations reach about 15 s; the
        // wrap matters only for longer runs.
        play = play > 19.0 ? 0.0 : play + 0.05;
        const auto start = std::chrono::steady_clock::now();
        e.panel->followPlayhead();
        // Reads playheadX after followPlayhead() has run, so the strip lies at the new position.
        // It is 4 pixels wide and runs from y = 52 to the bottom at 400; change it together with
        // the editor size.
        e.panel->repaint(QRect(int(e.panel->playheadX) - 1, 52, 4, 348));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total, kFrameMs * 0.06);
}

// The input is a smooth curve without noise, built once before the clock starts.
void AutomationEditor_ReducePoints(benchmark::State& state)
{
    QList<Automation::Point> samples;
    for (int i = 0; i < 10000; ++i) {
        const double t = i * 0.002;
        samples.append(autotest::pt(t, 0.5 + 0.4 * std::sin(t * 3.0)));
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reduceAutomationPoints(samples, 96.0, 276.0, 1.6));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // A tenth of a frame is 1.67 ms.
    report(state, total, kFrameMs * 0.1);
}

} // namespace

BENCHMARK(AutomationEditor_FullPicture)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(AutomationEditor_PlayheadMove)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(AutomationEditor_ReducePoints)->Unit(benchmark::kMillisecond)->Iterations(100);
