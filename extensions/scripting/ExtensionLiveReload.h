#pragma once

// Watching the linked package folders: every 700 ms a snapshot of sizes and
// times; a folder that changed and then stayed quiet for one poll has its
// package's scripts reloaded. GUI thread only.

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace ExtensionLiveReload {

/** Relative path ("/" separators) to (size, modification time in ms). */
using Snapshot = QMap<QString, QPair<qint64, qint64>>;

constexpr int kSnapshotLimit = 2000;
constexpr int kPollMs = 700;

/** Every file below the folder, skipping names that begin with "." and
    "node_modules"; stops with `truncated` set when more than the limit. */
Snapshot snapshotFolder(const QString& folder, bool* truncated);

/** Paths added or changed in `now`, then paths gone from `before`; sorted. */
QStringList changedFiles(const Snapshot& before, const Snapshot& now);

/** "a, b" or "a, b and 3 more". */
QString summary(const QStringList& files);

struct FolderState
{
    Snapshot snapshot;
    QStringList pending;
    bool hasSnapshot = false;
    bool hasPending = false;
    bool overLimit = false;
    QString packageId;
};

class Watcher : public QObject
{
public:
    using Reloaded = std::function<void(const QString& packageId, bool ok, const QStringList& files)>;
    explicit Watcher(QObject* parent = nullptr);

    QTimer timer;
    QHash<QString, FolderState> folders;
    Reloaded onReloaded;
    int reloads = 0;

    void poll();
    void reloadFolder(const QString& folder, const QStringList& files, FolderState& state);
};

} // namespace ExtensionLiveReload
