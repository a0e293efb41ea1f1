// Plug-ins that did not load or stay silent: the not-loaded report and the
// missing plug-ins dialog, located plug-ins reloaded, the no-sound box, effect
// chains saved beside audio files, the Sampler's failure, the views' plug-in
// signals and the plug-in windows a covering panel hides.

// The VST2 client first: its shared blocks name members "slots".
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "ui/mainwindow/MainWindow.h"
#include "model/MissingMedia.h"

#include "engine/instances/PluginInstances.h"
#include "engine/transport/TransportControl.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/load/NotLoadedReport.h"
#include "plugins/load/Relocations.h"
#include "plugins/router/EngineListings.h"
#include "plugins/router/ProjectLoads.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/scan/PlacementChecks.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/project/ProjectLive.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/controller/PluginLoads.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/MissingPluginsDialog.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Reports plug-ins that failed to load or pass no sound, and reloads the project around those the
// user has located. The dialog hands its relocations to applyPluginRelocations, which captures the
// live project, changes the paths, releases the instances and applies the state anew; the capture
// comes first because it reads the instances and pluginIdMap. Silent plug-ins gather in
// silentPluginIds until the box is answered. The load functions also rebuild effect chains saved
// beside audio files. Ids from kPlaceholderFirst up stand for plug-ins that are not loaded.
constexpr std::int32_t kPlaceholderFirst = 1900000000;

// Both spellings of a path must give the same key: C:\Fx\Old\..\Comp.dll and c:/fx/comp.dll both
// become c:/fx/comp.dll. The key serves comparison only; the path to load keeps its own case.
QString relocationKey(const QString& path)
{
    return QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).toLower();
}

} // namespace

// ---- load entry points -------------------------------------------------------

int loadVst2ByPath(const QString& path, int channel)
{
    return morvellan::plugins::loadVst2(path.toUtf8().toStdString(), channel);
}

int loadClapByPath(const QString& path, const QString& clapPluginId, int channel)
{
    // The isolation setting travels with the call; the CLAP load does not read it.
    const int isolation = isolatedHostModeFor(path) == 1 ? 1 : -1;
    (void)isolation;
    // The bytes stay in a named variable because the pointer from constData() must remain valid
    // during the call. An empty id is passed as null, not as an empty string.
    const QByteArray id = clapPluginId.toUtf8();
    return morvellan::plugins::loadClap(path.toUtf8().constData(), clapPluginId.isEmpty() ? nullptr : id.constData(),
                                        channel);
}

// Searches the engine's CLAP descriptors for an exact id and returns the module path of the first
// match, or an empty string when there is none.
QString clapModuleForId(const QString& clapPluginId)
{
    if (clapPluginId.isEmpty())
        return QString();
    constexpr int kLen = 512;
    constexpr int kCount = 256;
    // Every entry has a fixed cell of 512 bytes, so entry 3 starts at byte 1536 in both buffers.
    // With 256 cells each buffer holds 131072 bytes, and the same two constants must be given to
    // the call that fills them.
    std::vector<char> ids(size_t(kLen) * kCount), paths(size_t(kLen) * kCount);
    const int n = engine::listClapPluginDescriptors(ids.data(), nullptr, paths.data(), nullptr, nullptr, kLen, kCount);
    for (int i = 0; i < n; ++i)
        if (QString::fromUtf8(ids.data() + size_t(i) * kLen) == clapPluginId)
            return QString::fromUtf8(paths.data() + size_t(i) * kLen);
    return QString();
}

