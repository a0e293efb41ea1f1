// Plug-in files dropped on the window go into the per-user plug-in folders;
// the catalogue is counted around a rescan, pending instrument bindings wait
// for the controller to learn kinds, and new instruments take the notes of the
// pattern being edited and the other patterns that nothing plays yet.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/PluginNames.h"
#include "services/crash/Blackbox.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/spotlight/PluginFileCatalogue.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginFileInstall.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginDialogWatcher.h"
#include "ui/timeline/TimelineView.h"
#include "ui/plugins/PluginIdentity.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>

namespace {

/** The pattern has something that plays it: a loaded instrument, the pad sampler,
    a placeholder of an instrument not loaded, or a sample. */
bool patternPlays(const morvellan::ClipData& clip)
{
    // Weaker test than soundChosen: a positive id counts even when its instance is gone.
    // bindNotesToNewInstrument uses it for the edited clip, so a clip with a stale id keeps it,
    // while giveInstrumentToEmptyPatterns may overwrite a stale id in the other patterns.
    return clip.pluginId > 0 || !clip.samplePath.isEmpty();
}

/** A pattern's sound the user chose: an instrument that can play (the pad sampler, a
    placeholder of one still loading, a live instance) or a sample. */
bool soundChosen(std::int32_t pluginId, const QString& samplePath)
{
    // Ids from 1900000000 up pass without asking the engine, which may not have an instance for
    // them yet. Below that, a positive id has to exist at this moment.
    const bool usable = pluginId == engine::kPadSamplerTarget || pluginId >= 1900000000
                        || (pluginId > 0 && engine::pluginExists(pluginId));
    return usable || !samplePath.isEmpty();
}

// One test for both a clip's lanes and a library entry's lanes. Lanes whose steps are all off
// count as no steps, the same as having no lanes.
template <class Lanes>
bool anyStepOn(const Lanes& lanes)
{
    for (const morvellan::PatternStepLane& lane : lanes)
        for (const morvellan::LaneStep& step : lane.steps)
            if (step.on)
                return true;
    return false;
}

/** Gives a new instrument to the other patterns that have no notes, no active steps and nothing
    of the user's choosing to play them, and copies them into the pattern library. */
void giveInstrumentToEmptyPatterns(MainWindow& w, std::int32_t pluginId)
{
    // Two passes hand out the instrument: first the patterns with a clip on the timeline, then the
    // library entries that have none. Both leave out the ids gathered in skipped.
    TimelineView* timeline = w.timeline;
    if (pluginId <= 0 || !timeline)
        return;
    QSet<QString> skipped;
    const morvellan::ClipData* edited = w.pianoRollView ? w.pianoRollView->clip : nullptr;
    if (!edited)
        edited = patternclips::activeClip(w);
    // The edited pattern is left to bindNotesToNewInstrument, which also rebinds its notes and
    // events.
    if (edited)
        skipped.insert(edited->patternId);
    // A pattern whose track already plays another instrument keeps it.
    const QList<morvellan::ClipData*> clips = timeline->clips;
    // Runs over all clips before any is changed, because one pattern can have clips on several
    // tracks. A single clip on a track with another instrument keeps the whole pattern out,
    // whichever clip comes first in the list.
    for (const morvellan::ClipData* c : clips) {
        if (!c || c->kind != QLatin1String("pattern"))
            continue;
        // An explicit mixer target wins over the row: with target -1 and track index 4, channel 4
        // is asked; with target 2, channel 2.
        const int channel = c->targetMixerChannel >= 0 ? c->targetMixerChannel : c->trackIndex;
        const std::int32_t played = channel >= 0 && w.mixerViewWidget ? w.mixerViewWidget->pluginForTrack(channel) : 0;
        // The new instrument may already sit on this channel, and that is no reason to skip the
        // pattern.
        if (played > 0 && played != pluginId)
            skipped.insert(c->patternId);
    }
    QSet<QString> visited;
    for (morvellan::ClipData* c : clips) {
        if (!c || c->kind != QLatin1String("pattern") || c->patternId.isEmpty() || visited.contains(c->patternId))
            continue;
        // Marked before the tests below, so the first clip decides for its pattern and later clips
        // of it are passed over. The mark also keeps the library pass from judging the pattern
        // again.
        visited.insert(c->patternId);
        if (skipped.contains(c->patternId) || !c->midiNotes.isEmpty() || anyStepOn(c->stepLanes)
            || soundChosen(c->pluginId, c->samplePath))
            continue;
        c->pluginId = pluginId;
        c->samplePath.clear();
        w.syncPatternToLibrary(*c);
    }
    for (auto& [patternId, entry] : w.patterns) {
        if (skipped.contains(patternId) || visited.contains(patternId) || !entry.notes.empty()
            || anyStepOn(entry.stepLanes) || soundChosen(entry.pluginId, entry.samplePath))
            continue;
        // Both fields are set before patternStateFromInfo builds the library copy from the entry,
        // so the copy carries the new binding.
        entry.pluginId = pluginId;
        entry.samplePath.clear();
        w.patternLibrary[patternId] = morvellan::patternStateFromInfo(patternId, entry);
        // A pattern off the arrangement can have a clip of its own, held by a pointer that may be
        // null. It gets the same binding, or it would disagree with the entry.
        if (const auto detached = w.detachedPatternClips.constFind(patternId);
            detached != w.detachedPatternClips.constEnd() && *detached) {
            (*detached)->pluginId = pluginId;
            (*detached)->samplePath.clear();
        }
    }
}

} // namespace

