// The pad context menu, the output choices and the two kit menus.
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/DrumKits.h"
#include "ui/shared/PadMedia.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

// Fills popup menus whose entries are lambdas holding the pad index, kit index or kit name they
// were built for. The fill functions add to a menu they are handed, which lets fillPadMenu nest
// fillOutputMenu in a submenu, while the show functions decide how long the menu lives and where
// it opens. Ticks and enabled states show the slots as they stood at filling time; the work
// happens later, when an entry is triggered, through the panel's own methods or its signals. A pad
// index outside the slot list leaves the menu as it was.
void PadSamplerPanel::fillOutputMenu(QMenu* menu, int pad)
{
    if (pad < 0 || pad >= pads.size())
        return;
    QAction* direct = menu->addAction(QStringLiteral("Direct (zero latency)"));
    direct->setCheckable(true);
    // A negative outChannel means direct output; from zero up it is an index into trackNames. With
    // outChannel 2 this entry stays unticked and the one labelled 3 is ticked below.
    direct->setChecked(pads[pad].params.outChannel < 0);
    connect(direct, &QAction::triggered, this, [this, pad] { setPadOutput(pad, -1); });
    if (trackNames.isEmpty())
        return;
    menu->addSeparator();
    for (int i = 0; i < trackNames.size(); ++i) {
        // The number is filled in first and the name last, so a track name that contains a percent
        // marker is not expanded again.
        QAction* a = menu->addAction(QStringLiteral("%1  -  %2").arg(i + 1).arg(trackNames[i]));
        a->setCheckable(true);
        a->setChecked(i == pads[pad].params.outChannel);
        connect(a, &QAction::triggered, this, [this, pad, i] { setPadOutput(pad, i); });
    }
}

void PadSamplerPanel::openLoadDialog(int pad)
{
    if (pad < 0 || pad >= pads.size())
        return;
    const QString path = askOpenFile(QStringLiteral("Load sample onto pad %1").arg(pad + 1), QString(), media::fileDialogMediaFilter());
    // An empty path means no file was picked, and the pad keeps its sample and the selection stays
    // put.
    if (path.isEmpty())
        return;
    loadSampleOntoPad(pad, path, 0, 0, QString());
    selectPad(pad);
}