// Tries a single source, in the order stock uid, CLAP id, path. A CLAP id without a known module
// therefore fails even if the entry also has a path. An entry with an auId is turned down at once.
// The result is a positive instance id or a negative number.
int createPluginFromJson(MainWindow* window, const QJsonObject& insert)
{
    if (!insert.value(QStringLiteral("auId")).toString().isEmpty())
        return -1;
    const QString stockUid = insert.value(QStringLiteral("stockUid")).toString();
    const QString clapId = insert.value(QStringLiteral("clapPluginId")).toString();
    const QString path = insert.value(QStringLiteral("path")).toString();
    int id = -1;
    // An exception while loading counts as a failed load, so one broken insert does not end the
    // caller's loop over a whole chain.
    try {
        if (!stockUid.isEmpty()) {
            id = engine::createInHousePlugin(stockUid.toUtf8().constData(), 0);
        } else if (!clapId.isEmpty()) {
            const QString module = clapModuleForId(clapId);
            id = module.isEmpty() ? -1 : loadClapByPath(module, clapId, 0);
        } else if (!path.isEmpty()) {
            id = loadPluginByPath(path, 0, QString());
        }
    } catch (...) {
        id = -1;
    }
    // An id of 0 becomes -1, while other negative codes are passed on as they are.
    if (id <= 0)
        return id < 0 ? id : -1;
    // The saved state is queued under the new id, with a time 40 seconds ahead, instead of being
    // applied here. An entry without state queues nothing.
    const QByteArray state = QByteArray::fromBase64(insert.value(QStringLiteral("state")).toString().toLatin1());
    if (window && !state.isEmpty())
        window->pluginController()->queuePendingState(id, state, QDateTime::currentMSecsSinceEpoch() + 40000);
    return id;
}

// ---- plug-ins not loaded -----------------------------------------------------

void MainWindow::reportNotLoadedPlugins()
{
    if (notLoadedPlugins.isEmpty())
        return;
    QList<missingplugins::Entry> entries;
    for (const NotLoadedPlugin& n : std::as_const(notLoadedPlugins)) {
        missingplugins::Entry e;
        e.name = n.name;
        e.tag = n.tag;
        e.why = n.why;
        e.uses = 1;
        e.searchable = n.searchable;
        e.locatable = n.locatable;
        if (!n.path.isEmpty())
            e.paths << n.path;
        entries << e;
    }
    // The title counts merged entries, while the headless notes below are written per record. If
    // three records merge into one entry, the title speaks of 1 plugin but three notes are added.
    const int count = int(mergeNotLoadedEntries(entries).size());
    const QString title = count == 1 ? QStringLiteral("1 plugin in this project could not be loaded")
                                     : QStringLiteral("%1 plugins in this project could not be loaded").arg(count);
    if (headless) {
        for (const NotLoadedPlugin& n : std::as_const(notLoadedPlugins))
            harnessNotes << QStringLiteral("plugin not loaded: %1%2: %3")
                                .arg(n.name, n.tag.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(n.tag), n.why);
        return;
    }
    statusText = title;
    showToast(title, 4500);
    QPointer<MainWindow> self(this);
    // The dialog opens from the event loop, after the present call has returned. By then the
    // window may be gone, which the QPointer reveals, and the entries are captured by value
    // because the local list no longer exists.
    QTimer::singleShot(0, this, [self, entries] {
        if (!self)
            return;
        auto* dialog = new missingplugins::Dialog(self, entries, [self](const QList<missingplugins::Relocation>& list) {
            const QList<missingplugins::Relocation> copy = list;
            // Applying the relocations rebuilds the project, so it waits until the dialog's
            // callback has returned. The list arrives by reference and is copied, because the
            // reference may not last until then.
            QTimer::singleShot(0, self, [self, copy] {
                if (self)
                    self->applyPluginRelocations(copy);
            });
        });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Modal, but opened with show() and not exec(), so no nested event loop runs here. The
        // dialog deletes itself when it closes.
        dialog->setModal(true);
        self->missingPluginsDialog = dialog;
        dialog->show();
    });
}

