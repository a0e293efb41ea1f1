/*
 * Keeps compressed copies of project documents in a folder beside the project, lists them, thins
 * them out and loads them again. keepProjectVersion drives the work: it compares the document with
 * the newest kept version, writes a new file under a time stamp, lets pruneProjectVersions thin
 * the folder, then lists again to number the result. The files are the only shared state, and each
 * listing scans the folder anew. The order from listVersions, newest first, is what the
 * comparison, the numbering and the thinning rest on.
 */
#include "model/ProjectVersionKeep.h"

#include "model/ProjectSave.h"
#include "model/ProjectState.h"
#include "model/VersionFileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace keptversions {

QString versionsSubfolder(const QString& projectPath, const QString& identity)
{
    const QString folder = QFileInfo(projectPath).absolutePath() + QStringLiteral("/Versions");
    // Only a plain name becomes a folder: "../../Music" counts as no identity.
    return isFolderIdentity(identity) ? folder + QLatin1Char('/') + identity : folder;
}

// The extension alone decides whether the bytes are inflated. A file that cannot be opened and an
// empty file both give an empty array, so callers treat the two alike.
QByteArray readVersionFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return path.endsWith(QLatin1String(".mvv"), Qt::CaseInsensitive) ? expandVersionBytes(bytes) : bytes;
}

QList<Version> listVersions(const QString& projectPath, const QString& identity)
{
    QList<Version> out;
    const QDir folder(versionsSubfolder(projectPath, identity));
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.mvv")}, QDir::Files)) {
        Version v;
        v.stamp = info.completeBaseName();
        QString text = v.stamp;
        // The parse format has no place for the final "Z", so it comes off first. The text then
        // parses as local time, and setTimeZone keeps the digits but reads them as UTC:
        // "20240305-140709-250Z" means 14:07:09.250 UTC. A file name that does not parse falls
        // back to the file's modification time.
        if (text.endsWith(QLatin1Char('Z')))
            text.chop(1);
        v.time = QDateTime::fromString(text, QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (v.time.isValid())
            v.time.setTimeZone(QTimeZone::utc());
        else
            v.time = info.lastModified();
        v.stateFile = info.absoluteFilePath();
        v.stateSize = info.size();
        const QString base = info.absolutePath() + QLatin1Char('/') + v.stamp;
        const QFileInfo png(base + QStringLiteral(".png"));
        if (png.exists()) {
            v.pictureFile = png.absoluteFilePath();
            v.pictureSize = png.size();
        }
        // The name is trimmed, so a blank ".name" file counts as no name. This matters because a
        // name exempts the version from thinning.
        QFile name(base + QStringLiteral(".name"));
        if (name.open(QIODevice::ReadOnly))
            v.name = QString::fromUtf8(name.readAll()).trimmed();
        // With an empty identity the files come straight from the shared "Versions" folder, and
        // the false flag makes chooseVersionsToDrop pass over them.
        v.thinnable = !identity.isEmpty();
        out.append(v);
    }
    // Index 0 must be the newest: keepProjectVersion compares against the first entry, and
    // chooseVersionsToDrop never drops it.
    std::stable_sort(out.begin(), out.end(), [](const Version& a, const Version& b) { return a.time > b.time; });
    return out;
}

} // namespace keptversions

// Converting to UTC first makes the stamp independent of the local zone: 15:07:09.250 at UTC+1
// gives "20240305-140709-250Z" on 5 March 2024. The fields have fixed widths, so stamps sorted as
// text are also in time order.
QString versionStamp(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('Z');
}

