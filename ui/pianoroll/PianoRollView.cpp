#include "ui/pianoroll/PianoRollView.h"

#include "model/ArticulationMap.h"

#include <QComboBox>

PianoRollView::PianoRollView(QWidget* parent)
    : QWidget(parent)
    , articulationCombo(new QComboBox(this))
{
}

void PianoRollView::installMidiFxHooks(std::function<void()> apply, std::function<bool()> hasActive)
{
    applyMidiFx = nullptr;
    applyMidiFx = std::move(apply);
    hasActiveMidiFx = nullptr;
    hasActiveMidiFx = std::move(hasActive);
}

void PianoRollView::installInstrumentCheck(std::function<bool(int)> loaded)
{
    isInstrumentLoaded = nullptr;
    isInstrumentLoaded = std::move(loaded);
}

void PianoRollView::installArticulationHooks(std::function<const artic::Map*(int)> mapFor,
                                             std::function<void()> openSetup, std::function<bool()> has)
{
    articulationMapFor = nullptr;
    articulationMapFor = std::move(mapFor);
    openArticulationSetup = nullptr;
    openArticulationSetup = std::move(openSetup);
    hasInstrument = nullptr;
    hasInstrument = std::move(has);
    rebuildArticulationCombo();
}

void PianoRollView::rebuildArticulationCombo()
{
    articulationCombo->clear();
    const artic::Map* map = articulationMapFor ? articulationMapFor(instrumentId) : nullptr;
    if (!map)
        return;
    for (const artic::Item& item : map->items)
        articulationCombo->addItem(item.name);
}