void MainWindow::reportSamplerLoadFailure()
{
    const QString explanation = stockPluginLoadReport(QStringLiteral("MorvellanSampler.mvp"));
    const QString message = QStringLiteral("The Sampler could not be loaded");
    statusText = message;
    showToast(message, 4500);
    if (headless) {
        harnessNotes << QStringLiteral("%1: %2").arg(message, explanation);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Sampler"),
                    QStringLiteral("The Sampler could not be loaded.\n\n") + explanation, QMessageBox::Ok, this);
    // The modalBoxShown hook replaces the blocking exec(). The box lives on the stack, so the hook
    // must not keep the pointer after it returns.
    if (modalBoxShown)
        modalBoxShown(&box);
    else
        box.exec();
}

// ---- located plug-ins --------------------------------------------------------

morvellan::ProjectState MainWindow::buildProjectState() const
{
    // What the window does not hold itself comes from the project as applied; the
    // plug-ins, racks, tracks, clips, song settings, markers and lanes are the live ones.
    morvellan::ProjectState state = appliedState;
    // A project with a file and no name of its own goes by the file's name.
    const QString own = state.metadata.projectName.trimmed();
    // Both the plain and the translated Untitled count as no name. completeBaseName cuts only the
    // last suffix, so a file called demo.v2.song gives the name demo.v2.
    if (!currentProjectPath.isEmpty() &&
        (own.isEmpty() || own == QLatin1String("Untitled") ||
         own == QCoreApplication::translate("StartScreen", "Untitled")))
        state.metadata.projectName = QFileInfo(currentProjectPath).completeBaseName();
    // Without a controller the capture returns false, so the functions that receive it need no
    // null check of their own.
    const projectlive::CaptureFn capture = [this](std::int32_t id, const QString& name, morvellan::PluginState& out) {
        return m_pluginController && m_pluginController->capturePluginState(id, name, out);
    };
    // The instances first: reading them may wait for the VST2 hosts' fresh states.
    projectlive::writePlugins(
        *this, state,
        [this](QList<morvellan::PluginState>& out) {
            // A livePluginCapture hook, when set, supplies the instances in place of the
            // controller.
            if (livePluginCapture)
                livePluginCapture(out);
            else if (m_pluginController)
                m_pluginController->captureAllPluginStates(out);
        },
        capture);
    // The editor windows' tabs, so that they open again as they were.
    if (m_pluginController)
        for (morvellan::PluginState& p : state.plugins) {
            // Placeholders have no live instance, and so no editor window to ask about.
            if (p.refId >= kPlaceholderFirst)
                continue;
            if (const PluginContainerWindow* window = m_pluginController->containerWindowFor(p.refId)) {
                // A negative index means that the plug-in has no tab in that window, and it is
                // then saved as neither open nor active.
                p.tabOrder = window->tabIndexOf(p.refId);
                p.tabOpen = p.tabOrder >= 0;
                p.tabActive = p.tabOpen && window->activePluginId() == p.refId;
            }
        }
    // Automation lanes may still carry the ids of the applied project. If the map leads from 7 to
    // 42, a lane for plug-in 7 is written with 42; a lane whose id is not in the map stays as it
    // is.
    if (pluginIdMap) {
        for (morvellan::AutomationLaneState& lane : state.automation)
            if (lane.pluginRefId > 0 && pluginIdMap->contains(lane.pluginRefId))
                lane.pluginRefId = pluginIdMap->value(lane.pluginRefId);
    }
    projectlive::writeLive(*this, state, capture);
    if (!arrangements.isEmpty())
        writeArrangements(state);
    bindPatternInstrumentsInState(state);
    projectlive::bindPatternsToInstruments(state);
    // Audio relocated this session is saved at its new place, also where a clip arrived later.
    if (!movedFiles.isEmpty())
        missingmedia::applyAbsolute(state, movedFiles);
    writeProjectPads(state);
    return state;
}

