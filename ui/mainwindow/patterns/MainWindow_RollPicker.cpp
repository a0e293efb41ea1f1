// What the piano roll's header and instrument picker ask of the window: the
// ruler seek's mark, which clips play one instrument, the sounds an empty
// pattern got by default, the last chosen sample and instrument (whichever
// came last gives new patterns their sound), the finder of an instrument for
// the pattern, the sound bin's files the picker lists, and the pattern
// choosers: opening a pattern and their list of patterns.

#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "model/ClipData.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/AssetBinList.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QListWidgetItem>
#include <QPointer>
#include <QTimer>

#include <memory>

using morvellan::ClipData;

namespace {

bool isPatternClip(const ClipData* c)
{
    return c && c->kind == QLatin1String("pattern");
}

// The roll's list of loaded plug-ins is the one the picker shows; without a roll nothing counts as loaded.
const instrpicker::LivePlugin* livePlugin(const MainWindow& w, std::int32_t id, QList<instrpicker::LivePlugin>& store)
{
    if (!w.pianoRollView || id <= 0)
        return nullptr;
    store = w.pianoRollView->loadedPlugins();
    for (const instrpicker::LivePlugin& p : store)
        if (p.id == id)
            return &p;
    return nullptr;
}

} // namespace

void MainWindow::beginRulerSeek()
{
    markRollInFront();
}

bool MainWindow::isSingleInstrumentClip(const ClipData* clip) const
{
    return isPatternClip(clip) && clip->followsTrack && clip->trackIndex >= 0
           && (clip->pluginId > 0 || clip->samplePath.isEmpty());
}

void MainWindow::rememberProvisionalSound(const ClipData* clip)
{
    if (!clip || clip->patternId.isEmpty() || !clip->midiNotes.isEmpty())
        return;
    provisionalSounds.insert(clip->patternId, { clip->pluginId, clip->samplePath });
}

void MainWindow::forgetProvisionalSound(const QString& patternId)
{
    provisionalSounds.remove(patternId);
}

void MainWindow::noteChosenSample(const QString& path)
{
    if (!path.isEmpty() && path != pickedSamplePath)
        currentSampleRevision = ++sampleRevisionCounter;
    pickedSamplePath = path;
}

void MainWindow::noteChosenInstrument(std::int32_t pluginId)
{
    QList<instrpicker::LivePlugin> live;
    const instrpicker::LivePlugin* p = livePlugin(*this, pluginId, live);
    if (!p || !p->instrument)
        return;
    chosenInstrumentId = pluginId;
    chosenInstrumentRevision = ++sampleRevisionCounter;
    chosenInstrumentTimeMs = QDateTime::currentMSecsSinceEpoch();
}

std::int32_t MainWindow::defaultInstrumentId() const
{
    if (chosenInstrumentId <= 0 || chosenInstrumentRevision <= currentSampleRevision)
        return 0;
    QList<instrpicker::LivePlugin> live;
    return livePlugin(*this, chosenInstrumentId, live) ? chosenInstrumentId : 0;
}

void MainWindow::findInstrumentForPattern()
{
    if (!m_pluginController || !pianoRollView)
        return;
    PluginEditorRequest request;
    request.targetTrack = -1;
    request.mode = 1;
    request.kind = 2;
    const int workflow = activeWorkflow ? activeWorkflow() : 0;
    const ClipData* clip = pianoRollView->clip;
    if (workflow::linearOrSimple(workflow) && clip && clip->followsTrack && clip->trackIndex >= 0) {
        request.title = trackName(clip->trackIndex);
        if (request.title.isEmpty())
            request.title = QStringLiteral("Track %1").arg(clip->trackIndex + 1);
        if (timeline)
            request.colour = timeline->trackColour(clip->trackIndex);
    } else {
        request.title = QStringLiteral("This Pattern");
        request.colour = currentPalette()[PaletteRole::accent];
    }
    QPointer<MainWindow> self(this);
    request.chosen = [self](const PluginDescriptor& plugin) {
        if (self)
            self->onPatternInstrumentChosen(plugin);
    };
    showPluginEditorWhenReady(request);
}

QStringList MainWindow::rollSampleFiles() const
{
    QStringList out;
    if (!assetList)
        return out;
    for (int i = 0; i < assetList->count(); ++i) {
        const QListWidgetItem* item = assetList->item(i);
        const QString path = item->data(AssetBinList::PathRole).toString();
        if (!path.isEmpty() && !item->data(AssetBinList::GroupHeaderRole).toBool() && !out.contains(path))
            out.append(path);
    }
    return out;
}

void MainWindow::openPatternById(const QString& id)
{
    if (id.isEmpty())
        return;
    if (const ClipData* active = patternclips::activeClip(*this); active && active->patternId == id)
        return;
    // The first placement, else the pattern's definition clip when it is placed nowhere.
    ClipData* clip = patternclips::firstClipOfPattern(*this, id);
    if (!clip)
        clip = detachedPatternClip(id);
    if (clip)
        showClipInRoll(clip);
}

void MainWindow::refreshRollPatternChoosers()
{
    if (!pianoRollView)
        return;
    QList<QPair<QString, QString>> list;
    for (const QString& id : patternBook.orderedIds())
        list.append({ id, patternDisplayName(id) });
    const ClipData* shown = pianoRollView->clip;
    pianoRollView->fillPatternChoosers(list, shown ? shown->patternId : QString());
}

void MainWindow::awaitPatternInstrument(const QString& name, const QSet<std::int32_t>& before, int placeholder)
{
    const auto report = [this](const QString& message) {
        statusText = message;
        showToast(message, 4500);
    };
    const auto fresh = [this, before] {
        std::int32_t made = 0;
        if (m_pluginController)
            for (const auto& [id, n] : m_pluginController->live())
                if (!before.contains(id))
                    made = std::max(made, id);
        return made;
    };
    const auto arrived = [this, name, report](std::int32_t id) {
        if (pianoRollView && pianoRollView->selectPluginInstrument(id)) {
            // The load may have bound the pattern already; the pick is the user's choice all the same.
            noteChosenInstrument(id);
            if (pianoRollView->clip)
                forgetProvisionalSound(pianoRollView->clip->patternId);
            return;
        }
        report(QStringLiteral("Loaded %1; pick it in the piano roll's Instrument list").arg(name));
    };
    if (const std::int32_t id = fresh()) {
        arrived(id);
        return;
    }
    // A load that shows a placeholder tab finishes later: wait for its instance while the tab still loads.
    const auto stillLoading = [this, placeholder] {
        if (placeholder >= 0 || !m_pluginController)
            return false;
        PluginContainerWindow* window = m_pluginController->containerWindowFor(placeholder);
        return window && window->indexOfPlugin(placeholder) >= 0;
    };
    if (!stillLoading()) {
        report(QStringLiteral("%1 could not be loaded").arg(name));
        return;
    }
    auto* poll = new QTimer(this);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [poll, waited, fresh, arrived, stillLoading, report, name] {
        if (const std::int32_t id = fresh()) {
            poll->deleteLater();
            poll->stop();
            arrived(id);
            return;
        }
        if (stillLoading() && waited->elapsed() < 180000)
            return;
        poll->stop();
        poll->deleteLater();
        report(QStringLiteral("%1 could not be loaded").arg(name));
    });
    poll->start();
}
