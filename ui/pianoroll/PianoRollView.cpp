#include "ui/pianoroll/PianoRollView.h"

#include "model/ArticulationMap.h"

#include <QComboBox>
#include <QPainter>

#include "ui/theme/ThemePalette.h"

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

void PianoRollView::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.fillRect(rect(), pal[PaletteRole::workspaceBg]);
    constexpr int kKeyWidth = 64, kKeyHeight = 14, kStep = 24;
    static const bool black[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
    const int top = articulationCombo ? articulationCombo->geometry().bottom() + 4 : 0;
    for (int row = 0, pitch = 96; top + row * kKeyHeight < height(); ++row, --pitch) {
        const int y = top + row * kKeyHeight;
        const bool isBlack = black[((pitch % 12) + 12) % 12];
        p.fillRect(0, y, kKeyWidth, kKeyHeight - 1, isBlack ? pal[PaletteRole::panelBgAlt] : pal[PaletteRole::textSecondary]);
        p.fillRect(kKeyWidth, y, width() - kKeyWidth, kKeyHeight - 1,
                   isBlack ? pal[PaletteRole::panelBg] : pal[PaletteRole::trackLane]);
        if (pitch % 12 == 0) {
            p.setPen(pal[PaletteRole::workspaceBg]);
            p.drawText(QRect(4, y, kKeyWidth - 8, kKeyHeight), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("C%1").arg(pitch / 12 - 1));
        }
    }
    for (int step = 0; kKeyWidth + step * kStep < width(); ++step)
        p.fillRect(kKeyWidth + step * kStep, top, 1, height() - top,
                   step % 16 == 0 ? pal[PaletteRole::gridBar] : step % 4 == 0 ? pal[PaletteRole::gridBeat]
                                                                             : pal[PaletteRole::gridTrackSep]);
}