void MainWindow::ensurePatternIds()
{
    if (!timeline)
        return;
    // Ids already in use are collected from all clips first, then the numbers are searched
    // upwards. With pattern_1 and pattern_3 taken, two pattern clips without an id get pattern_2
    // and pattern_4. An existing id is not changed.
    int next = 1;
    QSet<QString> taken;
    for (morvellan::ClipData* clip : timeline->clips)
        if (clip && !clip->patternId.isEmpty())
            taken.insert(clip->patternId);
    for (morvellan::ClipData* clip : timeline->clips) {
        if (!clip || clip->kind != QLatin1String("pattern") || !clip->patternId.isEmpty())
            continue;
        while (taken.contains(QStringLiteral("pattern_%1").arg(next)))
            ++next;
        clip->patternId = QStringLiteral("pattern_%1").arg(next);
        taken.insert(clip->patternId);
    }
}

void MainWindow::applyPluginRelocations(const QList<missingplugins::Relocation>& relocations)
{
    if (relocations.isEmpty())
        return;
    // All the old paths of one relocation lead to the same new path, and if two relocations name
    // the same old path, the later one wins. Each pair is also remembered at once, before it is
    // known whether an instance matches.
    QMap<QString, QString> moved;
    for (const missingplugins::Relocation& r : relocations)
        for (const QString& old : r.paths) {
            moved.insert(relocationKey(old), r.path);
            rememberPluginRelocation(old, r.path);
        }
    if (playing)
        pause();
    // Clips get their missing pattern ids before the capture, so that the state applied again
    // below can carry them.
    ensurePatternIds();
    morvellan::ProjectState state = buildProjectState();
    int count = 0;
    for (morvellan::PluginState& p : state.plugins) {
        // Only placeholders are redirected. An instance that did load keeps its path, even if that
        // path is in the list.
        if (p.refId < kPlaceholderFirst)
            continue;
        const auto it = moved.constFind(relocationKey(p.path));
        if (it == moved.constEnd())
            continue;
        p.path = it.value();
        ++count;
    }
    // Without a match nothing is torn down, and the loaded instances stay as they are.
    if (count == 0)
        return;

    // Copied out before the state is applied and put back afterwards, so the reloaded project
    // keeps its id and lineage.
    const QString projectId = appliedState.metadata.projectId;
    const QStringList lineage = appliedState.metadata.lineage;
    releaseProjectPlugins();
    // The base folder is set just while the state is applied and cleared right after. A project
    // that has no file yet gets an empty one.
    mediaBaseFolder = currentProjectPath.isEmpty() ? QString() : QFileInfo(currentProjectPath).absolutePath();
    applyProjectState(state);
    mediaBaseFolder.clear();
    if (!projectId.isEmpty()) {
        appliedState.metadata.projectId = projectId;
        appliedState.metadata.lineage = lineage;
    }
    // Undo steps such as a track assignment hold instance ids from before the reload, and those
    // instances have been released.
    undoStack->clear();
    refreshZoomLimits();
    // Marked after the state is applied, because the new paths exist only in memory until the user
    // saves.
    markProjectModified();
    const QString message =
        count == 1 ? QStringLiteral("Loaded the located plugin. Save to keep its new location.")
                   : QStringLiteral("Loaded %1 located plugin instances. Save to keep their new location.").arg(count);
    statusText = message;
    showToast(message, 4500);
}

void MainWindow::releaseProjectPlugins()
{
    // The state is applied again from scratch: its live instances go, and so do
    // their places in the mixer and the placeholders.
    if (pluginIdMap) {
        // The values of the map are the ids in use now. Placeholders among them have no engine
        // instance behind them, so they are left out.
        for (const std::int32_t id : std::as_const(*pluginIdMap))
            if (id > 0 && id < kPlaceholderFirst)
                engine::removePlugin(id);
    }
    if (MixerView* mixer = mixerViewWidget.data()) {
        mixer->clearPluginPlaces();
    }
    missingPlugins.clear();
    // Dropped only after the loop has read it. If it stayed, a later capture could translate lanes
    // to ids that have been removed.
    pluginIdMap.reset();
}

