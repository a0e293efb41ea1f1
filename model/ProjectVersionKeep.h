#pragma once
// Kept project versions: every good save leaves its document, compressed, in
// "Versions/<identity>/" beside the project as "<stamp>.mvv" with an optional
// "<stamp>.png" and "<stamp>.name"; thinning keeps the store small.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/VersionEntry.h"

#include <cstdint>

namespace keptversions {

/** One kept version as thinning sees it. */
struct Version {
    QString stamp;
    QDateTime time;
    QString stateFile;
    QString pictureFile;
    QString name;
    int64_t stateSize = 0;
    int64_t pictureSize = 0;
    bool thinnable = true;
};

/** The versions of the identity in the project's folder, newest first. */
QList<Version> listVersions(const QString& projectPath, const QString& identity);

/** "Versions" beside the project, then the identity's subfolder (none when empty). */
QString versionsSubfolder(const QString& projectPath, const QString& identity);

/** The document of a state file: ".mvv" inflated, anything else as it is. */
QByteArray readVersionFile(const QString& path);

inline constexpr int64_t kVersionBudget = 157286400;

} // namespace keptversions

namespace morvellan {
struct ProjectState;
}


/** Reads a project file or a kept version's state file; false (out untouched)
    when it gives no bytes or no JSON object. */
bool loadProjectFile(const QString& path, morvellan::ProjectState& out);

struct KeepRequest {
    QString picture;
    QString identity;
    QStringList protectedStamps;
    QDateTime stampTime;    // invalid: now (UTC)
    QDateTime thinningTime; // invalid: now (local)
};

struct KeepResult {
    int status = 2; // 0 kept, 1 same as the newest, 2 not kept
    QString stamp;
    QString stateFile;
    QString reason;
    int number = 0;
};

/** "yyyyMMdd-HHmmss-zzz" of the UTC time, then "Z". */
QString versionStamp(const QDateTime& time);

KeepResult keepProjectVersion(const QString& projectPath, const QByteArray& bytes, const KeepRequest& request);

/** Ascending indices of the versions (newest first) that thinning removes. */
QList<int> chooseVersionsToDrop(const QList<keptversions::Version>& entries, const QDateTime& now,
                                const QStringList& protectedStamps, int64_t budget);

/** Removes what chooseVersionsToDrop picks; the number picked. */
int pruneProjectVersions(const QString& projectPath, const QString& identity, const QDateTime& thinningTime,
                         const QStringList& protectedStamps, int64_t budget);

/** Copies the kept versions of the old identity beside the previous file to the new
    identity beside the path; nothing when folder and identity are the same. */
void carryVersionsToCopy(const QString& previousPath, const QString& path, const QString& oldIdentity,
                         const QString& newIdentity);
