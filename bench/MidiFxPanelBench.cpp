// One step of a value-bar drag in the MIDI effects panel: the bar reports the
// new value, the card commits a whole new chain, the undo stack merges it into
// the drag's step and the panel refreshes its cards in place. Reports the time
// of one step as a ratio to a tenth of a 60 Hz frame (budget_ratio >= 1 within
// 1.67 ms).
#include "ui/editors/midifx/MidiFxCard.h"
#include "ui/editors/midifx/MidiFxControls.h"
#include "ui/midifx/MidiFxPanel.h"

#include "bench/BenchApplication.h"
#include "tests/ui/editors/midifx/FakeInstrument.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

void MidiFxPanel_ValueBarDragStep(benchmark::State& state)
{
    const BenchApplication benchApp;
    fxtest::Instrument owner;
    for (int kind : { 7, 4, 2, 3 }) {
        midifx::Effect e = midifx::makeEffect(kind);
        owner.chain.append(e);
    }
    QWidget host;
    owner.panel = new midifxui::Panel(&host);
    owner.panel->setTarget(1, owner.hooks());
    host.resize(320, 900);
    owner.panel->setGeometry(0, 0, 320, 900);
    host.show();
    QApplication::processEvents();
    // Open the arpeggiator's card with a click on its title; its Gate bar is the one dragged.
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent click(type, QPointF(60, 16), QPointF(60, 16), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(owner.panel->cards().value(0), &click);
    }
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    midifxui::Card* card = owner.panel->cards().value(0);
    auto* bar = card ? dynamic_cast<midifxui::ValueBar*>(card->control(QStringLiteral("Gate"))) : nullptr;
    if (!bar) {
        state.SkipWithError("no open arpeggiator card");
        return;
    }
    const std::uint64_t key = midifxui::nextDragKey();
    double value = 0.8;
    double totalMs = 0.0;
    for (auto _ : state) {
        value = value >= 1.9 ? 0.1 : value + 0.01;
        const auto start = std::chrono::steady_clock::now();
        bar->setValueFromUser(value, key);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double per = totalMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["step_ms"] = per;
    state.counters["budget_ratio"] = per > 0.0 ? (16.7 / 10.0) / per : 0.0;
    state.counters["undo_steps"] = owner.stack.count();
}

} // namespace

BENCHMARK(MidiFxPanel_ValueBarDragStep)->Unit(benchmark::kMillisecond)->Iterations(500);