// ---- no sound ----------------------------------------------------------------

void MainWindow::onPluginsSwallowAudio(const QList<std::int32_t>& ids)
{
    MixerView* mixer = mixerViewWidget.data();
    if (ids.isEmpty() || !mixer)
        return;
    // Ids pile up over several calls until the list is cleared, and each is kept once. An instance
    // with an entry in dataMissing is not added.
    for (const std::int32_t id : ids) {
        if (silentPluginIds.contains(id))
            continue;
        if (m_pluginController && !m_pluginController->dataMissing.value(id).isEmpty())
            continue;
        silentPluginIds.append(id);
    }
    QHash<std::int32_t, QString> names;
    for (const auto& [id, name] : enginePluginNames ? enginePluginNames() : listEnginePlugins())
        names.insert(id, name);

    // Grouping by name puts instances of the same plug-in on one line: Comp on the tracks Drums
    // and Bass reads as Comp on Drums, Bass. QMap also sorts the lines by name.
    QMap<QString, QStringList> byPlugin;
    QList<std::int32_t> kept;
    for (const std::int32_t id : std::as_const(silentPluginIds)) {
        bool found = false;
        // found is kept apart from the strip index because a holder need not have a track header;
        // the mixer's own label is used then. An id that no strip holds is left out of the message
        // but stays in silentPluginIds.
        const int strip = mixer->stripHoldingPlugin(id, &found);
        if (!found)
            continue;
        QString label = mixer->stripLabelForPlugin(id);
        if (strip >= 0 && strip < trackHeaders.size() && trackHeaders[strip]) {
            const QString header = trackHeaders[strip]->displayName().trimmed();
            if (!header.isEmpty())
                label = header;
        }
        const QString name = names.value(id).isEmpty() ? QStringLiteral("Plugin %1").arg(id) : names.value(id);
        byPlugin[name].append(label);
        kept.append(id);
    }
    if (kept.isEmpty())
        return;
    QStringList lines;
    for (auto it = byPlugin.constBegin(); it != byPlugin.constEnd(); ++it)
        lines << QStringLiteral("%1 on %2").arg(it.key(), it.value().join(QStringLiteral(", ")));

    // There is no box to answer in a headless run, so the collected ids are cleared here instead.
    if (headless) {
        harnessNotes << QStringLiteral("passes no sound: %1").arg(lines.join(QStringLiteral("; ")));
        silentPluginIds.clear();
        return;
    }
    const QString status = QStringLiteral("No sound is coming out of %1").arg(lines.join(QStringLiteral("; ")));
    statusText = status;
    showToast(status, 4500);
    // The old box is cut off before it closes, so that its buttons can no longer call
    // bypassSilentPlugins and clear the ids behind the new box.
    if (noSoundBox) {
        noSoundBox->disconnect(this);
        noSoundBox->close();
    }
    // Two counts shape the sentence: byPlugin counts names and kept counts instances. Two copies
    // of one plug-in are therefore named once, but the text speaks of those tracks.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("A plugin is letting no sound through"),
                                QStringLiteral("Sound goes into %1 and nothing comes out, so %2 silent.")
                                    .arg(byPlugin.size() == 1 ? byPlugin.firstKey() : QStringLiteral("these plugins"),
                                         kept.size() == 1 ? QStringLiteral("that track is")
                                                          : QStringLiteral("those tracks are")),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so the user can go on working in the main window while the question is open.
    box->setModal(false);
    box->setInformativeText(
        QStringLiteral("%1.\n\nA plugin whose trial has ended does this in every program. Bypassing it lets the track "
                       "play without that effect; switch it back on from the track's FX list once the plugin is "
                       "licensed.")
            .arg(lines.join(QLatin1Char('\n'))));
    QPushButton* bypass =
        box->addButton(kept.size() == 1 ? QStringLiteral("Bypass It") : QStringLiteral("Bypass Them"),
                       QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Leave As Is"), QMessageBox::RejectRole);
    // The handler owns a copy of kept, so it acts on the instances the box named, even if
    // silentPluginIds has grown since. Any other button passes an empty list.
    connect(box, &QMessageBox::buttonClicked, this,
            [this, bypass, kept](QAbstractButton* clicked) { bypassSilentPlugins(clicked == bypass ? kept : QList<std::int32_t>()); });
    noSoundBox = box;
    box->show();
}

void MainWindow::bypassSilentPlugins(const QList<std::int32_t>& ids)
{
    // Cleared before the check for an empty list, so declining the bypass resets the collection
    // too, and the same plug-in can be reported again.
    silentPluginIds.clear();
    MixerView* mixer = mixerViewWidget.data();
    if (ids.isEmpty() || !mixer)
        return;
    int count = 0;
    // An id whose lookup gives a null string is not counted. If none counts, the project is not
    // marked as modified and no message appears.
    for (const std::int32_t id : ids)
        if (!mixer->stripDisplayName(id, true).isNull())
            ++count;
    if (count < 1)
        return;
    markProjectModified();
    showToast(count == 1 ? QStringLiteral("Bypassed 1 effect.") : QStringLiteral("Bypassed %1 effects.").arg(count),
              4500);
}

// ---- effect chains beside audio files ----------------------------------------

int MainWindow::restoreEffectChainSidecar(const QString& audioPath, int stripIndex)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer || stripIndex < 0)
        return 0;
    QFile file(effectChainSidecarPath(audioPath));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonArray inserts = doc.object().value(QStringLiteral("inserts")).toArray();
    // A file that cannot be opened, content that is not a JSON object and an empty chain all give
    // 0 without a message.
    if (!doc.isObject() || inserts.isEmpty())
        return 0;
    // A saved chain is not mixed with effects already on the strip. The message counts strips from
    // 1, so stripIndex 2 is named Strip 3.
    if (!mixer->insertNames(stripIndex).isEmpty()) {
        const QString message =
            QStringLiteral("Strip %1 already has effects - dropped the audio without its saved chain.").arg(stripIndex + 1);
        statusText = message;
        showToast(message, 4500);
        return 0;
    }
    int count = 0;
    for (const QJsonValue& v : inserts) {
        const QJsonObject insert = v.toObject();
        // Checked before the creator is called, so a rejected entry is never loaded. It leaves a
        // note, and the rest of the chain goes on.
        if (!sidecarInsertAllowed(insert)) {
            blackbox::noteText(QStringLiteral("effect chain: passed over %1 (outside the plug-in folders)")
                                   .arg(insert.value(QStringLiteral("path")).toString())
                                   .toStdString());
            continue;
        }
        const int id = sidecarPluginCreator ? sidecarPluginCreator(insert) : createPluginFromJson(this, insert);
        // An effect that fails to load is passed over and does not count towards the returned
        // number.
        if (id <= 0)
            continue;
        // A label that is a string is used even when it is empty. The name steps in only when the
        // label is absent or of another type.
        const QJsonValue labelValue = insert.value(QStringLiteral("label"));
        const QString label = labelValue.isString() ? labelValue.toString()
                                                    : insert.value(QStringLiteral("name")).toString();
        mixer->placeLoadedPlugin(stripIndex, label, insert.value(QStringLiteral("path")).toString(), id, false, -1, -1,
                                 -1);
        ++count;
    }
    if (count > 0) {
        // The views are refreshed once after the whole chain is placed, not after each effect.
        mixer->refreshAllStrips();
        pluginController()->refreshActivePluginsAccordion();
        const QString message = count == 1
                                    ? QStringLiteral("Restored 1 effect onto Strip %1").arg(stripIndex + 1)
                                    : QStringLiteral("Restored %1 effects onto Strip %2").arg(count).arg(stripIndex + 1);
        statusText = message;
        showToast(message, 4500);
    }
    return count;
}