// The result starts with status 2, so the early returns for a failure only fill in the reason.
KeepResult keepProjectVersion(const QString& projectPath, const QByteArray& bytes, const KeepRequest& request)
{
    KeepResult result;
    if (projectPath.isEmpty() || bytes.isEmpty()) {
        result.reason = QStringLiteral("there is no saved project to keep a version of");
        return result;
    }
    const QString identity = request.identity.isEmpty() ? readProjectIdFromBytes(bytes) : request.identity;
    const QString folder = keptversions::versionsSubfolder(projectPath, identity);
    const QList<keptversions::Version> before = keptversions::listVersions(projectPath, identity);
    // The inflated document is compared, and only with the newest version; content equal to an
    // older one is kept again. The number is the count because the newest version has the highest
    // number.
    if (!before.isEmpty() && keptversions::readVersionFile(before.first().stateFile) == bytes) {
        result.status = 1;
        result.stamp = before.first().stamp;
        result.stateFile = before.first().stateFile;
        result.number = int(before.size());
        return result;
    }
    if (!QDir().mkpath(folder)) {
        result.reason = QStringLiteral("could not create %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    QDateTime time = request.stampTime.isValid() ? request.stampTime : QDateTime::currentDateTimeUtc();
    QString stamp = versionStamp(time);
    // A stamp already in use moves on by one millisecond at a time, so "-250Z" becomes "-251Z".
    for (int i = 0; i < 1000 && QFileInfo::exists(folder + QLatin1Char('/') + stamp + QStringLiteral(".mvv")); ++i) {
        time = time.addMSecs(1);
        stamp = versionStamp(time);
    }
    const QString stateFile = folder + QLatin1Char('/') + stamp + QStringLiteral(".mvv");
    const SafeWriteResult written = writeFileSafely(stateFile, qCompress(bytes, 9));
    if (!written.ok) {
        result.reason = written.error;
        return result;
    }
    // Copied before the pruning, so that the picture's size counts towards the budget. If the copy
    // fails, the version stays without a picture.
    if (!request.picture.isEmpty() && QFileInfo::exists(request.picture))
        QFile::copy(request.picture, folder + QLatin1Char('/') + stamp + QStringLiteral(".png"));
    // The new stamp joins the protected ones because a request may carry an old stampTime; the new
    // file is then not at index 0 and could be thinned at once.
    pruneProjectVersions(projectPath, identity, request.thinningTime, request.protectedStamps + QStringList{stamp},
                         keptversions::kVersionBudget);
    result.status = 0;
    result.stamp = stamp;
    result.stateFile = stateFile;
    const QList<keptversions::Version> after = keptversions::listVersions(projectPath, identity);
    // Numbers count up from the oldest version still there: of 5 versions, index 0 gets 5 and
    // index 4 gets 1.
    for (int i = 0; i < after.size(); ++i) {
        if (after[i].stamp == stamp)
            result.number = int(after.size()) - i;
    }
    return result;
}

// Works in two passes and touches no files. The first thins by age, keeping one version per hour
// up to 7 days, one per day up to 30 days and one per week beyond. The second drops the oldest
// that remain until the total fits the budget.
QList<int> chooseVersionsToDrop(const QList<keptversions::Version>& entries, const QDateTime& now,
                                const QStringList& protectedStamps, int64_t budget)
{
    QList<bool> kept(entries.size(), true);
    QSet<int64_t> hours, days, weeks;
    for (int i = 0; i < entries.size(); ++i) {
        const keptversions::Version& v = entries[i];
        if (!v.thinnable)
            continue;
        const int64_t age = v.time.secsTo(now);
        // Versions younger than a day skip the age pass, and so do those dated after now, whose
        // age is negative.
        if (age < 86400)
            continue;
        const QDateTime local = v.time.toLocalTime();
        QSet<int64_t>* bucket = nullptr;
        int64_t key = 0;
        if (age < 604800) {
            bucket = &hours;
            // Day times 24 plus hour gives each local clock hour its own key. Of two versions from
            // 14:50 and 14:05 on one day, the 14:50 one comes first in the list and stays.
            key = local.date().toJulianDay() * 24 + local.time().hour();
        } else if (age < 2592000) {
            bucket = &days;
            key = local.date().toJulianDay();
        } else {
            bucket = &weeks;
            int year = 0;
            // weekNumber also gives the year the ISO week belongs to, which can differ from the
            // calendar year: 30 December 2024 lies in week 1 of 2025, so its key is 202501.
            const int week = local.date().weekNumber(&year);
            key = int64_t(year) * 100 + week;
        }
        // The first version seen claims the bucket. Named and protected versions claim one too, so
        // unnamed older ones beside them can go.
        if (!bucket->contains(key)) {
            bucket->insert(key);
            continue;
        }
        if (i != 0 && v.name.isEmpty() && !protectedStamps.contains(v.stamp))
            kept[i] = false;
    }
    // Protected versions count towards the total although they cannot be dropped, so it may stay
    // above the budget. Named ones neither count nor go.
    int64_t total = 0;
    for (int i = 0; i < entries.size(); ++i) {
        if (kept[i] && entries[i].thinnable && entries[i].name.isEmpty())
            total += entries[i].stateSize + entries[i].pictureSize;
    }
    // Runs from the oldest and stops as soon as the total fits: with a budget of 100 and sizes 60,
    // 30 and 40, dropping the last brings 130 down to 90 and ends the loop.
    for (int i = int(entries.size()) - 1; i >= 1 && total > budget; --i) {
        const keptversions::Version& v = entries[i];
        if (kept[i] && v.thinnable && v.name.isEmpty() && !protectedStamps.contains(v.stamp)) {
            kept[i] = false;
            total -= v.stateSize + v.pictureSize;
        }
    }
    QList<int> dropped;
    for (int i = 0; i < entries.size(); ++i) {
        if (!kept[i])
            dropped.append(i);
    }
    return dropped;
}

int pruneProjectVersions(const QString& projectPath, const QString& identity, const QDateTime& thinningTime,
                         const QStringList& protectedStamps, int64_t budget)
{
    const QList<keptversions::Version> entries = keptversions::listVersions(projectPath, identity);
    const QDateTime now = thinningTime.isValid() ? thinningTime : QDateTime::currentDateTime();
    const QList<int> picked = chooseVersionsToDrop(entries, now, protectedStamps, budget);
    // Windows refuses to delete a read-only file, so a failed removal is tried again with write
    // permission. If that fails as well, the old permissions come back.
    auto remove = [](const QString& path) {
        if (path.isEmpty() || !QFileInfo::exists(path) || QFile::remove(path))
            return;
        const QFileDevice::Permissions old = QFile::permissions(path);
        if (QFile::setPermissions(path, old | QFileDevice::WriteOwner | QFileDevice::WriteUser) && !QFile::remove(path))
            QFile::setPermissions(path, old);
    };
    for (const int i : picked) {
        const keptversions::Version& v = entries[i];
        remove(v.stateFile);
        remove(v.pictureFile);
        // A dropped version has no name, yet a blank ".name" file may still lie beside it.
        remove(QFileInfo(v.stateFile).absolutePath() + QLatin1Char('/') + v.stamp + QStringLiteral(".name"));
    }
    return int(picked.size());
}

void carryVersionsToCopy(const QString& previousPath, const QString& path, const QString& oldIdentity,
                         const QString& newIdentity)
{
    const QString from = keptversions::versionsSubfolder(previousPath, oldIdentity);
    const QString to = keptversions::versionsSubfolder(path, newIdentity);
    // Without this test, a plain save to the same place would try to copy each file onto itself.
    if (QFileInfo(from) == QFileInfo(to) || !QFileInfo(from).isDir())
        return;
    QDir().mkpath(to);
    // Pictures and names go along with the state files, as all of them share the stamp.
    // QFile::copy does not overwrite, so files already in the target stay as they are, and the
    // originals remain.
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(info.absoluteFilePath(), to + QLatin1Char('/') + info.fileName());
}

bool loadProjectFile(const QString& path, morvellan::ProjectState& out)
{
    const QByteArray bytes = keptversions::readVersionFile(path);
    if (bytes.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    // Assigned only after both checks, so a failed load leaves the caller's project alone, whereas
    // readProjectDocument returns a default state.
    out = morvellan::ProjectState::fromJson(doc.object());
    return true;
}