// Each path ends as refused, already in place, kept as it was, failed or installed. The two member
// lists are emptied first and filled here for finishPluginDrop to read, so that call has to come
// after the loop.
void MainWindow::addDroppedPlugins(const QStringList& paths)
{
    QStringList rejected, failed;
    int warned = 0; // lines of failed that are about plug-ins that were installed
    droppedPluginsAdded.clear();
    droppedClapFolders.clear();
    bool changed = false;

    for (const QString& dropped : paths) {
        const DroppedPluginFile file = pluginui::inspectDroppedPluginFile(dropped);
        if (!file.problem.isEmpty() || file.format == 0) {
            rejected << file.problem;
            continue;
        }
        const QString label = pluginscan::describePluginFile(file.format, file.is32Bit);
        // Nothing is copied for such a file, but it still counts as a change, so the rescan picks
        // it up.
        if (file.alreadyInPluginFolder) {
            droppedPluginsAdded << QStringLiteral("%1 (%2, already in a plug-in folder)").arg(file.name, label);
            changed = true;
            continue;
        }
        bool replace = false;
        if (!existingInstallTarget(file).isEmpty()) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Replace Plug-in?"),
                            QStringLiteral("A plug-in named \"%1\" is already in %2.")
                                .arg(QFileInfo(file.installTarget()).fileName(),
                                     QDir::toNativeSeparators(file.targetFolder)),
                            QMessageBox::NoButton, this);
            box.setInformativeText(QStringLiteral("Replace it with the one you dropped?"));
            QPushButton* replaceButton = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
            box.addButton(QStringLiteral("Keep the One There"), QMessageBox::RejectRole);
            box.setDefaultButton(replaceButton);
            // A set modalBoxShown stands in for exec and has to click a button itself, since
            // clickedButton is read either way. Closing the box without choosing Replace counts as
            // keeping the old file.
            if (modalBoxShown)
                modalBoxShown(&box);
            else
                box.exec();
            if (box.clickedButton() != replaceButton) {
                // Keeping the old plug-in still leads to a rescan, but the file is listed neither
                // as added nor as failed.
                changed = true;
                continue;
            }
            replace = true;
        }
        const PluginInstallResult result = installDroppedPlugin(file, replace);
        if (!result.ok) {
            failed << QStringLiteral("%1: %2").arg(file.name, result.error);
            continue;
        }
        // Formats 1 and 2 have their folder added to the search folders at once. Format 3 folders
        // are collected and scanned together in finishPluginDrop.
        if (file.format == 1 || file.format == 2)
            addPluginSearchFolder(file.targetFolder);
        else if (file.format == 3)
            droppedClapFolders << file.targetFolder;
        blackbox::note("plugin drop: %s -> %s", file.path.toLocal8Bit().constData(),
                       result.installedPath.toLocal8Bit().constData());
        droppedPluginsAdded << (result.companionsCopied.isEmpty()
                                    ? QStringLiteral("%1 (%2)").arg(file.name, label)
                                    : QStringLiteral("%1 (%2, with %3)")
                                          .arg(file.name, label, result.companionsCopied.join(QStringLiteral(", "))));
        // A warning comes with a successful install, so the file stands in both the added list and
        // failed. The count in warned lets the title tell it from a real failure.
        if (!result.warning.isEmpty()) {
            failed << QStringLiteral("%1: %2").arg(file.name, result.warning);
            ++warned;
        }
        changed = true;
    }

    if (changed)
        finishPluginDrop(QString());
    // A file adds at most one line. With two files dropped, one refused and one installed with a
    // warning, there are 2 lines and warned is 1; 2 - 1 is not 2, so the title is "Some Files Not
    // Added". With both refused, 2 - 0 equals 2 and it is "Not Added".
    const QStringList lines = rejected + failed;
    if (lines.isEmpty())
        return;
    // A plug-in that went in with a companion missing was added: only files left out count for the title.
    const QString title =
        lines.size() - warned == paths.size() ? QStringLiteral("Not Added") : QStringLiteral("Some Files Not Added");
    const QString text = lines.size() == 1 ? lines.first()
                                           : QStringLiteral("These were not added:\n\n") + lines.join(QStringLiteral("\n\n"));
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    if (modalBoxShown)
        modalBoxShown(&box);
    else
        box.exec();
}

