// "Apply MIDI FX to Notes": the roll's clip takes the result of its instrument's
// active MIDI effects, which are then switched off, as one undo step. And the
// "Import MIDI File" command: a chosen file into an empty pattern, placed or not.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginInstances.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/plugins/MidiFxChanges.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/shared/UndoCommands.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QUndoStack>

#include <algorithm>

namespace {

bool anyActive(const midifx::Chain& chain)
{
    return std::any_of(chain.begin(), chain.end(), [](const midifx::Effect& e) { return e.kind != 0 && e.on; });
}

} // namespace

std::int32_t MainWindow::rollMidiFxInstrument() const
{
    const morvellan::ClipData* clip = pianoRollView ? pianoRollView->clip : nullptr;
    if (!clip)
        return 0;
    const std::int32_t tracked = clip->followsTrack ? findClipInstrument(*clip) : 0;
    if (tracked >= 1)
        return tracked;
    const std::int32_t own = clip->pluginId;
    if (own < 1)
        return 0;
    const bool alive = instrumentAlive ? instrumentAlive(own) : engine::isProcessing() && engine::pluginExists(own);
    return alive ? own : 0;
}

bool MainWindow::rollHasActiveMidiFx() const
{
    const std::int32_t id = rollMidiFxInstrument();
    return id >= 1 && anyActive(midiFxChains.value(id));
}

void MainWindow::applyMidiFxToNotes()
{
    if (!pianoRollView || !pianoRollView->clip || !pianoRollView->grid)
        return;
    morvellan::ClipData* clip = pianoRollView->clip;
    const std::int32_t id = rollMidiFxInstrument();
    const midifx::Chain chain = id >= 1 ? midiFxChains.value(id) : midifx::Chain {};
    if (!anyActive(chain))
        return;

    // The clip's metre, steps and seed and the song key.
    midifx::MidiFxContext context = midifx::renderContext(midifxchange::midiFxContext(*this, clip));

    const QString text = QStringLiteral("Apply MIDI FX to Notes");
    if (undoStack)
        undoStack->beginMacro(text);
    const bool changed = pianoRollView->grid->applyMidiEffects(chain, text, -1, clip->pluginId, &context);
    if (changed) {
        midifx::Chain off = chain;
        for (midifx::Effect& e : off)
            e.on = false;
        recordMidiFxChain(id, off, QStringLiteral("Switch MIDI Effects Off"));
    }
    if (!undoStack)
        return;
    undoStack->endMacro();
    // Nothing changed: the empty step goes again.
    if (!changed && undoStack->index() > 0) {
        auto* top = const_cast<QUndoCommand*>(undoStack->command(undoStack->index() - 1));
        if (top && top->childCount() == 0 && top->text() == text) {
            top->setObsolete(true);
            undoStack->undo();
        }
    }
}

void MainWindow::recordMidiFxChain(std::int32_t id, const midifx::Chain& chain, const QString& text)
{
    commitMidiFxChain(id, chain, text, 0);
}

void MainWindow::installMidiFxCommands()
{
    if (!pianoRollView)
        return;
    QPointer<MainWindow> self(this);
    pianoRollView->installMidiFxHooks([self] { if (self) self->applyMidiFxToNotes(); },
                                      [self] { return self && self->rollHasActiveMidiFx(); });
}

void MainWindow::runMidiImport()
{
    if (headless && !midiFileChooser)
        return; // an unattended run opens no dialog
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    const QString key = QStringLiteral("import/lastMidiDir");
    const QString folder =
        settings.value(key, QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).toString();
    const QString path = midiFileChooser
                             ? midiFileChooser(folder)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Import MIDI File"), folder,
                                                            QStringLiteral("MIDI Files (*.mid *.midi);;All Files (*)"));
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    settings.setValue(key, info.absolutePath());

    // The first empty pattern of the bin, else a new one.
    QString id;
    if (QListWidget* list = leftSidebar ? leftSidebar->patternList : nullptr) {
        for (int row = 0; row < list->count() && id.isEmpty(); ++row) {
            const QString candidate = list->item(row)->data(Qt::UserRole).toString();
            const auto it = patterns.find(candidate);
            if (it != patterns.end() && it->second.notes.empty() && it->second.stepLanes.empty()
                && it->second.controllerPoints.empty())
                id = candidate;
        }
    }
    if (id.isEmpty())
        id = createPattern(QColor(), QString());
    if (id.isEmpty()) {
        statusText = QStringLiteral("Could not create a pattern to import into.");
        showToast(statusText, 4500);
        return;
    }
    // The pattern's first clip on the timeline, else its definition clip off the arrangement.
    morvellan::ClipData* clip = patternclips::activeClip(*this);
    if (!clip || clip->patternId != id) {
        clip = patternclips::firstClipOfPattern(*this, id);
        if (!clip && (clip = detachedPatternClip(id)) && timeline)
            timeline->assignClipId(clip); // the roll records its edits by clip id
        if (clip)
            showClipInRoll(clip);
    }
    if (!pianoRollView || !clip || pianoRollView->clip != clip)
        return;
    pianoRollView->loadMidiFile(path, 0);
    // An unreadable file leaves the pattern empty and the roll's message standing.
    if (clip->midiNotes.isEmpty() && clip->midiEvents.isEmpty())
        return;
    const QString base = info.completeBaseName(); // without the last extension only
    if (!base.isEmpty()) {
        const auto it = patterns.find(id);
        if (it != patterns.end()) {
            it->second.name = base;
            clip->name = base;
            refreshPatternBin();
            refreshPatternClip(clip);
        }
    }
    statusText = QStringLiteral("Imported %1 into %2").arg(info.fileName(), base);
    showToast(statusText, 4500);
}