void PadSamplerPanel::fillPadMenu(QMenu* menu, int pad)
{
    if (pad < 0 || pad >= pads.size())
        return;
    const PadSlot copy = pads[pad]; // the slicing and sending entries act on the pad as it was
    QAction* remap = menu->addAction(QStringLiteral("Remap - then press a pad on your controller"));
    remap->setToolTip(QStringLiteral("Arms just THIS pad. The next note your controller sends becomes its trigger."));
    connect(remap, &QAction::triggered, this, [this, pad] { beginMidiLearn(pad); });
    connect(menu->addAction(QStringLiteral("Load Sample...")), &QAction::triggered, this, [this, pad] {
        const QString path = askOpenFile(QStringLiteral("Load sample onto pad"), QString(), media::fileDialogMediaFilter());
        if (!path.isEmpty())
            loadSampleOntoPad(pad, path, 0, 0, QString());
    });
    menu->addSeparator();
    fillOutputMenu(menu->addMenu(QStringLiteral("Output")), pad);
    QAction* effect = menu->addAction(QStringLiteral("Add Effect to this pad's channel..."));
    // Read from the copy, so the channel requested later is the same one that decided whether this
    // entry is enabled.
    const int channel = copy.params.outChannel;
    effect->setEnabled(channel >= 0);
    if (channel < 0)
        effect->setToolTip(QStringLiteral("Route this pad to a mixer channel first."));
    // The menu pointer is used when the entry fires, so the menu must still exist then.
    // onPadContextMenu ensures this by holding it on the stack until exec returns.
    connect(effect, &QAction::triggered, this, [this, channel, menu] { emit padEffectRequested(channel, menu->pos()); });
    // Everything below needs a sample, so the menu of an empty pad ends here, without Clear Pad.
    if (!copy.loaded)
        return;
    menu->addSeparator();
    // Goes to the engine directly and not through onPadPressed, so an audition is not reported as
    // a recorded hit while recording is armed.
    connect(menu->addAction(QStringLiteral("Audition")), &QAction::triggered, this, [pad] { engine::padNoteOn(pad, 110); });
    connect(menu->addAction(QStringLiteral("Slice this sample across pads")), &QAction::triggered, this,
            [this, copy] { sliceLoopOntoPads(copy.filePath, false); });
    connect(menu->addAction(QStringLiteral("Slice and replace all pads")), &QAction::triggered, this,
            [this, copy] { sliceLoopOntoPads(copy.filePath, true); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Send slice to timeline")), &QAction::triggered, this, [this, copy] {
        emit sliceExportRequested(copy.filePath, { { copy.sliceStart, copy.sliceEnd } }, true);
    });
    // Collects the ranges when triggered, not when the menu is filled. With no ranges it posts a
    // message and sends nothing. The entries below hold copies of this lambda, because the local
    // one is gone once the function returns.
    auto sendAll = [this](bool toTimeline) {
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
        const QString source = collectSliceRanges(ranges);
        if (ranges.empty())
            emit statusMessage(toTimeline ? QStringLiteral("No sliced pads to send.") : QStringLiteral("No sliced pads to export."));
        else
            emit sliceExportRequested(source, ranges, toTimeline);
    };
    connect(menu->addAction(QStringLiteral("Send ALL slices to timeline (kit order)")), &QAction::triggered, this,
            [sendAll] { sendAll(true); });
    connect(menu->addAction(QStringLiteral("Export all slices to disk...")), &QAction::triggered, this,
            [sendAll] { sendAll(false); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Clear Pad")), &QAction::triggered, this, [this, pad] { clearPad(pad); });
}

// Selects the pad first, so the screen and controls show the pad the menu acts on. exec blocks
// until the menu closes, which is why a stack object is enough.
void PadSamplerPanel::onPadContextMenu(int pad, const QPoint& globalPos)
{
    if (pad < 0 || pad >= pads.size())
        return;
    selectPad(pad);
    QMenu menu(this);
    fillPadMenu(&menu, pad);
    menu.exec(globalPos);
}

void PadSamplerPanel::fillKitMenu(QMenu* menu)
{
    QMenu* kits = menu->addMenu(QStringLiteral("Drum Machine Kits"));
    // The count is fixed, so drumMachineKits() must hold at least eight entries. The index passed
    // on is the position in that list, the same numbering the display uses for its kit picks.
    for (int i = 0; i < 8; ++i)
        connect(kits->addAction(QString::fromLatin1(drumMachineKits()[std::size_t(i)].name)), &QAction::triggered, this,
                [this, i] { loadDrumMachineKit(i, true); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Save Kit As...")), &QAction::triggered, this, [this] { saveKitAs(); });
    connect(menu->addAction(QStringLiteral("Load Kit from File...")), &QAction::triggered, this, [this] { chooseKitFile(); });
    // The list is read anew for every menu; with no saved kits both the separator and the submenu
    // are left out.
    const QStringList saved = listSavedKits();
    if (!saved.isEmpty()) {
        menu->addSeparator();
        QMenu* sub = menu->addMenu(QStringLiteral("Saved Kits"));
        for (const QString& name : saved)
            connect(sub->addAction(name), &QAction::triggered, this, [this, name] { loadSavedKit(name); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Clear All Pads")), &QAction::triggered, this, [this] { clearAllPads(); });
}

void PadSamplerPanel::fillSavedKitMenu(QMenu* menu, const QString& name)
{
    connect(menu->addAction(QStringLiteral("Load %1").arg(name)), &QAction::triggered, this, [this, name] { loadSavedKit(name); });
    connect(menu->addAction(QStringLiteral("Show in Folder")), &QAction::triggered, this, [name] {
        // absolutePath drops the file name, so the folder is opened and not the kit: /kits/a.kit
        // opens /kits.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(savedKitFile(name)).absolutePath()));
    });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete %1...").arg(name)), &QAction::triggered, this,
            [this, name] { deleteSavedKit(name); });
}

void PadSamplerPanel::showKitMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    fillKitMenu(&menu);
    menu.exec(globalPos);
}

// popup returns at once, unlike exec, so a stack menu would be destroyed before it could be used.
// The menu lives on the heap and frees itself on closing; the panel as parent covers the case
// where the panel goes first.
void PadSamplerPanel::showSavedKitMenu(const QString& name, const QPoint& globalPos)
{
    QMenu* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillSavedKitMenu(menu, name);
    menu->popup(globalPos);
}