// Works from droppedPluginsAdded and droppedClapFolders as the last drop left them. It doesn't
// empty them; addDroppedPlugins does so at the start of the next drop.
void MainWindow::finishPluginDrop(const QString& extra)
{
    if (!droppedClapFolders.isEmpty()) {
        // The watcher is held across all the folder scans and must be released once for this call,
        // so nothing may leave the block in between.
        acquirePluginDialogWatcher();
        for (const QString& folder : std::as_const(droppedClapFolders)) {
            try {
                if (clapFolderScan)
                    clapFolderScan(folder);
                else
                    morvellan::plugins::ClapHost::scanFolder(folder.toUtf8().constData());
            } catch (...) {
                // one folder's failure does not keep the watch held
            }
        }
        releasePluginDialogWatcher();
    }
    if (m_pluginController)
        m_pluginController->rescanPluginFolders();

    QString message;
    // The count is filled in before the joined names, so a percent sign and digit inside a
    // plug-in's name is not taken for a placeholder by a later arg call.
    if (droppedPluginsAdded.size() == 1)
        message = QStringLiteral("Added %1. It shows under Instruments or Effects once Morvellan has checked it.")
                      .arg(droppedPluginsAdded.first());
    else if (droppedPluginsAdded.size() > 1)
        message = QStringLiteral("Added %1 plug-ins: %2.")
                      .arg(droppedPluginsAdded.size())
                      .arg(droppedPluginsAdded.join(QStringLiteral(", ")));
    // The space goes in only when there is a message before it; with nothing added, extra stands
    // alone.
    if (!extra.isEmpty())
        message += (message.isEmpty() ? QString() : QStringLiteral(" ")) + extra;
    if (message.isEmpty())
        return;
    statusText = message;
    showToast(message, 4500);
}

void MainWindow::refreshAfterPluginTypesChange()
{
    // The member is emptied before the loop because bindNotesToNewInstrument may put an id back
    // while its kind is still unknown. Looping over the local copy keeps the iterator valid and
    // lets such an id wait for the next change.
    const QMap<std::int32_t, QString> pending = std::exchange(pendingInstrumentBindings, {});
    if (!pending.isEmpty()) {
        QSet<std::int32_t> loaded;
        for (const auto& [id, name] : enginePluginNames ? enginePluginNames() : listEnginePlugins())
            loaded.insert(id);
        // An id that is no longer loaded is dropped here for good, as the member was already
        // emptied.
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
            if (it.key() > 0 && loaded.contains(it.key()))
                bindNotesToNewInstrument(it.key(), it.value());
    }
    if (pianoRollView)
        pianoRollView->buildInstrumentList();
    if (browserPanel)
        browserPanel->refreshPluginListOnTop();
}

void MainWindow::notePluginIsolationChanged(const QString& path, bool separate)
{
    // Only the last extension goes: "Lead.v2.dll" is shown as "Lead.v2".
    const QString name = QFileInfo(path).completeBaseName();
    const QString message = separate ? QStringLiteral("%1 will run in a separate process (reload it to apply)").arg(name)
                                     : QStringLiteral("%1 will run inside Morvellan (reload it to apply)").arg(name);
    statusText = message;
    showToast(message, 4500);
}