// ---- the views' plug-in signals ---------------------------------------------

void MainWindow::onPluginRescanRequested()
{
    if (PluginController* controller = pluginController()) {
        // Set before the rescan starts, so the flag is in place however soon the scan ends.
        controller->askAboutPicturesAfterScan = true;
        controller->rescanPluginFolders();
    }
    const QString message = QStringLiteral("Plugin folders rescanned");
    statusText = message;
    showToast(message, 4500);
}

void MainWindow::onPluginEditorRequested(std::int32_t id)
{
    pluginController()->openPluginEditor(id, QString());
    watchWindowPluginEditor(*this, id);
}

void MainWindow::onTrackHeaderPluginDropped(int track, const QString& path)
{
    pluginController()->loadPlugin(path, track, QString());
}

void MainWindow::onTimelinePluginDropped(int track, const QString& path)
{
    // The suffix is compared without regard to case, so Kit.MVINST also becomes a sampler. Any
    // other file is handled like a drop on a track header.
    if (path.endsWith(QStringLiteral(".mvinst"), Qt::CaseInsensitive))
        createSamplerFromFile(track, path);
    else
        onTrackHeaderPluginDropped(track, path);
}

// A null pointer is skipped, so a caller can pass just the view it has created.
// Qt::UniqueConnection allows repeated calls for the same view without a handler running twice per
// signal. It does not work with lambdas, so these handlers have to remain member functions.
void MainWindow::connectPluginSignals(MixerView* mixer, TimelineView* view, TrackHeaderWidget* header,
                                      SettingsDialog* settings)
{
    if (mixer)
        connect(mixer, &MixerView::pluginEditorRequested, this, &MainWindow::onPluginEditorRequested,
                Qt::UniqueConnection);
    if (view)
        connect(view, &TimelineView::pluginDroppedOnTrack, this, &MainWindow::onTimelinePluginDropped,
                Qt::UniqueConnection);
    if (header)
        connect(header, &TrackHeaderWidget::pluginDropped, this, &MainWindow::onTrackHeaderPluginDropped,
                Qt::UniqueConnection);
    if (header)
        connect(header, &TrackHeaderWidget::sampleDropped, this, &MainWindow::createSamplerFromFile,
                Qt::UniqueConnection);
    if (settings)
        connect(settings, &SettingsDialog::pluginRescanRequested, this, &MainWindow::onPluginRescanRequested,
                Qt::UniqueConnection);
}

void MainWindow::hidePluginWindowsUnder(QWidget* panel)
{
    if (!panel)
        return;
    // A child widget's geometry is relative to its parent, so its corner is mapped to the screen
    // before it is compared with the frames of the plug-in windows.
    const QRect covered = panel->isWindow() ? panel->frameGeometry()
                                            : QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    // The list is shared with the handler below, which runs long after this function has returned.
    // It holds QPointers because a plug-in window may be deleted while the panel is still open.
    auto hidden = std::make_shared<QList<QPointer<QWidget>>>();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<PluginContainerWindow*>(w);
        // Windows that are already hidden are not recorded. If two panels cover the same window,
        // the one that hid it is also the one that brings it back.
        if (!window || !window->isVisible() || !window->frameGeometry().intersects(covered))
            continue;
        window->hide();
        hidden->append(window);
    }
    if (hidden->isEmpty())
        return;
    // The windows return when the panel is destroyed, not when it is merely hidden, so a panel
    // that is kept for later use would keep them away. With the main window as context, the
    // handler is dropped if that window goes first.
    connect(panel, &QObject::destroyed, this, [hidden] {
        for (const QPointer<QWidget>& w : std::as_const(*hidden))
            if (w)
                w->show();
    });
}
