// Autosave: while the project has unsaved changes, every interval a snapshot
// of it goes into the window's session folder on a background thread.
#include "ui/mainwindow/MainWindow.h"

#include "model/ProjectState.h"
#include "model/SessionFolder.h"
#include "model/SongSketch.h"
#include "ui/mainwindow/TopHeaderBar.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

// Gates periodic snapshots on elapsed time and on unsaved edits, then packs the project for the
// session record. A tick passes its guards and the clock check, then starts a plugin state
// collection, with the snapshot writer installed as the callback taking the collected states. The
// writer builds the project state, a small summary beside it, and submits both. A clean project
// instead has its pending record cleared.
bool MainWindow::autosaveDue(qint64 elapsedMs, int intervalSeconds)
{
    // The interval is held to 15..3600 seconds, so a setting of 5 is due at 15000 ms. Widening to
    // qint64 comes before the multiplication.
    return elapsedMs >= qint64(std::clamp(intervalSeconds, 15, 3600)) * 1000;
}

void MainWindow::tickAutosave()
{
    // These skips leave a running clock alone, so an overdue round goes ahead on the first tick
    // after they lift.
    if (!autosaveEnabled || loadingProject || projectPluginsLoading() || collectingStates)
        return;
    if (!autosaveClock.isValid())
        autosaveClock.start();
    if (!autosaveDue(autosaveClock.elapsed(), autosaveIntervalSeconds))
        return;
    // Restarting before the modified check makes a clean project wait a full interval too.
    autosaveClock.restart();
    if (projectModified || (undoStack && !undoStack->isClean())) {
        if (!writeAutosaveSnapshot)
            writeAutosaveSnapshot = [this](const QHash<std::int32_t, QByteArray>&) { writeAutosaveRound(); };
        beginPluginStateCollection();
    } else if (sessionRecord && sessionRecord->pending()) {
        sessionRecord->clear();
    }
}

bool MainWindow::writeAutosaveRound()
{
    if (!sessionRecord)
        sessionRecord = std::make_unique<SessionSnapshot>();
    ensurePatternIds();
    morvellan::ProjectState state = buildProjectState();

    QJsonArray media;
    for (const morvellan::AssetState& asset : state.assetBin) {
        if (!asset.path.isEmpty() && QFileInfo::exists(asset.path))
            media.append(asset.path);
    }
    QJsonObject summary{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("appVersion"), QCoreApplication::applicationVersion()},
        {QStringLiteral("savedAt"), QDateTime::currentDateTime().toOffsetFromUtc(
                                        QDateTime::currentDateTime().offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("projectPath"), currentProjectPath},
        {QStringLiteral("projectName"), topHeaderBar()->projectTitle()},
        {QStringLiteral("mediaFiles"), media},
    };
    if (state.metadata.tempo > 0)
        summary.insert(QStringLiteral("tempo"), state.metadata.tempo);
    // A positive activeTrackCount wins; with 0 and 8 track entries the result is 8, and with
    // neither the key is omitted.
    const int tracks = state.metadata.activeTrackCount > 0 ? state.metadata.activeTrackCount : int(state.tracks.size());
    if (tracks > 0)
        summary.insert(QStringLiteral("tracks"), tracks);
    const QString sketch = buildSongSketch(state);
    if (!sketch.isEmpty())
        summary.insert(QStringLiteral("thumb"), sketch);

    // The move empties state, so everything read from it must come earlier. JSON is built only
    // when the closure is called.
    auto bytes = [state = std::move(state)] { return QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact); };
    return sessionRecord->submit(std::move(bytes), summary, QImage());
}