// Settles first whether the plug-in is an instrument, then serves the other patterns, and last the
// edited one with its notes and events. It may run twice for one id: when the kind is unknown it
// parks the id, and refreshAfterPluginTypesChange calls it again.
void MainWindow::bindNotesToNewInstrument(std::int32_t id, const QString& path)
{
    if (id <= 0)
        return;
    PluginController* controller = m_pluginController;
    // Zero means not an instrument and ends the call; a negative kind means not known yet, which
    // is also the answer without a controller.
    const int kind = instrumentKindProbe ? instrumentKindProbe(id, path)
                                         : controller ? controller->instrumentKind(id, path) : -1;
    if (kind == 0)
        return;
    // With the kind unknown, the path is the second source: a nonzero answer lets the binding go
    // on now.
    if (kind < 0 && pluginKindForPath(path) == 0) {
        pendingInstrumentBindings.insert(id, path); // asked again once the controller knows the kind
        return;
    }

    // Comes before the tests on the edited clip, so the other patterns get the instrument even
    // when that clip is missing or already has a sound.
    giveInstrumentToEmptyPatterns(*this, id);

    morvellan::ClipData* clip = pianoRollView ? pianoRollView->clip : nullptr;
    if (!clip)
        clip = patternclips::resolvePatternClip(*this);
    if (!clip || clip->kind != QLatin1String("pattern"))
        return;
    if (patternPlays(*clip))
        return;

    clip->samplePath.clear();
    clip->pluginId = id;
    int bound = 0;
    // Only notes without an instrument are taken; one bound elsewhere keeps its own. With id 12,
    // notes bound to 0, 0 and 7 become 12, 12 and 7, and bound is 2.
    for (auto& note : clip->midiNotes)
        if (note.pluginId == 0) {
            note.pluginId = id;
            ++bound;
        }
    for (auto& event : clip->midiEvents)
        if (event.pluginId == 0)
            event.pluginId = id;

    // Has to follow the loops above, so that the library receives the rebound notes and events and
    // not only the clip's new id.
    syncPatternToLibrary(*clip);
    if (pianoRollView && pianoRollView->clip == clip)
        pianoRollView->buildInstrumentList();
    publishSequencerSnapshot();
    markProjectModified();
    // An empty pattern takes the instrument without a message, and rebound events alone are not
    // reported either.
    if (bound > 0) {
        const QString message = bound == 1 ? QStringLiteral("Bound 1 existing note to the new instrument")
                                           : QStringLiteral("Bound %1 existing notes to the new instrument").arg(bound);
        statusText = message;
        showToast(message, 4500);
    }
}

void MainWindow::onPatternInstrumentChosen(const PluginDescriptor& descriptor)
{
    PluginController* controller = m_pluginController;
    PianoRollView* roll = pianoRollView;
    if (!controller || !roll)
        return;
    const int workflow = activeWorkflow ? activeWorkflow() : 0;
    morvellan::ClipData* clip = roll->clip;
    // In these workflows a clip that follows its track takes its sound from there, so the choice
    // is loaded onto the track and the pattern's own binding stays as it is.
    if (workflow::linearOrSimple(workflow) && clip && clip->followsTrack && clip->trackIndex >= 0) {
        loadTrackInstrument(clip->trackIndex, descriptor.path, pluginui::pluginCatalogKey(descriptor));
        return;
    }
    // Taken before the load, so that awaitPatternInstrument can tell the new instance from those
    // already live.
    QSet<std::int32_t> before;
    for (const auto& [id, name] : controller->live())
        before.insert(id);
    // Read before loadPlugin and compared after it. If the counter goes from 41 to 42, 42 is
    // passed on as the placeholder; if it stays at 41, 0 is passed.
    const int placeholders = controller->nextPlaceholderId;
    controller->loadPlugin(descriptor.path, -1, pluginui::pluginCatalogKey(descriptor));
    // A load that opened a placeholder tab is still running; its instance is awaited.
    const int placeholder = controller->nextPlaceholderId != placeholders ? controller->nextPlaceholderId : 0;
    awaitPatternInstrument(descriptor.name, before, placeholder);
}

// Returns false and leaves out untouched when there is no controller or the id is not positive.
bool MainWindow::capturePluginState(std::int32_t id, morvellan::PluginState& out)
{
    if (!m_pluginController || id <= 0)
        return false;
    return m_pluginController->capturePluginState(id, pluginui::instanceDisplayName(id), out);
}
