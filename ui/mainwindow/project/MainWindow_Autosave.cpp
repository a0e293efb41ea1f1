// Autosave: while the project has unsaved changes, every interval a snapshot
// of it goes into the window's session folder on a background thread.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/MediaWalker.h"
#include "model/ProjectState.h"
#include "model/SessionFolder.h"
#include "model/SongSketch.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/project/MediaCollector.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

bool MainWindow::autosaveDue(qint64 elapsedMs, int intervalSeconds)
{
    // The interval is held between 15 s and an hour: a setting of 5 counts as 15, so a snapshot is
    // due from 15000 ms on.
    return elapsedMs >= qint64(std::clamp(intervalSeconds, 15, 3600)) * 1000;
}

void MainWindow::tickAutosave()
{
    // A tick that comes at a bad moment leaves the clock running, so an overdue snapshot is taken
    // at the first tick after the load or collection ends.
    if (!autosaveEnabled || loadingProject || projectPluginsLoading() || collectingStates || projectMediaBeingRead())
        return;
    // The first tick only starts the clock, which puts the first snapshot a full interval later.
    if (!autosaveClock.isValid())
        autosaveClock.start();
    if (!autosaveDue(autosaveClock.elapsed(), autosaveIntervalSeconds))
        return;
    // Restarted even when there is nothing to save, so the next look comes an interval later.
    autosaveClock.restart();
    if (projectModified || (undoStack && !undoStack->isClean())) {
        // Set before the collection begins, and only when empty, so a writer already in place
        // stays.
        if (!writeAutosaveSnapshot)
            writeAutosaveSnapshot = [this](const QHash<std::int32_t, QByteArray>& states) {
                writeAutosaveRound(states);
            };
        beginPluginStateCollection();
    } else if (sessionRecord && sessionRecord->pending()) {
        // With nothing unsaved, a snapshot still pending is out of date and is dropped.
        sessionRecord->clear();
    }
}

bool MainWindow::writeAutosaveRound(const QHash<std::int32_t, QByteArray>& collectedStates)
{
    if (!sessionRecord)
        sessionRecord = std::make_unique<SessionSnapshot>();
    ensurePatternIds();

    // The session's own media with their kinds, so a recovery knows them again.
    QJsonArray media;
    // Runs parallel to the media list: entry 3 here is the kind of file 3 there. Both are
    // therefore filled under the same test, and a file missing on disk is left out of both.
    QJsonArray kinds;
    for (const AssetBin::Entry& e : AssetBin::instance().entries()) {
        if (!e.path.isEmpty() && QFileInfo::exists(e.path)) {
            media.append(e.path);
            kinds.append(int(e.kind));
        }
    }

    morvellan::ProjectState state = buildProjectState();
    // States the plug-ins handed over in the background win over the ones read now.
    for (morvellan::PluginState& plugin : state.plugins) {
        const auto it = collectedStates.constFind(plugin.refId);
        // An empty answer from a plug-in never replaces the state read by buildProjectState().
        if (it != collectedStates.constEnd() && !it->isEmpty())
            plugin.stateChunk = *it;
    }
    // Instrument files the last save copied into the project are referred to there.
    if (!relocationMap.isEmpty()) {
        forEachSoundFontPlayerPath(state, [this](QString& path) {
            const auto it = relocationMap.constFind(path);
            if (it != relocationMap.constEnd())
                path = *it;
        });
    }

    // The fixed offset makes the ISO text carry its time zone, which a plain local time would be
    // written without.
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject summary{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("appVersion"), QStringLiteral("Morvellan ") + displayVersionText()},
        {QStringLiteral("savedAt"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("projectPath"), currentProjectPath},
        {QStringLiteral("projectName"), topHeaderBar()->projectTitle()},
        {QStringLiteral("mediaFiles"), media},
        {QStringLiteral("mediaKinds"), kinds},
    };
    if (state.metadata.tempo > 0)
        summary.insert(QStringLiteral("tempo"), state.metadata.tempo);
    // The stored count goes first, the length of the track list second; when both are 0 the entry
    // is left out.
    const int tracks = state.metadata.activeTrackCount > 0 ? state.metadata.activeTrackCount : int(state.tracks.size());
    if (tracks > 0)
        summary.insert(QStringLiteral("tracks"), tracks);
    const QString sketch = buildSongSketch(state);
    if (!sketch.isEmpty())
        summary.insert(QStringLiteral("thumb"), sketch);

    // The state is moved into the function, so everything that reads it, such as the sketch, has
    // to come before this line. Turning it into JSON waits until the function is called.
    auto bytes = [state = std::move(state)] { return QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact); };
    return sessionRecord->submit(std::move(bytes), summary, previewImage());
}
