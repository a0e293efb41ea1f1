// One step of a value-bar drag in the MIDI effects panel: the bar reports the
// new value, the card commits a whole new chain, the undo stack merges it into
// the drag's step and the panel refreshes its cards in place. Reports the time
// of one step as a ratio to a tenth of a 60 Hz frame (budget_ratio >= 1 within
// 1.67 ms).
#include "ui/editors/midifx/MidiFxCard.h"
#include "ui/editors/midifx/MidiFxControls.h"
#include "ui/midifx/MidiFxPanel.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

struct Owner;

class Step : public QUndoCommand
{
public:
    Step(Owner& o, midifx::Chain before, midifx::Chain after, std::uint64_t key)
        : m_owner(o), m_before(std::move(before)), m_after(std::move(after)), m_key(key) {}
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const Step*>(other);
        if (m_key == 0 || next->m_key != m_key)
            return false;
        m_after = next->m_after;
        return true;
    }
    void redo() override;
    void undo() override;

private:
    Owner& m_owner;
    midifx::Chain m_before, m_after;
    std::uint64_t m_key;
};

struct Owner {
    midifx::Chain chain;
    QUndoStack stack;
    midifxui::Panel* panel = nullptr;
    void apply(const midifx::Chain& c)
    {
        chain = c;
        panel->refresh();
    }
};

void Step::redo() { m_owner.apply(m_after); }
void Step::undo() { m_owner.apply(m_before); }

void MidiFxPanel_ValueBarDragStep(benchmark::State& state)
{
    const BenchApplication benchApp;
    Owner owner;
    for (int kind : { 7, 4, 2, 3 }) {
        midifx::Effect e = midifx::makeEffect(kind);
        owner.chain.append(e);
    }
    QWidget host;
    owner.panel = new midifxui::Panel(&host);
    midifxui::Hooks hooks;
    hooks.chain = [&owner] { return owner.chain; };
    hooks.commit = [&owner](const midifx::Chain& c, const QString&, std::uint64_t key) {
        if (c != owner.chain)
            owner.stack.push(new Step(owner, owner.chain, c, key));
    };
    owner.panel->setTarget(1, hooks);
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
