/*
 * Builds the menus for loop tempo and for adding material, and carries out the loop tempo choice.
 * The pending loops are taken from the caller's list, one question is asked for all of them, and
 * each is then placed. Showing the menu is left to a callback, so the menu builders themselves run
 * no event loop.
 */
#include "ui/mainwindow/audio/AudioClips.h"

#include "ui/timeline/TimelineView.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace audioclips {

// The caller owns the menu if no parent is given. The action returned through synced belongs to
// the menu and dies with it.
QMenu* buildLoopTempoMenu(QWidget* parent, const QList<PendingLoop>& items, double songTempo, QAction** synced)
{
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    QAction* title = menu->addAction(items.size() == 1 ? QStringLiteral("This loop was playing in time with the song")
                                                        : QStringLiteral("These loops were playing in time with the song"));
    title->setEnabled(false);
    menu->addSeparator();
    QAction* sync = menu->addAction(QStringLiteral("Synced to the song (%1 BPM)").arg(loopTempoText(songTempo)));
    sync->setToolTip(QStringLiteral("Placed with Sync Tempo on: it plays at the song's tempo and follows tempo "
                                    "changes, at its own pitch."));
    // A file tempo is shown for a single loop only, as several loops may differ.
    const QString suffix = items.size() == 1 ? QStringLiteral(" (%1 BPM)").arg(loopTempoText(items.first().fileTempo))
                                             : QString();
    menu->addAction(QStringLiteral("Original tempo and pitch%1").arg(suffix));
    menu->setActiveAction(sync);
    if (synced)
        *synced = sync;
    return menu;
}

void askLoopTempoSync(Host& host, QList<PendingLoop>& pending, QWidget* parent,
                      const std::function<QAction*(QMenu*, QAction*)>& run,
                      const std::function<void(const PendingLoop&)>& place)
{
    // The list is emptied before the menu runs, so loops added while it is open wait for the next
    // call and are not placed twice.
    const QList<PendingLoop> items = std::exchange(pending, {});
    if (items.isEmpty())
        return;
    double songTempo = host.projectTempo ? host.projectTempo() : 120.0;
    // The tempo map is read at the first loop's time, so that one figure stands for the whole
    // group.
    if (host.timeline)
        songTempo = host.timeline->tempoMap().bpmAt(std::max(items.first().time, 0.0));
    QAction* synced = nullptr;
    QMenu* menu = buildLoopTempoMenu(parent, items, songTempo, &synced);
    // Closing without a choice keeps the loops' own tempo.
    const bool sync = run && run(menu, synced) == synced;
    delete menu;
    for (const PendingLoop& item : items) {
        // The path is entered before place() runs, so the placing code can already find it there.
        if (sync)
            host.syncOnPlacement.insert(QDir::cleanPath(item.path));
        if (place)
            place(item);
    }
}

QMenu* buildAddMenu(QWidget* parent, const AddMenuCalls& calls)
{
    auto* menu = new QMenu(parent);
    // Each action keeps its own copy of the calls, so the caller's struct may go away while the
    // menu lives.
    QObject::connect(menu->addAction(QStringLiteral("New MIDI Pattern")), &QAction::triggered, menu, [calls] {
        if (calls.newPattern)
            calls.newPattern();
    });
    QObject::connect(menu->addAction(QStringLiteral("Import Audio")), &QAction::triggered, menu, [calls] {
        // Both callbacks are checked first, so no file chooser opens when the result could not be
        // added.
        if (!calls.chooseAudioFiles || !calls.addAssetFile)
            return;
        for (const QString& path : calls.chooseAudioFiles())
            calls.addAssetFile(path);
    });
    QObject::connect(menu->addAction(QStringLiteral("Import Audio (Separate Options)")), &QAction::triggered, menu,
                     [calls] {
                         if (calls.importSeparate)
                             calls.importSeparate();
                     });
    return menu;
}

} // namespace audioclips
