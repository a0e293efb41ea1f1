// One move of a drag inside a sounds bin of 5,000 rows in 250 groups: the drop
// slot under the pointer and the indicator line. The budget is a quarter of a
// 60 Hz frame (4.17 ms); budget_ratio >= 1 meets it.
#include "ui/timeline/AssetBinList.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Sends made-up drag events to a filled sounds bin and times how long each move takes to handle.
// The list is shown and scrolled to its middle first, and a drag enter comes before the moves, as
// in a real drag. Moves alternate between a dragged group and a dragged sound.
void SoundsBin_DragMove5000(benchmark::State& state)
{
    const BenchApplication benchApp;
    AssetBinList list;
    list.resize(260, 900);
    for (int g = 0; g < 250; ++g) {
        const QString id = QStringLiteral("assetgrp_%1").arg(g + 1);
        auto* header = new QListWidgetItem(QStringLiteral("Group %1").arg(g + 1));
        header->setData(AssetBinList::GroupHeaderRole, true);
        header->setData(AssetBinList::GroupKeyRole, id);
        header->setData(AssetBinList::GroupCollapsedRole, g % 3 == 0);
        list.addItem(header);
        for (int s = 0; s < 19; ++s) {
            auto* sound = new QListWidgetItem(QStringLiteral("Sound %1-%2").arg(g + 1).arg(s + 1));
            sound->setData(AssetBinList::PathRole, QStringLiteral("/snd/%1-%2.wav").arg(g).arg(s));
            sound->setData(AssetBinList::GroupKeyRole, id);
            list.addItem(sound);
            // Hiding comes after addItem because QListWidgetItem::setHidden needs the item to be
            // in a list.
            sound->setHidden(g % 3 == 0);
        }
    }
    list.show();
    QApplication::processEvents();
    list.scrollToItem(list.item(2500));
    QApplication::processEvents();
    // Made-up events have no running QDrag to name a source, so this hook names the list itself.
    // It captures the local list and is therefore cleared after the loop.
    AssetBinList::dragSourceOf() = [&list](const QDropEvent*) { return &list; };
    QMimeData group;
    group.setData(AssetBinList::kGroupType, QByteArray("Group 7"));
    QMimeData sound;
    sound.setData(AssetBinList::kAssetType, QByteArray("Sound 3-4"));
    QDragEnterEvent enter(QPoint(40, 40), Qt::MoveAction, &sound, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    double total = 0.0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The pointer jumps between y 5 and 884, inside the 900 pixel height: step 1 gives 42,
        // step 24 gives 13.
        const QPoint at(40, (step * 37) % 880 + 5);
        QDragMoveEvent move(at, Qt::MoveAction, step % 2 ? &group : &sound, Qt::LeftButton, Qt::NoModifier);
        const auto start = std::chrono::steady_clock::now();
        QApplication::sendEvent(list.viewport(), &move);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    AssetBinList::dragSourceOf() = nullptr;
    // A negative row after the loop means no drop slot was set, so the timing would be
    // meaningless.
    if (list.dropSlot().row < 0)
        state.SkipWithError("the drag never reached the list");
    const double per = total / double(state.iterations());
    state.counters["move_ms"] = per;
    state.counters["budget_ratio"] = per > 0.0 ? (1000.0 / 60.0 * 0.25) / per : 0.0;
}

} // namespace

BENCHMARK(SoundsBin_DragMove5000)->Unit(benchmark::kMillisecond);
